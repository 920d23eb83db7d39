/*
 * Gives the catalogue tests a ready set of services on a test database, with helpers to seed rows,
 * read them back and capture failures. The constructor wires the services together and resolves
 * the active enterprise and establishment, whose ids the row helpers then use. Tests usually seed
 * products with direct SQL, act through a service, and compare rows, outbox events or a text
 * fingerprint of the tables taken before and after.
 */
#pragma once

#include "catalogue/code_produit_service.h"
#include "catalogue/parametres_scanner_service.h"
#include "catalogue/produit_service.h"
#include "core/app_settings_service.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/zelvan_exception.h"
#include "security/auth_session_notifier.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"
#include "stock/mouvement_stock_service.h"
#include "stock/stock_adjustment_service.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/synchronisation_outbox_service.h"

#include <QStringList>
#include <ostream>

namespace zelvan::test {

// The message of the failure an action raised, readable in a failed comparison.
struct Echec {
    QString texte;
    // Lets EXPECT_EQ compare a captured failure directly with the expected text; PrintTo is the
    // hook GoogleTest finds by argument lookup to print it.
    friend bool operator==(const Echec& a, const QString& b) { return a.texte == b; }
    friend void PrintTo(const Echec& e, std::ostream* os) { *os << '"' << e.texte.toStdString() << '"'; }
};

// Only ZelvanException and its subclasses are turned into text; any other exception passes through
// to the test. An action that succeeds yields a marker text, so a test that expected a refusal
// fails with a readable difference.
template <typename Action> Echec echecDe(Action&& action) {
    try {
        action();
    } catch (const ZelvanException& e) {
        return {e.message()};
    }
    return {QStringLiteral("<aucune erreur>")};
}

// Every code the catalogue services ask for.
inline QStringList codesCatalogue() {
    return {QStringLiteral("codes_produits.voir"),
            QStringLiteral("codes_produits.voir_historique"),
            QStringLiteral("codes_produits.creer"),
            QStringLiteral("codes_produits.modifier"),
            QStringLiteral("codes_produits.desactiver"),
            QStringLiteral("codes_produits.generer"),
            QStringLiteral("produits.voir"),
            QStringLiteral("produits.creer"),
            QStringLiteral("produits.modifier"),
            QStringLiteral("produits.supprimer"),
            QStringLiteral("finances.prix_achat"),
            QStringLiteral("finances.valeur_stock"),
            QStringLiteral("parametres.modifier"),
            QStringLiteral("inventaires.executer")};
}

// A fresh database in its default enterprise and establishment, with the code service and
// its collaborators built as the composition root builds them, and an authorizer that
// grants every catalogue code until a test withdraws one.
class CatalogueTest : public DatabaseTest {
protected:
    CatalogueTest()
        : autorisations(codesCatalogue()), contexte(base.helper(), session, horloge), securite(session),
          outbox(base.helper(), autorisations), journal(base.helper(), securite, contexte, horloge),
          reglages(base.helper(), autorisations, contexte, outbox, journal, horloge),
          parametres(reglages, horloge),
          codes(base.helper(), autorisations, outbox, parametres, contexte, securite, horloge),
          mouvements(base.helper(), contexte, autorisations, horloge),
          ajustements(base.helper(), contexte, autorisations, journal, outbox, mouvements, horloge),
          produits(base.helper(), autorisations, contexte, outbox, codes, ajustements, journal) {
        // The ids come from the context service and not from constants, so seeded rows land in the
        // same scope the services work in.
        const EnterpriseContext actif = contexte.exigerAvecExecutor(base.db());
        entrepriseId = actif.entrepriseId();
        etablissementId = actif.etablissementId();
    }

    DatabaseConnection& db() { return base.db(); }

    void modeHybride() {
        // The setting key holds both ids, as in "synchronisation.mode.1.1" for enterprise 1 and
        // establishment 1. Writing it by SQL avoids going through the settings service, and
        // replacing lets a test call this again.
        db().execute(
            QStringLiteral(
                "INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, 'hybride', ?)"),
            {QStringLiteral("synchronisation.mode.%1.%2").arg(entrepriseId).arg(etablissementId),
             QStringLiteral("2026-01-01T08:00:00.000")});
    }

    // A product row written straight into the table, in the active establishment unless told.
    qint64 produit(const QString& nom, double stock = 0, bool avecSyncId = true,
                   std::optional<qint64> etablissement = std::nullopt) {
        // Without a sync id the column is NULL, the state of a product that was never given one.
        // stockX2 holds twice the stock as an integer: 1.5 gives 3, and anything finer than a half
        // is cut off, so 0.3 gives 0. The barcode starts empty.
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, codeBarres, "
                "syncId, entrepriseId, etablissementId, stockX2) VALUES (?, '', 0, 0, ?, '', ?, ?, ?, ?)"),
            {nom, stock, avecSyncId ? QVariant(QStringLiteral("product-test-") + nom) : QVariant(),
             entrepriseId, etablissement.value_or(etablissementId), static_cast<qint64>(stock * 2)});
    }

    qint64 compter(const QString& sql, const QVariantList& arguments = {}) {
        // A query without a result counts as 0, the same as a count of no rows.
        return db().scalar(sql, arguments).value_or(0).toLongLong();
    }
    // An unknown id gives an empty row, not a failure, so its values read as null or 0.
    SqlRow ligneCode(qint64 id) {
        return db()
            .firstRow(QStringLiteral("SELECT * FROM codes_produits WHERE id = ?"), {id})
            .value_or(SqlRow());
    }
    SqlRows evenements(const QString& type) {
        // Ordered by id, so the last row is the latest event queued.
        return db().rawQuery(QStringLiteral("SELECT * FROM sync_outbox WHERE entityType = ? ORDER BY id"),
                             {type});
    }
    // Rows that change what a test compares: the codes, the products' code text and the events.
    QString empreinte() {
        // Use counts and sync ids are part of the text, so a use written by a failed lookup or a
        // sync id left by a failed association shows up as a difference. Events are only counted:
        // a changed payload would go unseen.
        QStringList lignes;
        for (const auto& l : db().rawQuery(QStringLiteral(
                 "SELECT id, produitId, code, codeNormalise, typeCode, estPrincipal, source, actif, "
                 "dateModification, nombreUtilisations, dateDerniereUtilisation FROM codes_produits ORDER BY "
                 "id"))) {
            QStringList valeurs;
            for (const auto& v : l) {
                valeurs << v.toString();
            }
            lignes << valeurs.join(QLatin1Char('|'));
        }
        for (const auto& l :
             db().rawQuery(QStringLiteral("SELECT id, codeBarres, syncId FROM produits ORDER BY id"))) {
            lignes << l.value(QStringLiteral("id")).toString() + QLatin1Char('|') +
                          l.value(QStringLiteral("codeBarres")).toString() + QLatin1Char('|') +
                          l.value(QStringLiteral("syncId")).toString();
        }
        lignes << QString::number(compter(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")));
        return lignes.join(QLatin1Char('\n'));
    }

    // Members are built in the order they are declared here, whatever the order of the
    // constructor's list. Each service takes references to earlier ones, for instance codes needs
    // outbox, parametres, contexte and securite, so a new service must be declared after
    // everything it uses.
    HorlogeSysteme horloge;
    AutorisationsDeTest autorisations;
    AuthSessionNotifier session;
    EnterpriseContextService contexte;
    SecurityContextService securite;
    SynchronisationOutboxService outbox;
    JournalAuditService journal;
    AppSettingsService reglages;
    ParametresScannerService parametres;
    CodeProduitService codes;
    MouvementStockService mouvements;
    StockAdjustmentService ajustements;
    ProduitService produits;
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
};

} // namespace zelvan::test
