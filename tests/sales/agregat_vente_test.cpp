/*
 * Checks how a sale and its cancellation become JSON payloads, how those payloads are validated
 * and how they are stored. A fixed two-line sale is turned into text by two routes, the JSON
 * payload and the single-pass writer, which have to agree on both the bytes and the refusals.
 * Later cases pass the payload through a database transaction that keeps a copy and, in hybrid
 * mode, an outbox event with the same text. A payload that breaks a rule, or repeats an aggregate
 * already stored, must add no row.
 */
#include "core/format_error.h"
#include "sales/agregat_vente.h"
#include "sales/ligne_panier.h"
#include "sales/vente_fixture.h"
#include "sync/sync_payload_builder.h"
#include "sync/sync_sale_aggregate.h"

#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace zelvan;

namespace {

// The expected texts below spell this reference out, so changing it means changing those literals
// as well.
const QString reference = QStringLiteral("VTE-1741180000123456");

// The id is 1 for any product built here, so lines are told apart by the product sync id given to
// depuisLignePanier. The barcode defaults to a null string, which the expected text shows as null.
Produit produit(const QString& nom, double achat, double vente, const QString& codeBarres = {}) {
    Produit p;
    p.id = 1;
    p.nom = nom;
    p.categorie = QStringLiteral("Épicerie");
    p.prixAchat = achat;
    p.prixVente = vente;
    p.codeBarres = codeBarres;
    return p;
}

struct AgregatDeVente {
    // A mutable pair, so that a case can start from a valid sale and alter one field before both
    // routes read it.
    EnTeteAgregatVente entete;
    QList<LigneAgregatVente> lignes;
};

// A cash sale of 1 500: 1.5 unit of a plain product, then 2 units of a lot-tracked one
// taken from two lots.
AgregatDeVente venteDeDeuxLignes() {
    // 1.5 × 25 is 37.5, and the expected subtotal is 38: the line rounds to a whole amount. With a
    // cost of 1.5 × 10 = 15, its profit is 23.
    const LignePanier arachides =
        LignePanier::avecQuantite(produit(QStringLiteral("Arachides"), 10, 25), 1.5);
    const LignePanier lait =
        LignePanier::avecQuantite(produit(QStringLiteral("Lait"), 500, 731, QStringLiteral("6001")), 2);
    // The lots add up to 1.5 + 0.5 = 2, the quantity of the milk line, as the contract requires.
    // The spaces around batch-1 check that the id is trimmed, and the second lot has neither
    // expiry nor purchase price, so both must come out as null.
    const QList<AllocationAgregatVente> lots{
        {QStringLiteral(" batch-1 "), QStringLiteral("L1"), 1.5, QStringLiteral("2026-01-10"), std::nullopt,
         QStringLiteral("2026-04-01"), 480.0},
        {QStringLiteral("batch-2"), QStringLiteral("L2"), 0.5, QStringLiteral("2026-01-10"), std::nullopt,
         std::nullopt, std::nullopt},
    };
    EnTeteAgregatVente entete;
    entete.reference = reference;
    entete.dateVente = QStringLiteral("2026-03-05T10:00:00.123456");
    entete.clientSyncId = QStringLiteral("client-9");
    entete.clientNom = QStringLiteral("Mme Ngo");
    entete.modePaiement = QStringLiteral("ESPECES");
    // 38 + 1462 = 1500 and 15 + 1000 = 1015, which leaves a profit of 485. The totals come from
    // the cart lines, so the header agrees with the rounded subtotals.
    entete.montantTotal = arachides.sousTotal() + lait.sousTotal();
    entete.montantEncaisse = entete.montantTotal;
    entete.coutTotal = arachides.coutTotal() + lait.coutTotal();
    entete.benefice = entete.montantTotal - entete.coutTotal;
    // Quantities are held in half units: 3 + 4 = 7 halves, and the 1 added before the integer
    // division rounds 3.5 articles up to 4.
    entete.nombreArticles = (arachides.quantiteX2.valeurX2 + lait.quantiteX2.valeurX2 + 1) / 2;
    // Lots are given for the second line alone; the first must then have no lotAllocations key.
    return {entete,
            {LigneAgregatVente::depuisLignePanier(arachides, QStringLiteral("  product-a ")),
             LigneAgregatVente::depuisLignePanier(lait, QStringLiteral("product-b"), lots)}};
}

nlohmann::ordered_json payloadDeVente() {
    // A new sale is built on each call, so a test may alter the returned JSON without touching
    // another's. ordered_json keeps keys in insertion order, which the text comparison depends on;
    // a plain nlohmann::json would sort them.
    const AgregatDeVente v = venteDeDeuxLignes();
    return AgregatVente::payloadVente(v.entete, v.lignes);
}

// The compiler joins these pieces with nothing between them, so a stray space at a seam would
// break the comparison. Amounts and unit quantities are doubles and print as 1500.0 or 2.0, while
// half-unit counts and nombreArticles are integers and print without a decimal point.
const char* const texteVente =
    R"({"schema":"ZELVAN_SALE_AGGREGATE","version":1,"aggregateSyncId":"VTE-1741180000123456","action":"sale",)"
    R"("dateVente":"2026-03-05T10:00:00.123456","reference":"VTE-1741180000123456","clientSyncId":"client-9",)"
    R"("clientNom":"Mme Ngo","modePaiement":"ESPECES","montantTotal":1500.0,"montantEncaisse":1500.0,)"
    R"("coutTotal":1015.0,"benefice":485.0,"nombreArticles":4,"lines":[)"
    R"({"lineSyncId":"VTE-1741180000123456-1","productSyncId":"product-a","nomProduit":"Arachides","quantite":1.5,)"
    R"("quantiteX2":3,"prixAchatUnitaire":10.0,"prixVenteUnitaire":25.0,"sousTotal":38.0,"beneficeLigne":23.0,)"
    R"("codeBarres":null},)"
    R"({"lineSyncId":"VTE-1741180000123456-2","productSyncId":"product-b","nomProduit":"Lait","quantite":2.0,)"
    R"("quantiteX2":4,"prixAchatUnitaire":500.0,"prixVenteUnitaire":731.0,"sousTotal":1462.0,"beneficeLigne":462.0,)"
    R"("codeBarres":"6001","lotAllocations":[)"
    R"({"allocationSyncId":"VTE-1741180000123456-2-1","lotSyncId":"batch-1","numeroLot":"L1","quantite":1.5,)"
    R"("quantiteX2":3,"dateEntree":"2026-01-10","dateFabrication":null,"datePeremption":"2026-04-01","prixAchat":480.0},)"
    R"({"allocationSyncId":"VTE-1741180000123456-2-2","lotSyncId":"batch-2","numeroLot":"L2","quantite":0.5,)"
    R"("quantiteX2":1,"dateEntree":"2026-01-10","dateFabrication":null,"datePeremption":null,"prixAchat":null}]}]})";

class AgregatVenteTest : public test::VenteTest {
protected:
    // Publishes in a transaction of its own and returns the event id, or nullopt when no event was
    // written. An exception leaves through transaction(), so whatever the call had already
    // inserted is undone with it.
    std::optional<QString> publier(const nlohmann::ordered_json& payload) {
        return db().transaction([&](DatabaseExecutor& txn) {
            return AgregatVente::publier(txn, journalAgregats, payload, 1, 1);
        });
    }
    SqlRow copie() {
        // Takes the first row without an order or a filter, so it suits tests that store a single
        // copy. With no copy it gives an empty row instead of an absent value.
        return db().firstRow(QStringLiteral("SELECT * FROM sync_sale_aggregates")).value_or(SqlRow());
    }
};

} // namespace

TEST_F(AgregatVenteTest, SalePayloadTextInTheContractOrder) {
    const auto payload = payloadDeVente();
    // The text and the contract's validation are separate checks: a text could match the literal
    // and still be refused by validate.
    EXPECT_EQ(SyncPayloadBuilder::texte(payload), QString::fromUtf8(texteVente));
    EXPECT_NO_THROW(SyncSaleAggregate::validate(payload));

    // No customer: null id and name; an empty mode travels as null.
    EnTeteAgregatVente anonyme;
    anonyme.reference = reference;
    // One half unit of a product, with no lots: the lotAllocations key has to be absent, not null
    // and not an empty array.
    LigneAgregatVente ligne;
    ligne.productSyncId = QStringLiteral("product-a");
    ligne.quantiteX2 = QuantiteX2(1);
    const auto sansClient = AgregatVente::payloadVente(anonyme, {ligne});
    EXPECT_TRUE(sansClient["clientSyncId"].is_null());
    EXPECT_TRUE(sansClient["clientNom"].is_null());
    EXPECT_TRUE(sansClient["modePaiement"].is_null());
    EXPECT_FALSE(sansClient["lines"][0].contains("lotAllocations"));
}

// The recording writes the text in one pass: it must be, byte for byte, what the payload
// dumps, whatever the texts and amounts hold.
TEST_F(AgregatVenteTest, OnePassTextIsTheDumpOfThePayload) {
    const AgregatDeVente base = venteDeDeuxLignes();
    // The untouched sale is compared with the literal, which ties the writer to known text. The
    // cases below compare the two routes with each other and would not notice both drifting
    // together.
    EXPECT_EQ(AgregatVente::texteVente(base.entete, base.lignes), std::string(texteVente));

    struct Cas {
        const char* quoi;
        std::function<void(AgregatDeVente&)> changer;
    };
    // Each case alters a valid sale as its name says. The decimals take forms where two number
    // writers could differ: 0.1 + 0.2 needs seventeen digits, 1e300 and 1e-7 need an exponent,
    // -0.0 has a sign to keep. 9007199254740993 is 2^53 + 1, which a detour through double would
    // turn into 9007199254740992.
    const std::vector<Cas> cas{
        {"quotes, backslash and slash",
         [](AgregatDeVente& v) { v.lignes[0].nomProduit = R"(Riz "long" \ 5/10)"; }},
        {"control characters",
         [](AgregatDeVente& v) {
             // JSON requires characters below 0x20 to be escaped; 0x7F lies outside that range and
             // may stand as it is, so the writer has to treat the two differently or alike exactly
             // as dump() does.
             v.entete.clientNom =
                 QStringLiteral("a\tb\nc\rd\be\ff") + QChar(0x01) + QChar(0x1F) + QChar(0x7F);
         }},
        {"accents, CJK and an emoji",
         [](AgregatDeVente& v) { v.lignes[1].nomProduit = QStringLiteral("Crème brûlée 米 \U0001F600"); }},
        {"a NUL inside a text",
         [](AgregatDeVente& v) {
             // A writer that stops at a terminator would cut this barcode to 60; both routes have
             // to go by length.
             v.lignes[0].codeBarres = QStringLiteral("60") + QChar(0) + QStringLiteral("01");
         }},
        {"no customer, no mode, empty barcode",
         [](AgregatDeVente& v) {
             v.entete.clientSyncId.reset();
             v.entete.clientNom.reset();
             v.entete.modePaiement.clear();
             v.lignes[1].codeBarres = QString();
         }},
        {"decimals of every form",
         [](AgregatDeVente& v) {
             v.entete.montantTotal = 0.1 + 0.2;
             v.entete.coutTotal = 1e300;
             v.entete.benefice = -0.0;
             v.entete.montantEncaisse = 123456789012345678.0;
             v.lignes[0].prixAchatUnitaire = 1e-7;
             v.lignes[0].prixVenteUnitaire = 1e16;
             v.lignes[0].sousTotal = 2.5e-5;
             v.lignes[1].allocations[0].prixAchat = 1.0 / 3.0;
         }},
        {"amounts that are not numbers",
         [](AgregatDeVente& v) {
             // JSON has no form for these values and dump() writes null for them, so the
             // single-pass text must do the same.
             v.entete.montantTotal = std::numeric_limits<double>::quiet_NaN();
             v.lignes[0].beneficeLigne = std::numeric_limits<double>::infinity();
             v.lignes[1].allocations[1].prixAchat = -std::numeric_limits<double>::infinity();
         }},
        {"large counts", [](AgregatDeVente& v) { v.entete.nombreArticles = 9007199254740993LL; }},
    };
    for (const auto& c : cas) {
        AgregatDeVente v = venteDeDeuxLignes();
        c.changer(v);
        EXPECT_EQ(AgregatVente::texteVente(v.entete, v.lignes),
                  AgregatVente::payloadVente(v.entete, v.lignes).dump())
            << c.quoi;
    }
}

// The records are refused with the message the contract gives their payload.
TEST_F(AgregatVenteTest, OnePassTextRefusesWhatTheContractRefuses) {
    struct Cas {
        const char* quoi;
        std::function<void(AgregatDeVente&)> casser;
    };
    // Each change makes the valid sale break a rule. For lots the sum counts: 1.5 + 1.0 = 2.5 is
    // over the line's 2 units, and 1.5 alone is under it. NaN has its own case because a test such
    // as quantity <= 0 is false for it.
    const std::vector<Cas> cas{
        {"blank reference", [](AgregatDeVente& v) { v.entete.reference = QStringLiteral(" \t "); }},
        {"no line", [](AgregatDeVente& v) { v.lignes.clear(); }},
        {"blank product id", [](AgregatDeVente& v) { v.lignes[1].productSyncId = QStringLiteral("  "); }},
        {"product id of a no-break space",
         [](AgregatDeVente& v) { v.lignes[0].productSyncId = QStringLiteral("\u00A0"); }},
        {"no quantity", [](AgregatDeVente& v) { v.lignes[0].quantiteX2 = QuantiteX2(0); }},
        {"blank lot id", [](AgregatDeVente& v) { v.lignes[1].allocations[0].lotSyncId = QString(); }},
        {"lot quantity of zero", [](AgregatDeVente& v) { v.lignes[1].allocations[1].quantite = 0.0; }},
        {"lot quantity not a number",
         [](AgregatDeVente& v) {
             v.lignes[1].allocations[1].quantite = std::numeric_limits<double>::quiet_NaN();
         }},
        {"lots over the line", [](AgregatDeVente& v) { v.lignes[1].allocations[1].quantite = 1.0; }},
        {"lots under the line", [](AgregatDeVente& v) { v.lignes[1].allocations.removeLast(); }},
        // Rules are checked in the contract's order: the line before its lots.
        {"a broken line and broken lots",
         [](AgregatDeVente& v) {
             v.lignes[1].allocations[1].quantite = 5.0;
             v.lignes[0].productSyncId.clear();
         }},
    };
    for (const auto& c : cas) {
        AgregatDeVente v = venteDeDeuxLignes();
        c.casser(v);
        // The payload route supplies the reference message, so the wording of each rule is not
        // repeated here.
        const QString attendu = test::messageErreur(
            [&] { SyncSaleAggregate::validate(AgregatVente::payloadVente(v.entete, v.lignes)); });
        // Without this check a case that breaks nothing would pass, with both sides returning the
        // marker for no error.
        EXPECT_NE(attendu, QStringLiteral("<aucune erreur>")) << c.quoi;
        EXPECT_EQ(test::messageErreur([&] { AgregatVente::texteVente(v.entete, v.lignes); }), attendu)
            << c.quoi;
    }
}

TEST_F(AgregatVenteTest, CancellationPayloadReadFromTheStoredSale) {
    const qint64 clientId = client(QStringLiteral("Mme Ngo"), QStringLiteral("client-9"));
    // Inside the fixture, produit is the member that inserts a row and returns its id; it hides
    // the function above that builds a Produit in memory.
    const qint64 a = produit(QStringLiteral("Arachides"), 10, 25, QStringLiteral("product-a"));
    const qint64 b = produit(QStringLiteral("Lait"), 500, 731, QStringLiteral("product-b"), true);
    const qint64 l1 =
        lot(b, QStringLiteral("L1"), QStringLiteral("batch-1"), QStringLiteral("2026-04-01"), 480);
    const qint64 l2 = lot(b, QStringLiteral("L2"), QStringLiteral("batch-2"), QVariant(), 490);
    const qint64 venteId = vente(reference, clientId, 1500, QStringLiteral(" ESPECES "));
    // The first line stores 3 half units beside a quantity of 2; the second leaves the half units
    // null, and the payload derives 4 from its quantity. The first line's profit follows the
    // stored quantity: 38 − 2 × 10 = 18, where the sale payload had 23.
    const qint64 d1 = detail(venteId, a, QStringLiteral(" Arachides "), 3, 2, 10, 25, 38);
    const qint64 d2 =
        detail(venteId, b, QStringLiteral("Lait"), QVariant(), 2, 500, 731, 1462, QStringLiteral("6001"));
    const qint64 k1 = detailLot(d2, l1, 1.5, QStringLiteral("L1"), QStringLiteral("2026-04-01"));
    const qint64 k2 = detailLot(d2, l2, 0.5, QStringLiteral("L2"), QVariant());

    // The number given here ends the aggregate id. The line ids share the ANN prefix and the
    // reference but end in the row ids of the stored details instead.
    const QString id = AgregatVente::idAnnulation(reference, 1741266000000001);
    EXPECT_EQ(id, QStringLiteral("ANN-VTE-1741180000123456-1741266000000001"));
    const auto payload = db().transaction([&](DatabaseExecutor& txn) {
        return AgregatVente::payloadAnnulation(txn, venteId, id, QStringLiteral("2026-03-06T09:00:00.000001"),
                                               1500);
    });
    const QString p = QStringLiteral("ANN-") + reference + QLatin1Char('-');
    // arg(id, reference, p) fills %1 to %3 in one pass; each later call takes the lowest marker
    // left, so d1, d2, k1 and k2 go to %4, %5, %6 and %7 and their order matters. The expected
    // cost of 750 differs from the lines' 20 + 1000.
    const QString attendu =
        QStringLiteral(
            R"({"schema":"ZELVAN_SALE_AGGREGATE","version":1,"aggregateSyncId":"%1","action":"cancellation",)"
            R"("originalAggregateSyncId":"%2","dateVente":"2026-03-06T09:00:00.000001","reference":"%2",)"
            R"("clientNom":"Mme Ngo","modePaiement":"ESPECES","montantTotal":1500.0,"montantEncaisse":1500.0,)"
            R"("coutTotal":750.0,"benefice":750.0,"nombreArticles":2,"lines":[)"
            R"({"lineSyncId":"%3%4","productSyncId":"product-a","nomProduit":"Arachides","quantite":2,"quantiteX2":3,)"
            R"("prixAchatUnitaire":10.0,"prixVenteUnitaire":25.0,"sousTotal":38.0,"beneficeLigne":18.0,"codeBarres":null},)"
            R"({"lineSyncId":"%3%5","productSyncId":"product-b","nomProduit":"Lait","quantite":2,"quantiteX2":4,)"
            R"("prixAchatUnitaire":500.0,"prixVenteUnitaire":731.0,"sousTotal":1462.0,"beneficeLigne":462.0,)"
            R"("codeBarres":"6001","lotAllocations":[)"
            R"({"allocationSyncId":"%3%5-%6","lotSyncId":"batch-1","numeroLot":"L1","quantite":1.5,)"
            R"("dateEntree":"2026-01-10","dateFabrication":null,"datePeremption":"2026-04-01","prixAchat":480.0},)"
            R"({"allocationSyncId":"%3%5-%7","lotSyncId":"batch-2","numeroLot":"L2","quantite":0.5,)"
            R"("dateEntree":"2026-01-10","dateFabrication":null,"datePeremption":null,"prixAchat":490.0}]}]})")
            .arg(id, reference, p)
            .arg(d1)
            .arg(d2)
            .arg(k1)
            .arg(k2);
    EXPECT_EQ(SyncPayloadBuilder::texte(payload), attendu);
    // The cancellation names the customer but leaves this key out, even though the stored customer
    // has a sync id.
    EXPECT_FALSE(payload.contains("clientSyncId"));
    EXPECT_NO_THROW(SyncSaleAggregate::validate(payload));
}

TEST_F(AgregatVenteTest, LocalModeKeepsTheCopyWithoutAnEvent) {
    // No mode is set first, so the case also relies on local being the fixture's starting mode.
    EXPECT_EQ(publier(payloadDeVente()), std::nullopt);
    const SqlRow ligne = copie();
    EXPECT_EQ(ligne.value(QStringLiteral("aggregateType")).toString(), QStringLiteral("saleAggregate"));
    EXPECT_EQ(ligne.value(QStringLiteral("aggregateSyncId")).toString(), reference);
    EXPECT_TRUE(ligne.value(QStringLiteral("eventId")).isNull());
    EXPECT_EQ(ligne.value(QStringLiteral("payload")).toString(), QString::fromUtf8(texteVente));
    EXPECT_EQ(ligne.value(QStringLiteral("appliedAtUtc")).toString(), horloge.texteUtc());
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), 0);
}

TEST_F(AgregatVenteTest, HybridModeWritesTheEventAndTheCopyWithTheSameText) {
    definirMode(QStringLiteral("hybride"));
    const auto eventId = publier(payloadDeVente());
    // An assertion, because the id is dereferenced just below.
    ASSERT_TRUE(eventId);
    EXPECT_EQ(copie().value(QStringLiteral("eventId")).toString(), *eventId);
    const auto evenement =
        db().firstRow(QStringLiteral("SELECT * FROM sync_outbox WHERE eventId = ?"), {*eventId})
            .value_or(SqlRow());
    EXPECT_EQ(evenement.value(QStringLiteral("entityType")).toString(), QStringLiteral("saleAggregate"));
    EXPECT_EQ(evenement.value(QStringLiteral("entityId")).toString(), reference);
    EXPECT_EQ(evenement.value(QStringLiteral("operation")).toString(), QStringLiteral("create"));
    EXPECT_EQ(evenement.value(QStringLiteral("payload")).toString(), QString::fromUtf8(texteVente));

    // The same aggregate twice is refused by the copy's unique key, and rolls back.
    EXPECT_ANY_THROW(publier(payloadDeVente()));
    // A count of 1 shows that no event from the refused second call stayed behind.
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), 1);
}

TEST_F(AgregatVenteTest, BrokenPayloadRollsTheCallerBackInEveryMode) {
    auto casse = payloadDeVente();
    casse["lines"][1]["lotAllocations"][1]["quantite"] = 1.0; // 2.5 units of lots for a line of 2
    // The half-unit count changes along with the quantity, so the pair still agrees and the sum of
    // the lots is the rule that breaks.
    casse["lines"][1]["lotAllocations"][1]["quantiteX2"] = 2;
    for (const auto& mode : {QStringLiteral("local"), QStringLiteral("hybride")}) {
        definirMode(mode);
        EXPECT_EQ(test::messageErreur([&] { publier(casse); }),
                  SyncSaleAggregate::messageAllocationsIncompletes());
    }
    // Counted after both modes, so a row left by either would show.
    EXPECT_EQ(compter(QStringLiteral("sync_sale_aggregates")), 0);
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), 0);

    // The outbox checks a sale "create" on its own too, whoever hands it over.
    definirMode(QStringLiteral("hybride"));
    EXPECT_THROW(db().transaction([&](DatabaseExecutor& txn) {
        outbox.enqueue(reference, QStringLiteral("saleAggregate"), 1, 1, txn, SyncOperation::Create, casse);
    }),
                 FormatError);
}

// What a person opening the database file with the sqlite3 shell reads.
TEST_F(AgregatVenteTest, StoredSalePayloadReadsInTheSqliteShellInContractOrder) {
    publier(payloadDeVente());
    QProcess shell;
    // Needs a sqlite3 program on the PATH. It opens the file from another process, so it sees what
    // the test's transaction has committed and nothing pending.
    shell.start(QStringLiteral("sqlite3"),
                {base.cheminFichier(),
                 QStringLiteral("SELECT payload FROM sync_sale_aggregates WHERE aggregateType = "
                                "'saleAggregate';")});
    // Also false when the program could not be started, which ends the test before the exit code
    // is read.
    ASSERT_TRUE(shell.waitForFinished(30000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    // The shell ends the row with a newline, which has to go before the exact comparison.
    const QString lu = QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(lu.startsWith(
        QStringLiteral(R"({"schema":"ZELVAN_SALE_AGGREGATE","version":1,"aggregateSyncId":"VTE-)")))
        << lu.toStdString();
    EXPECT_TRUE(lu.contains(QStringLiteral(R"("action":"sale",)")));
    EXPECT_TRUE(lu.contains(QStringLiteral(R"("montantTotal":1500.0,)")));
    EXPECT_EQ(lu, QString::fromUtf8(texteVente));
}
