/*
 * Closes draft inventories through the service and checks what each closing leaves in the
 * products, lots, stock journal, audit log, stored aggregate and outbox. A typical test creates
 * products, opens a draft on them, closes it with valider and reads the tables back with SQL.
 * Where a closing must be refused, the test takes etat() after the setup and compares it after the
 * attempt, so any partial write shows up. Quantities are also checked in their X2 columns, which
 * hold the doubled value as an integer. The last test needs no database: it breaks a valid
 * aggregate one field at a time.
 */
#include "inventaire_fixture.h"

#include "core/format_error.h"
#include "core/operation_annulee_exception.h"
#include "core/suivi_progression.h"
#include "support/vfs_de_panne.h"
#include "sync/sync_inventory_aggregate.h"

#include <nlohmann/json.hpp>

namespace zelvan::test {
namespace {

using Json = nlohmann::ordered_json;
using S = StrategieProduitsNonComptes;

// Shorthands over the inventory fixture: closing a draft, catching the message of a refused
// closing, and reading back the journal, the lots and the aggregate.
class Validation : public InventaireTest {
protected:
    // The default strategy is bloquer, so a draft with an uncounted line is refused unless the
    // test picks another one. The service takes the observations before the strategy, the reverse
    // of this helper.
    void valider(qint64 inventaireId, S strategie = S::bloquer, const QString& observations = QString()) {
        service.validerInventaire(inventaireId, observations, strategie);
    }
    // Returns the text of the error; when the closing goes through, messageErreur gives "<aucune
    // erreur>" instead, so a comparison with an expected message fails visibly.
    QString echec(qint64 inventaireId, S strategie = S::bloquer) {
        return messageErreur([&] { valider(inventaireId, strategie); });
    }
    // Takes the row with the highest id, so in a loop over cases it is the aggregate of the latest
    // closing. The ordered JSON type keeps the keys as they were stored.
    Json agregat() {
        return Json::parse(
            valeur(QStringLiteral("SELECT payload FROM sync_sale_aggregates WHERE aggregateType = "
                                  "'inventoryAggregate' ORDER BY id DESC LIMIT 1"))
                .toString()
                .toStdString());
    }
    SqlRows mouvementsDe(qint64 produitId) {
        return db().rawQuery(QStringLiteral("SELECT * FROM mouvements_stock WHERE produitId = ? ORDER BY id"),
                             {produitId});
    }
    // Lists the lots in the order they were created, which is the order the cases describe them
    // in. Each row is also checked against its doubled column on the way, e.g. 2.5 must sit beside
    // 5. EXPECT is needed here because ASSERT returns without a value and does not compile in a
    // function that returns one.
    QList<double> quantitesLots(qint64 produitId) {
        QList<double> q;
        for (const auto& l : db().rawQuery(QStringLiteral("SELECT quantiteDisponible, quantiteDisponibleX2 "
                                                          "FROM lots WHERE produitId = ? ORDER BY id"),
                                           {produitId})) {
            EXPECT_EQ(l.value("quantiteDisponibleX2").toLongLong(),
                      qRound64(l.value("quantiteDisponible").toDouble() * 2));
            q << l.value("quantiteDisponible").toDouble();
        }
        return q;
    }
};

// Each draft has one counted line that agrees with its stock and two uncounted ones, A at 4 and B
// at 1. Only the strategy varies, and A is the line followed.
TEST_F(Validation, TheStrategyDecidesWhatAnUncountedLineBecomes) {
    struct Cas {
        const char* nom;
        S strategie;
        QString echec;
        double stockFinal;
        qsizetype mouvements;
    };
    const QList<Cas> cas{
        {"bloquer names the first uncounted line", S::bloquer,
         QStringLiteral("Le produit A1 n’a pas été compté."), 4, 0},
        {"conserverStockTheorique moves nothing", S::conserverStockTheorique, QString(), 4, 0},
        {"considererZero empties the product", S::considererZero, QString(), 0, 1},
    };
    // The cases share one database, so the number keeps product names distinct. The message
    // expected from bloquer names A1, which ties that case to the first place in the list.
    int n = 0;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ++n;
        const qint64 compte = produit(QStringLiteral("Compté%1").arg(n), 2);
        const qint64 a = produit(QStringLiteral("A%1").arg(n), 4);
        const qint64 b = produit(QStringLiteral("B%1").arg(n), 1);
        const qint64 inv = brouillon({{compte, 2.0}, {a, std::nullopt}, {b, std::nullopt}});
        if (!c.echec.isEmpty()) {
            // The snapshot comes after the draft is created; taken earlier, it would differ even
            // for a closing that wrote nothing.
            const auto avant = etat();
            EXPECT_EQ(echec(inv, c.strategie), c.echec);
            EXPECT_EQ(etat(), avant);
            continue;
        }
        valider(inv, c.strategie);
        EXPECT_EQ(lu(a).stock, c.stockFinal);
        EXPECT_EQ(valeur(QStringLiteral("SELECT stockX2 FROM produits WHERE id = ?"), {a}).toLongLong(),
                  qRound64(c.stockFinal * 2));
        const SqlRows m = mouvementsDe(a);
        // ASSERT rather than EXPECT: the size must be right before m[0] is read below.
        ASSERT_EQ(m.size(), c.mouvements);
        const SqlRow l =
            ligne(QStringLiteral("SELECT * FROM details_inventaire WHERE id = ?"), {ligneDe(inv, a)});
        EXPECT_EQ(l.value("stockPhysique").toDouble(), c.stockFinal);
        // The gap is the final count minus the frozen 4: keeping the theoretical stock gives 0,
        // counting as zero gives -4, stored as -8 in ecartX2.
        EXPECT_EQ(l.value("ecart").toDouble(), c.stockFinal - 4);
        EXPECT_EQ(l.value("ecartX2").toLongLong(), qRound64((c.stockFinal - 4) * 2));
        const QString observation =
            valeur(QStringLiteral("SELECT observation FROM inventaires WHERE id = ?"), {inv}).toString();
        EXPECT_EQ(observation, QStringLiteral("Clôture : ") + libelle(c.strategie));
        if (c.mouvements == 1) {
            EXPECT_EQ(m[0].value("typeMouvement").toString(), QStringLiteral("inventaire"));
            EXPECT_EQ(m[0].value("sens").toString(), QStringLiteral("sortie"));
            // The quantity is positive even for a loss; the direction is carried by sens, here
            // "sortie".
            EXPECT_EQ(m[0].value("quantite").toDouble(), 4.0);
            EXPECT_EQ(m[0].value("quantiteX2").toLongLong(), 8);
        }
        // The counted line already held the stock: neither the product nor the journal moved.
        EXPECT_TRUE(mouvementsDe(compte).isEmpty());
    }
    EXPECT_EQ(libelle(S::considererZero), QStringLiteral("Considérer les produits comme nuls"));
}

// The count of 10 equals the frozen reference, so the line shows no gap at all. It is still
// refused, because the sale brought the live stock to 9 and the check compares the reference with
// the product, not with the count.
TEST_F(Validation, AStockChangedSinceTheProductWasAddedBlocksTheValidation) {
    const qint64 p = produit(QStringLiteral("Sucre"), 10);
    const qint64 inv = brouillon({{p, 10.0}});
    vendre(p, 1);
    const auto avant = etat();
    EXPECT_EQ(echec(inv),
              QStringLiteral(
                  "La référence de stock de Sucre est obsolète. Stock attendu : 10.0, stock actuel : 9.0."));
    EXPECT_EQ(etat(), avant);
}

// Follows one product from 10 to 12.5: a gap of 2.5, so 5 in doubled units and a journal row going
// from 20 to 25. The product is created with the flag that the half-unit products of these tests
// carry.
TEST_F(Validation, AHalfUnitCountWritesOneDatedSignedMovementAndTheAggregate) {
    const qint64 p = produit(QStringLiteral("Tissu"), 10, true);
    const qint64 inv = brouillon({{p, 12.5}});
    // Counted yesterday, validated now: the movement is dated now and tells the day of the count.
    db().execute(
        QStringLiteral("UPDATE inventaires SET dateInventaire = '2026-12-14T18:00:00.000' WHERE id = ?"),
        {inv});
    // The padded note checks trimming: the movement's observation must end in "rouleau entamé"
    // without the outer spaces.
    service.modifierComptage(ligneDe(inv, p), 12.5, QStringLiteral(" rouleau entamé "));
    // Moved after the count and left alone from here on: dateCloture is compared with the clock's
    // current text, so another advance before that check would break it.
    horloge.avancer(60'000'000);
    valider(inv, S::bloquer, QStringLiteral("  Comptage du soir "));

    const SqlRow i = ligne(QStringLiteral("SELECT * FROM inventaires WHERE id = ?"), {inv});
    EXPECT_EQ(i.value("statut").toString(), QStringLiteral("valide"));
    EXPECT_EQ(i.value("dateCloture").toString(), horloge.texteLocal());
    EXPECT_EQ(i.value("utilisateur").toString(), QStringLiteral("Awa Test"));
    // The strategy's label comes first, then the user's note on its own line, trimmed of the
    // spaces it was typed with.
    EXPECT_EQ(i.value("observation").toString(),
              QStringLiteral("Clôture : Bloquer la validation\nComptage du soir"));

    const SqlRows m = mouvementsDe(p);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].value("sens").toString(), QStringLiteral("entree"));
    EXPECT_EQ(m[0].value("quantite").toDouble(), 2.5);
    EXPECT_EQ(m[0].value("quantiteX2").toLongLong(), 5);
    EXPECT_EQ(m[0].value("stockAvantX2").toLongLong(), 20);
    EXPECT_EQ(m[0].value("stockApresX2").toLongLong(), 25);
    EXPECT_EQ(m[0].value("stockApres").toDouble(), 12.5);
    EXPECT_EQ(m[0].value("observation").toString(),
              QStringLiteral(
                  "Stock théorique figé : 10.0 · Écart inventaire : +2.5 · Date d’inventaire : 14/12/2026 · "
                  "rouleau entamé"));
    // The movement shares the closing's timestamp and reference, and sourceId points back to the
    // inventory, so the journal row can be traced to it.
    EXPECT_EQ(m[0].value("dateMouvement").toString(), i.value("dateCloture").toString());
    EXPECT_EQ(m[0].value("reference").toString(), i.value("reference").toString());
    EXPECT_EQ(m[0].value("sourceType").toString(), QStringLiteral("inventaire"));
    EXPECT_EQ(m[0].value("sourceId").toLongLong(), inv);
    EXPECT_EQ(m[0].value("motif").toString(), QStringLiteral("Validation d’inventaire physique"));
    EXPECT_EQ(m[0].value("utilisateur").toString(), QStringLiteral("Awa Test"));
    EXPECT_EQ(lu(p).stock, 12.5);

    EXPECT_EQ(compter(QStringLiteral("sync_outbox WHERE entityType = 'inventoryAggregate'")), 1);
    const SqlRow audit = ligne(QStringLiteral("SELECT * FROM journal_audit WHERE module = 'inventaires'"));
    EXPECT_EQ(audit.value("action").toString(), QStringLiteral("validation"));
    EXPECT_EQ(audit.value("entiteId").toLongLong(), inv);
    EXPECT_EQ(compter(QStringLiteral("journal_audit WHERE module = 'inventaires'")), 1);

    // Once the status is "valide" a second closing is refused, so the stock cannot be moved twice
    // by the same count.
    EXPECT_EQ(echec(inv), QStringLiteral("Cet inventaire est déjà validé ou n’est plus modifiable."));
}

// Without received lot lines, the closing spreads the gap itself. Lots of 3, 4 and 5 counted at 6
// lack 6: the lot expiring on 2027-01-05 gives its 4, the one expiring on 2027-01-10 gives 2, and
// the undated lot is left alone, hence 1, 0, 5. A surplus goes whole to one lot: counted at 14,
// the extra 2 join the lot with the latest expiry, 4 becoming 6, ahead of the undated one. With no
// expiry at all, the latest entry date decides.
TEST_F(Validation, LotsAreSpreadOrCheckedSoThatTheyAddUpToTheCount) {
    struct Cas {
        const char* nom;
        // Quantity, expiry (empty: none) and entry of each lot.
        QList<std::tuple<double, QString, QString>> lots;
        double compte;
        // Lot lines received with the count: lot index, expected, counted.
        QList<std::tuple<int, double, double>> lignesRecues;
        QList<double> lotsApres;
        QString echec;
    };
    const QString entree = QStringLiteral("2026-11-01T08:00:00.000");
    // Received lot lines are checked, not respread. Against lots of 3 and 5 counted at 7, lines of
    // 2 and 5 add up and apply. A line expecting 4 where the lot holds 3 is refused although its
    // counts, 3 + 4, do reach 7. A single line leaving the first lot at 3 is refused as well: the
    // lot without a line still counts for its 5, and 3 + 5 = 8.
    const QList<Cas> cas{
        {"a shortfall leaves the lots that expire first",
         {{3, "2027-01-10", entree}, {4, "2027-01-05", entree}, {5, "", entree}},
         6,
         {},
         {1, 0, 5},
         {}},
        {"a surplus goes to the lot that keeps longest",
         {{3, "2027-01-10", entree}, {4, "2027-03-01", entree}, {5, "", entree}},
         14,
         {},
         {3, 6, 5},
         {}},
        {"a surplus goes to the newest lot when none expires",
         {{2, "", "2026-12-01T08:00:00.000"}, {3, "", entree}},
         6,
         {},
         {3, 3},
         {}},
        {"a count above zero needs a lot",
         {},
         3,
         {},
         {},
         QStringLiteral("L%1 est suivi par lots mais n’a aucun lot : enregistrez un lot avant de valider.")},
        {"received lot lines that add up are applied",
         {{3, "2027-01-10", entree}, {5, "2027-02-10", entree}},
         7,
         {{0, 3, 2}, {1, 5, 5}},
         {2, 5},
         {}},
        {"received lot lines against a changed lot are refused",
         {{3, "2027-01-10", entree}, {5, "2027-02-10", entree}},
         7,
         {{0, 4, 3}, {1, 5, 4}},
         {3, 5},
         QStringLiteral("La référence du lot de L%1 est obsolète.")},
        {"received lot lines that miss the count are refused",
         {{3, "2027-01-10", entree}, {5, "2027-02-10", entree}},
         7,
         {{0, 3, 3}},
         {3, 5},
         QStringLiteral(
             "Répartissez l’écart d’inventaire de L%1 entre ses lots avant de valider. Total des lots après "
             "comptage : 8. Stock physique : 7.0.")},
    };
    int n = 0;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ++n;
        // The product's stock is the sum of its lots, so product and lots agree before the count.
        // The case without lots starts at 0 and counts 3.
        double total = 0;
        for (const auto& l : c.lots)
            total += std::get<0>(l);
        const qint64 p = produit(QStringLiteral("L%1").arg(n), total, false, true);
        QList<qint64> lotIds;
        int k = 0;
        // Filled in the order of the case's lots, since lignesRecues refers to them by position.
        // Lot numbers start at 1 and positions at 0, which is why the received rows below use
        // index + 1 for the lot's sync id.
        for (const auto& [quantite, peremption, dateEntree] : c.lots)
            lotIds << lot(p, QStringLiteral("N%1-%2").arg(n).arg(++k), quantite, peremption, dateEntree);
        const qint64 inv = brouillon({{p, c.compte}});
        const qint64 l = ligneDe(inv, p);
        // Written straight into the table before the closing, to stand for lot lines that came
        // with the count instead of being worked out by the service.
        for (const auto& [index, theorique, physique] : c.lignesRecues) {
            db().rawInsert(
                QStringLiteral("INSERT INTO details_inventaire_lots (inventaireId, detailInventaireId, "
                               "lineSyncId, lotId, lotSyncId, quantiteTheorique, quantitePhysique, ecart, "
                               "dateCreation) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'd')"),
                {inv, l, QStringLiteral("recue-%1-%2").arg(n).arg(index), lotIds[index],
                 QStringLiteral("batch-N%1-%2").arg(n).arg(index + 1), theorique, physique,
                 physique - theorique});
        }
        if (!c.echec.isEmpty()) {
            const auto avant = etat();
            EXPECT_EQ(echec(inv), c.echec.arg(n));
            EXPECT_EQ(etat(), avant);
            continue;
        }
        valider(inv);
        EXPECT_EQ(quantitesLots(p), c.lotsApres);
        double somme = 0;
        for (const double q : quantitesLots(p))
            somme += q;
        // Exact comparison of doubles holds here: the quantities are whole numbers, which binary
        // floating point represents without rounding.
        EXPECT_EQ(somme, c.compte);
        EXPECT_EQ(lu(p).stock, c.compte);
        const qint64 lignesLots = valeur(QStringLiteral("SELECT COUNT(*) FROM details_inventaire_lots WHERE "
                                                        "detailInventaireId = ?"),
                                         {l})
                                      .toLongLong();
        // When nothing was received, the closing writes a row for every lot, even one it left
        // unchanged: three lots give three rows. Received rows are used as they are and none is
        // added.
        EXPECT_EQ(lignesLots, c.lignesRecues.isEmpty() ? c.lots.size() : c.lignesRecues.size());
        const Json lotLines = agregat()["lines"][0]["lotLines"];
        ASSERT_EQ(static_cast<qint64>(lotLines.size()), lignesLots);
        double compteLots = 0;
        for (const auto& ll : lotLines)
            compteLots += ll["countedQuantity"].get<double>();
        // The lot lines sent out must add up to the product's count, the same rule the closing
        // applies to the lots themselves.
        EXPECT_EQ(compteLots, c.compte);
    }
    // An exhausted lot reads "epuise" once the count took its last unit.
    EXPECT_EQ(valeur(QStringLiteral("SELECT statut FROM lots WHERE numeroLot = 'N1-2'")).toString(),
              QStringLiteral("epuise"));
}

// The lots of every line are read together: each product's count is still spread over its
// own lots only, and a product without lots is set to its count alone.
TEST_F(Validation, TheLotsOfSeveralProductsAreSpreadEachOverItsOwn) {
    const QString entree = QStringLiteral("2026-11-01T08:00:00.000");
    const qint64 a = produit(QStringLiteral("LA"), 7, false, true);
    lot(a, QStringLiteral("A-1"), 3, QStringLiteral("2027-01-05"), entree);
    lot(a, QStringLiteral("A-2"), 4, QStringLiteral("2027-02-05"), entree);
    const qint64 simple = produit(QStringLiteral("Simple"), 2);
    const qint64 b = produit(QStringLiteral("LB"), 5, false, true);
    lot(b, QStringLiteral("B-1"), 5, QStringLiteral("2027-03-01"), entree);
    // Simple sits between the two products with lots, so lots matched to the wrong line would
    // show. LA loses 2, taken from A-1 which expires first, leaving 1 and 4; LB gains 1 on its
    // only lot; Simple goes from 2 to 3.
    const qint64 inv = brouillon({{a, 5}, {simple, 3}, {b, 6}});
    valider(inv);
    EXPECT_EQ(quantitesLots(a), (QList<double>{1, 4}));
    EXPECT_EQ(quantitesLots(b), QList<double>{6});
    EXPECT_EQ(lu(a).stock, 5);
    EXPECT_EQ(lu(b).stock, 6);
    EXPECT_EQ(lu(simple).stock, 3);
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT COUNT(*) FROM details_inventaire_lots WHERE inventaireId = ?"), {inv})
            .toLongLong(),
        3);
}

TEST_F(Validation, AFailureAtTheLastLineLeavesEverythingAsItWas) {
    QList<std::pair<qint64, std::optional<double>>> lignes;
    qint64 dernier = 0;
    for (int i = 0; i < 50; ++i) {
        // Every fifth product is followed by lots, so both kinds of line precede the failing one.
        // The last, P49, has none; zero padding to two digits gives the name its fixed width.
        dernier = produit(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), 5, false, i % 5 == 0);
        if (i % 5 == 0)
            lot(dernier, QStringLiteral("R%1").arg(i), 5, QStringLiteral("2027-01-01"));
        lignes.append({dernier, 3.0});
    }
    const qint64 inv = brouillon(lignes);
    // Only the last line becomes stale, 4 against the frozen 5. The 49 valid lines before it must
    // leave no trace either.
    vendre(dernier, 1);
    const auto avant = etat();
    EXPECT_EQ(echec(inv),
              QStringLiteral(
                  "La référence de stock de P49 est obsolète. Stock attendu : 5.0, stock actuel : 4.0."));
    EXPECT_EQ(etat(), avant);
    EXPECT_EQ(compter(QStringLiteral("mouvements_stock")), 0);
    EXPECT_EQ(compter(QStringLiteral("sync_outbox WHERE entityType = 'inventoryAggregate'")), 0);
}

// The file layer fails the commit's sync the way a case asks.
class ValidationDisqueEnPanne : public Validation {
protected:
    // The fixture's connection was opened before the failing layer was installed: opened
    // again, it writes through it.
    ValidationDisqueEnPanne() { rouvrir(); }
    // The connection writes through the failing layer, so it is closed before that layer goes
    // away, then opened again so that the base fixture finds an open connection at teardown.
    ~ValidationDisqueEnPanne() override {
        base.helper().fermerPourMaintenance();
        panne.reset();
        base.helper().rouvrirApresMaintenance();
    }
    void rouvrir() {
        base.helper().fermerPourMaintenance();
        base.helper().rouvrirApresMaintenance();
    }

    // Optional so that the destructor can remove the layer between closing and reopening; a plain
    // member would last until after the destructor's body. It is built before the constructor's
    // body runs, so the layer is in place when rouvrir is called.
    std::optional<VfsDePanne> panne{std::in_place};
    // Bound to the object inside panne, so it must stay declared after it and is not to be used
    // once panne is reset.
    VfsDePanne& disque = *panne;
};

// A commit whose sync fails may still have reached the disk. Both outcomes are played: the service
// has to report what the database really holds, and in the end stock, journal and aggregate must
// reflect exactly one closing.
TEST_F(ValidationDisqueEnPanne, AFailedCommitIsLookedUpAndTheClosingIsStoredOnce) {
    struct Cas {
        const char* nom;
        // The log keeps the commit's frames: the closing is on the disk after all.
        bool journalGarde;
    };
    const QList<Cas> cas{{"the log kept the closing", true}, {"the log lost it", false}};
    const QString agregats =
        QStringLiteral("sync_sale_aggregates WHERE aggregateType = 'inventoryAggregate'");
    int n = 0;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ++n;
        const qint64 savon = produit(QStringLiteral("Savon%1").arg(n), 5);
        const qint64 inv = brouillon({{savon, 3.0}});
        const auto avant = etat();
        // Aggregates pile up from one case to the next, so the final check is relative to this
        // count.
        const qint64 agregatsAvant = compter(agregats);
        const int pannesAvant = disque.pannesDonnees();
        // Armed last, once the product and draft are stored; earlier, the fault would hit the
        // setup's own writes instead of the closing's commit.
        disque.echouerSyncJournal();
        disque.garderJournal(c.journalGarde);
        const QString message = messageErreur([&] { valider(inv); });
        disque.garderJournal(false);
        // Without this check the case would also pass if the closing never met the fault.
        EXPECT_GT(disque.pannesDonnees(), pannesAvant) << "the fault was never hit";
        if (c.journalGarde) {
            // Stored: reported as the success it is, and a second closing is refused.
            EXPECT_EQ(message, QStringLiteral("<aucune erreur>"));
            EXPECT_EQ(valeur(QStringLiteral("SELECT statut FROM inventaires WHERE id = ?"), {inv}).toString(),
                      QStringLiteral("valide"));
            EXPECT_EQ(echec(inv), QStringLiteral("Cet inventaire est déjà validé ou n’est plus modifiable."));
        } else {
            // Not stored: the failure, nothing written, and the next attempt closes it.
            EXPECT_TRUE(message.startsWith(QStringLiteral("Échec de la transaction de validation : ")))
                << message.toStdString();
            EXPECT_EQ(etat(), avant);
            // No disarming is needed before the retry: the requested sync failure was used up by
            // the first attempt.
            valider(inv);
        }
        EXPECT_EQ(lu(savon).stock, 3);
        EXPECT_EQ(mouvementsDe(savon).size(), 1);
        EXPECT_EQ(compter(agregats), agregatsAvant + 1);
    }
}

// Compares the stored payload as text, so key order, number format (4.0, not 4) and the empty
// lotLines arrays are all part of the expectation.
TEST_F(Validation, TheAggregateIsExactlyTheClosedInventory) {
    const qint64 savon = produit(QStringLiteral("Savon"), 4);
    const qint64 tissu = produit(QStringLiteral("Tissu"), 2, true);
    const qint64 inv = brouillon({{savon, 3.0}, {tissu, 2.5}});
    // Replaces identifiers and dates with known values before the closing, so that the text can be
    // written out in advance. The draft's own observation, "Rayon 2", must stay ahead of the
    // closing note.
    db().execute(QStringLiteral("UPDATE inventaires SET aggregateSyncId = 'inventory-a', dateCreation = "
                                "'2026-12-15T09:00:00.000000', observation = 'Rayon 2' WHERE id = ?"),
                 {inv});
    db().execute(
        QStringLiteral("UPDATE details_inventaire SET lineSyncId = 'inventory-line-' || produitNom"));
    // The clock is set in microseconds: milliseconds times 1000, plus 7, which must come out as
    // ".000007" in closedAt.
    horloge.regler(QDateTime(QDate(2026, 12, 15), QTime(16, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000 +
                   7);
    valider(inv);
    const QString reference =
        valeur(QStringLiteral("SELECT reference FROM inventaires WHERE id = ?"), {inv}).toString();
    // In the raw string, \n stays as two characters, the JSON escape for the line break between
    // both observations. Only the reference is filled in, read back from the closed inventory.
    const QString attendu =
        QStringLiteral(
            R"({"schema":"ZELVAN_INVENTORY_AGGREGATE","version":1,"aggregateSyncId":"inventory-a",)"
            R"("action":"close","reference":"%1","openedAt":"2026-12-15T09:00:00.000000",)"
            R"("closedAt":"2026-12-15T16:00:00.000007","status":"valide","user":"Awa Test",)"
            R"("observation":"Rayon 2\nClôture : Bloquer la validation","lines":[)"
            R"({"lineSyncId":"inventory-line-Savon","productSyncId":"product-Savon","productName":"Savon",)"
            R"("referenceStock":4.0,"countedStock":3.0,"delta":-1.0,"serverStockAfter":3.0,"lotLines":[]},)"
            R"({"lineSyncId":"inventory-line-Tissu","productSyncId":"product-Tissu","productName":"Tissu",)"
            R"("referenceStock":2.0,"countedStock":2.5,"delta":0.5,"serverStockAfter":2.5,"lotLines":[]}]})")
            .arg(reference);
    const SqlRow copie = ligne(
        QStringLiteral("SELECT * FROM sync_sale_aggregates WHERE aggregateType = 'inventoryAggregate'"));
    EXPECT_EQ(copie.value("payload").toString(), attendu);
    EXPECT_EQ(copie.value("aggregateSyncId").toString(), QStringLiteral("inventory-a"));
    // The copy and its outbox event are linked by eventId; the event in turn carries the
    // aggregate's sync id as its entityId.
    EXPECT_FALSE(copie.value("eventId").isNull());
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT entityId FROM sync_outbox WHERE eventId = ?"), {copie.value("eventId")})
            .toString(),
        QStringLiteral("inventory-a"));
}

// In local mode the closing still moves the stock and stores its aggregate, but eventId stays null
// and the outbox stays empty.
TEST_F(Validation, ALocalDeviceKeepsTheAggregateWithoutEvent) {
    db().execute(
        QStringLiteral("UPDATE parametres SET valeur = 'local' WHERE cle = 'synchronisation.mode.1.1'"));
    const qint64 p = produit(QStringLiteral("Savon"), 4);
    valider(brouillon({{p, 2.0}}));
    EXPECT_TRUE(valeur(QStringLiteral("SELECT eventId FROM sync_sale_aggregates")).isNull());
    EXPECT_EQ(compter(QStringLiteral("sync_sale_aggregates")), 1);
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), 0);
    EXPECT_EQ(lu(p).stock, 2.0);
}

TEST_F(Validation, AnAggregateThatBreaksItsContractRollsTheValidationBack) {
    const qint64 p = produit(QStringLiteral("Savon"), 4);
    const qint64 inv = brouillon({{p, 2.0}});
    // Blanking the product's sync id leaves a line that can be counted but not sent. The
    // aggregate's own check refuses it during the closing, so the stock changes must go as well.
    db().execute(QStringLiteral("UPDATE details_inventaire SET produitSyncId = '' WHERE inventaireId = ?"),
                 {inv});
    const auto avant = etat();
    const QString message = echec(inv);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Échec de la transaction de validation : ")))
        << message.toStdString();
    // The wrapped message keeps the cause at its end, after the general prefix about the
    // transaction.
    EXPECT_TRUE(message.endsWith(SyncInventoryAggregate::messageLigneIncoherente()));
    EXPECT_EQ(etat(), avant);
}

TEST_F(Validation, ALargeDraftIsValidatedWithItsProgressAndMayBeStopped) {
    constexpr int lignes = 5000;
    const qint64 inv = brouillon({});
    // Rows go in by plain SQL in a single transaction. Lines whose index is a multiple of 3 stay
    // uncounted, with null count and gap; the others are counted 4 against 3, a gap of 1, or 2
    // doubled.
    db().transaction([&](DatabaseExecutor& txn) {
        for (int i = 0; i < lignes; ++i) {
            const qint64 p = txn.rawInsert(
                QStringLiteral(
                    "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, syncId, "
                    "entrepriseId, etablissementId) VALUES (?, 'D', 1, 2, 3, 6, ?, 1, 1)"),
                {QStringLiteral("G%1").arg(i), QStringLiteral("product-g%1").arg(i)});
            txn.rawInsert(
                QStringLiteral("INSERT INTO details_inventaire (inventaireId, produitId, produitNom, "
                               "stockTheorique, stockTheoriqueX2, stockPhysique, stockPhysiqueX2, ecart, "
                               "ecartX2, dateCreation, dateModification, lineSyncId, produitSyncId) "
                               "VALUES (?, ?, ?, 3, 6, ?, ?, ?, ?, 'd', 'd', ?, ?)"),
                {inv, p, QStringLiteral("G%1").arg(i), i % 3 ? QVariant(4.0) : QVariant(),
                 i % 3 ? QVariant(8) : QVariant(), i % 3 ? QVariant(1.0) : QVariant(),
                 i % 3 ? QVariant(2) : QVariant(), QStringLiteral("inventory-line-g%1").arg(i),
                 QStringLiteral("product-g%1").arg(i)});
        }
    });

    // Records the last step reported and asks to stop once it reaches arret. With arret left at 0
    // it asks to stop from the outset, so each test sets it before use.
    class Suivi : public SuiviProgression {
    public:
        void etape(int numero, int total) override {
            dernier = numero;
            totalVu = total;
        }
        bool annule() const override { return dernier >= arret; }
        int dernier = 0;
        int totalVu = 0;
        int arret = 0;
    };
    Suivi stoppe;
    stoppe.arret = 100;
    const auto avant = etat();
    EXPECT_THROW(service.validerInventaire(inv, QString(), S::considererZero, &stoppe),
                 OperationAnnuleeException);
    // The request made at step 100 is honoured before step 101 is reported, and the state check
    // that follows shows that nothing from those steps was kept.
    EXPECT_EQ(stoppe.dernier, 100);
    EXPECT_EQ(etat(), avant);

    Suivi suivi;
    // One more than the number of lines, a step that is never reached, so this run goes to the
    // end.
    suivi.arret = lignes + 1;
    service.validerInventaire(inv, QString(), S::considererZero, &suivi);
    EXPECT_EQ(suivi.dernier, lignes);
    EXPECT_EQ(suivi.totalVu, lignes);
    const Json a = agregat();
    EXPECT_EQ(a["lines"].size(), static_cast<size_t>(lignes));
    EXPECT_NO_THROW(SyncInventoryAggregate::validate(a));
    // Every line moves stock here: counted ones go from 3 to 4, uncounted ones from 3 to 0. The
    // second group holds indices 0, 3, up to 4998, that is (5000 + 2) / 3 = 1667 products.
    EXPECT_EQ(compter(QStringLiteral("mouvements_stock")), lignes);
    EXPECT_EQ(valeur(QStringLiteral("SELECT COUNT(*) FROM produits WHERE nom LIKE 'G%' AND stockX2 = 0"))
                  .toLongLong(),
              (lignes + 2) / 3);
}

// Starts from one valid aggregate and breaks a single thing per case, so the message tells which
// level refused it: the contract, the absence of lines, a line or a lot.
TEST(SyncInventoryAggregateContract, RefusesWhatAReceiverCouldNotApply) {
    const Json lot = {{"lineSyncId", "ll-1"},   {"lotSyncId", "batch-1"}, {"referenceQuantity", 3.0},
                      {"countedQuantity", 1.0}, {"delta", -2.0},          {"serverQuantityAfter", 1.0}};
    const Json ligne = {{"lineSyncId", "l-1"},     {"productSyncId", "product-1"},  {"productName", "Savon"},
                        {"referenceStock", 3.0},   {"countedStock", 1.0},           {"delta", -2.0},
                        {"serverStockAfter", 1.0}, {"lotLines", Json::array({lot})}};
    const Json valide = {{"schema", "ZELVAN_INVENTORY_AGGREGATE"},
                         {"version", 1},
                         {"aggregateSyncId", "inventory-1"},
                         {"action", "close"},
                         {"reference", "INV-1"},
                         {"openedAt", "o"},
                         {"closedAt", "c"},
                         {"status", "valide"},
                         {"user", nullptr},
                         {"observation", "Clôture"},
                         {"lines", Json::array({ligne})}};
    // The unbroken document has to pass first, null user included; otherwise the cases below could
    // be refused for a reason other than the one they name.
    EXPECT_NO_THROW(SyncInventoryAggregate::validate(valide));

    using M = SyncInventoryAggregate;
    struct Cas {
        const char* nom;
        std::function<void(Json&)> casser;
        QString message;
    };
    const QList<Cas> cas{
        {"another schema", [](Json& a) { a["schema"] = "X"; }, M::messageContrat()},
        {"another version", [](Json& a) { a["version"] = 2; }, M::messageContrat()},
        {"a blank identity", [](Json& a) { a["aggregateSyncId"] = " "; }, M::messageContrat()},
        {"an unknown key", [](Json& a) { a["extra"] = 1; }, M::messageContrat()},
        {"a blank reference", [](Json& a) { a["reference"] = "  "; }, M::messageContrat()},
        {"another action", [](Json& a) { a["action"] = "open"; }, M::messageContrat()},
        {"no line", [](Json& a) { a["lines"] = Json::array(); }, M::messageSansLigne()},
        {"a blank product", [](Json& a) { a["lines"][0]["productSyncId"] = ""; },
         M::messageLigneIncoherente()},
        {"a repeated line", [](Json& a) { a["lines"].push_back(a["lines"][0]); },
         M::messageLigneIncoherente()},
        {"a negative count", [](Json& a) { a["lines"][0]["countedStock"] = -1.0; },
         M::messageLigneIncoherente()},
        {"a delta that does not add up", [](Json& a) { a["lines"][0]["delta"] = -1.5; },
         M::messageLigneIncoherente()},
        {"a blank lot", [](Json& a) { a["lines"][0]["lotLines"][0]["lotSyncId"] = " "; },
         M::messageLotIncoherent()},
        {"a lot delta that does not add up", [](Json& a) { a["lines"][0]["lotLines"][0]["delta"] = 0.0; },
         M::messageLotIncoherent()},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // A fresh copy each time, so that one case's damage does not reach the next.
        Json a = valide;
        c.casser(a);
        try {
            SyncInventoryAggregate::validate(a);
            // Reached only if validate accepted the broken document; it records a failure without
            // throwing, and the loop goes on to the next case.
            ADD_FAILURE() << "accepted";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

} // namespace
} // namespace zelvan::test
