/*
 * Exercises recording purchases against a real database: cart checks, weighted average cost, stock
 * and cash movements, lots, the synchronisation payload, the paged history and retries after a
 * disk failure. Most tests create products and suppliers through the fixture, call the purchase
 * service, then read the tables back with SQL. Quantities handed to the cart helper are in half
 * units, so 20 means ten, while prices are per whole unit. Refusals are checked by comparing a
 * snapshot of the state taken before with one taken after. The last test needs no database and
 * covers how a cart keeps its reference between attempts.
 */
#include "achat_fixture.h"
#include "cash/caisse_exception.h"
#include "core/montant_borne.h"
#include "core/permission_refusee_exception.h"
#include "payments/modes_paiement.h"
#include "purchasing/achat_exception.h"
#include "purchasing/tentative_achat.h"
#include "support/vfs_de_panne.h"

#include <cmath>
#include <functional>

using namespace zelvan;
using zelvan::test::messageErreur;

namespace {

// Adds nothing to the base fixture; it names the suite and is what the disk failure fixture
// further down derives from.
class EnregistrementAchatTest : public test::AchatTest {};

// One starting stock, one purchase and what both must give. Fields ending in X2 count half units,
// the others whole units.
struct CasPrixMoyen {
    const char* nom;
    QVariant stock;
    // A null value stands for a row that has only its decimal stock.
    QVariant stockX2;
    double prixAchat;
    qint64 achatX2;
    double prix;
    double prixAttendu;
    qint64 stockX2Attendu;
    // The stock the purchase line records as its starting point; it differs from the decimal stock
    // when that had to be rounded to a half, as with 3.4 and 3.5.
    double ancienStockAttendu;
};

} // namespace

TEST_F(EnregistrementAchatTest, WeightedAverageCostOfEachStartingStock) {
    // The new price is (old stock × old price + bought × paid) / new stock. First case: (10 × 100
    // + 10 × 200) / 20 = 150, and 20 + 20 = 40 half units. From an empty stock the old price has
    // no weight, so 80 replaces 100. In the rounded case 550 / 4.5 is about 122.22.
    const QList<CasPrixMoyen> cas{
        {"ten at 100, ten at 200", 10.0, 20, 100, 20, 200, 150, 40, 10},
        {"empty at 100, five at 80", 0.0, 0, 100, 10, 80, 80, 10, 0},
        {"two and a half at 90, as much at 110", 2.5, 5, 90, 5, 110, 100, 10, 2.5},
        // A row without half units counts its decimal stock doubled and rounded: 3.4 is 3.5.
        {"no half units, 3.4 at 100, one at 200", 3.4, QVariant(), 100, 2, 200, (3.5 * 100 + 200) / 4.5, 9,
         3.5},
        // A legacy stock below zero holds no cost: the purchase price is the line's.
        {"minus two at 100, ten at 50", -2.0, QVariant(), 100, 20, 50, 50, 16, -2},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // Halves are bought of a product sold by halves.
        const qint64 id = article(QString::fromLatin1(c.nom), c.stock, c.stockX2, c.prixAchat, false, true);
        const AchatGroupe achat = acheter({ligneAchat(id, c.achatX2, c.prix)});
        // Compared with a tolerance because an average such as 550 / 4.5 has no exact binary form.
        EXPECT_NEAR(valeur(QStringLiteral("SELECT prixAchat FROM produits WHERE id = ?"), {id}).toDouble(),
                    c.prixAttendu, 1e-9);
        EXPECT_EQ(valeur(QStringLiteral("SELECT stockX2 FROM produits WHERE id = ?"), {id}).toLongLong(),
                  c.stockX2Attendu);
        // The decimal column has to follow the half-unit one, or the two would disagree about the
        // same stock.
        EXPECT_DOUBLE_EQ(valeur(QStringLiteral("SELECT stock FROM produits WHERE id = ?"), {id}).toDouble(),
                         c.stockX2Attendu / 2.0);
        // The line keeps stock and price before and after the purchase, so the calculation can be
        // read back once the product has moved on.
        const auto details = achats.recupererDetailsAchat(*achat.id);
        ASSERT_EQ(details.size(), 1);
        EXPECT_DOUBLE_EQ(details[0].ancienStock, c.ancienStockAttendu);
        EXPECT_DOUBLE_EQ(details[0].nouveauStock, c.stockX2Attendu / 2.0);
        EXPECT_DOUBLE_EQ(details[0].ancienPrixAchat, c.prixAchat);
        EXPECT_NEAR(details[0].nouveauPrixAchatMoyen, c.prixAttendu, 1e-9);
    }
}

// The second line must start from the result of the first, not from the product as it was when the
// purchase began.
TEST_F(EnregistrementAchatTest, TwoLinesOfOneProductChainTheirStockAndPrice) {
    const qint64 riz = article(QStringLiteral("Riz"), 10.0, 20, 100);
    // First line: ten at 200 on ten at 100 gives twenty at 150. Second line: five at 300 on that
    // gives (150 × 20 + 5 × 300) / 25 = 180.
    const AchatGroupe achat = acheter({ligneAchat(riz, 20, 200), ligneAchat(riz, 10, 300)});
    const auto d = achats.recupererDetailsAchat(*achat.id);
    ASSERT_EQ(d.size(), 2);
    EXPECT_DOUBLE_EQ(d[1].ancienStock, d[0].nouveauStock);
    EXPECT_DOUBLE_EQ(d[1].ancienPrixAchat, d[0].nouveauPrixAchatMoyen);
    EXPECT_DOUBLE_EQ(d[1].nouveauPrixAchatMoyen, (150.0 * 20 + 5 * 300) / 25);
    // In half units: 20 in stock, then 20 and 10 bought.
    EXPECT_EQ(valeur(QStringLiteral("SELECT stockX2 FROM produits WHERE id = ?"), {riz}).toLongLong(), 50);
    // One movement per line, each from the stock the previous one left.
    const auto mouvements =
        db().rawQuery(QStringLiteral("SELECT stockAvantX2, stockApresX2, typeMouvement, sens, sourceType, "
                                     "utilisateur FROM mouvements_stock "
                                     "ORDER BY id"));
    ASSERT_EQ(mouvements.size(), 2);
    // 20 + 20 from the first line, which is where the second begins.
    EXPECT_EQ(mouvements[1].value(QStringLiteral("stockAvantX2")).toLongLong(), 40);
    EXPECT_EQ(mouvements[1].value(QStringLiteral("stockApresX2")).toLongLong(), 50);
    EXPECT_EQ(mouvements[0].value(QStringLiteral("typeMouvement")).toString(), QStringLiteral("achat"));
    EXPECT_EQ(mouvements[0].value(QStringLiteral("sens")).toString(), QStringLiteral("entree"));
    EXPECT_EQ(mouvements[0].value(QStringLiteral("sourceType")).toString(), QStringLiteral("achat"));
    EXPECT_EQ(mouvements[0].value(QStringLiteral("utilisateur")).toString(), QStringLiteral("Awa Test"));
}

TEST_F(EnregistrementAchatTest, ACashPurchasePaysOutAsTheSignedInUserAndRecordsTheStoredNames) {
    const qint64 riz = article(QStringLiteral("Riz"), 0.0, 0, 0);
    const qint64 grossiste = fournisseur(QStringLiteral("Grossiste Central"));
    // The page's copies are stale: the names written are the stored ones.
    LignePanierAchat ligne = ligneAchat(riz, 4, 500);
    ligne.produit.nom = QStringLiteral("ancien nom");
    // Both the supplier's name and the product's differ from the stored rows; only the ids are
    // right.
    const AchatGroupe achat =
        acheter({ligne}, QStringLiteral("Espèces"), grossiste, QStringLiteral("  vieux nom "));
    EXPECT_EQ(achat.fournisseurNom, QStringLiteral("Grossiste Central"));
    // The mode is recognised as cash, since money leaves the register, yet it is kept in the
    // spelling it was given.
    EXPECT_EQ(achat.modePaiement, QStringLiteral("Espèces"));
    // Four half units are two units at 500, so 1000 leaves a register that held 10000.
    EXPECT_DOUBLE_EQ(solde(), 9000);
    const auto sortie = db().firstRow(QStringLiteral("SELECT description, origine, reference, type, montant, "
                                                     "utilisateurId, utilisateurNom FROM mouvements_caisse"));
    ASSERT_TRUE(sortie);
    EXPECT_EQ(sortie->value(QStringLiteral("description")).toString(), QStringLiteral("Achat comptant"));
    EXPECT_EQ(sortie->value(QStringLiteral("origine")).toString(), QStringLiteral("ACHAT"));
    // The cash movement carries the purchase's reference, which ties the two together.
    EXPECT_EQ(sortie->value(QStringLiteral("reference")).toString(), achat.reference);
    EXPECT_EQ(sortie->value(QStringLiteral("type")).toString(), QStringLiteral("sortie"));
    EXPECT_DOUBLE_EQ(sortie->value(QStringLiteral("montant")).toDouble(), 1000);
    // The user is stored by id and also by name, so the movement stays readable on its own.
    EXPECT_EQ(sortie->value(QStringLiteral("utilisateurId")).toLongLong(), utilisateurId);
    EXPECT_EQ(sortie->value(QStringLiteral("utilisateurNom")).toString(), QStringLiteral("Awa Test"));
    const auto entete = *db().firstRow(QStringLiteral("SELECT * FROM achats_groupes"));
    EXPECT_EQ(entete.value(QStringLiteral("fournisseurNom")).toString(), QStringLiteral("Grossiste Central"));
    // A cash purchase is paid in full: everything is disbursed and nothing stays due.
    EXPECT_DOUBLE_EQ(entete.value(QStringLiteral("montantDecaisse")).toDouble(), 1000);
    EXPECT_DOUBLE_EQ(entete.value(QStringLiteral("resteAPayer")).toDouble(), 0);
    EXPECT_EQ(valeur(QStringLiteral("SELECT nomProduit FROM details_achats")).toString(),
              QStringLiteral("Riz"));
    EXPECT_EQ(valeur(QStringLiteral("SELECT fournisseur FROM achats")).toString(),
              QStringLiteral("Grossiste Central"));
    EXPECT_EQ(valeur(QStringLiteral("SELECT observation FROM mouvements_stock")).toString(),
              QStringLiteral("Grossiste Central"));
    // The trail entry committed with the purchase.
    const auto audit =
        db().firstRow(QStringLiteral("SELECT action, module, entiteType, entiteId, description, "
                                     "utilisateurNom FROM journal_audit WHERE module = 'achats'"));
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->value(QStringLiteral("entiteId")).toLongLong(), *achat.id);
    EXPECT_EQ(audit->value(QStringLiteral("description")).toString(),
              QStringLiteral("Validation de l’achat ") + achat.reference);
}

TEST_F(EnregistrementAchatTest, OnlyALineWithAnotherSalePriceRewritesIt) {
    const qint64 riz = article(QStringLiteral("Riz"), 0.0, 0, 0);
    const qint64 sucre = article(QStringLiteral("Sucre"), 0.0, 0, 0);
    const LignePanierAchat garde = ligneAchat(riz, 2, 500);
    // Holds only the fields to change; copyWith keeps the rest of the line and marks the sale
    // price as modified.
    LignePanierAchat::Modifications m;
    m.prixVente = 800;
    const LignePanierAchat change = ligneAchat(sucre, 2, 500).copyWith(m);
    EXPECT_FALSE(garde.prixVenteModifie);
    EXPECT_TRUE(change.prixVenteModifie);
    // The price was changed elsewhere after the cart was filled: the purchase leaves it.
    db().execute(QStringLiteral("UPDATE produits SET prixVente = 1200 WHERE id = ?"), {riz});
    acheter({garde, change});
    EXPECT_DOUBLE_EQ(valeur(QStringLiteral("SELECT prixVente FROM produits WHERE id = ?"), {riz}).toDouble(),
                     1200);
    // Lower than before, and written all the same.
    EXPECT_DOUBLE_EQ(
        valeur(QStringLiteral("SELECT prixVente FROM produits WHERE id = ?"), {sucre}).toDouble(), 800);
}

TEST_F(EnregistrementAchatTest, ChecksRefuseInTheirOrderWithTheirMessages) {
    const qint64 riz = article(QStringLiteral("Riz"), 0.0, 0, 100);
    const qint64 lait = article(QStringLiteral("Lait"), 0.0, 0, 100, true);
    const qint64 entier = article(QStringLiteral("Savon"), 0.0, 0, 100);
    const qint64 negatif = article(QStringLiteral("Huile"), -3.0, QVariant(), 100);
    const qint64 ailleurs = etablissement(QStringLiteral("B"));
    // Product and supplier belong to the second establishment, while the signed-in user stays in
    // the first one.
    const qint64 autreProduit = article(QStringLiteral("Sel"), 0.0, 0, 100, false, false, ailleurs);
    const qint64 autreFournisseur =
        fournisseur(QStringLiteral("Loin"), QVariant(), ailleurs, QStringLiteral("s-b"));
    // Sets the sale price directly on the line, which lets a value that is not a number reach the
    // service's own check.
    const auto avecPrix = [&](double achat, double vente) {
        LignePanierAchat l = ligneAchat(riz, 2, achat);
        l.prixVente = vente;
        return l;
    };
    LignePanierAchat sansId = ligneAchat(riz, 2, 100);
    // Without an id the product has never been stored, so there is no row the purchase could
    // raise.
    sansId.produit.id.reset();
    LignePanierAchat lotSansNumero = ligneAchat(lait, 2, 100);
    LignePanierAchat::Modifications dates;
    dates.numeroLot = QStringLiteral("L-1");
    dates.dateFabricationLot = QDate(2026, 5, 2);
    // One day before the manufacture date set just above. The lot number is filled in so that only
    // the dates can be refused.
    dates.datePeremptionLot = QDate(2026, 5, 1);
    const LignePanierAchat datesInversees = lotSansNumero.copyWith(dates);
    // The page thinks the product untracked; the row says otherwise.
    LignePanierAchat suiviIgnore = ligneAchat(lait, 2, 100);
    // The line alone now passes the lot check; the refusal has to come from the stored product.
    suiviIgnore.produit.suiviLots = false;
    // One cart with its mode and supplier, and the exact message its refusal must carry.
    struct Cas {
        const char* nom;
        QList<LignePanierAchat> panier;
        std::optional<QString> mode;
        std::optional<qint64> fournisseurId;
        QString message;
    };
    // Some cases turn on their numbers. A price of 1e300 is finite, so only the bound on money
    // amounts stops it. Three half units are 1.5 units, refused for a product sold whole. Huile at
    // -3 plus one unit is still -2. The credit mode is written with spaces and accents and must be
    // recognised all the same.
    const QList<Cas> cas{
        {"empty cart", {}, QStringLiteral("ESPECES"), std::nullopt, AchatService::messagePanierVide()},
        {"zero quantity",
         {ligneAchat(riz, 0, 100)},
         QStringLiteral("ESPECES"),
         std::nullopt,
         AchatService::messageQuantiteOuPrix()},
        {"negative price",
         {avecPrix(-1, 100)},
         QStringLiteral("ESPECES"),
         std::nullopt,
         AchatService::messageQuantiteOuPrix()},
        {"sale price not finite",
         {avecPrix(100, std::nan(""))},
         QStringLiteral("ESPECES"),
         std::nullopt,
         AchatService::messageQuantiteOuPrix()},
        {"unsaved product",
         {sansId},
         QStringLiteral("ESPECES"),
         std::nullopt,
         AchatService::messageProduitInvalide()},
        {"lot number missing",
         {lotSansNumero},
         QStringLiteral("ESPECES"),
         std::nullopt,
         AchatService::messageNumeroLot(QStringLiteral("Lait"))},
        {"expiry before manufacture",
         {datesInversees},
         QStringLiteral("ESPECES"),
         std::nullopt,
         AchatService::messageDatesLot(QStringLiteral("Lait"))},
        {"credit",
         {ligneAchat(riz, 2, 100)},
         QStringLiteral(" à crédit "),
         std::nullopt,
         AchatService::messageCreditOuMixte()},
        {"mixed",
         {ligneAchat(riz, 2, 100)},
         QStringLiteral("mixte"),
         std::nullopt,
         AchatService::messageCreditOuMixte()},
        {"an unknown mode",
         {ligneAchat(riz, 2, 100)},
         QStringLiteral("bitcoin"),
         std::nullopt,
         ModesPaiement::messageInconnu()},
        {"a total beyond any money amount",
         {ligneAchat(riz, 2, 1e300)},
         QStringLiteral("ESPECES"),
         std::nullopt,
         MontantBorne::messageInvalide()},
        {"supplier of another establishment",
         {ligneAchat(riz, 2, 100)},
         QStringLiteral("ESPECES"),
         autreFournisseur,
         AchatService::messageFournisseurIntrouvable()},
        {"product of another establishment",
         {ligneAchat(autreProduit, 2, 100)},
         QStringLiteral("ESPECES"),
         std::nullopt,
         AchatService::messageIntrouvable(QStringLiteral("Sel"))},
        {"half of a whole-unit product",
         {ligneAchat(entier, 3, 100)},
         QStringLiteral("ESPECES"),
         std::nullopt,
         AchatService::messageUnitesEntieres(QStringLiteral("Savon"))},
        {"tracked by the row only",
         {suiviIgnore},
         QStringLiteral("ESPECES"),
         std::nullopt,
         AchatService::messageNumeroLot(QStringLiteral("Lait"))},
        {"stock that stays negative",
         {ligneAchat(negatif, 2, 100)},
         QStringLiteral("ESPECES"),
         std::nullopt,
         AchatService::messageStockNegatif(QStringLiteral("Huile"))},
    };
    // One snapshot serves the whole loop, because no refused cart may change anything.
    const auto avant = etat();
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(messageErreur([&] { acheter(c.panier, c.mode, c.fournisseurId); }), c.message);
        EXPECT_EQ(etat(), avant);
    }
    // Both rights, before anything else is looked at.
    for (const QString& manquant : {QStringLiteral("achats.creer"), QStringLiteral("finances.prix_achat")}) {
        QStringList droits = droitsAcheteur();
        // Starts from the full set of rights and takes one away, so each right is shown to be
        // required on its own.
        droits.removeAll(manquant);
        connecter(droits);
        EXPECT_THROW(acheter({}), PermissionRefuseeException) << manquant.toStdString();
    }
}

TEST_F(EnregistrementAchatTest, AFailureAfterTheFirstWritesLeavesEveryTableAsItWas) {
    const qint64 riz = article(QStringLiteral("Riz"), 0.0, 0, 100);
    const qint64 lait = article(QStringLiteral("Lait"), 0.0, 0, 100, true);
    const qint64 negatif = article(QStringLiteral("Huile"), -3.0, QVariant(), 100);
    // A step that sets up the failure, then a cart that runs into it. Every cart has two lines,
    // the first of them valid in itself where the second is the cause.
    struct Cas {
        const char* nom;
        std::function<void()> preparer;
        QList<LignePanierAchat> panier;
        QString mode;
    };
    // The balance case asks for 20000 + 100 from a register holding 10000. In the last one Huile
    // goes from -3 to -2, which is refused although the line of Riz before it was acceptable.
    const QList<Cas> cas{
        {"no open register",
         [&] { db().execute(QStringLiteral("UPDATE caisses SET statut = 'cloturee'")); },
         {ligneAchat(riz, 2, 100), ligneAchat(lait, 2, 100, QStringLiteral("L-1"))},
         QStringLiteral("ESPECES")},
        {"over the balance",
         [] {},
         {ligneAchat(riz, 2, 20000), ligneAchat(lait, 2, 100, QStringLiteral("L-1"))},
         QStringLiteral("cash")},
        // The lot's write fails after the first line and the purchase record are written.
        {"lot refused",
         [&] {
             // The trigger makes the database itself refuse the lot, a failure that no check on
             // the cart can foresee.
             db().execute(QStringLiteral("CREATE TRIGGER refus_lot BEFORE INSERT ON lots BEGIN "
                                         "SELECT RAISE(ABORT, 'lot refusé'); END"));
         },
         {ligneAchat(riz, 2, 100), ligneAchat(lait, 2, 100, QStringLiteral("L-1"))},
         QStringLiteral("ESPECES")},
        {"second line's stock stays negative",
         [] {},
         {ligneAchat(riz, 2, 100), ligneAchat(negatif, 2, 100)},
         QStringLiteral("ESPECES")},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        c.preparer();
        // Taken after the setup, so that what the setup changes belongs to the state the failed
        // purchase must leave.
        const auto avant = etat();
        // The causes range from a business refusal to a database error, so the type of the
        // exception is left open.
        EXPECT_ANY_THROW(acheter(c.panier, c.mode));
        EXPECT_EQ(etat(), avant);
        // Reopens the register and drops the trigger for the next case. Both statements run after
        // every case, hence IF EXISTS.
        db().execute(QStringLiteral("UPDATE caisses SET statut = 'ouverte'"));
        db().execute(QStringLiteral("DROP TRIGGER IF EXISTS refus_lot"));
    }
}

TEST_F(EnregistrementAchatTest, TheAggregateOfAThreeLinePurchaseIsExactlyThis) {
    horloge.regler(QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000);
    const qint64 grossiste = fournisseur(QStringLiteral("Grossiste"));
    const qint64 riz =
        article(QStringLiteral("Riz"), 10.0, 20, 100, false, false, 1, QStringLiteral("product-riz"));
    // Its identifier in the payload must then be built from the row, ending in the product's id.
    const qint64 savon = article(QStringLiteral("Savon"), 0.0, 0, 0); // no sync id yet
    const qint64 lait =
        article(QStringLiteral("Lait"), 0.0, 0, 0, true, true, 1, QStringLiteral("product-lait"));
    // An exhausted lot without a sync id. Its number differs from the one typed in the purchase by
    // case and a trailing space, and it must still be recognised as the same lot.
    db().execute(QStringLiteral(
                     "INSERT INTO lots (syncId, produitId, numeroLot, quantiteDisponible, "
                     "quantiteDisponibleX2, dateEntree, datePeremption, prixAchat, statut, dateCreation, "
                     "dateModification, entrepriseId, etablissementId) VALUES (NULL, ?, 'L-01', 0, 0, "
                     "'2026-01-10T08:00:00.000', '2026-09-30T00:00:00.000', 300, 'epuise', 'd', 'd', 1, 1)"),
                 {lait});
    const qint64 lotId = valeur(QStringLiteral("SELECT id FROM lots")).toLongLong();
    // Half units again: 10 × 200 = 2000, 1 × 500 = 500 and 1.5 × 400 = 600, hence a total of 3100
    // for 12.5 articles.
    const AchatGroupe achat = acheter({ligneAchat(riz, 20, 200), ligneAchat(savon, 2, 500),
                                       ligneAchat(lait, 3, 400, QStringLiteral("l-01 "))},
                                      QStringLiteral("ESPECES"), grossiste);
    const QString ref = achat.reference;
    // The lot entry mixes two sources: entry and expiry dates come from the stored lot, while the
    // number l-01 and the price 400 come from the purchase line, not from the lot's own L-01 and
    // 300. The first arg call fills %1 and %2 in a single pass; the next two fill %3 and %4 in
    // that order.
    const QString attendu =
        QStringLiteral(
            R"({"schema":"ZELVAN_PURCHASE_AGGREGATE","version":1,"aggregateSyncId":"%1","action":"purchase",)"
            R"("dateAchat":"%2","reference":"%1","supplierSyncId":"supplier-grossiste","fournisseurNom":"Grossiste",)"
            R"("modePaiement":"ESPECES","montantTotal":3100.0,"montantDecaisse":3100.0,"resteAPayer":0.0,)"
            R"("nombreArticles":12.5,"lines":[)"
            R"({"lineSyncId":"%1-1","productSyncId":"product-riz","nomProduit":"Riz","quantite":10.0,)"
            R"("prixAchatUnitaire":200.0,"sousTotal":2000.0,"codeBarres":"CB-Riz","suiviLots":false},)"
            R"({"lineSyncId":"%1-2","productSyncId":"product-legacy-1-1-%3","nomProduit":"Savon","quantite":1.0,)"
            R"("prixAchatUnitaire":500.0,"sousTotal":500.0,"codeBarres":"CB-Savon","suiviLots":false},)"
            R"({"lineSyncId":"%1-3","productSyncId":"product-lait","nomProduit":"Lait","quantite":1.5,)"
            R"("prixAchatUnitaire":400.0,"sousTotal":600.0,"codeBarres":"CB-Lait","suiviLots":true,)"
            R"("lotAllocations":[{"allocationSyncId":"%1-3-1","lotSyncId":"batch-legacy-1-1-%4","numeroLot":"l-01",)"
            R"("quantite":1.5,"dateEntree":"2026-01-10T08:00:00.000","dateFabrication":null,)"
            R"("datePeremption":"2026-09-30T00:00:00.000","prixAchat":400.0}]}]})")
            .arg(ref, achat.dateAchat)
            .arg(savon)
            .arg(lotId);
    EXPECT_EQ(valeur(QStringLiteral("SELECT payload FROM sync_outbox WHERE entityType = 'purchaseAggregate'"))
                  .toString(),
              attendu);
    // Purchases are kept in this table too, despite its name; aggregateType tells them apart.
    const auto registre = *db().firstRow(QStringLiteral("SELECT * FROM sync_sale_aggregates"));
    EXPECT_EQ(registre.value(QStringLiteral("aggregateType")).toString(),
              QStringLiteral("purchaseAggregate"));
    // The register and the outgoing event must hold the same text, character for character.
    EXPECT_EQ(registre.value(QStringLiteral("payload")).toString(), attendu);
    EXPECT_FALSE(registre.value(QStringLiteral("eventId")).isNull());
    // "L-01" grew; no second lot.
    EXPECT_EQ(valeur(QStringLiteral("SELECT COUNT(*) FROM lots")).toLongLong(), 1);
    // The lot was at 0 and receives the line's 1.5.
    EXPECT_DOUBLE_EQ(valeur(QStringLiteral("SELECT quantiteDisponible FROM lots")).toDouble(), 1.5);
    // The stored spelling wins over the one typed in the purchase.
    EXPECT_EQ(valeur(QStringLiteral("SELECT numeroLot FROM lots")).toString(), QStringLiteral("L-01"));
}

TEST_F(EnregistrementAchatTest, LocalModeKeepsTheRegisterRowWithoutAnEvent) {
    // In this mode a purchase is still registered as an aggregate, but nothing is queued for
    // sending.
    definirMode(QStringLiteral("local"));
    const qint64 riz = article(QStringLiteral("Riz"), 0.0, 0, 0);
    const AchatGroupe achat = acheter({ligneAchat(riz, 2, 100)}, std::nullopt);
    EXPECT_EQ(valeur(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")).toLongLong(), 0);
    const auto registre =
        *db().firstRow(QStringLiteral("SELECT eventId, aggregateSyncId FROM sync_sale_aggregates"));
    EXPECT_TRUE(registre.value(QStringLiteral("eventId")).isNull());
    // The purchase's reference doubles as the identifier of its aggregate.
    EXPECT_EQ(registre.value(QStringLiteral("aggregateSyncId")).toString(), achat.reference);
    // No payment mode: nothing leaves the register, the mode stays NULL.
    EXPECT_TRUE(valeur(QStringLiteral("SELECT modePaiement FROM achats_groupes")).isNull());
    EXPECT_DOUBLE_EQ(solde(), 10000);
}

TEST_F(EnregistrementAchatTest, AReceiptLineEntersStockAtTheAverageCostAndLeavesTheSalePrice) {
    const qint64 riz = article(QStringLiteral("Riz"), 6.0, 12, 40);
    LignePanierAchat ligne = ligneAchat(riz, 8, 50);
    // Marks the sale price as modified. An ordinary purchase would then write it; a receipt must
    // not, and the product keeps its 1000.
    LignePanierAchat::Modifications m;
    m.prixVente = 1;
    ligne = ligne.copyWith(m);
    // The method takes the caller's transaction, so the stock entry stands or falls with whatever
    // else the receipt writes.
    db().transaction([&](DatabaseExecutor& txn) {
        achats.appliquerEntreeStockDansTransaction(txn, QDateTime(QDate(2026, 3, 4), QTime(9, 15)),
                                                   std::nullopt, QStringLiteral(" Grossiste "), ligne,
                                                   QStringLiteral("BR-F-2026-000001"), 7);
    });
    const Produit apres = lu(riz);
    // (6 × 40 + 4 × 50) / 10 = 44, the eight half units being four units.
    EXPECT_DOUBLE_EQ(apres.prixAchat, 44);
    EXPECT_DOUBLE_EQ(apres.stock, 10);
    EXPECT_DOUBLE_EQ(apres.prixVente, 1000);
    const auto m2 = *db().firstRow(QStringLiteral("SELECT * FROM mouvements_stock"));
    EXPECT_EQ(m2.value(QStringLiteral("sourceType")).toString(), QStringLiteral("reception_fournisseur"));
    // The last argument of the call, 7, comes back as the source's id, and the receipt's number as
    // the reference.
    EXPECT_EQ(m2.value(QStringLiteral("sourceId")).toLongLong(), 7);
    EXPECT_EQ(m2.value(QStringLiteral("motif")).toString(), QStringLiteral("Entrée fournisseur"));
    // The supplier's name was passed with spaces around it and is stored trimmed.
    EXPECT_EQ(m2.value(QStringLiteral("observation")).toString(), QStringLiteral("Grossiste"));
    EXPECT_EQ(m2.value(QStringLiteral("reference")).toString(), QStringLiteral("BR-F-2026-000001"));
    // Nothing of a purchase record, money or synchronisation.
    for (const char* table : {"achats_groupes", "mouvements_caisse", "sync_outbox"})
        EXPECT_EQ(compter(QString::fromLatin1(table)), 0) << table;

    const qint64 negatif = article(QStringLiteral("Huile"), -3.0, QVariant(), 100);
    // Each attempt opens its own transaction. The exception has to cross it before messageErreur
    // reads its text, so a refused line is not committed.
    const auto refus = [&](const LignePanierAchat& l) {
        return messageErreur([&] {
            db().transaction([&](DatabaseExecutor& txn) {
                achats.appliquerEntreeStockDansTransaction(txn, QDateTime(QDate(2026, 3, 4), QTime(9, 15)),
                                                           std::nullopt, QString(), l, QStringLiteral("BR"),
                                                           1);
            });
        });
    };
    // The product and the price are valid here, so only the zero quantity can be refused.
    EXPECT_EQ(refus(ligneAchat(riz, 0, 50)), QStringLiteral("La quantité doit être strictement positive."));
    EXPECT_EQ(refus(ligneAchat(riz, 3, 50)), AchatService::messageUnitesEntieres(QStringLiteral("Riz")));
    // -3 plus one unit leaves -2, the same refusal as for a direct purchase.
    EXPECT_EQ(refus(ligneAchat(negatif, 2, 50)), AchatService::messageStockNegatif(QStringLiteral("Huile")));
}

// A bill records what is owed and paid; goods enter stock by another road, so counting them here
// would add them twice.
TEST_F(EnregistrementAchatTest, ABillLeavesAPurchaseRecordAndStockUntouched) {
    const qint64 riz = article(QStringLiteral("Riz"), 6.0, 12, 40);
    const qint64 grossiste = fournisseur(QStringLiteral("Grossiste"));
    // Twenty at 50 make 1000, the total passed below. The label differs from the product's name on
    // purpose.
    const QList<LigneAchatFinanciere> lignes{{riz, QStringLiteral("Riz (facture)"), 20, 50, 1000}};
    // The total stays at 1000, so the lines and the amount paid are the only things that vary
    // between calls.
    const auto enregistrer = [&](const QList<LigneAchatFinanciere>& l, double paye) {
        return db().transaction([&](DatabaseExecutor& txn) {
            return achats.enregistrerAchatFinancierDansTransaction(
                txn, QDateTime(QDate(2026, 3, 4), QTime(9, 0)), grossiste, QStringLiteral(" Grossiste "), l,
                paye, 1000, QStringLiteral(" VIREMENT_BANCAIRE "), QStringLiteral("BA-F-2026-000001"));
        });
    };
    // One cent above the total is already refused.
    EXPECT_EQ(messageErreur([&] { enregistrer(lignes, 1000.01); }),
              QStringLiteral("Montants financiers invalides."));
    EXPECT_EQ(messageErreur([&] { enregistrer({}, 400); }), QStringLiteral("Lignes financières invalides."));
    // 400 paid out of 1000 leaves 600 due.
    const ResultatAchatFinancier r = enregistrer(lignes, 400);
    const auto entete =
        *db().firstRow(QStringLiteral("SELECT * FROM achats_groupes WHERE id = ?"), {r.achatGroupeId});
    EXPECT_DOUBLE_EQ(entete.value(QStringLiteral("montantDecaisse")).toDouble(), 400);
    EXPECT_DOUBLE_EQ(entete.value(QStringLiteral("resteAPayer")).toDouble(), 600);
    EXPECT_EQ(entete.value(QStringLiteral("note")).toString(),
              QStringLiteral("Bon d’achat fournisseur financier"));
    EXPECT_EQ(entete.value(QStringLiteral("modePaiement")).toString(), QStringLiteral("VIREMENT_BANCAIRE"));
    const auto d = achats.recupererDetailsAchat(r.achatGroupeId);
    ASSERT_EQ(d.size(), 1);
    // The label of the bill is kept, unlike a direct purchase, which records the stored product
    // name.
    EXPECT_EQ(d[0].nomProduit, QStringLiteral("Riz (facture)"));
    // Before and after are equal: the line notes the stock and the cost of the moment, and the
    // billed price of 50 does not enter the average of 40.
    EXPECT_DOUBLE_EQ(d[0].ancienStock, 6);
    EXPECT_DOUBLE_EQ(d[0].nouveauStock, 6);
    EXPECT_DOUBLE_EQ(d[0].ancienPrixAchat, 40);
    EXPECT_DOUBLE_EQ(d[0].nouveauPrixAchatMoyen, 40);
    EXPECT_DOUBLE_EQ(lu(riz).stock, 6);
    EXPECT_EQ(compter(QStringLiteral("mouvements_stock")), 0);
}

TEST_F(EnregistrementAchatTest, TheHistoryPagesFollowDateThenIdAndHideAmountsWithoutPurchasePrices) {
    for (int i = 0; i < 5; ++i)
        db().execute(
            QStringLiteral("INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, reference, "
                           "statut, entrepriseId, etablissementId) VALUES (?, 100, 1, ?, ?, 1, 1)"),
            {i < 3 ? QStringLiteral("2026-03-01T10:00:00.000") : QStringLiteral("2026-03-02T10:00:00.000"),
             QStringLiteral("ACH-%1").arg(i), i == 4 ? QStringLiteral("ANNULE") : QStringLiteral("VALIDE")});
    QStringList vus;
    std::optional<CurseurAchat> apres;
    int pages = 0;
    // Starts without a cursor and follows the one each page returns until there is none. The limit
    // of ten stops the loop if the cursor never ends.
    do {
        const PageAchats page = achats.recupererPageAchats(2, apres);
        EXPECT_TRUE(page.montantsVisibles);
        for (const auto& a : page.achats)
            vus << a.reference;
        apres = page.suivant;
        ++pages;
    } while (apres && pages < 10);
    // Newest date first, then the highest id. The second page ends between ACH-1 and ACH-0, which
    // share a date, so a cursor holding only the date would skip or repeat a row.
    EXPECT_EQ(vus, (QStringList{"ACH-4", "ACH-3", "ACH-2", "ACH-1", "ACH-0"}));
    // Two, two and one.
    EXPECT_EQ(pages, 3);
    // Cancelled purchases stay in the history.
    EXPECT_TRUE(achats.recupererPageAchats(1).achats.first().estAnnule());

    // This right alone opens the list, but without amounts: they read 0 and montantsVisibles says
    // why. The details, which hold purchase prices, are refused altogether.
    connecter({QStringLiteral("achats.voir")});
    const PageAchats sansMontants = achats.recupererPageAchats(50);
    EXPECT_FALSE(sansMontants.montantsVisibles);
    EXPECT_DOUBLE_EQ(sansMontants.achats.first().montantTotal, 0);
    EXPECT_THROW(achats.consulterDetailsAchat(1), PermissionRefuseeException);
    connecter({});
    EXPECT_THROW(achats.recupererPageAchats(50), PermissionRefuseeException);
}

namespace {

// Adds a disk that fails on demand. As a member it is built before SetUp runs and destroyed after
// TearDown, so it outlives both.
class EnregistrementAchatDisqueTest : public EnregistrementAchatTest {
protected:
    test::VfsDePanne disque;
};

} // namespace

// The purchase's reference is fixed before its first attempt: after a commit whose sync
// failed, the purchase found by it is the answer, never a false failure that would be paid twice.
TEST_F(EnregistrementAchatDisqueTest, APurchaseKeptByTheDiskIsReportedDoneAndALostOneWritesNothing) {
    const qint64 riz = article(QStringLiteral("Riz"), 0.0, 0, 0);
    const qint64 grossiste = fournisseur(QStringLiteral("Grossiste Central"));
    // The sync of the journal fails, but the journal is kept, so the commit reports an error
    // although the purchase is on disk.
    disque.echouerSyncJournal();
    disque.garderJournal();
    const AchatGroupe gardee = acheter({ligneAchat(riz, 4, 500)}, QStringLiteral("Espèces"), grossiste);
    // From here on a failed sync really loses the transaction, which the second half needs.
    disque.garderJournal(false);
    // Proves that the failure took place; without it the test could pass on an ordinary commit.
    EXPECT_EQ(disque.pannesDonnees(), 1);
    ASSERT_TRUE(gardee.id);
    // The id returned must be that of the row found by its reference, not one left over from the
    // failed attempt.
    EXPECT_EQ(*gardee.id,
              valeur(QStringLiteral("SELECT id FROM achats_groupes WHERE reference = ?"), {gardee.reference})
                  .toLongLong());
    EXPECT_EQ(gardee.fournisseurNom, QStringLiteral("Grossiste Central"));
    // Paid once: 10000 less 2 × 500.
    EXPECT_DOUBLE_EQ(solde(), 9000);

    const auto avant = etat();
    // Armed again, since each arming accounts for one failure: the count goes from 1 to 2.
    disque.echouerSyncJournal();
    EXPECT_ANY_THROW(acheter({ligneAchat(riz, 4, 500)}, QStringLiteral("Espèces"), grossiste));
    EXPECT_EQ(disque.pannesDonnees(), 2);
    EXPECT_EQ(etat(), avant);
}

// A page keeps its reference for the retries of one cart: the attempt the disk kept, tried
// again, records nothing more; the lost one, tried again, records once.
TEST_F(EnregistrementAchatDisqueTest, ARetryWithThePagesReferenceNeverPaysTwice) {
    const qint64 riz = article(QStringLiteral("Riz"), 0.0, 0, 0);
    const qint64 grossiste = fournisseur(QStringLiteral("Grossiste Central"));
    const QList<LignePanierAchat> panier{ligneAchat(riz, 4, 500)};
    // Drawn by the caller before the first attempt, so that a retry can present the same one.
    const QString gardee = achats.nouvelleReference();
    disque.echouerSyncJournal();
    disque.garderJournal();
    const AchatGroupe premiere = achats.enregistrerAchatAvecDetails(grossiste, std::nullopt, panier,
                                                                    QStringLiteral("Espèces"), gardee);
    disque.garderJournal(false);
    EXPECT_EQ(disque.pannesDonnees(), 1);
    EXPECT_EQ(premiere.reference, gardee);
    EXPECT_DOUBLE_EQ(solde(), 9000);

    // The state after the single recording, which both the refused retry and the lost attempt must
    // leave as it is.
    const auto apres = etat();
    // The retry comes at a later time, so it has to be recognised by its reference and not by its
    // date.
    horloge.avancer(1000);
    // Caught by hand because the exception's content matters: it tells the page which purchase
    // already exists.
    try {
        achats.enregistrerAchatAvecDetails(grossiste, std::nullopt, panier, QStringLiteral("Espèces"),
                                           gardee);
        ADD_FAILURE() << "the retry recorded the purchase again";
    } catch (const AchatDejaEnregistreException& deja) {
        EXPECT_EQ(deja.reference(), gardee);
        // The id in the exception is wrapped because the recorded purchase holds its own as an
        // optional.
        EXPECT_EQ(std::optional<qint64>(deja.achatId()), premiere.id);
    }
    EXPECT_EQ(etat(), apres);
    EXPECT_DOUBLE_EQ(solde(), 9000);

    horloge.avancer(1000);
    // A reference for a second purchase of the same cart, which is legitimate and must be
    // accepted.
    const QString perdue = achats.nouvelleReference();
    EXPECT_NE(perdue, gardee);
    disque.echouerSyncJournal();
    // This time the journal is not kept: nothing was recorded, and the reference remains free.
    EXPECT_ANY_THROW(achats.enregistrerAchatAvecDetails(grossiste, std::nullopt, panier,
                                                        QStringLiteral("Espèces"), perdue));
    EXPECT_EQ(disque.pannesDonnees(), 2);
    EXPECT_EQ(etat(), apres);
    // The same reference is accepted now because the lost attempt left no row behind.
    EXPECT_EQ(
        achats.enregistrerAchatAvecDetails(grossiste, std::nullopt, panier, QStringLiteral("Espèces"), perdue)
            .reference,
        perdue);
    // A third call with it is refused, as the second one did record the purchase.
    EXPECT_THROW(achats.enregistrerAchatAvecDetails(grossiste, std::nullopt, panier,
                                                    QStringLiteral("Espèces"), perdue),
                 AchatDejaEnregistreException);
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT COUNT(*) FROM achats_groupes WHERE reference = ?"), {perdue}).toInt(),
        1);
    // Two purchases of 1000 out of 10000, whatever the number of attempts.
    EXPECT_DOUBLE_EQ(solde(), 8000);
}

// What makes a cart another purchase, with a new reference, and what keeps the same one.
TEST(TentativeAchat, TheSameCartKeepsItsReferenceAndAnyChangeTakesANewOne) {
    Produit p;
    p.id = 7;
    p.nom = QStringLiteral("Riz");
    p.prixVente = 1000;
    const LignePanierAchat base = LignePanierAchat::creer(p, 2.0, 500);
    int tirees = 0;
    // Counts its calls, so two equal references show that no new one was drawn.
    const auto nouvelle = [&] { return QStringLiteral("ACH-%1").arg(++tirees); };
    TentativeAchat tentative;
    EXPECT_FALSE(tentative.enCours());
    const QString premiere = tentative.referencePour(3, QStringLiteral("ESPECES"), {base}, nouvelle);
    EXPECT_EQ(premiere, QStringLiteral("ACH-1"));
    // Same supplier, mode and lines: the reference is reused and the generator is not called.
    EXPECT_EQ(tentative.referencePour(3, QStringLiteral("ESPECES"), {base}, nouvelle), premiere);

    // Each of these sets a single field, so a case that fails points to the field that was
    // overlooked.
    LignePanierAchat::Modifications quantite;
    quantite.quantite = 3.0;
    LignePanierAchat::Modifications prix;
    prix.prixAchatUnitaire = 450;
    LignePanierAchat::Modifications vente;
    vente.prixVente = 1200;
    LignePanierAchat::Modifications lot;
    lot.numeroLot = QStringLiteral("L-02");
    struct Cas {
        const char* nom;
        std::optional<qint64> fournisseur;
        std::optional<QString> mode;
        QList<LignePanierAchat> lignes;
    };
    // Every case differs from the starting cart in one respect. The last one repeats the same
    // line, so the number of lines counts as well as their content.
    for (const Cas& c : {Cas{"supplier", 4, QStringLiteral("ESPECES"), {base}},
                         Cas{"no supplier", std::nullopt, QStringLiteral("ESPECES"), {base}},
                         Cas{"mode", 3, QStringLiteral("MTN_MOBILE_MONEY"), {base}},
                         Cas{"quantity", 3, QStringLiteral("ESPECES"), {base.copyWith(quantite)}},
                         Cas{"purchase price", 3, QStringLiteral("ESPECES"), {base.copyWith(prix)}},
                         Cas{"sale price", 3, QStringLiteral("ESPECES"), {base.copyWith(vente)}},
                         Cas{"lot", 3, QStringLiteral("ESPECES"), {base.copyWith(lot)}},
                         Cas{"one more line", 3, QStringLiteral("ESPECES"), {base, base}}}) {
        SCOPED_TRACE(c.nom);
        // A new object for each case, so that the reference compared comes from the base cart and
        // not from the previous case.
        TentativeAchat t;
        const QString avant = t.referencePour(3, QStringLiteral("ESPECES"), {base}, nouvelle);
        EXPECT_NE(t.referencePour(c.fournisseur, c.mode, c.lignes, nouvelle), avant);
    }
    // Once forgotten, even an identical cart counts as a new purchase; otherwise buying the same
    // goods twice would be taken for a retry.
    tentative.oublier();
    EXPECT_FALSE(tentative.enCours());
    EXPECT_NE(tentative.referencePour(3, QStringLiteral("ESPECES"), {base}, nouvelle), premiere);
}
