/*
 * Runs the purchase reading methods against a test database holding two establishments of one
 * enterprise. Rows are written with raw SQL, so the tests depend only on what the service reads
 * back, not on how it would have saved them. The fixture wires the service to its collaborators,
 * then adds the second establishment and a product. The tests check that counts, lists and details
 * stay inside the active establishment.
 */
#include "cash/caisse_service.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "purchasing/achat_service.h"
#include "security/auth_session_notifier.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"
#include "stock/lot_service.h"
#include "stock/mouvement_stock_service.h"
#include "stock/stock_adjustment_service.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/sync_aggregate_journal.h"
#include "sync/synchronisation_outbox_service.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

class Achats : public zelvan::test::DatabaseTest {
protected:
    // The body runs after the members are initialised, so the two ids declared with 0 receive
    // their real row ids here, before a test body starts.
    Achats() {
        autre = base.db().rawInsert(QStringLiteral(
            "INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, dateCreation, "
            "dateModification) VALUES ('uuid-b', 1, 'B', 'Boutique B', 0, 1, 'd', 'd')"));
        produitId = base.db().rawInsert(QStringLiteral(
            "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, imagePath, entrepriseId, "
            "etablissementId) VALUES ('Riz', 'Épicerie', 500, 750, 0, '/img/riz.png', 1, 1)"));
    }
    // Amount (1500), article count (3) and supplier name are fixed; the rows differ by date,
    // reference and establishment. The date is bound before the reference, following the column
    // list rather than the parameter order.
    qint64 achat(const QString& reference, const QString& date, qint64 etablissement = 1) {
        return base.db().rawInsert(
            QStringLiteral(
                "INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, fournisseurNom, "
                "reference, entrepriseId, etablissementId) VALUES (?, 1500, 3, 'Grossiste', ?, 1, ?)"),
            {date, reference, etablissement});
    }
    // The line carries its own nomProduit while produitId stays the product named 'Riz', so a test
    // can tell the name kept on the line from the product's current one.
    void ligne(qint64 achatId, const QString& nom) {
        base.db().rawInsert(
            QStringLiteral("INSERT INTO details_achats (achatGroupeId, produitId, nomProduit, quantite, "
                           "prixAchatUnitaire, sousTotal, ancienStock, nouveauStock, ancienPrixAchat, "
                           "nouveauPrixAchatMoyen) VALUES (?, ?, ?, 1, 500, 500, 0, 1, 500, 500)"),
            {achatId, produitId, nom});
    }

    // Members are constructed in declaration order and each service is handed objects declared
    // above it. Moving one above something it receives would pass on an object that is not yet
    // constructed.
    AuthSessionNotifier session;
    HorlogeSysteme horlogeMachine;
    EnterpriseContextService contexte{base.helper(), session, horlogeMachine};
    test::AutorisationsDeTest autorisations;
    SecurityContextService securite{session};
    SynchronisationOutboxService outbox{base.helper(), autorisations};
    SyncAggregateJournal journalAgregats{outbox, horlogeMachine};
    JournalAuditService journal{base.helper(), securite, contexte, horlogeMachine};
    MouvementStockService mouvements{base.helper(), contexte, autorisations, horlogeMachine};
    StockAdjustmentService ajustements{base.helper(), contexte,   autorisations, journal,
                                       outbox,        mouvements, horlogeMachine};
    LotService lots{base.helper(), contexte, autorisations, ajustements, outbox, journal, horlogeMachine};
    CaisseService caisse{base.helper(), contexte, securite, securite, journal, horlogeMachine};
    AchatService service{base.helper(), contexte,        autorisations, securite, lots,          mouvements,
                         caisse,        journalAgregats, outbox,        journal,  horlogeMachine};
    qint64 autre = 0;
    qint64 produitId = 0;
};

} // namespace

TEST_F(Achats, CountsAndListsTheRecordsOfTheActiveContextNewestFirst) {
    // The insertion order 1, 3, 2 matches neither the expected order nor its reverse, so sorting
    // by id would fail. ACH-B has the latest date of all and would come first if the establishment
    // filter were lost.
    achat(QStringLiteral("ACH-1"), QStringLiteral("2026-03-01T10:00:00.000"));
    achat(QStringLiteral("ACH-3"), QStringLiteral("2026-03-03T10:00:00.000"));
    achat(QStringLiteral("ACH-2"), QStringLiteral("2026-03-02T10:00:00.000"));
    achat(QStringLiteral("ACH-B"), QStringLiteral("2026-03-09T10:00:00.000"), autre);
    EXPECT_EQ(service.compterAchats(), 3);
    const auto tous = service.recupererAchatsGroupes();
    ASSERT_EQ(tous.size(), 3);
    EXPECT_EQ(tous[0].reference, QStringLiteral("ACH-3"));
    EXPECT_EQ(tous[2].reference, QStringLiteral("ACH-1"));
    EXPECT_DOUBLE_EQ(tous[0].montantTotal, 1500.0);
    EXPECT_EQ(tous[0].fournisseurNom, QStringLiteral("Grossiste"));
    // The limit applies after the sort: two rows means ACH-3 then ACH-2, not the first two
    // inserted.
    const auto deux = service.recupererAchatsGroupes(2);
    ASSERT_EQ(deux.size(), 2);
    EXPECT_EQ(deux[1].reference, QStringLiteral("ACH-2"));
}

TEST_F(Achats, DetailsOfARecordOfAnotherEstablishmentAreNotRead) {
    const qint64 ici = achat(QStringLiteral("ACH-1"), QStringLiteral("2026-03-01"));
    const qint64 ailleurs = achat(QStringLiteral("ACH-B"), QStringLiteral("2026-03-01"), autre);
    ligne(ici, QStringLiteral("Riz long"));
    ligne(ici, QStringLiteral("Riz parfumé"));
    ligne(ailleurs, QStringLiteral("Sucre"));
    const auto details = service.recupererDetailsAchat(ici);
    ASSERT_EQ(details.size(), 2);
    EXPECT_EQ(details[0].nomProduit, QStringLiteral("Riz long"));
    EXPECT_EQ(details[1].nomProduit, QStringLiteral("Riz parfumé"));
    // ligne() writes no image, so this path can only come from the product row.
    EXPECT_EQ(details[0].imagePath, QStringLiteral("/img/riz.png"));
    // That purchase does have a line, 'Sucre', so the empty result comes from its establishment
    // and not from a lack of rows.
    EXPECT_TRUE(service.recupererDetailsAchat(ailleurs).isEmpty());
}
