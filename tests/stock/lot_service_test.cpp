/*
 * Checks the lot service against a real database: status refresh, reads and their permissions,
 * manual lots, purchase entries, quantity corrections and deletion. A test seeds products and lots
 * through the fixture, or raw rows through lotBrut, calls the service, then reads the tables back
 * to compare the lot, the product's stock, the movements and the outbox. The fixture's clock is
 * fixed, so statuses and modification dates have exact expected values. Methods whose names end in
 * DansTransaction receive the caller's executor, so the tests open the transaction around them.
 */
#include "lots_fixture.h"

#include "core/database_connection.h"
#include "core/date_iso.h"
#include "core/permission_refusee_exception.h"
#include "core/valeur_ligne.h"
#include "stock/lot_exception.h"
#include "stock/statuts_lot.h"

#include <QRegularExpression>

using namespace zelvan;

namespace {

// The shape of a random (version 4) UUID behind the "batch-" prefix: the third group starts with 4
// and the fourth with 8, 9, a or b. Hex digits must be lower case.
const QRegularExpression
    kBatchUuid(QStringLiteral("^batch-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

// One stored expiry and quantity with the status the rule must give. The expiry is a QVariant so
// that null, empty text and unreadable text can be told apart in the database.
struct CasStatut {
    QVariant datePeremption;
    double quantite;
    QString attendu;
};

// Today is 15 December 2026 (the fixture's clock, in the process's local time zone).
const QList<CasStatut>& casDeStatut() {
    // Two rules show here. The quantity is decided first: a past date with 0 units gives "epuise",
    // not "expire". Then expiry is judged by day: the 15th is still "actif" at 14:30 on the 15th,
    // even when stored as midnight, and the 14th is "expire" even at 23:59:59.999. Null, empty,
    // unreadable or impossible dates such as 30 February count as no expiry. Order matters to the
    // sale test, which uses the position of a case to choose its starting status.
    static const QList<CasStatut> cas{
        {QVariant(), 3, QStringLiteral("actif")},
        {QString(), 3, QStringLiteral("actif")},
        {QStringLiteral("pas une date"), 3, QStringLiteral("actif")},
        {QStringLiteral("2026-02-30"), 3, QStringLiteral("actif")},
        {QStringLiteral("2026-12-14"), 3, QStringLiteral("expire")},
        {QStringLiteral("2026-12-15"), 3, QStringLiteral("actif")},
        {QStringLiteral("2026-12-14T23:59:59.999"), 3, QStringLiteral("expire")},
        {QStringLiteral("2026-12-15T00:00:00"), 3, QStringLiteral("actif")},
        {QStringLiteral("2026-12-14 10:00"), 3, QStringLiteral("expire")},
        {QStringLiteral("2026-12-14T12:00:00.123456"), 3, QStringLiteral("expire")},
        {QStringLiteral("2026-12-14"), 0, QStringLiteral("epuise")},
        {QStringLiteral("2027-01-01"), 0.5, QStringLiteral("actif")},
        {QStringLiteral("2026-12-10T08:00:00.000"), -1, QStringLiteral("epuise")},
    };
    return cas;
}

class LotServiceTest : public zelvan::test::LotsFixture {
protected:
    // A lot that passes the manual entry rules when its product is tracked and its number is free.
    // Refusal tests start from it and spoil one thing, so the message they get can come from that
    // change alone.
    Lot nouveau(qint64 produitId, const QString& numero, double quantite) {
        Lot l;
        l.produitId = produitId;
        l.numeroLot = numero;
        l.quantiteDisponible = quantite;
        l.prixAchat = 150;
        l.dateEntree = maintenant();
        l.datePeremption = maintenant().addDays(60);
        return l;
    }
    // A lot row written as older files hold it: any stored date form, status and quantity.
    qint64 lotBrut(qint64 produitId, const QString& numero, const QVariant& quantite,
                   const QVariant& datePeremption, const QString& statut) {
        // Neither syncId nor quantiteDisponibleX2 nor prixAchat is given, so those columns keep
        // their defaults. The dates of 1 December are older than the clock, which lets a test see
        // whether a later write touched the row.
        return base.db().rawInsert(
            QStringLiteral(
                "INSERT INTO lots (produitId, numeroLot, quantiteDisponible, dateEntree, datePeremption, "
                "statut, dateCreation, dateModification, entrepriseId, etablissementId) "
                "VALUES (?, ?, ?, '2026-12-01', ?, ?, '2026-12-01', '2026-12-01', 1, 1)"),
            {produitId, numero, quantite, datePeremption, statut});
    }
    // Turns a refusal into its message and a success into an empty string, so one comparison
    // covers both. Another kind of exception passes through and fails the test.
    template <typename Action> QString refus(Action&& action) {
        try {
            action();
        } catch (const LotException& e) {
            return e.message();
        }
        return {};
    }
    // Counts the outbox rows of one entity type and operation, which shows both that an event was
    // written and that it was not written twice.
    qint64 evenements(const QString& type, const QString& operation) {
        return base.db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entityType = ? AND operation = ?"),
                    {type, operation})
            .value_or(0)
            .toLongLong();
    }
};

} // namespace

TEST_F(LotServiceTest, StatusRefreshStoresTheRuleForEveryStoredDateForm) {
    const qint64 p = produit(QStringLiteral("Lait"), 100);
    const auto& cas = casDeStatut();
    QList<qint64> ids;
    int i = 0;
    for (const CasStatut& c : cas) {
        // "inconnu" is none of the expected statuses, so each of the 13 rows has to change and the
        // refresh must report 13.
        ids << lotBrut(p, QStringLiteral("F%1").arg(++i), c.quantite, c.datePeremption,
                       QStringLiteral("inconnu"));
    }
    // A lot of another establishment is not touched.
    const qint64 ailleurs =
        lot(produit(QStringLiteral("Eau"), 5, true, 500, std::nullopt, 2), QStringLiteral("E"), 3, -4,
            QStringLiteral("2026-12-01T08:00:00.000"), 100, 2);

    // The count covers the current establishment. The lot of establishment 2, four days past its
    // expiry, must neither be counted nor lose its "actif" status.
    EXPECT_EQ(lots.rafraichirStatuts(), static_cast<int>(cas.size()));
    for (qsizetype k = 0; k < ids.size(); ++k) {
        SCOPED_TRACE(cas[k].datePeremption.toString().toStdString());
        const SqlRow l = ligne(QStringLiteral("SELECT * FROM lots WHERE id = ?"), {ids[k]});
        EXPECT_EQ(l.value(QStringLiteral("statut")).toString(), cas[k].attendu);
        // The stored status is also compared with StatutsLot::calculer on the same row, so the
        // refresh and the rule in code cannot drift apart even if the table above were edited.
        EXPECT_EQ(l.value(QStringLiteral("statut")).toString(),
                  StatutsLot::calculer(ValeurLigne::dateOptionnelle(l, QStringLiteral("datePeremption")),
                                       cas[k].quantite, maintenant()));
        // A changed status also stamps the row with the fixture's clock, 14:30 on the 15th.
        EXPECT_TRUE(l.value(QStringLiteral("dateModification"))
                        .toString()
                        .startsWith(QStringLiteral("2026-12-15T14:30")));
    }
    EXPECT_EQ(statutLot(ailleurs), QStringLiteral("actif"));
    // This proves that the refresh writes rows whose status differs, not all rows it looks at.
    // Otherwise each read would give unchanged lots a new modification date.
    EXPECT_EQ(lots.rafraichirStatuts(), 0) << "a second refresh finds nothing to change";
}

TEST_F(LotServiceTest, StatusRefreshOfZonedDatesReadsThemInLocalTime) {
    const qint64 p = produit(QStringLiteral("Lait"), 100);
    // 23:30 UTC on the 14th is the 14th or the 15th depending on the local zone: the stored
    // status must be what the rule gives for the same text, whatever the zone.
    const QString texte = QStringLiteral("2026-12-14T23:30:00Z");
    // In UTC this text falls on the 14th and the lot is expired; one hour east it is 00:30 on the
    // 15th and the lot is still active. The expected value is therefore computed and not written
    // out, so the test passes in any time zone.
    const qint64 id = lotBrut(p, QStringLiteral("Z"), 1, texte, QStringLiteral("inconnu"));
    lots.rafraichirStatuts(p);
    EXPECT_EQ(statutLot(id), StatutsLot::calculer(ValeurLigne::dateOptionnelle({{QStringLiteral("d"), texte}},
                                                                               QStringLiteral("d")),
                                                  1, maintenant()));
}

// A sale reads a product's lots once and refreshes their statuses from the rows it read,
// without the refresh's own statements: the stored statuses must be the refresh's, the
// records handed back must carry them, and a second read must write nothing.
// The sale's read by position must do the same, and hand back the same records and the
// stored texts its event copies.
TEST_F(LotServiceTest, SaleReadOfAProductsLotsStoresWhatTheRefreshStores) {
    // Each pass works on its own product, because the first pass leaves its lots with refreshed
    // statuses and the second would find nothing to change.
    for (const bool parPosition : {false, true}) {
        SCOPED_TRACE(parPosition ? "read by position" : "read in full");
        const qint64 p = produit(parPosition ? QStringLiteral("Lait B") : QStringLiteral("Lait"), 100);
        const auto& cas = casDeStatut();
        QList<qint64> ids;
        int i = 0;
        for (const CasStatut& c : cas) {
            // i starts at 1 here, so odd values of i, which are even values of the index k used
            // below, begin with the right status. F1 is already right and F2 must be written.
            ++i;
            // Every other lot already holds its status.
            ids << lotBrut(p, QStringLiteral("F%1").arg(i), c.quantite, c.datePeremption,
                           i % 2 ? c.attendu : QStringLiteral("inconnu"));
        }
        // The zoned date and the text quantity are kept out of the shared table and checked on
        // their own after the loop: the first has no fixed answer, and the second does not fit the
        // table's double.
        const QString zone = QStringLiteral("2026-12-14T23:30:00Z");
        const qint64 zonee = lotBrut(p, QStringLiteral("Z"), 1, zone, QStringLiteral("inconnu"));
        const QString attenduZone = StatutsLot::calculer(
            ValeurLigne::dateOptionnelle({{QStringLiteral("d"), zone}}, QStringLiteral("d")), 1,
            maintenant());
        // A text quantity is no number: the refresh's rule empties such a lot.
        const qint64 texte = lotBrut(p, QStringLiteral("T"), QStringLiteral("trois"),
                                     QStringLiteral("2027-01-01"), QStringLiteral("actif"));
        // Both reads take the caller's executor and write statuses through it, so each call gets a
        // transaction. The two last arguments are the enterprise and the establishment, both 1 as
        // in the rows above.
        const auto lire = [&] {
            return base.db().transaction([&](DatabaseExecutor& tx) {
                return parPosition ? lots.chargerLotsFefoPourVenteDansTransaction(tx, p, 1, 1)
                                   : lots.chargerLotsFefoDansTransaction(tx, p, 1, 1);
            });
        };

        const QList<LotService::LotLu> lus = lire();
        // The 13 cases plus the zoned lot and the text-quantity lot make 15. Expired and empty
        // lots are handed back as well: the read does not filter by status.
        ASSERT_EQ(lus.size(), cas.size() + 2);
        // Looks a lot up by id, since the read returns lots in its own order and not in the order
        // they were inserted. A missing lot gives "absent", which makes the comparison fail with a
        // clear value.
        const auto statutLu = [&](qint64 id) {
            for (const auto& lu : lus)
                if (lu.lot.id == id) {
                    // In the full read, the raw row must carry the refreshed status too, not the
                    // text that was in the table before the read. The read by position is not held
                    // to this.
                    if (!parPosition) {
                        EXPECT_EQ(lu.ligne.value(QStringLiteral("statut")).toString(), lu.lot.statut);
                    }
                    return lu.lot.statut;
                }
            return QStringLiteral("absent");
        };
        for (qsizetype k = 0; k < ids.size(); ++k) {
            SCOPED_TRACE(cas[k].datePeremption.toString().toStdString());
            EXPECT_EQ(statutLot(ids[k]), cas[k].attendu);
            EXPECT_EQ(statutLu(ids[k]), cas[k].attendu);
            const QString modification =
                ligne(QStringLiteral("SELECT dateModification FROM lots WHERE id = ?"), {ids[k]})
                    .value(QStringLiteral("dateModification"))
                    .toString();
            // Only a lot whose status changed is touched.
            EXPECT_EQ(modification.startsWith(QStringLiteral("2026-12-15T14:30")), k % 2 == 1)
                << modification.toStdString();
        }
        EXPECT_EQ(statutLot(zonee), attenduZone);
        EXPECT_EQ(statutLu(zonee), attenduZone);
        EXPECT_EQ(statutLot(texte), QStringLiteral("epuise"));
        EXPECT_EQ(statutLu(texte), QStringLiteral("epuise"));

        // The modification date is set back to a known mark before the second read. Any status
        // write would replace it with the clock's date, and the count below would then be above 0.
        base.db().execute(
            QStringLiteral("UPDATE lots SET dateModification = '2026-12-01' WHERE produitId = ?"), {p});
        lire();
        EXPECT_EQ(base.db()
                      .scalar(QStringLiteral(
                                  "SELECT COUNT(*) FROM lots WHERE produitId = ? AND dateModification <> "
                                  "'2026-12-01'"),
                              {p})
                      ->toLongLong(),
                  0)
            << "a second read finds nothing to change";
    }

    // Both reads of the same lots: the same records in the same order, and the texts the
    // sale copies as the full row holds them.
    const qint64 p = produit(QStringLiteral("Miel"), 100);
    // The three lots differ where the two reads could disagree: spaces around the number, a half
    // unit with a status to correct, and an empty lot with an empty expiry text.
    lotBrut(p, QStringLiteral(" M1 "), 2, QStringLiteral("2027-02-01"), QStringLiteral("actif"));
    lotBrut(p, QStringLiteral("M2"), 1.5, QStringLiteral("2026-12-20T10:00:00.000"),
            QStringLiteral("inconnu"));
    lotBrut(p, QStringLiteral("M3"), 0, QString(), QStringLiteral("actif"));
    // M3 is left out so that it keeps the defaults of a raw row. The comparison then covers
    // unfilled columns as well as filled ones.
    base.db().execute(
        QStringLiteral("UPDATE lots SET syncId = 'batch-' || numeroLot, dateFabrication = "
                       "'2026-01-02', prixAchat = 480.5, dateEntree = '2026-01-03T08:00:00.000' "
                       "WHERE produitId = ? AND numeroLot <> 'M3'"),
        {p});
    // The full read runs first and corrects the statuses of M2 and M3, so the read by position
    // then sees rows that are already right. Its own corrections are covered by the loop above.
    const auto [complets, parPosition] = base.db().transaction([&](DatabaseExecutor& tx) {
        auto c = lots.chargerLotsFefoDansTransaction(tx, p, 1, 1);
        return std::pair{c, lots.chargerLotsFefoPourVenteDansTransaction(tx, p, 1, 1)};
    });
    ASSERT_EQ(parPosition.size(), complets.size());
    // The size is also pinned to 3, since two empty lists would agree with each other and prove
    // nothing.
    ASSERT_EQ(complets.size(), 3);
    for (qsizetype k = 0; k < complets.size(); ++k) {
        // toMap compares the records field by field, at the same index, so a different order fails
        // here too.
        EXPECT_EQ(parPosition[k].lot.toMap(), complets[k].lot.toMap()) << k;
        for (const char* cle : {"syncId", "dateEntree", "dateFabrication", "datePeremption", "prixAchat"})
            EXPECT_EQ(parPosition[k].ligne.value(QLatin1String(cle)),
                      complets[k].ligne.value(QLatin1String(cle)))
                << k << " " << cle;
    }
}

// Creation order is deliberately unlike the expected order, so a list sorted by id would fail.
TEST_F(LotServiceTest, ReadsListInOrderWithProductNamesAndRefreshFirst) {
    const qint64 lait = produit(QStringLiteral("Lait"), 20);
    const qint64 sansDateAncien =
        lot(lait, QStringLiteral("S1"), 1, std::nullopt, QStringLiteral("2026-11-01T08:00:00.000"));
    const qint64 sansDateRecent =
        lot(lait, QStringLiteral("S2"), 1, std::nullopt, QStringLiteral("2026-12-01T08:00:00.000"));
    const qint64 tard = lot(lait, QStringLiteral("D2"), 1, 40);
    const qint64 tot = lot(lait, QStringLiteral("D1"), 1, -2);
    const qint64 eau = lot(produit(QStringLiteral("Eau"), 5), QStringLiteral("E"), 1, 10);

    const QList<Lot> tous = lots.recupererLots();
    QList<qint64> ordre;
    for (const Lot& l : tous) {
        ordre << l.id.value_or(0);
    }
    // Dated lots come first, nearest expiry first: -2, 10 and 40 days, across products. Undated
    // lots follow with the latest entry first, so December's S2 precedes November's S1.
    EXPECT_EQ(ordre, (QList<qint64>{tot, eau, tard, sansDateRecent, sansDateAncien}));
    EXPECT_EQ(tous[0].produitNom, QStringLiteral("Lait"));
    EXPECT_EQ(tous[0].statut, QStringLiteral("expire")) << "the list shows the refreshed status";

    EXPECT_EQ(lots.recupererLotsProduit(lait).size(), 4);
    // The expired lot is put back to a wrong status, and then a different lot is read. Finding the
    // first one corrected shows that the refresh is not limited to the lot asked for.
    base.db().execute(QStringLiteral("UPDATE lots SET statut = 'actif' WHERE id = ?"), {tot});
    const auto un = lots.recupererLotParId(eau);
    ASSERT_TRUE(un.has_value());
    EXPECT_EQ(un->produitNom, QStringLiteral("Eau"));
    EXPECT_EQ(statutLot(tot), QStringLiteral("expire"))
        << "one lot's read refreshes every lot of the context";
    EXPECT_FALSE(lots.recupererLotParId(9999).has_value());
}

TEST_F(LotServiceTest, ReadsRequireTheirPermissions) {
    const qint64 p = produit(QStringLiteral("Lait"), 2);
    lot(p, QStringLiteral("A"), 2, 5);
    // One set of codes with the answer expected from each group of reads: all lots or one lot, the
    // lots of a product, and the expiry overview.
    struct Cas {
        QStringList codes;
        bool lots;
        bool produit;
        bool pilotage;
    };
    // Reading a product's lots is open to those who sell or buy as well as to those who see lots,
    // because both need to pick from them. The expiry overview has its own code: "lots.voir" does
    // not open it, and "peremptions.voir" opens nothing else here.
    const Cas cas[] = {
        {{}, false, false, false},
        {{QStringLiteral("lots.voir")}, true, true, false},
        {{QStringLiteral("ventes.creer")}, false, true, false},
        {{QStringLiteral("achats.creer")}, false, true, false},
        {{QStringLiteral("peremptions.voir")}, false, false, true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.codes.join(QLatin1Char(',')).toStdString());
        connecter(c.codes);
        // A refusal gives false and a normal return gives true. What the read returns is ignored,
        // so a lookup that finds no lot still counts as permitted.
        const auto permis = [](auto&& action) {
            try {
                action();
                return true;
            } catch (const PermissionRefuseeException&) {
                return false;
            }
        };
        EXPECT_EQ(permis([&] { lots.recupererLots(); }), c.lots);
        EXPECT_EQ(permis([&] { lots.recupererLotParId(1); }), c.lots);
        EXPECT_EQ(permis([&] { lots.recupererLotsProduit(p); }), c.produit);
        EXPECT_EQ(permis([&] { lots.recupererPilotagePeremptions(); }), c.pilotage);
    }
}

TEST_F(LotServiceTest, PilotageSortsTheContextsLots) {
    const qint64 p = produit(QStringLiteral("Lait"), 20);
    // Three units at 200 are worth 600, which is the value expected below for the critical group.
    // Two days ahead falls in that group, one day behind is expired, and no date has a group of
    // its own.
    lot(p, QStringLiteral("A"), 3, 2, QStringLiteral("2026-12-01T08:00:00.000"), 200);
    lot(p, QStringLiteral("B"), 2, -1);
    lot(p, QStringLiteral("C"), 1, std::nullopt);
    const PilotagePeremption pilotage = lots.recupererPilotagePeremptions();
    ASSERT_EQ(pilotage.lots.size(), 3);
    // The expired lot B was created second but is listed first, so the overview orders by urgency
    // and not by creation.
    EXPECT_EQ(pilotage.lots[0].categorie, CategoriePeremption::expire);
    EXPECT_EQ(pilotage.synthese(CategoriePeremption::critique), (SynthesePeremption{1, 3.0, 600.0}));
    EXPECT_EQ(pilotage.synthese(CategoriePeremption::sansDate).nombreLots, 1);
}

TEST_F(LotServiceTest, ManualLotOfZeroIsStoredEmptyWithOneEventAndCanGoAtOnce) {
    modeHybride();
    const qint64 p = produit(QStringLiteral("Lait"), 0);
    // A quantity of 0 is accepted but moves no stock, so no movement is written. The lot is still
    // announced, by one "create" event. The number is stored without its surrounding spaces.
    const Lot stocke = lots.ajouterLot(nouveau(p, QStringLiteral("  L0  "), 0));
    ASSERT_TRUE(stocke.id.has_value());
    EXPECT_EQ(stocke.numeroLot, QStringLiteral("L0"));
    EXPECT_EQ(stocke.statut, QStringLiteral("epuise"));
    EXPECT_EQ(compter(QStringLiteral("mouvements_stock")), 0);
    EXPECT_EQ(evenements(QStringLiteral("batch"), QStringLiteral("create")), 1);
    EXPECT_TRUE(ligne(QStringLiteral("SELECT syncId FROM produits WHERE id = ?"), {p})
                    .value(QStringLiteral("syncId"))
                    .toString()
                    .startsWith(QStringLiteral("product-")));

    // Deletion is possible because the lot is empty and has no history. The row really goes, and a
    // "delete" event is written so that the removal is announced like the creation was.
    lots.supprimerLot(*stocke.id);
    EXPECT_EQ(compter(QStringLiteral("lots")), 0);
    EXPECT_EQ(evenements(QStringLiteral("batch"), QStringLiteral("delete")), 1);
}

TEST_F(LotServiceTest, ManualLotOfTwelveComesInThroughOneAdjustmentAndKeepsItsHistory) {
    const qint64 p = produit(QStringLiteral("Lait"), 0);
    // The quantity enters through an adjustment and is not just stored on the lot. That keeps the
    // product's stock, 0 before and 12 after, equal to what its lots hold.
    const Lot stocke = lots.ajouterLot(nouveau(p, QStringLiteral("L12"), 12));
    EXPECT_DOUBLE_EQ(stocke.quantiteDisponible, 12);
    EXPECT_EQ(stocke.statut, QStringLiteral("actif"));
    // The query has no condition, so it reads whatever movement the table holds. Its sourceId must
    // point back to the new lot, which is what ties the movement to the lot's history.
    const SqlRow m = ligne(QStringLiteral("SELECT * FROM mouvements_stock"));
    EXPECT_EQ(m.value(QStringLiteral("typeMouvement")).toString(), QStringLiteral("ajustement_entree"));
    EXPECT_EQ(m.value(QStringLiteral("motif")).toString(), QStringLiteral("Création manuelle du lot L12"));
    EXPECT_EQ(m.value(QStringLiteral("sourceType")).toString(), QStringLiteral("ajustement_lot"));
    EXPECT_EQ(m.value(QStringLiteral("sourceId")).toLongLong(), *stocke.id);
    EXPECT_DOUBLE_EQ(ligne(QStringLiteral("SELECT stock FROM produits WHERE id = ?"), {p})
                         .value(QStringLiteral("stock"))
                         .toDouble(),
                     12);

    // Emptied, it still has history: it stays, exhausted.
    EXPECT_TRUE(lots.ajusterQuantiteLot(*stocke.id, QStringLiteral("Casse"), 0).has_value());
    // Being empty is not enough to be deleted: the adjustments made on this lot would lose the lot
    // they refer to. The refusal leaves the row in place as "epuise".
    EXPECT_EQ(refus([&] { lots.supprimerLot(*stocke.id); }),
              QStringLiteral("Ce lot possède un historique et doit être conservé épuisé."));
    EXPECT_EQ(statutLot(*stocke.id), QStringLiteral("epuise"));
}

TEST_F(LotServiceTest, ManualLotRefusals) {
    const qint64 p = produit(QStringLiteral("Lait"), 0);
    const qint64 nonSuivi = produit(QStringLiteral("Sucre"), 0, false);
    // The last argument puts this product in establishment 2, while the session works in
    // establishment 1. Such a product must be refused with the same message as one that does not
    // exist.
    const qint64 ailleurs = produit(QStringLiteral("Eau"), 0, true, 500, std::nullopt, 2);
    const qint64 fournisseurAilleurs =
        base.db().rawInsert(QStringLiteral("INSERT INTO fournisseurs (nom, dateCreation, entrepriseId, "
                                           "etablissementId) VALUES ('F', '2026-01-01', 1, 2)"));
    // This lot exists to be duplicated. With a quantity of 0 it writes no movement, so the check
    // for zero movements at the end still holds.
    lots.ajouterLot(nouveau(p, QStringLiteral("L1"), 0));
    // The change is applied to a fresh valid lot, and the message must match exactly. Exact texts
    // show which rule refused, not just that one did.
    struct Cas {
        const char* nom;
        std::function<void(Lot&)> changer;
        QString message;
    };
    // Manual entry takes whole units: 1.5 is refused here, although purchases and corrections
    // accept halves. The duplicate is given as " L1 ", so the number must be trimmed before it is
    // compared.
    const Cas cas[] = {
        {"no product", [](Lot& l) { l.produitId = 0; }, QStringLiteral("Produit invalide.")},
        {"blank number", [](Lot& l) { l.numeroLot = QStringLiteral("   "); },
         QStringLiteral("Le numéro de lot est obligatoire.")},
        {"negative", [](Lot& l) { l.quantiteDisponible = -1; },
         QStringLiteral("La quantité disponible ne peut pas être négative.")},
        {"half", [](Lot& l) { l.quantiteDisponible = 1.5; },
         QStringLiteral("La quantité disponible doit être un nombre entier.")},
        {"price", [](Lot& l) { l.prixAchat = -1; },
         QStringLiteral("Le prix d’achat ne peut pas être négatif.")},
        {"dates",
         [](Lot& l) {
             // The manufacture date takes the old expiry, 60 days ahead, and the expiry moves to
             // day 59. The order of these two lines matters: the first one reads the expiry before
             // the second changes it.
             l.dateFabrication = *l.datePeremption;
             l.datePeremption = l.datePeremption->addDays(-1);
         },
         QStringLiteral("La date de péremption doit être postérieure à la fabrication.")},
        {"unknown product", [](Lot& l) { l.produitId = 9999; }, QStringLiteral("Produit introuvable.")},
        {"other establishment", [&](Lot& l) { l.produitId = ailleurs; },
         QStringLiteral("Produit introuvable.")},
        {"not tracked", [&](Lot& l) { l.produitId = nonSuivi; },
         QStringLiteral("Ce produit n’est pas configuré pour le suivi par lots.")},
        {"supplier elsewhere", [&](Lot& l) { l.fournisseurId = fournisseurAilleurs; },
         QStringLiteral("Le fournisseur sélectionné est introuvable dans cet établissement.")},
        {"duplicate", [](Lot& l) { l.numeroLot = QStringLiteral(" L1 "); },
         QStringLiteral("Ce numéro de lot existe déjà pour ce produit.")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // L2 is not taken, so just the "duplicate" case can run into an existing number.
        Lot l = nouveau(p, QStringLiteral("L2"), 3);
        c.changer(l);
        EXPECT_EQ(refus([&] { lots.ajouterLot(l); }), c.message);
    }
    // L1 is still the sole lot and no movement was written, so a refusal leaves nothing half done
    // behind it.
    EXPECT_EQ(compter(QStringLiteral("lots")), 1);
    EXPECT_EQ(compter(QStringLiteral("mouvements_stock")), 0);

    // Seeing lots does not give the right to add or delete them. The permission error is of
    // another type than LotException, hence EXPECT_THROW and not refus.
    connecter({QStringLiteral("lots.voir")});
    EXPECT_THROW(lots.ajouterLot(nouveau(p, QStringLiteral("L3"), 1)), PermissionRefuseeException);
    EXPECT_THROW(lots.supprimerLot(1), PermissionRefuseeException);
}

TEST_F(LotServiceTest, PurchaseEntryCreatesLotsWithRandomSyncIds) {
    const qint64 p = produit(QStringLiteral("Lait"), 0);
    // The entry has an expiry three days in the past. A purchase of such goods is accepted, and
    // the lot must be "expire" from its first write without waiting for a refresh.
    EntreeAchatLot entree;
    entree.produitId = p;
    entree.quantite = 2.5;
    entree.prixAchat = 300;
    entree.dateEntree = maintenant();
    entree.datePeremption = maintenant().addDays(-3);
    base.db().transaction([&](DatabaseExecutor& tx) {
        // Two lines of one purchase, written within the same clock tick.
        entree.numeroLot = QStringLiteral(" A1 ");
        lots.enregistrerEntreeAchatDansTransaction(tx, entree);
        entree.numeroLot = QStringLiteral("A2");
        lots.enregistrerEntreeAchatDansTransaction(tx, entree);
    });
    // Ordering by id gives the rows in the order of the two calls, so row 0 is A1.
    const SqlRows lignes = base.db().rawQuery(QStringLiteral("SELECT * FROM lots ORDER BY id"));
    ASSERT_EQ(lignes.size(), 2);
    const QString premier = lignes[0].value(QStringLiteral("syncId")).toString();
    EXPECT_TRUE(kBatchUuid.match(premier).hasMatch()) << premier.toStdString();
    // Two lots created at the same moment must still differ, so the identifier cannot come from
    // the clock alone.
    EXPECT_NE(premier, lignes[1].value(QStringLiteral("syncId")).toString());
    EXPECT_EQ(lignes[0].value(QStringLiteral("numeroLot")).toString(), QStringLiteral("A1"));
    // 2.5 units are 5 half units: a purchase accepts halves and fills both forms of the quantity.
    EXPECT_EQ(lignes[0].value(QStringLiteral("quantiteDisponibleX2")).toLongLong(), 5);
    EXPECT_EQ(lignes[0].value(QStringLiteral("statut")).toString(), QStringLiteral("expire"));
    EXPECT_EQ(compter(QStringLiteral("mouvements_stock")), 0) << "the caller journals the purchase";
}

TEST_F(LotServiceTest, PurchaseEntryAddsToTheLotOfTheSameNumberInAnyCase) {
    const qint64 p = produit(QStringLiteral("Lait"), 0);
    const qint64 existant =
        lot(p, QStringLiteral("Été-7"), 2, 30, QStringLiteral("2026-11-01T08:00:00.000"), 100);
    // The identifier is removed to imitate a lot that never received one, so the entry has to
    // supply it.
    base.db().execute(QStringLiteral("UPDATE lots SET syncId = NULL WHERE id = ?"), {existant});
    EntreeAchatLot entree;
    entree.produitId = p;
    // The case differs on accented letters too, so a comparison that folds just the letters a to z
    // would create a second lot.
    entree.numeroLot = QStringLiteral("ÉTÉ-7");
    entree.quantite = 3;
    entree.prixAchat = 140;
    entree.dateEntree = maintenant();
    base.db().transaction(
        [&](DatabaseExecutor& tx) { lots.enregistrerEntreeAchatDansTransaction(tx, entree); });

    EXPECT_EQ(compter(QStringLiteral("lots")), 1);
    const SqlRow l = ligne(QStringLiteral("SELECT * FROM lots WHERE id = ?"), {existant});
    // The lot keeps the spelling it was created with. The number on the purchase is used to find
    // the lot, not to rename it.
    EXPECT_EQ(l.value(QStringLiteral("numeroLot")).toString(), QStringLiteral("Été-7"));
    EXPECT_DOUBLE_EQ(l.value(QStringLiteral("quantiteDisponible")).toDouble(), 5);
    EXPECT_EQ(l.value(QStringLiteral("quantiteDisponibleX2")).toLongLong(), 10);
    // The last price replaces the old one. An average weighted by quantity would have given (2 ×
    // 100 + 3 × 140) / 5 = 124.
    EXPECT_DOUBLE_EQ(l.value(QStringLiteral("prixAchat")).toDouble(), 140);
    EXPECT_TRUE(l.value(QStringLiteral("datePeremption")).toString().startsWith(jour(30)))
        << "kept when none is given";
    // The date of the first entry stays, and the later purchase does not move it.
    EXPECT_EQ(l.value(QStringLiteral("dateEntree")).toString(), QStringLiteral("2026-11-01T08:00:00.000"));
    // A lot that already exists gets an identifier built from fixed parts, ending with its id,
    // unlike the random one given to new lots. The same lot therefore gets the same text whenever
    // this is worked out again.
    EXPECT_EQ(l.value(QStringLiteral("syncId")).toString(),
              QStringLiteral("batch-legacy-1-1-%1").arg(existant));
}

// An entry into an existing lot writes the dates and the supplier it brings and keeps those it
// does not; the status follows the expiry the lot ends with, and the modification carries the
// moment given for the whole document when there is one, the lots' clock otherwise.
TEST_F(LotServiceTest, PurchaseEntryIntoAnExistingLotReplacesWhatItBringsAndKeepsTheRest) {
    const qint64 fournisseur =
        base.db().rawInsert(QStringLiteral("INSERT INTO fournisseurs (nom, dateCreation, entrepriseId, "
                                           "etablissementId) VALUES ('F', '2026-01-01', 1, 1)"));
    // The document's moment is the next day at 09:15, while the fixture's clock says the 15th at
    // 14:30. The two cannot be confused when the modification date is checked.
    const QDateTime momentDocument(QDate(2026, 12, 16), QTime(9, 15), Qt::LocalTime);
    // peremptionStockee is the expiry already on the lot, in days from today, or none. The two
    // flags choose what the purchase brings and whether it passes a moment of its own.
    const struct {
        const char* nom;
        std::optional<int> peremptionStockee;
        bool apporteTout;
        bool momentDuDocument;
        const char* statut;
    } cas[] = {
        {"brings dates and supplier", -5, true, false, "actif"},
        {"brings nothing, kept expiry past", -5, false, false, "expire"},
        {"brings nothing, kept expiry ahead", 30, false, true, "actif"},
        {"brings nothing, no expiry", std::nullopt, false, true, "actif"},
    };
    // The first two cases start from the same expired lot. With a new expiry 60 days ahead it
    // becomes "actif" again; without one it stays "expire" even though units were added.
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // A new product for each case keeps the number L-9 free, so each entry finds its own lot.
        const qint64 p = produit(QStringLiteral("Lait"), 0);
        const qint64 existant = lot(p, QStringLiteral("L-9"), 1, c.peremptionStockee);
        // The manufacture date is filled and the supplier emptied. One shows whether a stored
        // value survives, the other whether a missing one stays missing.
        base.db().execute(QStringLiteral("UPDATE lots SET dateFabrication = '2026-10-01T00:00:00.000', "
                                         "fournisseurId = NULL WHERE id = ?"),
                          {existant});
        EntreeAchatLot entree;
        entree.produitId = p;
        entree.numeroLot = QStringLiteral("l-9");
        entree.quantite = 1.5;
        entree.prixAchat = 90;
        entree.dateEntree = maintenant();
        if (c.apporteTout) {
            entree.dateFabrication = maintenant().addDays(-2);
            entree.datePeremption = maintenant().addDays(60);
            entree.fournisseurId = fournisseur;
        }
        base.db().transaction([&](DatabaseExecutor& tx) {
            // The moment is passed both as a date and as its text, and the two must describe the
            // same instant. Without them the service falls back on its clock.
            if (c.momentDuDocument)
                lots.enregistrerEntreeAchatDansTransaction(tx, entree, 1, 1, momentDocument,
                                                           DateIso::local(momentDocument));
            else
                lots.enregistrerEntreeAchatDansTransaction(tx, entree);
        });
        const SqlRow l = ligne(QStringLiteral("SELECT * FROM lots WHERE id = ?"), {existant});
        // 1 unit in stock plus 1.5 bought makes 2.5, or 5 half units, in all four cases. Quantity
        // and price do not depend on what else the purchase brings.
        EXPECT_DOUBLE_EQ(l.value(QStringLiteral("quantiteDisponible")).toDouble(), 2.5);
        EXPECT_EQ(l.value(QStringLiteral("quantiteDisponibleX2")).toLongLong(), 5);
        EXPECT_DOUBLE_EQ(l.value(QStringLiteral("prixAchat")).toDouble(), 90);
        EXPECT_EQ(l.value(QStringLiteral("statut")).toString(), QString::fromLatin1(c.statut));
        EXPECT_EQ(l.value(QStringLiteral("dateModification")).toString(),
                  DateIso::local(c.momentDuDocument ? momentDocument : maintenant()));
        if (c.apporteTout) {
            EXPECT_EQ(l.value(QStringLiteral("dateFabrication")).toString(),
                      DateIso::local(maintenant().addDays(-2)));
            EXPECT_EQ(l.value(QStringLiteral("datePeremption")).toString(),
                      DateIso::local(maintenant().addDays(60)));
            EXPECT_EQ(l.value(QStringLiteral("fournisseurId")).toLongLong(), fournisseur);
        } else {
            EXPECT_EQ(l.value(QStringLiteral("dateFabrication")).toString(),
                      QStringLiteral("2026-10-01T00:00:00.000"));
            // The expiry must be null exactly when none was stored: a purchase without an expiry
            // neither erases a date nor makes one up.
            EXPECT_EQ(l.value(QStringLiteral("datePeremption")).isNull(), !c.peremptionStockee);
            if (c.peremptionStockee) {
                EXPECT_TRUE(l.value(QStringLiteral("datePeremption"))
                                .toString()
                                .startsWith(jour(*c.peremptionStockee)));
            }
            EXPECT_TRUE(l.value(QStringLiteral("fournisseurId")).isNull());
        }
    }
}

TEST_F(LotServiceTest, PurchaseEntryRefusals) {
    struct Cas {
        QString numero;
        double quantite;
        double prix;
        bool datesInversees;
        QString message;
    };
    // Unlike manual entry, a purchase refuses a quantity of 0, since buying nothing cannot create
    // a lot. The messages also have their own wording, so they must not be shared with the manual
    // ones.
    const Cas cas[] = {
        {QStringLiteral(" "), 1, 1, false,
         QStringLiteral("Le numéro de lot est obligatoire pour un produit suivi par lots.")},
        {QStringLiteral("A"), 0, 1, false, QStringLiteral("La quantité du lot doit être positive.")},
        {QStringLiteral("A"), 1, -1, false, QStringLiteral("Le prix d’achat du lot est invalide.")},
        {QStringLiteral("A"), 1, 1, true,
         QStringLiteral("La date de péremption doit être postérieure à la fabrication.")},
    };
    const qint64 p = produit(QStringLiteral("Lait"), 0);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.message.toStdString());
        // The fields are filled by position: product, number, quantity, price, three optional
        // values left empty, then the entry date. A field added in the middle of the type would
        // shift the values after it.
        EntreeAchatLot e{p,           c.numero, c.quantite, c.prix, std::nullopt, std::nullopt, std::nullopt,
                         maintenant()};
        if (c.datesInversees) {
            e.dateFabrication = maintenant();
            e.datePeremption = maintenant().addDays(-1);
        }
        // The transaction is inside refus, so the exception leaves the transaction before its
        // message is read.
        EXPECT_EQ(refus([&] {
                      base.db().transaction(
                          [&](DatabaseExecutor& tx) { lots.enregistrerEntreeAchatDansTransaction(tx, e); });
                  }),
                  c.message);
    }
}

// A lot an older version left off the half-unit grid takes any target on it: the lot lands
// on the target with its twin, and the product, the journal and the aggregate move by the
// half units between the target and the stored quantity.
TEST_F(LotServiceTest, ALegacyLotOffTheHalfUnitGridIsCorrectedToAnyTargetOnIt) {
    // The stored quantity is first rounded to half units. 2.3 is 4.6 halves, so 5; going to 2, or
    // 4 halves, moves 1 out. Going to 2.5 is 5 to 5, so no movement is written, yet the lot must
    // still land on exactly 2.5. 0.2 rounds to 0, so emptying it moves nothing. 1.75 is 3.5
    // halves, which rounds up to 4, so going to 1 moves 2.
    const struct {
        double stockee;
        double cible;
        // The product's stock in half units before and after; -1 when no movement is written.
        qint64 stockAvantX2;
        qint64 stockApresX2;
        qint64 mouvementX2;
        const char* statut;
    } cas[] = {
        {2.3, 2, 5, 4, 1, "actif"},    {2.3, 3, 5, 6, 1, "actif"},   {2.3, 0, 5, 0, 5, "epuise"},
        {2.3, 2.5, 5, 5, -1, "actif"}, {0.2, 0, 0, 0, -1, "epuise"}, {1.75, 1, 4, 2, 2, "actif"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(testing::Message() << c.stockee << " -> " << c.cible);
        // The product starts with the lot's rounded quantity, not the stored one: 2.5 for a lot of
        // 2.3. Product and lot then agree in half units before the correction.
        const qint64 p = produit(QStringLiteral("Lait"), c.stockAvantX2 / 2.0, true, 500, c.stockAvantX2);
        const qint64 l = lot(p, QStringLiteral("L"), c.stockee, 20);
        const auto mouvement = lots.ajusterQuantiteLot(l, QStringLiteral("Recomptage"), c.cible);
        const SqlRow apres = ligne(QStringLiteral("SELECT * FROM lots WHERE id = ?"), {l});
        // The comparison is exact, with no tolerance: a remainder such as 2.0000001 would mean
        // that a difference was added to the old value instead of the target being written.
        EXPECT_EQ(apres.value(QStringLiteral("quantiteDisponible")).toDouble(), c.cible);
        EXPECT_EQ(apres.value(QStringLiteral("quantiteDisponibleX2")).toLongLong(), qRound64(c.cible * 2));
        EXPECT_EQ(apres.value(QStringLiteral("statut")).toString(), QString::fromLatin1(c.statut));
        EXPECT_EQ(ligne(QStringLiteral("SELECT stockX2 FROM produits WHERE id = ?"), {p})
                      .value(QStringLiteral("stockX2"))
                      .toLongLong(),
                  c.stockApresX2);
        // A count of -1 marks the cases where the call must return no movement. ASSERT stops the
        // test here, because the lines below depend on the answer.
        ASSERT_EQ(mouvement.has_value(), c.mouvementX2 >= 0);
        if (mouvement) {
            EXPECT_EQ(mouvement->quantiteX2, c.mouvementX2);
            const QString payload = ligne(QStringLiteral("SELECT payload FROM stock_adjustments_sync WHERE "
                                                         "lotId = ?"),
                                          {l})
                                        .value(QStringLiteral("payload"))
                                        .toString();
            // The synchronised payload must give the target as the quantity after the adjustment.
            // The number is printed in short form, so a target of 2 is searched as "2" and not
            // "2.0".
            EXPECT_TRUE(payload.contains(QStringLiteral("\"serverLotQuantityAfter\":%1").arg(c.cible)))
                << payload.toStdString();
        }
    }
}

TEST_F(LotServiceTest, SettingALotsQuantityAdjustsByTheDifferenceReadInTheTransaction) {
    const qint64 p = produit(QStringLiteral("Lait"), 5);
    const qint64 l = lot(p, QStringLiteral("A"), 5, 20);
    // The target equals the stored quantity, so there is no difference to record: no movement
    // comes back and none is stored.
    EXPECT_FALSE(lots.ajusterQuantiteLot(l, QStringLiteral("Recomptage"), 5).has_value());
    EXPECT_EQ(compter(QStringLiteral("mouvements_stock")), 0);

    const auto moins = lots.ajusterQuantiteLot(l, QStringLiteral("Recomptage"), 3);
    ASSERT_TRUE(moins.has_value());
    // The movement holds a positive amount and a direction: going from 5 to 3 is 2 in the "sortie"
    // direction, not -2.
    EXPECT_DOUBLE_EQ(moins->quantite, 2);
    EXPECT_EQ(moins->sens, QStringLiteral("sortie"));
    EXPECT_DOUBLE_EQ(quantiteLot(l), 3);

    // Lots hold halves: 2.5 is a quantity.
    const auto demi = lots.ajusterQuantiteLot(l, QStringLiteral("Recomptage"), 2.5);
    ASSERT_TRUE(demi.has_value());
    EXPECT_EQ(demi->quantiteX2, 1);
    EXPECT_DOUBLE_EQ(quantiteLot(l), 2.5);
    // The product follows both corrections: 5 - 2 - 0.5 = 2.5, equal to what its single lot holds.
    EXPECT_DOUBLE_EQ(ligne(QStringLiteral("SELECT stock FROM produits WHERE id = ?"), {p})
                         .value(QStringLiteral("stock"))
                         .toDouble(),
                     2.5);

    const SqlRows audit =
        base.db().rawQuery(QStringLiteral("SELECT action, module, entiteType, entiteId, description, "
                                          "nouvellesValeurs FROM journal_audit ORDER BY id"));
    // Three corrections were asked for, but the one that changed nothing leaves no audit row.
    ASSERT_EQ(audit.size(), 2);
    EXPECT_EQ(audit[0].value(QStringLiteral("action")).toString(), QStringLiteral("ajustement"));
    EXPECT_EQ(audit[0].value(QStringLiteral("module")).toString(), QStringLiteral("stock"));
    // The audit entry is filed under the product, not the lot, so a search of the journal by lot
    // id would miss it.
    EXPECT_EQ(audit[0].value(QStringLiteral("entiteId")).toLongLong(), p);
    EXPECT_EQ(audit[0].value(QStringLiteral("description")).toString(),
              QStringLiteral("Ajustement manuel de stock : Recomptage"));
    // The audit carries the signed change, -2, whereas the movement above has 2 and a direction.
    EXPECT_TRUE(audit[0]
                    .value(QStringLiteral("nouvellesValeurs"))
                    .toString()
                    .contains(QStringLiteral("\"variation\":-2")));

    // 2.3 is positive but is not a whole number of halves (4.6). -0.5 is a whole number of halves
    // but is negative. Both conditions are needed, and they share one message.
    for (const double refusee : {2.3, -1.0, -0.5}) {
        SCOPED_TRACE(refusee);
        EXPECT_EQ(
            refus([&] { lots.ajusterQuantiteLot(l, QStringLiteral("x"), refusee); }),
            QStringLiteral("La quantité disponible doit être positive ou nulle, par demi-unités entières."));
    }
    EXPECT_EQ(refus([&] { lots.ajusterQuantiteLot(9999, QStringLiteral("x"), 1); }),
              QStringLiteral("Lot introuvable."));
    // Raising the quantity from 2.5 to 9 is allowed: the target is not capped by what the lot held
    // before. The lot now holds 9, so the next call, to 1, is a real change and its blank reason
    // gets checked.
    EXPECT_EQ(refus([&] { lots.ajusterQuantiteLot(l, QStringLiteral("x"), 9); }), QString())
        << "the stock adjustment's own rules decide the rest";
    EXPECT_EQ(refus([&] { lots.ajusterQuantiteLot(l, QStringLiteral("  "), 1); }),
              QStringLiteral("Le motif est obligatoire."));

    // The right to manage lots does not include correcting quantities, which needs a permission of
    // its own.
    connecter({QStringLiteral("lots.gerer")});
    EXPECT_THROW(lots.ajusterQuantiteLot(l, QStringLiteral("x"), 1), PermissionRefuseeException);
}

TEST_F(LotServiceTest, DeletionRefusalsAndTheNearlyEmptyLot) {
    modeHybride();
    const qint64 p = produit(QStringLiteral("Lait"), 1);
    const qint64 plein = lot(p, QStringLiteral("P"), 1, 20);
    // Half a millionth of a unit is what arithmetic on decimals can leave behind. Such a lot must
    // count as empty and be deletable, so the check has to compare with a small tolerance and not
    // with 0.
    const qint64 presque = lot(p, QStringLiteral("Q"), 0.0000005, 20);
    const qint64 vendu = lot(p, QStringLiteral("V"), 0, 20);
    // vente returns the ids of the sale's lines, and the first one is linked to the lot below. The
    // lot then has a sale in its history but no stock movement, so the deletion rule must look at
    // sales too.
    const QList<qint64> lignes = vente(p, {1});
    base.db().execute(
        QStringLiteral(
            "INSERT INTO details_vente_lots (venteDetailId, lotId, quantite, numeroLot, dateCreation) "
            "VALUES (?, ?, 1, 'V', '2026-12-15')"),
        {lignes[0], vendu});

    // The three refusals come before the successful deletion. The outbox is read at the end, so an
    // event written by a refused deletion would show up there.
    EXPECT_EQ(refus([&] { lots.supprimerLot(plein); }),
              QStringLiteral("Ce lot contient encore des unités et ne peut pas être supprimé."));
    EXPECT_EQ(refus([&] { lots.supprimerLot(vendu); }),
              QStringLiteral("Ce lot possède un historique et doit être conservé épuisé."));
    EXPECT_EQ(refus([&] { lots.supprimerLot(9999); }), QStringLiteral("Lot introuvable."));
    lots.supprimerLot(presque);
    // Three lots were created and one is gone: the full one and the sold one remain.
    EXPECT_EQ(compter(QStringLiteral("lots")), 2);
    const SqlRow evenement = ligne(QStringLiteral("SELECT entityId, operation FROM sync_outbox"));
    // The event names the lot by its syncId, not by its row id. That text must be read before the
    // row is deleted, since it cannot be looked up afterwards.
    EXPECT_EQ(evenement.value(QStringLiteral("entityId")).toString(),
              QStringLiteral("batch-test-Q%1").arg(p));
    EXPECT_EQ(evenement.value(QStringLiteral("operation")).toString(), QStringLiteral("delete"));
}
