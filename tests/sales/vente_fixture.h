/*
 * Builds the starting state for sale and receivable tests and turns raised errors into text that
 * can be compared. Row helpers insert through the test database directly, while the services reach
 * that same database through its helper, so a test seeds rows first and then calls a service on
 * them. Rows depend on one another by id: a product comes before its lots, a sale before its
 * details, and a detail and a lot before the link between them. The insert helpers leave other
 * tables alone, so inserting a sale changes neither stock nor receivables.
 */
#pragma once

#include "cash/caisse_service.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/zelvan_exception.h"
#include "customers/creance_client_service.h"
#include "sales/vente_service.h"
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

#include <gtest/gtest.h>
#include <optional>
#include <ostream>

// Failures show texts as texts.
inline void PrintTo(const QString& texte, std::ostream* os) {
    *os << '"' << texte.toStdString() << '"';
}

namespace zelvan::test {

// A fresh database (default enterprise 1, establishment 1), a fixed clock, and the sale and
// receivable services wired by reference. Rows are written straight into the tables, as a
// recorded sale leaves them.
class VenteTest : public DatabaseTest {
protected:
    DatabaseConnection& db() { return base.db(); }

    // Shared timestamp for inserted rows. It names the same second as the fixed clock but ends in
    // .000 where the clock has .123, so the two texts are not equal.
    static QString date() { return QStringLiteral("2026-03-05T10:00:00.000"); }

    // The establishment id is part of the key, under enterprise 1: id 2 gives
    // synchronisation.mode.1.2. Each establishment therefore needs its own call. The INSERT names
    // no columns, so it relies on the table having exactly three, in this order.
    void definirMode(const QString& mode, qint64 etablissementId = 1) {
        db().execute(QStringLiteral("INSERT OR REPLACE INTO parametres VALUES (?, ?, 'd')"),
                     {QStringLiteral("synchronisation.mode.1.%1").arg(etablissementId), mode});
    }
    // Adds a secondary, active establishment to enterprise 1. The uuid is derived from the code,
    // so two calls with the same code produce the same uuid.
    qint64 etablissement(const QString& code) {
        return db().rawInsert(
            QStringLiteral("INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, "
                           "actif, dateCreation, dateModification) VALUES (?, 1, ?, ?, 0, 1, ?, ?)"),
            {QStringLiteral("uuid-") + code, code, QStringLiteral("Boutique ") + code, date(), date()});
    }
    // Stock is fixed at 10 units, stored a second time doubled as 20 in stockX2; the two must stay
    // in step if either changes. Pass a null QVariant as syncId for a product without a sync
    // identity.
    qint64 produit(const QString& nom, double prixAchat, double prixVente, const QVariant& syncId,
                   bool suiviLots = false) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, suiviLots, syncId, "
                "entrepriseId, etablissementId, stockX2) VALUES (?, 'Épicerie', ?, ?, 10, ?, ?, 1, 1, 20)"),
            {nom, prixAchat, prixVente, suiviLots ? 1 : 0, syncId});
    }
    // Holds 5 units, doubled to 10 in quantiteDisponibleX2. The product's own stock is not
    // adjusted, and its suiviLots flag must be set separately through produit. A null
    // datePeremption gives a lot with no expiry date.
    qint64 lot(qint64 produitId, const QString& numero, const QVariant& syncId,
               const QVariant& datePeremption, double prixAchat) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO lots (syncId, produitId, numeroLot, quantiteDisponible, dateEntree, "
                "datePeremption, prixAchat, statut, dateCreation, dateModification, entrepriseId, "
                "etablissementId, quantiteDisponibleX2) VALUES (?, ?, ?, 5, '2026-01-10', ?, ?, 'actif', "
                "'2026-01-10', '2026-01-10', 1, 1, 10)"),
            {syncId, produitId, numero, datePeremption, prixAchat});
    }
    qint64 client(const QString& nom, const QVariant& syncId, qint64 etablissementId = 1) {
        return db().rawInsert(QStringLiteral("INSERT INTO clients (nom, syncId, dateCreation, entrepriseId, "
                                             "etablissementId) VALUES (?, ?, ?, 1, ?)"),
                              {nom, syncId, date(), etablissementId});
    }
    // Cost and profit are each half the amount: 1000 gives 500 and 500. Article counts are
    // constants (2, and 3 in the X2 column), whatever details are added later. Without a client,
    // both clientId and clientNom are NULL; with one, the name is a fixed text, not the one given
    // to client().
    qint64 vente(const QString& reference, std::optional<qint64> clientId, double montant,
                 const QVariant& modePaiement = QStringLiteral("ESPECES"),
                 const QString& statut = QStringLiteral("VALIDE"), const QString& dateVente = date(),
                 qint64 etablissementId = 1) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, nombreArticles, "
                "clientId, clientNom, modePaiement, reference, statut, entrepriseId, etablissementId, "
                "nombreArticlesX2) VALUES (?, ?, ?, ?, 2, ?, ?, ?, ?, ?, 1, ?, 3)"),
            {dateVente, montant, montant / 2, montant / 2, clientId ? QVariant(*clientId) : QVariant(),
             clientId ? QVariant(QStringLiteral("Mme Ngo")) : QVariant(), modePaiement, reference, statut,
             etablissementId});
    }
    // A null name is stored as "?". Line profit uses the whole quantite, not quantiteX2: 2 units
    // bought at 100 with a sousTotal of 300 give 300 - 200 = 100. quantiteX2 is stored as given
    // and may be null, which allows rows that carry only the whole quantity.
    qint64 detail(qint64 venteId, qint64 produitId, const QVariant& nom, const QVariant& quantiteX2,
                  qint64 quantite, double prixAchat, double prixVente, double sousTotal,
                  const QVariant& codeBarres = QVariant()) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, prixAchatUnitaire, "
                "prixVenteUnitaire, sousTotal, beneficeLigne, codeBarres, quantiteX2) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {venteId, produitId, nom.isNull() ? QVariant(QStringLiteral("?")) : nom, quantite, prixAchat,
             prixVente, sousTotal, sousTotal - prixAchat * quantite, codeBarres, quantiteX2});
    }
    // Takes a fractional quantity and derives the doubled one by rounding: 1.5 is stored as 1.5
    // and 3.
    qint64 detailLot(qint64 detailId, qint64 lotId, double quantite, const QString& numero,
                     const QVariant& datePeremption) {
        return db().rawInsert(
            QStringLiteral("INSERT INTO details_vente_lots (venteDetailId, lotId, quantite, "
                           "quantiteX2, numeroLot, datePeremption, dateCreation) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {detailId, lotId, quantite, qRound64(quantite * 2), numero, datePeremption, date()});
    }
    // The table name is spliced into the SQL because a placeholder cannot stand for an identifier,
    // so pass only a literal name. COUNT(*) yields a row even for an empty table, which is why the
    // result is dereferenced unchecked.
    qint64 compter(const QString& table) {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))->toLongLong();
    }

    // Members are constructed in declaration order and destroyed in reverse. Each service receives
    // references to members declared above it, so moving one above its dependencies would hand it
    // an object not yet constructed.
    AuthSessionNotifier session;
    // Only these two client permissions are listed; the same object is given to every service that
    // takes autorisations.
    AutorisationsDeTest autorisations{{QStringLiteral("clients.voir"), QStringLiteral("clients.modifier")}};
    HorlogeFixe horloge{QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0, 123), Qt::LocalTime), 456};
    EnterpriseContextService contexte{base.helper(), session, horloge};
    SynchronisationOutboxService outbox{base.helper(), autorisations};
    SyncAggregateJournal journalAgregats{outbox, horloge};
    SecurityContextService securite{session};
    JournalAuditService journalAudit{base.helper(), securite, contexte, horloge};
    MouvementStockService mouvements{base.helper(), contexte, autorisations, horloge};
    StockAdjustmentService ajustements{base.helper(), contexte,   autorisations, journalAudit,
                                       outbox,        mouvements, horloge};
    LotService lots{base.helper(), contexte, autorisations, ajustements, outbox, journalAudit, horloge};
    // securite is passed twice because it fills two separate constructor parameters; the same
    // holds for ventes.
    CaisseService caisse{base.helper(), contexte, securite, securite, journalAudit, horloge};
    CreanceClientService creances{base.helper(), contexte,        autorisations, securite, journalAudit,
                                  outbox,        journalAgregats, caisse,        horloge};
    VenteService ventes{base.helper(), contexte, securite,        securite, lots,         mouvements,
                        caisse,        creances, journalAgregats, outbox,   journalAudit, horloge};
};

// The message of the failure an action raised.
template <typename Action> QString messageErreur(Action&& action) {
    // Only ZelvanException is turned into text; any other exception escapes to the test.
    try {
        action();
    } catch (const ZelvanException& e) {
        return e.message();
    }
    // Reached when nothing was thrown. The marker makes a comparison with an expected message fail
    // readably instead of passing as an empty text.
    return QStringLiteral("<aucune erreur>");
}

} // namespace zelvan::test
