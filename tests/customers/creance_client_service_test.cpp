/*
 * Runs the receivable service against a database, from the creation that goes with a credit sale
 * to late marking, scoped reads and edits of the due date and note. The fixture stores one
 * customer and one credit sale, and creation() hands out a valid request that a test then changes
 * where it needs to. Rows in other statuses are inserted by SQL, past the service's checks.
 * Results are read back through the service and also straight from the receivable, sync copy and
 * outbox tables. Local mode writes a sync copy without an event, so the tests about outbox events
 * switch to hybrid mode first.
 */
#include "core/argument_invalide_error.h"
#include "core/permission_refusee_exception.h"
#include "customers/creance_client_service.h"
#include "sales/vente_fixture.h"
#include "sync/sync_financial_aggregate.h"
#include "sync/sync_payload_builder.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zelvan;

namespace {

// The digits after the prefix come back in the receivable's reference: VTE-1741180000123456 gives
// CRE-1741180000123456.
const QString referenceVente = QStringLiteral("VTE-1741180000123456");

class CreanceServiceTest : public test::VenteTest {
protected:
    void SetUp() override {
        // The customer comes first because the sale is stored with its id.
        clientId = client(QStringLiteral("Mme Ngo"), QStringLiteral("client-9"));
        venteId = vente(referenceVente, clientId, 10000, QStringLiteral("CREDIT"));
    }

    // A request the service accepts as it stands, for 6000 of the 10000 sale. The blanks around
    // the user name and before the note are there to be trimmed: the first test reads back "Awa"
    // without them.
    CreationCreance creation() const {
        CreationCreance c;
        c.venteGroupeId = venteId;
        c.clientId = clientId;
        // A sale is stamped to the microsecond.
        c.dateVente = QStringLiteral("2026-03-05T10:00:00.123456");
        c.entrepriseId = 1;
        c.etablissementId = 1;
        c.montantInitial = 6000;
        c.observation = QStringLiteral(" Créance créée automatiquement lors de la vente ") + referenceVente;
        c.utilisateurNom = QStringLiteral(" Awa ");
        return c;
    }
    // Creates inside a caller transaction that first writes a row of its own.
    CreanceClient creer(const CreationCreance& c) {
        return db().transaction([&](DatabaseExecutor& txn) {
            // This row stands for the sale's own writes. When the service throws, the exception
            // leaves the lambda, and the rollback has to remove this row as well.
            txn.execute(
                QStringLiteral("INSERT OR REPLACE INTO parametres VALUES ('test.vente', 'faite', 'd')"));
            return creances.creerCreanceDansTransaction(txn, c);
        });
    }
    // Looks for the row that creer() writes before calling the service. Finding nothing after a
    // refusal shows that the whole transaction was undone, not just the receivable's part.
    bool venteEcrite() {
        return db().scalar(QStringLiteral("SELECT 1 FROM parametres WHERE cle = 'test.vente'")).has_value();
    }
    // Places a receivable in any status without going through the service. The initial amount is
    // fixed at 1000 and the paid part is derived, so a rest of 200 is stored with 800 paid. The
    // sale id is part of the reference, which keeps the rows of different sales apart. An empty
    // QVariant as establishment or due date is stored as NULL.
    qint64 creanceDirecte(qint64 vente, const QString& statut, const QVariant& echeance, double reste = 500,
                          const QVariant& etablissement = 1LL) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO creances_clients (reference, venteGroupeId, clientId, montantInitial, "
                "montantPaye, resteDu, statut, dateCreation, dateEcheance, entrepriseId, etablissementId) "
                "VALUES (?, ?, ?, 1000, ?, ?, ?, ?, ?, 1, ?)"),
            {QStringLiteral("CRE-T-%1").arg(vente), vente, clientId, 1000 - reste, reste, statut, date(),
             echeance, etablissement});
    }
    // The result is dereferenced unchecked, so the id must belong to an existing row.
    QString statut(qint64 id) {
        return db()
            .scalar(QStringLiteral("SELECT statut FROM creances_clients WHERE id = ?"), {id})
            ->toString();
    }

    qint64 clientId = 0;
    qint64 venteId = 0;
};

} // namespace

TEST_F(CreanceServiceTest, CreditSaleGetsAnOpenReceivableNamedAfterTheSale) {
    const CreanceClient c = creer(creation());
    // The id is dereferenced further down, so the test has to stop here when it is missing.
    ASSERT_TRUE(c.id);
    EXPECT_EQ(c.reference, QStringLiteral("CRE-1741180000123456"));
    const auto lu = creances.recupererParVente(1, 1, venteId);
    ASSERT_TRUE(lu);
    EXPECT_EQ(lu->id, c.id);
    EXPECT_EQ(lu->reference, QStringLiteral("CRE-1741180000123456"));
    EXPECT_DOUBLE_EQ(lu->montantInitial, 6000);
    EXPECT_DOUBLE_EQ(lu->montantPaye, 0);
    EXPECT_DOUBLE_EQ(lu->resteDu, 6000);
    EXPECT_TRUE(lu->estOuverte());
    EXPECT_TRUE(lu->estActive());
    EXPECT_FALSE(lu->dateEcheance);
    // QDateTime holds milliseconds at most, so .123456 in the request is read back as .123.
    EXPECT_EQ(lu->dateCreation, QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0, 123), Qt::LocalTime));
    // The object handed to the caller must carry the same date as a later read. A date kept in two
    // precisions would make the two differ.
    EXPECT_EQ(c.dateCreation, lu->dateCreation);
    // The column keeps the sale's text with all six decimals. Rebuilding it from a QDateTime would
    // lose the last three.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT dateCreation FROM creances_clients WHERE id = ?"), {*c.id})
                  ->toString(),
              creation().dateVente);
    EXPECT_EQ(lu->observation,
              QStringLiteral("Créance créée automatiquement lors de la vente ") + referenceVente);
    EXPECT_EQ(lu->utilisateurNom, QStringLiteral("Awa"));

    // Local mode: the copy without an event.
    const QString attendu = QStringLiteral(
        R"({"schema":"ZELVAN_RECEIVABLE_AGGREGATE","version":1,"aggregateSyncId":"CRE-1741180000123456",)"
        R"("action":"create","accountSyncId":"CRE-1741180000123456","originReference":"VTE-1741180000123456",)"
        R"("partySyncId":"client-9","partyName":"","initialAmount":6000.0,"paidAmount":0.0,"balance":6000.0,)"
        R"("status":"OUVERTE","createdAt":"2026-03-05T10:00:00.123456"})");
    // The payload is compared as one text, so the order of the keys, the ".0" on whole amounts and
    // the microseconds all count. Falling back to an empty row makes a missing copy fail in the
    // comparisons below instead of dereferencing nothing.
    const auto copie = db().firstRow(QStringLiteral("SELECT * FROM sync_sale_aggregates")).value_or(SqlRow());
    EXPECT_EQ(copie.value(QStringLiteral("aggregateType")).toString(), QStringLiteral("receivableAggregate"));
    EXPECT_EQ(copie.value(QStringLiteral("aggregateSyncId")).toString(), c.reference);
    EXPECT_EQ(copie.value(QStringLiteral("payload")).toString(), attendu);
    EXPECT_TRUE(copie.value(QStringLiteral("eventId")).isNull());
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), 0);
}

TEST_F(CreanceServiceTest, TwoTillsOnOneDayGiveTwoReceivables) {
    // Two devices each number their day from 1; the sale's own reference keeps them apart.
    definirMode(QStringLiteral("hybride"));
    const qint64 autreVente =
        vente(QStringLiteral("VTE-1741180000999999"), clientId, 3000, QStringLiteral("CREDIT"));
    creer(creation());
    CreationCreance seconde = creation();
    // Only the sale and the amount change. The note still quotes the first sale's number.
    seconde.venteGroupeId = autreVente;
    seconde.montantInitial = 3000;
    const CreanceClient c = creer(seconde);
    // The reference follows the sale behind venteGroupeId: it ends in 999999 although the note of
    // this request names the sale ending in 123456.
    EXPECT_EQ(c.reference, QStringLiteral("CRE-1741180000999999"));

    // Hybrid mode: one event each, with the copy's text; a customer without syncId gives null.
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), 2);
    // The receivable's reference is the key on both sides, as entityId in the outbox and as
    // aggregateSyncId in the copies. Selecting both payloads in one row allows comparing them
    // directly.
    const auto evenement =
        db().firstRow(QStringLiteral("SELECT o.payload, a.payload AS copie, a.eventId, o.eventId AS id "
                                     "FROM sync_outbox o JOIN sync_sale_aggregates a ON "
                                     "a.aggregateSyncId = o.entityId WHERE o.entityId = ?"),
                      {c.reference});
    ASSERT_TRUE(evenement);
    EXPECT_EQ(evenement->value(QStringLiteral("payload")), evenement->value(QStringLiteral("copie")));
    // The copy carries the id of its event, where local mode leaves that column null.
    EXPECT_EQ(evenement->value(QStringLiteral("eventId")), evenement->value(QStringLiteral("id")));

    // An empty QVariant leaves this customer without a syncId.
    const qint64 sansSync = client(QStringLiteral("M. Eto"), QVariant());
    const qint64 troisieme =
        vente(QStringLiteral("VTE-1741180000555555"), sansSync, 900, QStringLiteral("CREDIT"));
    CreationCreance anonyme = creation();
    anonyme.venteGroupeId = troisieme;
    anonyme.clientId = sansSync;
    const CreanceClient c3 = creer(anonyme);
    const auto payload =
        db().scalar(QStringLiteral("SELECT payload FROM sync_outbox WHERE entityId = ?"), {c3.reference});
    // The key stays in the payload with a JSON null; it is neither dropped nor replaced by an
    // empty string.
    EXPECT_TRUE(payload->toString().contains(QStringLiteral(R"("partySyncId":null)")));
}

// Each case spoils one thing in a valid request, then checks both the message and that the
// caller's own write was rolled back.
TEST_F(CreanceServiceTest, CreationRefusalsRollTheSaleBack) {
    const qint64 autre = etablissement(QStringLiteral("B"));
    // Each of the sales below has one trait that must be refused, so that a case points at the
    // rule it tests.
    const qint64 ailleurs = vente(QStringLiteral("VTE-9"), clientId, 100, QStringLiteral("CREDIT"),
                                  QStringLiteral("VALIDE"), date(), autre);
    const qint64 annulee =
        vente(QStringLiteral("VTE-8"), clientId, 100, QStringLiteral("CREDIT"), QStringLiteral("ANNULEE"));
    const qint64 anonyme = vente(QStringLiteral("VTE-7"), std::nullopt, 100, QStringLiteral("CREDIT"));
    const qint64 autreClient = client(QStringLiteral("M. Eto"), QStringLiteral("client-eto"));
    const qint64 clientAilleurs = client(QStringLiteral("M. Abe"), QStringLiteral("client-abe"), autre);
    // Only the customer belongs to the other establishment. The sale itself is created without
    // naming one, so the refusal must speak of the customer and not of the sale.
    const qint64 venteClientAilleurs =
        vente(QStringLiteral("VTE-6"), clientAilleurs, 100, QStringLiteral("CREDIT"));
    const qint64 dejaLiee = vente(QStringLiteral("VTE-5"), clientId, 100, QStringLiteral("CREDIT"));
    // The only receivable in the table during this test; the count at the end expects it and
    // nothing more.
    creanceDirecte(dejaLiee, QStringLiteral("OUVERTE"), QVariant());
    // Every ordered comparison with NaN is false, so a check written as "amount <= 0" would let it
    // through. Infinity is greater than zero and needs its own refusal too.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infini = std::numeric_limits<double>::infinity();

    // Case name, change applied to the valid request, message expected. The lambdas that use the
    // ids above capture them by value.
    const QList<std::tuple<const char*, std::function<void(CreationCreance&)>, QString>> cas{
        {"no sale id", [](CreationCreance& c) { c.venteGroupeId = 0; },
         CreanceClientService::messageIdInvalide()},
        {"no customer id", [](CreationCreance& c) { c.clientId = -1; },
         CreanceClientService::messageIdInvalide()},
        {"no enterprise id", [](CreationCreance& c) { c.entrepriseId = 0; },
         CreanceClientService::messageIdInvalide()},
        {"unreadable sale date", [](CreationCreance& c) { c.dateVente = QStringLiteral("hier"); },
         QStringLiteral("La date de la vente est invalide.")},
        {"zero amount", [](CreationCreance& c) { c.montantInitial = 0; },
         CreanceClientService::messageMontantInvalide()},
        {"negative amount", [](CreationCreance& c) { c.montantInitial = -5; },
         CreanceClientService::messageMontantInvalide()},
        {"not a number", [=](CreationCreance& c) { c.montantInitial = nan; },
         CreanceClientService::messageMontantInvalide()},
        {"infinite", [=](CreationCreance& c) { c.montantInitial = infini; },
         CreanceClientService::messageMontantInvalide()},
        {"sale of another establishment", [=](CreationCreance& c) { c.venteGroupeId = ailleurs; },
         CreanceClientService::messageVenteIntrouvable()},
        {"cancelled sale", [=](CreationCreance& c) { c.venteGroupeId = annulee; },
         CreanceClientService::messageVenteAnnulee()},
        {"sale without customer", [=](CreationCreance& c) { c.venteGroupeId = anonyme; },
         CreanceClientService::messageVenteSansClient()},
        {"another customer", [=](CreationCreance& c) { c.clientId = autreClient; },
         CreanceClientService::messageAutreClient()},
        {"customer of another establishment",
         [=](CreationCreance& c) {
             // Sale and customer change together so that they agree with each other. Changing just
             // one would turn this into the "another customer" case.
             c.venteGroupeId = venteClientAilleurs;
             c.clientId = clientAilleurs;
         },
         CreanceClientService::messageClientIntrouvable()},
        {"sale with a receivable", [=](CreationCreance& c) { c.venteGroupeId = dejaLiee; },
         CreanceClientService::messageCreanceExistante()},
    };
    for (const auto& [nom, modifier, message] : cas) {
        SCOPED_TRACE(nom);
        // A fresh request each round, so that the fault of one case does not carry over into the
        // next.
        CreationCreance c = creation();
        modifier(c);
        // Goes through creer() and not straight to the service, because the row written before the
        // call is what the next check looks for.
        EXPECT_EQ(test::messageErreur([&] { creer(c); }), message);
        EXPECT_FALSE(venteEcrite());
    }
    // The argument errors name what they refuse.
    CreationCreance sansVente = creation();
    sansVente.venteGroupeId = 0;
    // Reading the error's fields needs a real catch. ADD_FAILURE covers the case where nothing is
    // thrown, which would otherwise pass unnoticed.
    try {
        creer(sansVente);
        ADD_FAILURE();
    } catch (const ArgumentInvalideError& e) {
        // The name is that of the request's field, and the value is the one that was refused, here
        // 0.
        EXPECT_EQ(e.nom(), QStringLiteral("venteGroupeId"));
        EXPECT_EQ(e.valeur().toLongLong(), 0);
    }
    // Only the directly inserted receivable remains, and no refused creation left a sync copy.
    EXPECT_EQ(compter(QStringLiteral("creances_clients")), 1);
    EXPECT_EQ(compter(QStringLiteral("sync_sale_aggregates")), 0);
}

TEST_F(CreanceServiceTest, LateFromTheDayAfterTheDueDate) {
    // The clock reads 2026-03-05 10:00.
    struct Cas {
        const char* nom;
        QString statut;
        // Holds a full timestamp, a bare day, an empty QVariant or an empty text, since the column
        // can be met in each of these forms.
        QVariant echeance;
        double reste;
        QString attendu;
    };
    // Lateness goes by day and not by instant: a receivable due on 5 March at midnight stays open
    // although the clock is ten hours past it. A settled one keeps its status however old its date
    // is, and one without a date cannot become late.
    const QList<Cas> cas{
        {"due yesterday", QStringLiteral("OUVERTE"), QStringLiteral("2026-03-04T00:00:00.000"), 500,
         QStringLiteral("EN_RETARD")},
        {"due yesterday, part paid", QStringLiteral("PARTIELLE"), QStringLiteral("2026-03-04T00:00:00.000"),
         200, QStringLiteral("EN_RETARD")},
        {"due yesterday as a bare day", QStringLiteral("OUVERTE"), QStringLiteral("2026-03-04"), 500,
         QStringLiteral("EN_RETARD")},
        {"due today", QStringLiteral("OUVERTE"), QStringLiteral("2026-03-05T00:00:00.000"), 500,
         QStringLiteral("OUVERTE")},
        {"due today as a bare day", QStringLiteral("OUVERTE"), QStringLiteral("2026-03-05"), 500,
         QStringLiteral("OUVERTE")},
        {"due tomorrow", QStringLiteral("OUVERTE"), QStringLiteral("2026-03-06T00:00:00.000"), 500,
         QStringLiteral("OUVERTE")},
        {"settled long ago", QStringLiteral("SOLDEE"), QStringLiteral("2026-01-01T00:00:00.000"), 0,
         QStringLiteral("SOLDEE")},
        {"no due date", QStringLiteral("OUVERTE"), QVariant(), 500, QStringLiteral("OUVERTE")},
        {"empty due date", QStringLiteral("OUVERTE"), QString(), 500, QStringLiteral("OUVERTE")},
    };
    QList<qint64> ids;
    for (qsizetype i = 0; i < cas.size(); ++i) {
        // Each case gets a sale of its own, and ids keeps the same order as cas so that the second
        // loop can pair them by index.
        const qint64 v = vente(QStringLiteral("VTE-R%1").arg(i), clientId, 1000, QStringLiteral("CREDIT"));
        ids << creanceDirecte(v, cas[i].statut, cas[i].echeance, cas[i].reste);
    }
    // The return value counts the rows changed: the first three, all due on 4 March. The other six
    // keep their status.
    EXPECT_EQ(creances.actualiserRetards(1, 1), 3);
    for (qsizetype i = 0; i < cas.size(); ++i)
        EXPECT_EQ(statut(ids[i]), cas[i].attendu) << cas[i].nom;
}

TEST_F(CreanceServiceTest, ReadsNeedTheCustomerOrProfitRightAndTheActiveEnterprise) {
    creer(creation());
    // Takes away the customer right, which leaves the reads below without a right that opens them.
    autorisations.retirer(QStringLiteral("clients.voir"));
    const QString refus = PermissionRefuseeException::messageRefus();
    EXPECT_EQ(test::messageErreur([&] { creances.listerCreances(1, 1); }), refus);
    EXPECT_EQ(test::messageErreur([&] { creances.actualiserRetards(1, 1); }), refus);
    EXPECT_EQ(test::messageErreur([&] { creances.recupererParId(1, 1, 1); }), refus);
    EXPECT_EQ(test::messageErreur([&] { creances.listerPaiements(1, 1, 1); }), refus);

    // The profit right opens the reads on its own, with the customer right still withdrawn.
    autorisations.accorder(QStringLiteral("finances.benefices"));
    EXPECT_EQ(creances.listerCreances(1, 1).size(), 1);
    // Another enterprise gives the permission refusal, not an empty list, even though the profit
    // right is held.
    EXPECT_EQ(test::messageErreur([&] { creances.listerCreances(2, 1); }), refus);
    EXPECT_EQ(test::messageErreur([&] { creances.recupererParVente(2, 1, venteId); }), refus);

    // Editing hangs on a right of its own. The profit right is still granted here and does not
    // open it.
    autorisations.retirer(QStringLiteral("clients.modifier"));
    EXPECT_EQ(test::messageErreur([&] {
                  creances.modifierEcheanceEtObservation(1, QDate(2026, 4, 1), 1, 1, QStringLiteral("x"));
              }),
              refus);
}

TEST_F(CreanceServiceTest, DueDateAndNoteChangeKeepTheStatus) {
    const qint64 v1 = vente(QStringLiteral("VTE-A"), clientId, 1000, QStringLiteral("CREDIT"));
    const qint64 v2 = vente(QStringLiteral("VTE-B"), clientId, 1000, QStringLiteral("CREDIT"));
    const qint64 v3 = vente(QStringLiteral("VTE-C"), clientId, 1000, QStringLiteral("CREDIT"));
    // Due on 1 March with the clock at 5 March, so the late status fits the date at the start.
    const qint64 enRetard =
        creanceDirecte(v1, QStringLiteral("EN_RETARD"), QStringLiteral("2026-03-01T00:00:00.000"));
    // A rest of 0 is stored as 1000 paid out of 1000, which fits the settled status.
    const qint64 soldee = creanceDirecte(v2, QStringLiteral("SOLDEE"), QVariant(), 0);
    const qint64 annulee = creanceDirecte(v3, QStringLiteral("ANNULEE"), QVariant());

    // The new date, 1 April, lies ahead of the clock, yet the receivable stays late: this call
    // writes the date and the note and does not work out the status again. The blanks around the
    // note are trimmed.
    creances.modifierEcheanceEtObservation(enRetard, QDate(2026, 4, 1), 1, 1, QStringLiteral("  rappel  "));
    auto lu = creances.recupererParId(enRetard, 1, 1);
    EXPECT_TRUE(lu->estEnRetard());
    EXPECT_EQ(lu->observation, QStringLiteral("rappel"));
    // A QDate is stored as midnight of that day, with milliseconds.
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT dateEcheance FROM creances_clients WHERE id = ?"), {enRetard})
            ->toString(),
        QStringLiteral("2026-04-01T00:00:00.000"));
    // Passing no date clears the stored one; it does not mean "leave as it is".
    creances.modifierEcheanceEtObservation(enRetard, std::nullopt, 1, 1, QString());
    lu = creances.recupererParId(enRetard, 1, 1);
    EXPECT_FALSE(lu->dateEcheance);
    EXPECT_TRUE(lu->estEnRetard());

    // A settled receivable still takes a new note. Of the three statuses tried here, only the
    // cancelled one is refused.
    EXPECT_NO_THROW(
        creances.modifierEcheanceEtObservation(soldee, std::nullopt, 1, 1, QStringLiteral("payé")));
    EXPECT_EQ(test::messageErreur([&] {
                  creances.modifierEcheanceEtObservation(annulee, std::nullopt, 1, 1, QStringLiteral("x"));
              }),
              CreanceClientService::messageIntrouvableOuAnnulee());
    // Without an establishment, only the rows that have none.
    EXPECT_EQ(test::messageErreur([&] {
                  // This receivable accepted an edit just above with establishment 1. Without an
                  // establishment the same id is not found, and the message is the one shared with
                  // cancelled rows.
                  creances.modifierEcheanceEtObservation(soldee, std::nullopt, 1, std::nullopt,
                                                         QStringLiteral("x"));
              }),
              CreanceClientService::messageIntrouvableOuAnnulee());
    // Neither the direct inserts nor the accepted edits left a sync copy.
    EXPECT_EQ(compter(QStringLiteral("sync_sale_aggregates")), 0);
}

TEST_F(CreanceServiceTest, ListsAndPaymentsWithinTheScope) {
    const qint64 v1 = vente(QStringLiteral("VTE-A"), clientId, 1000, QStringLiteral("CREDIT"));
    const qint64 v2 = vente(QStringLiteral("VTE-B"), clientId, 1000, QStringLiteral("CREDIT"));
    const qint64 avecEtab = creanceDirecte(v1, QStringLiteral("OUVERTE"), QVariant());
    // The same enterprise but a NULL establishment, to set against the row of establishment 1.
    const qint64 sansEtab = creanceDirecte(v2, QStringLiteral("OUVERTE"), QVariant(), 500, QVariant());

    const auto ici = creances.listerCreances(1, 1);
    ASSERT_EQ(ici.size(), 1);
    EXPECT_EQ(ici[0].id, avecEtab);
    // Leaving out the establishment selects the rows whose column is NULL. It does not widen the
    // list to the whole enterprise.
    const auto nulle = creances.listerCreances(1, std::nullopt);
    ASSERT_EQ(nulle.size(), 1);
    EXPECT_EQ(nulle[0].id, sansEtab);
    EXPECT_FALSE(nulle[0].etablissementId);

    // The older payment is inserted first, so a list in insertion order would fail the check on
    // the first reference.
    for (const auto& [ref, date] :
         {std::pair{QStringLiteral("PCR-1"), QStringLiteral("2026-03-06T09:00:00.000")},
          std::pair{QStringLiteral("PCR-2"), QStringLiteral("2026-03-07T09:00:00.000")}})
        db().execute(
            QStringLiteral(
                "INSERT INTO paiements_creances (reference, creanceId, montant, modePaiement, "
                "datePaiement, entrepriseId, etablissementId) VALUES (?, ?, 100, 'ESPECES', ?, 1, 1)"),
            {ref, avecEtab, date});
    const auto paiements = creances.listerPaiements(avecEtab, 1, 1);
    ASSERT_EQ(paiements.size(), 2);
    // Payments come back latest first: 7 March before 6 March.
    EXPECT_EQ(paiements[0].reference, QStringLiteral("PCR-2"));
    EXPECT_TRUE(paiements[0].id);
    EXPECT_EQ(paiements[1].datePaiement.date(), QDate(2026, 3, 6));
    // The scope also holds for payments and for a read by id. A receivable of establishment 1
    // gives an empty list and no record when no establishment is passed.
    EXPECT_TRUE(creances.listerPaiements(avecEtab, 1, std::nullopt).isEmpty());
    EXPECT_FALSE(creances.recupererParId(avecEtab, 1, std::nullopt));
}

TEST(CreanceRecords, RowDefaultsAndTheActiveTest) {
    // Covers what a row may lack: a NULL status reads as open, a NULL reference as an empty text
    // and an empty due date as none. The amount arrives once as an integer and once as a double,
    // as a database may return it.
    const CreanceClient c = CreanceClient::fromMap({{"venteGroupeId", 1LL},
                                                    {"clientId", 2LL},
                                                    {"montantInitial", 6000LL},
                                                    {"resteDu", 6000.0},
                                                    {"statut", QVariant()},
                                                    {"reference", QVariant()},
                                                    {"dateCreation", "2026-03-05T10:00:00.123456"},
                                                    {"dateEcheance", ""},
                                                    {"entrepriseId", 1LL}});
    EXPECT_TRUE(c.estOuverte());
    EXPECT_EQ(c.reference, QString());
    EXPECT_FALSE(c.dateEcheance);
    EXPECT_DOUBLE_EQ(c.montantInitial, 6000);
    // An unreadable creation date throws, while an empty due date is simply taken as absent.
    EXPECT_THROW(
        CreanceClient::fromMap(
            {{"venteGroupeId", 1LL}, {"clientId", 2LL}, {"entrepriseId", 1LL}, {"dateCreation", "hier"}}),
        ArgumentError);

    // Active means that something may still be collected, so partly paid and late count along with
    // open.
    const QMap<QString, bool> actives{
        {"OUVERTE", true}, {"PARTIELLE", true}, {"EN_RETARD", true}, {"SOLDEE", false}, {"ANNULEE", false}};
    for (auto it = actives.cbegin(); it != actives.cend(); ++it) {
        CreanceClient s = c;
        s.statut = it.key();
        EXPECT_EQ(s.estActive(), it.value()) << it.key().toStdString();
    }

    // The copy has id 9, yet the id stays out of the column map. An absent due date stays in it
    // with a null value, so that writing the map can clear the column.
    const QVariantMap colonnes = c.copyWith(9).toMap();
    EXPECT_EQ(colonnes.size(), 15);
    EXPECT_FALSE(colonnes.contains(QStringLiteral("id")));
    EXPECT_TRUE(colonnes.value(QStringLiteral("dateEcheance")).isNull());
    EXPECT_EQ(c.copyWith(9).id, 9);

    PaiementCreance p;
    p.reference = QStringLiteral("PCR-1");
    // The time has no milliseconds here, but the text written below still shows them as .000.
    p.datePaiement = QDateTime(QDate(2026, 3, 6), QTime(9, 0), Qt::LocalTime);
    EXPECT_EQ(p.toMap().size(), 10);
    EXPECT_EQ(p.toMap().value(QStringLiteral("datePaiement")).toString(),
              QStringLiteral("2026-03-06T09:00:00.000"));
}

TEST_F(CreanceServiceTest, OutboxChecksAReceivableCreateOnlyWhereItWritesTheEvent) {
    // The receivable is created while still in local mode, so its own creation puts nothing in the
    // outbox and the final count can be 0.
    auto casse = CreanceClientService::payloadCreation(creer(creation()), creation().dateVente,
                                                       referenceVente, std::nullopt);
    // One key beyond those of the creation payload is enough to break the contract.
    casse["remise"] = 0.0;
    const auto enqueue = [&] {
        return db().transaction([&](DatabaseExecutor& txn) {
            return outbox.enqueue(QStringLiteral("CRE-X"), QStringLiteral("receivableAggregate"), 1, 1, txn,
                                  SyncOperation::Create, casse);
        });
    };
    // Local mode writes nothing and looks at nothing.
    EXPECT_EQ(enqueue(), std::nullopt);
    definirMode(QStringLiteral("hybride"));
    // The same payload that local mode ignored is refused as soon as an event would be written,
    // and the outbox stays empty.
    EXPECT_EQ(test::messageErreur(enqueue), SyncFinancialAggregate::messageContrat());
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), 0);
}
