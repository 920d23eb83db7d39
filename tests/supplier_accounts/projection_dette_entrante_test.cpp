// Payable events pulled from the principal device, and "Garder serveur" on a refused local
// payment, over bills, debts and vouchers made by the real services on a database file.

#include "comptes_fournisseurs_fixture.h"
#include "supplier_accounts/projection_dette_entrante.h"

#include <QJsonObject>

using namespace zelvan;

namespace {

// A bill of 100 000 validated with 40 000 paid, the 60 000 left settled by a validated cheque
// voucher: the bill reads "PAYE", its debt "SOLDEE".
class ProjectionDetteTest : public test::ComptesFournisseursTest {
protected:
    // Runs the base set-up first, because the bill, the clock and the services used below come
    // from the fixture. The order then follows the data: the bill creates the debt, the draft is
    // made on that debt, and the references can be read back once validation has written the
    // payment.
    void SetUp() override {
        ComptesFournisseursTest::SetUp();
        facture = bon(100000, 40000);
        horloge.avancer(1000);
        // The amount is exactly what is left to pay: 100 000 - 40 000 = 60 000. Validating it
        // therefore settles the debt in full, and cancelling it later must reopen the same 60 000.
        const qint64 id = reglements.creerBrouillonDepuisDette(facture.detteId, QStringLiteral("CHEQUE"),
                                                               QString(), QString(), 60000);
        reglements.validerReglementDansTransaction(id);
        reglementId = id;
        referenceDette = texte("SELECT reference FROM dettes_fournisseurs WHERE id = ?", {facture.detteId});
        // The voucher's payment, not the one the bill's validation made.
        referencePaiement = texte("SELECT p.reference FROM paiements_dettes_fournisseurs p JOIN "
                                  "reglements_fournisseurs r ON r.paiementDetteId = p.id WHERE r.id = ?",
                                  {reglementId});
    }

    // Builds the event by which the principal device cancels the voucher's payment. The given id
    // names the cancellation itself, as aggregate and as payment, while compensatesPaymentSyncId
    // points at the payment being undone. The server figures match the debt without the voucher:
    // 100 000 - 60 000 = 40 000 paid and 60 000 due.
    QVariantMap annulationPaiement(const QString& id) const {
        return QJsonObject{{"schema", "ZELVAN_PAYABLE_AGGREGATE"},
                           {"version", 1},
                           {"aggregateSyncId", id},
                           {"action", "paymentCancellation"},
                           {"accountSyncId", referenceDette},
                           {"paymentSyncId", id},
                           {"paymentAmount", 60000},
                           {"paymentDate", "2025-03-02T10:00:00.000"},
                           {"paymentMode", "CHEQUE"},
                           {"compensatesPaymentSyncId", referencePaiement},
                           {"serverPaidAfter", 40000},
                           {"serverBalanceAfter", 60000},
                           {"serverStatusAfter", "PARTIELLE"}}
            .toVariantMap();
    }
    // Hands a payload to the projection as a pulled change, inside a transaction because the
    // projection writes through the executor it is given. The entity id is copied from the
    // payload's aggregateSyncId, so the two cannot disagree. An error thrown by the projection
    // reaches the caller, which the refusal check below relies on.
    void appliquer(const QVariantMap& donnees) {
        SyncRemoteChange c;
        c.entityType = QStringLiteral("payableAggregate");
        c.entityId = donnees.value("aggregateSyncId").toString();
        c.data = donnees;
        db().transaction([&](DatabaseExecutor& txn) {
            projection.appliquerDansTransaction(txn, c, 1, 1, true);
            return 0;
        });
    }
    // The voucher's status; the bill's paid, remaining and state; the debt's paid, due and status.
    QString etat() {
        // Joins the three records through the voucher's own bill and debt ids, so one string
        // comparison shows whether they still agree. The bill and the debt word the same state
        // differently: PAYE goes with SOLDEE, and PARTIELLEMENT_PAYE with PARTIELLE.
        return texte(
            "SELECT r.statut || ' | ' || b.montantPaye || ' ' || b.montantRestant || ' ' || b.etatReglement "
            "|| ' | ' || d.montantPaye || ' ' || d.resteDu || ' ' || d.statut FROM reglements_fournisseurs r "
            "JOIN bons_achat_fournisseurs b ON b.id = r.bonAchatFournisseurId JOIN dettes_fournisseurs d ON "
            "d.id = r.detteFournisseurId WHERE r.id = ?",
            {reglementId});
    }

    // Shares the fixture's clock, which exists by then because the base class is constructed
    // before the members of this one.
    ProjectionDetteEntrante projection{horloge};
    Bon facture;
    qint64 reglementId = 0;
    QString referenceDette;
    QString referencePaiement;
};

TEST_F(ProjectionDetteTest, APaymentCancelledByTheServerCancelsItsVoucherAndReopensTheBill) {
    // Fixes the starting point, so that the reopened amounts further down can be put down to the
    // event.
    ASSERT_EQ(etat(), "VALIDE | 100000.0 0.0 PAYE | 100000.0 0.0 SOLDEE");

    appliquer(annulationPaiement("PDF-annulation-1"));

    EXPECT_EQ(etat(), "ANNULE | 40000.0 60000.0 PARTIELLEMENT_PAYE | 40000.0 60000.0 PARTIELLE");
    EXPECT_FALSE(texte("SELECT dateAnnulation FROM paiements_dettes_fournisseurs WHERE reference = ?",
                       {referencePaiement})
                     .isEmpty());
    // Another cancellation of the same payment finds none left to cancel.
    EXPECT_EQ(test::messageErreur([&] { appliquer(annulationPaiement("PDF-annulation-2")); }),
              "Règlement distant déjà annulé ou introuvable.");
    // The refused second event must not take another 60 000 off the debt, so the figures stay as
    // the first one left them.
    EXPECT_EQ(etat(), "ANNULE | 40000.0 60000.0 PARTIELLEMENT_PAYE | 40000.0 60000.0 PARTIELLE");
}

TEST_F(ProjectionDetteTest, GarderServeurOnARefusedPaymentCancelsItsVoucherAndTakesItOffTheDebt) {
    // The payload of the payment as this device would send it: the payment's reference serves both
    // as aggregate and as payment id. It carries no server figures, so the amounts expected
    // afterwards follow from the 60 000 and the local debt.
    const QVariantMap paiementLocal = QJsonObject{
        {"schema", "ZELVAN_PAYABLE_AGGREGATE"},
        {"version", 1},
        {"aggregateSyncId", referencePaiement},
        {"action", "payment"},
        {"accountSyncId", referenceDette},
        {"paymentSyncId", referencePaiement},
        {"paymentAmount", 60000}}.toVariantMap();
    db().transaction([&](DatabaseExecutor& txn) {
        projection.garderServeurDansTransaction(txn, referencePaiement, paiementLocal, std::nullopt, 1, 1);
        return 0;
    });
    // Giving way to the server ends in the same state as a cancellation received from it: 100 000
    // - 60 000 leaves 40 000 paid, and the bill is open again.
    EXPECT_EQ(etat(), "ANNULE | 40000.0 60000.0 PARTIELLEMENT_PAYE | 40000.0 60000.0 PARTIELLE");
    // The reason stored on the payment distinguishes a refused local payment from other
    // cancellations.
    EXPECT_EQ(texte("SELECT motifAnnulation FROM paiements_dettes_fournisseurs WHERE reference = ?",
                    {referencePaiement}),
              "Règlement provisoire refusé par le serveur");
}

TEST_F(ProjectionDetteTest, ADebtFromAnotherDeviceIsShownAndItsSettlementHereIsRefused) {
    // The grouped purchase is inserted directly, with no supplier bill beside it. Its reference,
    // ACH-B-1, is what the event below gives as originReference, and it is how the new debt finds
    // its purchase.
    const qint64 achatId = db().rawInsert(
        "INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, fournisseurId, fournisseurNom, "
        "modePaiement, reference, montantDecaisse, resteAPayer, statut, entrepriseId, etablissementId) "
        "VALUES "
        "('2025-03-01', 5000, 1, ?, 'Grossiste Awa', 'CREDIT', 'ACH-B-1', 0, 5000, 'VALIDE', 1, 1)",
        {fournisseurId});
    appliquer(QJsonObject{{"schema", "ZELVAN_PAYABLE_AGGREGATE"},
                          {"version", 1},
                          {"aggregateSyncId", "DET-B-1-create"},
                          {"action", "create"},
                          {"accountSyncId", "DET-B-1"},
                          {"originReference", "ACH-B-1"},
                          {"partySyncId", "supplier-grossiste"},
                          {"partyName", "Grossiste Awa"},
                          {"initialAmount", 5000},
                          {"paidAmount", 0},
                          {"balance", 5000},
                          {"status", "OUVERTE"},
                          {"createdAt", "2025-03-01T08:00:00.000"}}
                  .toVariantMap());
    const qint64 detteId =
        valeur("SELECT id FROM dettes_fournisseurs WHERE reference = 'DET-B-1'").toLongLong();
    // Stops the test if the event created no debt, since the remaining checks look it up by this
    // id.
    ASSERT_GT(detteId, 0);
    EXPECT_EQ(valeur("SELECT achatGroupeId FROM dettes_fournisseurs WHERE id = ?", {detteId}).toLongLong(),
              achatId);
    EXPECT_EQ(dette(detteId).resteDu, 5000);
    // Cheque is an accepted mode and 1 000 is well under the 5 000 due, so neither explains the
    // refusal. It comes from the debt having no bill for a voucher to update.
    EXPECT_EQ(test::messageErreur([&] {
                  reglements.creerBrouillonDepuisDette(detteId, QStringLiteral("CHEQUE"), QString(),
                                                       QString(), 1000);
              }),
              ReglementFournisseurService::messageSansBon());
}

} // namespace
