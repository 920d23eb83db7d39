/*
 * Runs the supplier receipt service against a test database, following receipts from line checks
 * through drafts to validation. A draft is created with or without an order, then validation moves
 * stock, lots, average prices and the order's received quantities together. Tests build drafts
 * with the fixture's helpers, call the service, then read the tables directly; refusals are
 * compared by message, and several also compare an etat() snapshot taken before the call. The
 * clock is set by hand where dates matter, and the table-driven validation cases share one
 * database, so what one case writes is still there for the next.
 */
#include "core/database_executor.h"
#include "core/permission_refusee_exception.h"
#include "core/zelvan_exception.h"
#include "documents_achat_fixture.h"

#include <limits>

using namespace zelvan;

namespace {

using Service = BonReceptionFournisseurService;

// Gives each test two products with no stock: A, bought at 100, and B, bought at 200 and tracked
// by lot. The base SetUp has to run first, because article() writes to the database that it
// prepares. Validating a receipt with a B line needs a lot number, which avecLot supplies.
class BonReceptionTest : public test::DocumentsAchatTest {
protected:
    void SetUp() override {
        DocumentsAchatTest::SetUp();
        a = article(QStringLiteral("A"), 0, 0, 100);
        b = article(QStringLiteral("B"), 0, 0, 200, true);
    }
    // An order of 10 A and 5 B.
    CommandeFournisseur commandeAB() {
        return commander(
            {ligneCommande(a, QStringLiteral("A"), 10, 100), ligneCommande(b, QStringLiteral("B"), 5, 200)});
    }
    // Takes the list by value, so the caller's lines keep their empty lot and can be reused. Only
    // lines for B are filled in; a list without B comes back unchanged.
    QList<BonReceptionFournisseurLigne> avecLot(QList<BonReceptionFournisseurLigne> lignes,
                                                const QString& lot) {
        for (auto& l : lignes)
            if (l.produitId == b) {
                l.numeroLot = lot;
                l.dateExpiration = QDateTime(QDate(2027, 6, 30), QTime(0, 0));
            }
        return lignes;
    }
    QString statut(qint64 bonId) {
        return texte(QStringLiteral("SELECT statut FROM bons_reception_fournisseurs WHERE id = ?"), {bonId});
    }
    // Reads the reception state from the order's own row, so a test sees what a validation wrote
    // there and not a value held in the commande object it got at creation.
    QString etatCommande(qint64 commandeId) {
        return texte(QStringLiteral("SELECT etatReception FROM commandes_fournisseurs WHERE id = ?"),
                     {commandeId});
    }
    // Row ids, set again by SetUp for each test; 0 only stands until the products exist.
    qint64 a = 0;
    qint64 b = 0;
};

TEST_F(BonReceptionTest, LineChecksRunBeforeAnyDatabaseWork) {
    // Comparisons with NaN are false, so a plain "quantity <= 0" test would let it through. The
    // case makes sure it is refused like a zero.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Leaving out commandee and deja makes a free line, one with no ordered quantity to measure
    // against.
    const auto ligne = [](double recue, double prix, double remise = 0, std::optional<double> commandee = {},
                          std::optional<double> deja = {}) {
        BonReceptionFournisseurLigne l = ligneLibre(1, QStringLiteral("A"), recue, prix);
        l.remise = remise;
        l.quantiteCommandee = commandee;
        l.quantiteDejaRecue = deja;
        return l;
    };
    struct Cas {
        const char* nom;
        QList<BonReceptionFournisseurLigne> lignes;
        QString message;
    };
    // An empty message means the lines must be accepted. With 10 ordered and 7 received, 3 remain:
    // 3.1 is refused, while 3.0000001 passes because so small an excess is tolerated as rounding.
    // An ordered quantity without a received one counts as nothing received, so 10 of 10 passes.
    // The 2.3 case passes here because the half-unit rule is applied at validation, not to the
    // draft's lines.
    const QList<Cas> cas{
        {"no line", {}, Service::messageAucuneLigne()},
        {"zero quantity", {ligne(0, 10)}, Service::messageLigneInvalide()},
        {"quantity not a number", {ligne(nan, 10)}, Service::messageLigneInvalide()},
        {"negative price", {ligne(1, -1)}, Service::messageLigneInvalide()},
        {"negative discount", {ligne(1, 10, -1)}, Service::messageLigneInvalide()},
        {"remaining exceeded", {ligne(3.1, 10, 0, 10, 7)}, Service::messageDepasseRestant()},
        {"remaining exceeded by 1e-7", {ligne(3.0000001, 10, 0, 10, 7)}, {}},
        {"remaining with nothing received yet", {ligne(10, 10, 0, 10)}, {}},
        {"a free line has no ceiling", {ligne(1000, 0)}, {}},
        {"a half unit that validation refuses is a valid draft", {ligne(2.3, 10)}, {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // messageErreur gives the text "<aucune erreur>" when nothing is thrown, so the empty
        // message of a table row is turned into that text before comparing.
        EXPECT_EQ(test::messageErreur([&] { Service::validerLignes(c.lignes); }),
                  c.message.isEmpty() ? QStringLiteral("<aucune erreur>") : c.message);
    }
}

TEST_F(BonReceptionTest, ADraftFromAnOrderKeepsToThatOrder) {
    const CommandeFournisseur commande = commandeAB();
    const CommandeFournisseur autreCommande = commander({ligneCommande(a, QStringLiteral("A"), 4, 100)});
    const qint64 autreFournisseur = fournisseur(QStringLiteral("Autre"), QVariant(), 1, QStringLiteral("s2"));
    // Without quantities, lignesRestantes proposes all that is still to be received on each order
    // line. These lines are the valid base from which each refused case departs in one respect.
    auto lignes = lignesRestantes(*commande.id);
    struct Cas {
        const char* nom;
        std::function<void()> creer;
        QString message;
    };
    // Each lambda captures locals by reference and runs only in the loop below, so those locals
    // must outlive the table. Every case has one fault, which ties the expected message to a
    // single check.
    const QList<Cas> cas{
        {"another supplier than the order's",
         [&] { receptions.creerBrouillon(commande.id, autreFournisseur, lignes, {}); },
         Service::messageFournisseurCommande()},
        {"a line of another order",
         [&] {
             receptions.creerBrouillon(commande.id, fournisseurId, lignesRestantes(*autreCommande.id), {});
         },
         Service::messageLigneHorsCommande()},
        {"an order line named for another product",
         [&] {
             // Works on a copy, since the later cases and the edit checks below still need the
             // untouched lines. The order line id stays that of A while the product becomes B, so
             // the pair no longer agrees.
             auto l = lignes;
             l[0].produitId = b;
             receptions.creerBrouillon(commande.id, fournisseurId, l, {});
         },
         Service::messageLigneHorsCommande()},
        {"an order line in a receipt without order",
         [&] { receptions.creerBrouillon(std::nullopt, fournisseurId, lignes, {}); },
         Service::messageLigneHorsCommande()},
        {"an order that does not exist", [&] { receptions.creerBrouillon(9999, fournisseurId, lignes, {}); },
         Service::messageCommandeIntrouvable()},
        {"a supplier that does not exist", [&] { receptions.creerBrouillon(commande.id, 9999, lignes, {}); },
         Service::messageFournisseurIntrouvable()},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(test::messageErreur(c.creer), c.message);
    }
    // No refused creation may leave a header row behind. This has to be counted before the first
    // successful draft below.
    EXPECT_EQ(compter(QStringLiteral("bons_reception_fournisseurs")), 0);

    // The same checks hold when a draft is edited.
    const qint64 bon = recevoir(commande.id, lignes);
    const auto lu = *receptions.recupererParId(bon);
    // The order reference and the supplier and creator names come back with the receipt, though
    // the creation call was given only ids.
    EXPECT_EQ(lu.bon.commandeFournisseurReference, commande.reference);
    EXPECT_EQ(lu.bon.fournisseurNomHistorique, QStringLiteral("Grossiste Awa"));
    EXPECT_EQ(lu.bon.utilisateurCreationNom, QStringLiteral("Awa Test"));
    // The edit call takes no order id, so the lines are checked against the order already stored
    // on the draft.
    EXPECT_EQ(test::messageErreur(
                  [&] { receptions.modifierBrouillon(bon, lignesRestantes(*autreCommande.id), {}); }),
              Service::messageLigneHorsCommande());
    // An edit replaces the whole set of lines. The new set mixes one order line for B with a free
    // line for A, which a draft tied to an order accepts.
    receptions.modifierBrouillon(bon, {lignes.at(1), ligneLibre(a, QStringLiteral("A"), 1, 90)},
                                 QStringLiteral(" ok "));
    const auto modifie = *receptions.recupererParId(bon);
    ASSERT_EQ(modifie.lignes.size(), 2);
    EXPECT_EQ(modifie.lignes.at(0).produitId, b);
    // Positions count from 0 in the order the lines were passed, so the second line has ordre 1.
    EXPECT_EQ(modifie.lignes.at(1).ordre, 1);
    // Spaces around the remark are trimmed before it is stored.
    EXPECT_EQ(modifie.bon.observations, QStringLiteral("ok"));
    // Replacing the lines must not cut the draft's link to its order.
    EXPECT_EQ(modifie.bon.commandeFournisseurId, commande.id);
}

// The road of one order: received in part, then for its rest twice over.
TEST_F(BonReceptionTest, TheOverReceiptGuardRefusesTheSecondDraftForTheSameRest) {
    const CommandeFournisseur commande = commandeAB();
    // Quantities follow the order's lines: all 10 of A but only 2 of the 5 B. A is then complete
    // and 3 B remain, hence the partial state.
    const qint64 premier =
        recevoir(commande.id, avecLot(lignesRestantes(*commande.id, {10, 2}), QStringLiteral("LB-1")));
    receptions.valider(premier);
    EXPECT_EQ(etatCommande(*commande.id), QStringLiteral("PARTIELLEMENT_RECUE"));

    const auto reste = avecLot(lignesRestantes(*commande.id), QStringLiteral("LB-1"));
    // A line received in full is left out of the rest, so only B comes back. The check is an
    // ASSERT because at(0) on an empty list would be out of range.
    ASSERT_EQ(reste.size(), 1);
    EXPECT_DOUBLE_EQ(reste.at(0).quantiteRecue, 3);
    // Both drafts take the same 3 B. Creating a draft reserves nothing on the order, so both are
    // accepted and the conflict only shows when they are validated.
    const qint64 deuxieme = recevoir(commande.id, reste);
    const qint64 troisieme = recevoir(commande.id, reste);
    receptions.valider(deuxieme);
    EXPECT_EQ(etatCommande(*commande.id), QStringLiteral("TOTALEMENT_RECUE"));

    // Taken after the second validation and before the refused one, so the comparison isolates
    // what the refusal itself might write. The received quantities of the order lines are captured
    // on their own for the same purpose.
    const auto avant = etat();
    const QString ordres =
        texte(QStringLiteral("SELECT group_concat(quantiteRecue) FROM details_commandes_fournisseurs"));
    // B already stands at 5 of 5, and 3 more would make 8. The lines were within the rest when the
    // draft was made, so the guard has to compare with the quantity received at the moment of
    // validation.
    EXPECT_EQ(test::messageErreur([&] { receptions.valider(troisieme); }),
              Service::messageSurReception(QStringLiteral("B")));
    EXPECT_EQ(etat(), avant);
    EXPECT_EQ(texte(QStringLiteral("SELECT group_concat(quantiteRecue) FROM details_commandes_fournisseurs")),
              ordres);
    // A refused receipt stays a draft.
    EXPECT_EQ(statut(troisieme), QStringLiteral("BROUILLON"));
    EXPECT_EQ(etatCommande(*commande.id), QStringLiteral("TOTALEMENT_RECUE"));

    // Only the two accepted receipts count: 10 for A, and 2 + 3 = 5 for B. Both deliveries of B
    // carry the lot number LB-1, and the lot holds the full 5.
    EXPECT_DOUBLE_EQ(lu(a).stock, 10);
    EXPECT_DOUBLE_EQ(lu(b).stock, 5);
    EXPECT_DOUBLE_EQ(
        valeur(QStringLiteral("SELECT quantiteDisponible FROM lots WHERE produitId = ?"), {b}).toDouble(), 5);
    // Receiving goods records neither a purchase nor a cash movement.
    EXPECT_EQ(compter(QStringLiteral("achats_groupes")), 0);
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), 0);
    // A fully received order takes no new receipt, and the documents that took it over
    // keep it from being edited or deleted.
    EXPECT_EQ(test::messageErreur([&] { recevoir(commande.id, {ligneLibre(a, QStringLiteral("A"), 1, 1)}); }),
              Service::messageCommandeIntrouvable());
    // The refusal depends on receipts having been made from the order. Letting an edit through
    // would replace the lines whose received quantities those receipts have updated.
    EXPECT_EQ(test::messageErreur([&] {
                  commandes.modifierBrouillon(*commande.id, std::nullopt,
                                              {ligneCommande(a, QStringLiteral("A"), 1, 1)}, {}, 0);
              }),
              CommandeFournisseurService::messageDocumentRepris());
    EXPECT_EQ(test::messageErreur([&] { commandes.supprimerBrouillon(*commande.id); }),
              CommandeFournisseurService::messageDocumentRepris());
    // The order's two lines are still there after the refused edit and the refused deletion.
    EXPECT_EQ(compter(QStringLiteral("details_commandes_fournisseurs")), 2);
}

// The validation reads its lines by position: each stored line, full or bare, gives the
// record the map reading gives, and a broken quantity is refused by both.
TEST_F(BonReceptionTest, AStoredLineReadsTheSameByPositionAsByName) {
    const auto commande = commandeAB();
    auto lignes = avecLot(lignesRestantes(*commande.id, {4, 2}), QStringLiteral("L-3"));
    // Fills the optional fields of the first line, while the second has the lot and expiry date
    // from avecLot. Between them the two lines put a value in the columns that a bare line leaves
    // empty.
    lignes[0].remise = 15;
    lignes[0].observations = QStringLiteral("Carton abîmé");
    lignes[0].uniteHistorique = QStringLiteral("sac");
    const qint64 complet = recevoir(commande.id, lignes);
    // The bare line has no order link, no ordered quantity and no expiry date, which tests how
    // both readers treat missing values.
    const qint64 libre = recevoir(std::nullopt, {ligneLibre(a, QStringLiteral("A"), 1.5, 80)});

    // The column list comes from colonnesLigne, and depuisLigne reads by position, so the two must
    // keep the same order. A column added to or moved in one alone would put values in the wrong
    // fields.
    const auto lire = [&](qint64 bon) {
        QList<BonReceptionFournisseurLigne> parPosition;
        db().rawQueryEach(
            QStringLiteral("SELECT %1 FROM details_bons_reception_fournisseurs WHERE "
                           "bonReceptionFournisseurId = ? ORDER BY ordre")
                .arg(BonReceptionFournisseurLigne::colonnesLigne()),
            {bon}, [&](const SqlRowView& r) { parPosition << BonReceptionFournisseurLigne::depuisLigne(r); });
        return parPosition;
    };
    for (const qint64 bon : {complet, libre}) {
        const auto parPosition = lire(bon);
        // SELECT * is enough here because fromMap looks fields up by name, whatever the order of
        // the columns.
        const auto parNom =
            db().rawQuery(QStringLiteral("SELECT * FROM details_bons_reception_fournisseurs "
                                         "WHERE bonReceptionFournisseurId = ? ORDER BY ordre"),
                          {bon});
        // The loop indexes both lists with the same i, so a difference in size has to stop the
        // test first.
        ASSERT_EQ(parPosition.size(), parNom.size());
        for (int i = 0; i < parNom.size(); ++i) {
            SCOPED_TRACE(i);
            const auto attendu = BonReceptionFournisseurLigne::fromMap(parNom.at(i));
            const auto& lu = parPosition.at(i);
            EXPECT_EQ(lu.id, attendu.id);
            // Compared with the id that was asked for, not with the other reader, so an error
            // common to both would show.
            EXPECT_EQ(lu.bonReceptionFournisseurId, bon);
            EXPECT_EQ(lu.commandeFournisseurLigneId, attendu.commandeFournisseurLigneId);
            EXPECT_EQ(lu.produitId, attendu.produitId);
            EXPECT_EQ(lu.produitNomHistorique, attendu.produitNomHistorique);
            EXPECT_EQ(lu.uniteHistorique, attendu.uniteHistorique);
            EXPECT_EQ(lu.quantiteCommandee, attendu.quantiteCommandee);
            EXPECT_EQ(lu.quantiteDejaRecue, attendu.quantiteDejaRecue);
            EXPECT_EQ(lu.quantiteRecue, attendu.quantiteRecue);
            EXPECT_EQ(lu.prixAchatUnitaire, attendu.prixAchatUnitaire);
            EXPECT_EQ(lu.remise, attendu.remise);
            EXPECT_EQ(lu.numeroLot, attendu.numeroLot);
            EXPECT_EQ(lu.dateExpiration, attendu.dateExpiration);
            EXPECT_EQ(lu.observations, attendu.observations);
            EXPECT_EQ(lu.ordre, attendu.ordre);
        }
    }
    // Agreement between the readers is not enough, as both could drop the same field. These checks
    // compare with the values that were written.
    const auto pleins = lire(complet);
    ASSERT_EQ(pleins.size(), 2);
    EXPECT_EQ(pleins.at(0).remise, 15);
    EXPECT_EQ(pleins.at(0).observations, QStringLiteral("Carton abîmé"));
    EXPECT_EQ(pleins.at(1).numeroLot, QStringLiteral("L-3"));
    EXPECT_EQ(pleins.at(1).dateExpiration->date(), QDate(2027, 6, 30));
    const auto nus = lire(libre);
    ASSERT_EQ(nus.size(), 1);
    EXPECT_FALSE(nus.at(0).commandeFournisseurLigneId.has_value());
    EXPECT_FALSE(nus.at(0).quantiteCommandee.has_value());
    EXPECT_FALSE(nus.at(0).dateExpiration.has_value());

    // Puts text where a number is expected. Both readers must throw ArgumentError; reading it as 0
    // would let a damaged line pass as a quantity.
    db().execute(QStringLiteral("UPDATE details_bons_reception_fournisseurs SET quantiteRecue = 'beaucoup' "
                                "WHERE bonReceptionFournisseurId = ?"),
                 {libre});
    EXPECT_THROW(lire(libre), ArgumentError);
    EXPECT_THROW(BonReceptionFournisseurLigne::fromMap(
                     db().rawQuery(QStringLiteral("SELECT * FROM details_bons_reception_fournisseurs WHERE "
                                                  "bonReceptionFournisseurId = ?"),
                                   {libre})
                         .at(0)),
                 ArgumentError);
}

TEST_F(BonReceptionTest, ValidationTable) {
    // The last argument makes C sold by halves, and the one before it leaves it without lot
    // tracking. C is created once and shared by the 2.5 and 2.3 cases.
    const qint64 c = article(QStringLiteral("C"), 0, 0, 0, false, true);
    // Declared outside the table because one case writes it in preparer and reads it in verifier.
    QString commandesAvant;
    struct Cas {
        const char* nom;
        std::function<qint64()> preparer; // the receipt to validate
        QString message;                  // empty: validated
        std::function<void(qint64)> verifier;
    };
    // Cases run in this order on the same database, so a new one must not assume untouched stock
    // for A or B. It should set the stock itself, create its own product, or look up its own rows
    // as the cases below do.
    const QList<Cas> cas{
        {"lot-tracked order line without lot",
         [&] {
             const auto commande = commandeAB();
             return recevoir(commande.id, lignesRestantes(*commande.id, {0, 2}));
         },
         AchatService::messageNumeroLot(QStringLiteral("B")),
         {}},
        {"lot-tracked order line with its lot",
         [&] {
             // Takes nothing of A and 2 of B, the same receipt as in the case before, so the lot
             // is the only difference between refusal and success.
             const auto commande = commandeAB();
             return recevoir(commande.id,
                             avecLot(lignesRestantes(*commande.id, {0, 2}), QStringLiteral("L-7")));
         },
         {},
         [&](qint64) {
             const auto lot = *db().firstRow(QStringLiteral("SELECT * FROM lots WHERE numeroLot = 'L-7'"));
             EXPECT_DOUBLE_EQ(lot.value(QStringLiteral("quantiteDisponible")).toDouble(), 2);
             // The expiry date of the receipt line becomes the lot's datePeremption; only the day
             // is compared.
             EXPECT_TRUE(lot.value(QStringLiteral("datePeremption"))
                             .toString()
                             .startsWith(QStringLiteral("2027-06-30")));
         }},
        {"a line of another order",
         [&] {
             const auto commande = commandeAB();
             const auto autre = commander({ligneCommande(a, QStringLiteral("A"), 4, 100)});
             const qint64 bon = recevoir(commande.id, lignesRestantes(*commande.id, {1, 0}));
             // The link is changed directly in the table because creating such a draft is refused.
             // This shows that validation looks the order line up again and does not rely on the
             // earlier check. The inner query finds one id, as the other order has a single line.
             db().execute(QStringLiteral(
                              "UPDATE details_bons_reception_fournisseurs SET commandeFournisseurLigneId = ? "
                              "WHERE bonReceptionFournisseurId = ?"),
                          {valeur(QStringLiteral("SELECT id FROM details_commandes_fournisseurs WHERE "
                                                 "commandeFournisseurId = ?"),
                                  {*autre.id}),
                           bon});
             return bon;
         },
         Service::messageLigneCommandeIntrouvable(),
         {}},
        {"a line of another establishment's order",
         [&] {
             const auto commande = commandeAB();
             const qint64 bon = recevoir(commande.id, lignesRestantes(*commande.id, {1, 0}));
             const qint64 autre = etablissement(QStringLiteral("Z"));
             // The order changes establishment while the receipt stays where it was, so its lines
             // must no longer be found from here.
             db().execute(
                 QStringLiteral("UPDATE commandes_fournisseurs SET etablissementId = ? WHERE id = ?"),
                 {autre, *commande.id});
             return bon;
         },
         Service::messageLigneCommandeIntrouvable(),
         {}},
        {"2.5 units of a product sold by halves",
         [&] { return recevoir(std::nullopt, {ligneLibre(c, QStringLiteral("C"), 2.5, 10)}); },
         {},
         [&](qint64) {
             // stockX2 counts half units: 2.5 × 2 = 5. In the next case 2.3 × 2 = 4.6 is not a
             // whole number of halves, so validation refuses it.
             EXPECT_EQ(valeur(QStringLiteral("SELECT stockX2 FROM produits WHERE id = ?"), {c}).toLongLong(),
                       5);
         }},
        {"2.3 units",
         [&] { return recevoir(std::nullopt, {ligneLibre(c, QStringLiteral("C"), 2.3, 10)}); },
         Service::messageDemiUnite(QStringLiteral("C")),
         {}},
        {"a discount the average ignores",
         [&] {
             // Gives A a known start of 10 units at 500. The two stock columns are set together
             // because stockX2 must stay twice stock.
             db().execute(
                 QStringLiteral("UPDATE produits SET stock = 10, stockX2 = 20, prixAchat = 500 WHERE id = ?"),
                 {a});
             auto l = ligneLibre(a, QStringLiteral("A"), 10, 1000);
             l.remise = 100;
             return recevoir(std::nullopt, {l});
         },
         {},
         [&](qint64) {
             // (10 × 500 + 10 × 1000) / 20 = 750. The line's discount of 100 does not enter the
             // calculation; taking it off would give a lower average.
             EXPECT_DOUBLE_EQ(lu(a).prixAchat, 750);
             EXPECT_DOUBLE_EQ(lu(a).prixVente, 1000);
         }},
        {"validated two days after its draft",
         [&] {
             const qint64 bon =
                 recevoir(std::nullopt, {ligneLibre(b, QStringLiteral("B"), 1, 200, QStringLiteral("L-D2"))});
             // The clock counts microseconds, and two days are 172,800,000,000 of them. The LL
             // suffix keeps the product from overflowing a 32-bit int.
             horloge.avancer(2LL * 24 * 3600 * 1000 * 1000);
             return bon;
         },
         {},
         [&](qint64 bon) {
             const auto r = *receptions.recupererParId(bon);
             // The reception date stays that of the draft, 5 March, while the validation date, the
             // stock movement and the lot's entry date take the 7th. Comparing only the start of
             // the texts leaves room for further digits, such as the microseconds.
             EXPECT_EQ(r.bon.dateReception.date(), QDate(2026, 3, 5));
             EXPECT_TRUE(r.bon.dateValidation->startsWith(QStringLiteral("2026-03-07T10:00:00.123")));
             EXPECT_TRUE(
                 texte(QStringLiteral("SELECT dateMouvement FROM mouvements_stock WHERE sourceId = ? AND "
                                      "sourceType = 'reception_fournisseur'"),
                       {bon})
                     .startsWith(QStringLiteral("2026-03-07T10:00:00")));
             EXPECT_TRUE(texte(QStringLiteral("SELECT dateEntree FROM lots WHERE numeroLot = 'L-D2'"))
                             .startsWith(QStringLiteral("2026-03-07T10:00:00")));
         }},
        {"one product on two lines enters the second from what the first left",
         [&] {
             // D starts with 1 unit (2 halves) at a price of 100. The two lots keep the lines
             // apart, while both add to the same stock.
             const qint64 d = article(QStringLiteral("D"), 1, 2, 100, true);
             return recevoir(std::nullopt,
                             {ligneLibre(d, QStringLiteral("D"), 2, 200, QStringLiteral("L-X")),
                              ligneLibre(d, QStringLiteral("D"), 3, 400, QStringLiteral("L-Y"))});
         },
         {},
         [&](qint64 bon) {
             // In halves, the first line takes the stock from 2 to 2 + 4 = 6 and the second from 6
             // to 6 + 6 = 12. The inner query sorts by id so that the movements are joined in the
             // order they were written.
             EXPECT_EQ(
                 texte(QStringLiteral("SELECT group_concat(stockAvantX2 || '>' || stockApresX2, ' ') FROM "
                                      "(SELECT * FROM mouvements_stock WHERE sourceId = ? AND sourceType = "
                                      "'reception_fournisseur' ORDER BY id)"),
                       {bon}),
                 QStringLiteral("2>6 6>12"));
             // (100 × 1 + 200 × 2) / 3, then (that × 3 + 400 × 3) / 6.
             const qint64 d = valeur(QStringLiteral("SELECT id FROM produits WHERE nom = 'D'")).toLongLong();
             // The price goes from 100 to about 166.67, then to 1700 / 6, about 283.33. If the
             // second line had started from the old stock and price, it would give (100 + 1200) /
             // 4 = 325. The division is not exact, hence a tolerance.
             EXPECT_NEAR(lu(d).prixAchat, (500.0 / 3 * 3 + 1200) / 6, 1e-9);
             EXPECT_EQ(lu(d).stockX2, std::optional<qint64>(12));
             // Each lot holds only its own line, 4 and 6 halves. The 2 halves D started with
             // belong to no lot, which is why the lots add up to 10 and the stock to 12.
             EXPECT_EQ(
                 texte(QStringLiteral("SELECT group_concat(numeroLot || '=' || quantiteDisponibleX2, ' ') "
                                      "FROM (SELECT * FROM lots WHERE produitId = ? ORDER BY id)"),
                       {d}),
                 QStringLiteral("L-X=4 L-Y=6"));
         }},
        {"a product moved out of the establishment after its draft",
         [&] {
             // The line for A is valid and comes before the faulty one. The unchanged snapshot
             // checked in the loop therefore also proves that nothing of A was kept when E was
             // refused.
             const qint64 e = article(QStringLiteral("E"), 0, 0, 100);
             const qint64 bon = recevoir(std::nullopt, {ligneLibre(a, QStringLiteral("A"), 1, 100),
                                                        ligneLibre(e, QStringLiteral("E"), 1, 100)});
             db().execute(QStringLiteral("UPDATE produits SET etablissementId = ? WHERE id = ?"),
                          {etablissement(QStringLiteral("Y")), e});
             return bon;
         },
         Service::messageProduitIntrouvable(QStringLiteral("E")),
         {}},
        {"a direct receipt touches no order",
         [&] {
             // Earlier cases have left orders in the table. Their states and update times are
             // joined into one text before the receipt and compared after it.
             commandesAvant = texte(QStringLiteral("SELECT group_concat(etatReception || updatedAt) FROM "
                                                   "commandes_fournisseurs"));
             return recevoir(std::nullopt, {ligneLibre(a, QStringLiteral("A"), 3, 100)});
         },
         {},
         [&](qint64) {
             EXPECT_EQ(texte(QStringLiteral("SELECT group_concat(etatReception || updatedAt) FROM "
                                            "commandes_fournisseurs")),
                       commandesAvant);
         }},
        {"a second validation",
         [&] {
             // The first validation happens here, before the loop takes its snapshot, so the
             // loop's own call is the second one and must add no stock again.
             const qint64 bon = recevoir(std::nullopt, {ligneLibre(a, QStringLiteral("A"), 1, 100)});
             receptions.valider(bon);
             return bon;
         },
         Service::messageDejaValide(),
         {}},
        {"the audit row",
         [&] { return recevoir(std::nullopt, {ligneLibre(a, QStringLiteral("A"), 1, 100)}); },
         {},
         [&](qint64 bon) {
             // Picks the newest row of the journal, so this has to run before any other audited
             // action.
             const auto audit =
                 *db().firstRow(QStringLiteral("SELECT * FROM journal_audit ORDER BY id DESC LIMIT 1"));
             EXPECT_EQ(audit.value(QStringLiteral("action")).toString(), QStringLiteral("validation"));
             EXPECT_EQ(audit.value(QStringLiteral("module")).toString(),
                       QStringLiteral("receptions_fournisseurs"));
             EXPECT_EQ(audit.value(QStringLiteral("entiteId")).toLongLong(), bon);
             const auto r = *receptions.recupererParId(bon);
             EXPECT_EQ(r.bon.utilisateurValidationNom, QStringLiteral("Awa Test"));
             EXPECT_EQ(r.bon.utilisateurValidationId, utilisateurId);
         }},
    };
    for (const Cas& cas1 : cas) {
        SCOPED_TRACE(cas1.nom);
        // Resets the clock for each case, since one of them moves it two days ahead. Milliseconds
        // × 1000 + 456 gives microseconds, and local time matches the dates the cases expect as
        // text.
        horloge.regler(QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0, 123), Qt::LocalTime).toMSecsSinceEpoch() *
                           1000 +
                       456);
        const qint64 bon = cas1.preparer();
        // Must come after preparer, which writes drafts, orders and products of its own. Taken
        // earlier, the snapshot would differ even when validation changed nothing.
        const auto avant = etat();
        const QString message = test::messageErreur([&] { receptions.valider(bon); });
        if (cas1.message.isEmpty()) {
            EXPECT_EQ(message, QStringLiteral("<aucune erreur>"));
            EXPECT_EQ(statut(bon), QStringLiteral("VALIDE"));
        } else {
            EXPECT_EQ(message, cas1.message);
            EXPECT_EQ(etat(), avant);
        }
        // Cases that only expect a refusal leave verifier empty, and calling an empty
        // std::function would throw.
        if (cas1.verifier)
            cas1.verifier(bon);
    }
    EXPECT_EQ(test::messageErreur([&] { receptions.valider(9999); }), Service::messageIntrouvable());
}

TEST_F(BonReceptionTest, SearchAndStatusFilter) {
    const auto commande = commandeAB();
    // x is a draft tied to an order and y a validated receipt without one, so each filter below
    // can tell them apart.
    const qint64 x = recevoir(commande.id, lignesRestantes(*commande.id, {1, 0}));
    const qint64 y = recevoir(std::nullopt, {ligneLibre(a, QStringLiteral("A"), 1, 100)});
    receptions.valider(y);
    // Keeps the order returned by lister, so the comparisons also check the sorting: y, created
    // after x, comes first.
    const auto ids = [&](const QString& recherche, const std::optional<QString>& statut = std::nullopt) {
        QList<qint64> r;
        for (const auto& bon : receptions.lister(recherche, statut))
            r << *bon.id;
        return r;
    };
    // Letter case does not matter in a search, whichever letters are capitals.
    for (const char* recherche : {"br-f", "BR-F", "Br-F", "bR-f"})
        EXPECT_EQ(ids(QString::fromLatin1(recherche)), (QList<qint64>{y, x})) << recherche;
    // The hyphen counts: a reference is not found when it is left out.
    EXPECT_EQ(ids(QStringLiteral("BRF")), QList<qint64>{});
    // Only x has an order, so the search also covers the reference of the linked order.
    EXPECT_EQ(ids(QStringLiteral("cmd-f")), QList<qint64>{x});
    // Both receipts are from "Grossiste Awa" and were created by "Awa Test", so either name is
    // enough to find them.
    EXPECT_EQ(ids(QStringLiteral("awa")), (QList<qint64>{y, x}));
    EXPECT_EQ(ids(QString(), QStringLiteral("VALIDE")), QList<qint64>{y});
    EXPECT_EQ(ids(QString(), QStringLiteral("BROUILLON")), QList<qint64>{x});
    EXPECT_EQ(ids(QString(), QStringLiteral("ANNULE")), QList<qint64>{});

    // A validated receipt is neither edited nor deleted.
    EXPECT_EQ(test::messageErreur([&] { receptions.supprimerBrouillon(y); }),
              Service::messageBrouillonIntrouvable());
    EXPECT_EQ(test::messageErreur([&] { receptions.modifierBrouillon(y, {ligneLibre(a, "A", 1, 1)}, {}); }),
              Service::messageModification());
    // Deleting the draft takes its line with it, so the one line left belongs to y.
    receptions.supprimerBrouillon(x);
    EXPECT_EQ(compter(QStringLiteral("details_bons_reception_fournisseurs")), 1);

    // Leaves the session with the right to view and nothing else. It comes last because the
    // earlier calls in this test need the wider rights.
    connecterDans(1, {QStringLiteral("receptions_fournisseurs.voir")});
    // y is already validated, yet the error is about permission, so rights are checked before the
    // state of the receipt.
    EXPECT_THROW(receptions.valider(y), PermissionRefuseeException);
    EXPECT_THROW(recevoir(std::nullopt, {ligneLibre(a, QStringLiteral("A"), 1, 100)}),
                 PermissionRefuseeException);
}

} // namespace
