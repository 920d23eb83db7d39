/*
 * Gives inventory tests a ready database, a signed-in user and a service whose effects can be read
 * back with plain SQL. The constructor inserts the account, signs it in and sets the
 * synchronisation mode; a test then adds products and lots, builds a draft and acts on the
 * service. Rows are inserted directly, while drafts go through the service itself. The services
 * share one database helper, one session and one clock, so a change to any of these reaches them
 * all. Text and failure helpers keep assertions readable.
 */
#pragma once

#include "catalogue/produit.h"
#include "core/database_connection.h"
#include "core/enterprise_context_service.h"
#include "core/zelvan_exception.h"
#include "inventory/inventaire_service.h"
#include "security/auth_session_notifier.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"
#include "stock/lot_service.h"
#include "stock/mouvement_stock_service.h"
#include "stock/stock_adjustment_service.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/sync_aggregate_journal.h"
#include "sync/synchronisation_outbox_service.h"

#include <QMap>
#include <gtest/gtest.h>
#include <ostream>

// Found by gtest through argument-dependent lookup, so it has to sit in QString's own namespace,
// the global one. It makes a failed comparison show the text itself.
inline void PrintTo(const QString& texte, std::ostream* os) {
    *os << '"' << texte.toStdString() << '"';
}

namespace zelvan::test {

// A fresh database (enterprise 1, establishment 1) in hybrid synchronisation, a signed-in
// manager "Awa Test" (a real account row) allowed to count, and the inventory service over
// the same services the program wires, on a clock fixed at 15 December 2026 14:30.
class InventaireTest : public DatabaseTest {
protected:
    // The account is inserted before connecter is called, because the session carries its id.
    InventaireTest() {
        // Whichever role has the lowest id will do: the rights under test come from the session's
        // codes, passed below.
        const auto role = db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"));
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-inv', 1, 1, 'Awa Test', 'awa', 'awa', "
                "'h', 's', ?, 1, 0, '2026-01-01T08:00:00.000')"),
            {role.value_or(QVariant())});
        connecter({InventaireService::permissionExecuter(), InventaireService::permissionVoir()});
        db().execute(
            QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) "
                           "VALUES ('synchronisation.mode.1.1', 'hybride', '2026-01-01T00:00:00.000')"));
    }

    DatabaseConnection& db() { return base.db(); }
    // Can be called again in the middle of a test to change the rights: it replaces the session
    // value for the same user, and the services hold that same session object.
    void connecter(const QStringList& codes) {
        session.setValue(sessionDeTest(1, {1}, codes, utilisateurId));
    }

    // A product of the pair; `stockX2` null as on rows written before half units.
    qint64 produit(const QString& nom, double stock, bool demiUnite = false, bool suiviLots = false,
                   const QVariant& stockX2 = QStringLiteral("auto"), qint64 etablissement = 1) {
        // The text "auto" is a marker meaning derive the half units from the stock, so 2.5 gives
        // 5. Any other value is stored as given, which lets a null QVariant through.
        const QVariant x2 =
            stockX2 == QVariant(QStringLiteral("auto")) ? QVariant(qRound64(stock * 2)) : stockX2;
        // The unit is stored with spaces around it, so code that reads it receives them untrimmed.
        // The syncId comes from the name, so two products with one name would share it.
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, suiviLots, "
                "venteDemiUnite, unite, syncId, entrepriseId, etablissementId) "
                "VALUES (?, 'Divers', 100, 200, ?, ?, ?, ?, ' kg ', ?, 1, ?)"),
            {nom, stock, x2, suiviLots ? 1 : 0, demiUnite ? 1 : 0, QStringLiteral("product-") + nom,
             etablissement});
    }
    // A lot expiring on the given day (none when empty).
    qint64 lot(qint64 produitId, const QString& numero, double quantite, const QString& peremption,
               const QString& entree = QStringLiteral("2026-11-01T08:00:00.000")) {
        // The entry date also serves as creation and modification date. The product's own stock is
        // left alone: a test that needs it to agree with its lots must pass matching quantities.
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO lots (syncId, produitId, numeroLot, quantiteDisponible, quantiteDisponibleX2, "
                "dateEntree, datePeremption, prixAchat, statut, dateCreation, dateModification, "
                "entrepriseId, etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, 100, 'actif', ?, ?, 1, 1)"),
            {QStringLiteral("batch-") + numero, produitId, numero, quantite, qRound64(quantite * 2), entree,
             peremption.isEmpty() ? QVariant() : QVariant(peremption), entree, entree});
    }
    // A fresh read on each call, so it reflects sales and validations made since. The product must
    // exist.
    Produit lu(qint64 id) {
        return Produit::fromMap(*db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id}));
    }
    // Another till's sale, as it leaves the product's row.
    void vendre(qint64 produitId, double quantite) {
        // Both columns drop together: selling 2.5 from 10 leaves stock 7.5 and stockX2 15. A null
        // stockX2 stays null, as SQL arithmetic on null yields null. The service is bypassed, so
        // the sale leaves no movement or outbox row.
        db().execute(
            QStringLiteral("UPDATE produits SET stock = stock - ?, stockX2 = stockX2 - ? WHERE id = ?"),
            {quantite, qRound64(quantite * 2), produitId});
    }
    // A draft holding one line per product, each counted when a count is given.
    qint64 brouillon(const QList<std::pair<qint64, std::optional<double>>>& lignes) {
        horloge.avancer(1); // one reference per draft: the clock stands still otherwise
        // The inventory must exist before its lines, which refer to its id.
        const qint64 id = *service.creerInventaire(std::nullopt).id;
        for (const auto& [produitId, compte] : lignes) {
            // The product is reread here, so the line starts from the stock as it stands when the
            // draft is built.
            const DetailInventaire d = service.ajouterProduit(id, lu(produitId));
            if (compte)
                service.modifierComptage(*d.id, *compte);
        }
        return id;
    }
    // Returns 0 when the product has no line in that inventory, since a null value converts to 0.
    qint64 ligneDe(qint64 inventaireId, qint64 produitId) {
        return valeur(QStringLiteral(
                          "SELECT id FROM details_inventaire WHERE inventaireId = ? AND produitId = ?"),
                      {inventaireId, produitId})
            .toLongLong();
    }
    // No row and a null column both come back as a null QVariant.
    QVariant valeur(const QString& sql, const QVariantList& arguments = {}) {
        return db().scalar(sql, arguments).value_or(QVariant());
    }
    // An empty row stands for no match, so a test can look up columns without unwrapping an
    // optional.
    SqlRow ligne(const QString& sql, const QVariantList& arguments = {}) {
        return db().firstRow(sql, arguments).value_or(SqlRow{});
    }
    // The table name is concatenated because SQL cannot bind an identifier as a parameter.
    qint64 compter(const QString& table) {
        return valeur(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }
    // Every row of every table a validation may write, as text, to see that nothing moved.
    QMap<QString, QString> etat() {
        // A table missing from this list goes unwatched, so extend it when a validation starts
        // writing elsewhere.
        static const QStringList tables{
            "inventaires",      "details_inventaire", "details_inventaire_lots", "produits",     "lots",
            "mouvements_stock", "sync_outbox",        "sync_sale_aggregates",    "journal_audit"};
        QMap<QString, QString> e;
        for (const auto& table : tables) {
            QString texte;
            // The fixed row order makes two snapshots comparable; without it SQLite promises no
            // order.
            for (const auto& l :
                 db().rawQuery(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table))) {
                for (auto it = l.cbegin(); it != l.cend(); ++it)
                    texte += it.key() + QLatin1Char('=') + it.value().toString() + QLatin1Char(';');
                texte += QLatin1Char('\n');
            }
            // One entry per table, so a failed comparison can be traced to the table that changed.
            e.insert(table, texte);
        }
        return e;
    }

    // Members are built in declaration order and destroyed in reverse. Each service takes
    // references to those above it, so moving a line up could hand over an object not yet
    // constructed.
    AuthSessionNotifier session;
    // Tests move this clock by hand; the services receive this same object.
    HorlogeFixe horloge{QDateTime(QDate(2026, 12, 15), QTime(14, 30), Qt::LocalTime), 123};
    EnterpriseContextService contexte{base.helper(), session, horloge};
    SecurityContextService securite{session};
    SynchronisationOutboxService outbox{base.helper(), securite};
    SyncAggregateJournal journalAgregats{outbox, horloge};
    JournalAuditService journalAudit{base.helper(), securite, contexte, horloge};
    MouvementStockService mouvements{base.helper(), contexte, securite, horloge};
    StockAdjustmentService ajustements{base.helper(), contexte,   securite, journalAudit,
                                       outbox,        mouvements, horloge};
    LotService lots{base.helper(), contexte, securite, ajustements, outbox, journalAudit, horloge};
    // The security context is passed twice because it fills two of the service's dependencies.
    InventaireService service{{base.helper(), contexte, securite, securite, journalAudit, outbox,
                               journalAgregats, mouvements, lots, horloge}};
    // Holds 0 until the constructor inserts the account.
    qint64 utilisateurId = 0;
};

// The message of the failure an action raised.
template <typename Action> QString messageErreur(Action&& action) {
    // Exceptions of other types pass through and fail the test, so they are not mistaken for an
    // expected refusal.
    try {
        action();
    } catch (const ZelvanException& e) {
        return e.message();
    }
    // A visible marker rather than an empty text, so a comparison with an expected message shows
    // that the action succeeded.
    return QStringLiteral("<aucune erreur>");
}

} // namespace zelvan::test
