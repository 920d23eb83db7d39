/*
 * Exercises stock adjustments from the service call down to the rows they write: product and lot
 * figures, the movement, the register entry and the sync event. The ajuster() helper runs the
 * transactional entry point, which must be called inside an open transaction, while the last test
 * goes through ajusterStock(), which adds permission checks and an audit entry. Movement, register
 * and outbox describe the same change, so the tests compare them with one another as well as with
 * fixed numbers. Refusals are checked by counting those rows again. Whether an outbox event is
 * written depends on the mode: the tests that expect one select "hybride" first.
 */
#include "core/format_error.h"
#include "core/permission_refusee_exception.h"
#include "stock/stock_adjustment_exception.h"
#include "stock/stock_fixture.h"
#include "sync/sync_stock_adjustment_aggregate.h"

#include <QRegularExpression>
#include <functional>
#include <nlohmann/json.hpp>

using namespace zelvan;
using zelvan::test::messageDe;
using Json = nlohmann::ordered_json;

namespace {

class Ajustement : public zelvan::test::StockTest {
protected:
    // The product id is passed twice: once as the source recorded on the movement and once as the
    // product to change. A null type lets the service derive it from the sign of the variation.
    MouvementStock ajuster(qint64 produitId, double variation, std::optional<qint64> lotId = std::nullopt,
                           const QString& motif = QStringLiteral("Recomptage"),
                           const std::optional<QString>& type = std::nullopt) {
        return db().transaction([&](DatabaseExecutor& txn) {
            return ajustements.ajusterDansTransaction(txn, motif, produitId, produitId,
                                                      QStringLiteral("ajustement_manuel"), variation, lotId,
                                                      type);
        });
    }
    // Rows are read again from the database at each call, so a test sees what was stored and not
    // what the service returned.
    SqlRow produitLu(qint64 id) { return ligne(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id}); }
    SqlRow lotLu(qint64 id) { return ligne(QStringLiteral("SELECT * FROM lots WHERE id = ?"), {id}); }
    // Takes the first register row without filtering, so it suits tests that make a single
    // adjustment. The parsed object keeps its keys in the order they were written.
    Json payloadRegistre() {
        return Json::parse(db().scalar(QStringLiteral("SELECT payload FROM stock_adjustments_sync"))
                               ->toString()
                               .toStdString());
    }
    // Everything an adjustment writes; a refused one leaves all of it as it was.
    QList<qint64> traces() {
        // The order is movements, register, outbox: {1, 1, 0} means an adjustment that was
        // recorded without a sync event.
        return {compter(QStringLiteral("mouvements_stock")),
                compter(QStringLiteral("stock_adjustments_sync")), compter(QStringLiteral("sync_outbox"))};
    }
};

} // namespace

TEST_F(Ajustement, HalfAUnitOnAProductWithoutItsTwinKeepsEveryFigureInStep) {
    // Without this mode no event is put in the outbox, and the last part of the test would find
    // nothing.
    definirMode(QStringLiteral("hybride"));
    // The null leaves the product without its stockX2 figure, so the adjustment has to work it out
    // from the stock of 4.
    const qint64 riz = produit(QStringLiteral("Riz"), 4, std::nullopt);
    const MouvementStock m = ajuster(riz, 0.5);

    const auto p = produitLu(riz);
    EXPECT_DOUBLE_EQ(p.value("stock").toDouble(), 4.5);
    // Twice 4.5; the variation of a single half unit stays exact as an integer.
    EXPECT_EQ(p.value("stockX2").toLongLong(), 9);

    EXPECT_EQ(compter(QStringLiteral("mouvements_stock")), 1);
    const auto mv = ligne(QStringLiteral("SELECT * FROM mouvements_stock"));
    // The -1 matches no row id, so a movement returned without its id fails the comparison instead
    // of throwing.
    EXPECT_EQ(mv.value("id").toLongLong(), m.id.value_or(-1));
    EXPECT_EQ(mv.value("typeMouvement"), QStringLiteral("ajustement_entree"));
    EXPECT_EQ(mv.value("sens"), QStringLiteral("entree"));
    EXPECT_DOUBLE_EQ(mv.value("quantite").toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(mv.value("stockAvant").toDouble(), 4.0);
    EXPECT_DOUBLE_EQ(mv.value("stockApres").toDouble(), 4.5);
    // The three doubled figures must agree with the decimal ones above: 0.5, 4 and 4.5 become 1, 8
    // and 9, and 8 + 1 = 9.
    EXPECT_EQ(mv.value("quantiteX2").toLongLong(), 1);
    EXPECT_EQ(mv.value("stockAvantX2").toLongLong(), 8);
    EXPECT_EQ(mv.value("stockApresX2").toLongLong(), 9);
    EXPECT_EQ(mv.value("motif"), QStringLiteral("Recomptage"));
    EXPECT_EQ(mv.value("sourceType"), QStringLiteral("ajustement_manuel"));
    // For this source type the source is the product itself, as passed by ajuster().
    EXPECT_EQ(mv.value("sourceId").toLongLong(), riz);
    EXPECT_EQ(mv.value("utilisateur"), QString());
    EXPECT_EQ(mv.value("observation"), QString());
    // The reference is generated, so only its shape can be checked here; the register and the
    // payload are then compared with this very value.
    const QString reference = mv.value("reference").toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^AJU-\\d{16}$")).match(reference).hasMatch())
        << reference.toStdString();

    // Stops here on a wrong count, since the rest of the test reads that one row.
    ASSERT_EQ(compter(QStringLiteral("stock_adjustments_sync")), 1);
    const auto registre = ligne(QStringLiteral("SELECT * FROM stock_adjustments_sync"));
    EXPECT_EQ(registre.value("action"), QStringLiteral("adjustment"));
    EXPECT_EQ(registre.value("reference"), reference);
    EXPECT_DOUBLE_EQ(registre.value("variation").toDouble(), 0.5);
    EXPECT_TRUE(registre.value("lotId").isNull());
    EXPECT_TRUE(registre.value("appliedAtUtc").toString().endsWith(QLatin1Char('Z')));

    const Json a = payloadRegistre();
    QStringList cles;
    // Collects the keys in the order they appear, so the comparison below catches a missing key,
    // an extra one and also a changed order. A sorting JSON type would hide the last case.
    for (auto it = a.begin(); it != a.end(); ++it)
        cles << QString::fromStdString(it.key());
    EXPECT_EQ(cles, SyncStockAdjustmentAggregate::cles());
    EXPECT_EQ(a["aggregateSyncId"].get<std::string>(),
              registre.value("aggregateSyncId").toString().toStdString());
    EXPECT_TRUE(
        QString::fromStdString(a["aggregateSyncId"].get<std::string>()).startsWith("stock-adjustment-"));
    EXPECT_EQ(a["reference"].get<std::string>(), reference.toStdString());
    EXPECT_EQ(a["productSyncId"].get<std::string>(), p.value("syncId").toString().toStdString());
    // The payload has to add up by itself: 4.0 + 0.5 = 4.5, the value also stored on the product.
    EXPECT_EQ(a["referenceStock"].get<double>(), 4.0);
    EXPECT_EQ(a["delta"].get<double>(), 0.5);
    EXPECT_EQ(a["serverStockAfter"].get<double>(), 4.5);
    // The lot and the loss type are present as explicit nulls, because the list of keys is fixed.
    EXPECT_TRUE(a["lotSyncId"].is_null());
    EXPECT_TRUE(a["lossType"].is_null());
    // The same text as on the movement, so both records share one moment and one format.
    EXPECT_EQ(a["occurredAt"].get<std::string>(), mv.value("dateMouvement").toString().toStdString());
    // Quantities travel as decimals: 4 is written 4.0.
    EXPECT_NE(registre.value("payload").toString().indexOf(QStringLiteral(R"("referenceStock":4.0)")), -1);

    // The outbox carries the same text, and it keeps its contract.
    ASSERT_EQ(compter(QStringLiteral("sync_outbox")), 1);
    const auto evenement = ligne(QStringLiteral("SELECT * FROM sync_outbox"));
    EXPECT_EQ(evenement.value("entityType"), QStringLiteral("stockAdjustmentAggregate"));
    EXPECT_EQ(evenement.value("operation"), QStringLiteral("create"));
    EXPECT_EQ(evenement.value("entityId"), registre.value("aggregateSyncId"));
    // Compared as text and not as parsed JSON: the register and the event must hold the same
    // characters.
    EXPECT_EQ(evenement.value("payload"), registre.value("payload"));
    EXPECT_NO_THROW(SyncStockAdjustmentAggregate::validate(
        Json::parse(evenement.value("payload").toString().toStdString())));
}

TEST_F(Ajustement, RefusalsLeaveNothingBehind) {
    // Sugar holds 2 units, so a variation of -3 would end at -1. For the half-unit rule, 2.3
    // doubled is 4.6 and -0.25 doubled is -0.5, neither of them whole.
    const qint64 simple = produit(QStringLiteral("Sucre"), 2, 4);
    const qint64 suivi = produit(QStringLiteral("Lait"), 5, 10, true);
    // The lot holds 1 of the product's 5 units. A variation of -2 is therefore acceptable for the
    // product (5 - 2 = 3) but not for the lot (1 - 2 = -1), which isolates the lot's own check.
    const qint64 lotLait = lot(suivi, QStringLiteral("L-01"), 1);
    // A product that exists but belongs to another establishment must give the same answer as an
    // unknown id.
    const qint64 ailleurs = produit(QStringLiteral("Thé"), 3, 6, false, nouvelEtablissement("B"));
    // The first field only names the case in the failure trace. An empty code means that the
    // refusal carries no machine-readable code, as for all the cases but the half-unit ones.
    const struct {
        const char* cas;
        qint64 produit;
        double variation;
        std::optional<qint64> lot;
        QString motif;
        QString message;
        QString code;
    } cas[] = {
        {"no product", 0, 1, {}, "Recomptage", "Produit invalide.", {}},
        {"zero variation", simple, 0, {}, "Recomptage", "La variation de stock ne peut pas être nulle.", {}},
        {"blank reason", simple, 1, {}, "   ", "Le motif est obligatoire.", {}},
        {"a reason of control characters only",
         simple,
         1,
         {},
         QStringLiteral(" \x1B\x07") + QChar(0x202E),
         "Le motif est obligatoire.",
         {}},
        {"not a whole number of half units",
         simple,
         2.3,
         {},
         "Recomptage",
         StockAdjustmentService::messageDemiUnite(),
         "QUANTITE_NON_MULTIPLE_DE_DEMI_UNITE"},
        {"a quarter",
         simple,
         -0.25,
         {},
         "Recomptage",
         StockAdjustmentService::messageDemiUnite(),
         "QUANTITE_NON_MULTIPLE_DE_DEMI_UNITE"},
        {"unknown product", 999, 1, {}, "Recomptage", "Produit introuvable.", {}},
        {"product of another establishment", ailleurs, 1, {}, "Recomptage", "Produit introuvable.", {}},
        {"below zero", simple, -3, {}, "Recomptage", "Stock insuffisant pour Sucre. Stock actuel : 2.0.", {}},
        {"tracked by lots without a lot",
         suivi,
         1,
         {},
         "Recomptage",
         "Ce produit est suivi par lots. Sélectionnez le lot à ajuster.",
         {}},
        {"not tracked but a lot given",
         simple,
         1,
         lotLait,
         "Recomptage",
         "Ce produit n’est pas configuré pour le suivi par lots.",
         {}},
        {"lot of another product",
         suivi,
         1,
         999,
         "Recomptage",
         "Le lot sélectionné est introuvable pour ce produit.",
         {}},
        {"lot below zero",
         suivi,
         -2,
         lotLait,
         "Recomptage",
         "La quantité du lot L-01 ne peut pas devenir négative.",
         {}},
    };
    // Set before the loop so that an event would be written if an adjustment went through, which
    // gives the third count of traces() its meaning.
    definirMode(QStringLiteral("hybride"));
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        // Only StockAdjustmentException is caught, so a refusal raised as another type fails the
        // test as well.
        try {
            ajuster(c.produit, c.variation, c.lot, c.motif);
            ADD_FAILURE() << "accepted";
        } catch (const StockAdjustmentException& e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.code(), c.code);
        }
        EXPECT_EQ(traces(), (QList<qint64>{0, 0, 0}));
        // The figures are compared after every case, so a partial write is reported under the case
        // that caused it.
        EXPECT_EQ(produitLu(simple).value("stockX2").toLongLong(), 4);
        EXPECT_DOUBLE_EQ(lotLu(lotLait).value("quantiteDisponible").toDouble(), 1.0);
    }
    // The half-unit stock message shows the half.
    const qint64 demi = produit(QStringLiteral("Farine"), 2.5, 5);
    // 2.5 - 3 is below zero, and the message must not round the current stock to 2 or 3.
    EXPECT_EQ(messageDe([&] { ajuster(demi, -3); }),
              QStringLiteral("Stock insuffisant pour Farine. Stock actuel : 2.5."));
}

TEST_F(Ajustement, LotQuantityIsClampedAndItsStatusRecomputed) {
    const qint64 lait = produit(QStringLiteral("Lait"), 20, 40, true);
    // The dates lie far in the future or in the past, so that only the quantity decides the status
    // of the first two lots, and only the date that of the old one once it holds units.
    const qint64 vide = lot(lait, QStringLiteral("L-vide"), 5, QStringLiteral("2099-01-01"));
    // Created without a sync id and with spaces around its number: the first is filled in during
    // the adjustment, the second trimmed in the observation.
    const qint64 nouveau = lot(lait, QStringLiteral(" L-neuf "), 0, QStringLiteral("2099-01-01"), QString());
    const qint64 perime = lot(lait, QStringLiteral("L-vieux"), 0, QStringLiteral("2020-01-01"));
    // Just short of half a unit: taking 0.5 away leaves -0.0000005, the kind of remainder that
    // decimal arithmetic can produce.
    const qint64 reliquat = lot(lait, QStringLiteral("L-reste"), 0.4999995);

    // Empties the lot exactly, 5 - 5 = 0, while the product goes from 20 to 15.
    ajuster(lait, -5, vide);
    EXPECT_DOUBLE_EQ(lotLu(vide).value("quantiteDisponible").toDouble(), 0.0);
    EXPECT_EQ(lotLu(vide).value("quantiteDisponibleX2").toLongLong(), 0);
    EXPECT_EQ(lotLu(vide).value("statut"), QStringLiteral("epuise"));
    EXPECT_EQ(produitLu(lait).value("stockX2").toLongLong(), 30);
    EXPECT_DOUBLE_EQ(produitLu(lait).value("stock").toDouble(), 15.0);

    const MouvementStock m = ajuster(lait, 3.5, nouveau);
    // A lot that was empty becomes active again as soon as it holds units and its date has not
    // passed.
    EXPECT_EQ(lotLu(nouveau).value("statut"), QStringLiteral("actif"));
    EXPECT_EQ(lotLu(nouveau).value("quantiteDisponibleX2").toLongLong(), 7);
    EXPECT_TRUE(lotLu(nouveau).value("syncId").toString().startsWith(QStringLiteral("batch-")));
    EXPECT_EQ(m.observation, QStringLiteral("Lot L-neuf"));

    ajuster(lait, 2, perime);
    // Holding 2 units is not enough to make this lot active: its date has passed, and that takes
    // precedence.
    EXPECT_EQ(lotLu(perime).value("statut"), QStringLiteral("expire"));

    // Within the tolerance, a lot just below zero is stored at zero.
    ajuster(lait, -0.5, reliquat);
    // Stored as a plain zero and not as a tiny negative number, and so the status becomes
    // "epuise".
    EXPECT_DOUBLE_EQ(lotLu(reliquat).value("quantiteDisponible").toDouble(), 0.0);
    EXPECT_EQ(lotLu(reliquat).value("statut"), QStringLiteral("epuise"));

    // The lot figures of the aggregate come from the same variation.
    const Json a = Json::parse(
        db().scalar(QStringLiteral("SELECT payload FROM stock_adjustments_sync WHERE lotId = ?"), {nouveau})
            ->toString()
            .toStdString());
    // Lot quantity before and after: 0 + 3.5, matching the 7 half units stored on the lot.
    EXPECT_EQ(a["referenceLotQuantity"].get<double>(), 0.0);
    EXPECT_EQ(a["serverLotQuantityAfter"].get<double>(), 3.5);
    EXPECT_EQ(a["lotSyncId"].get<std::string>(), lotLu(nouveau).value("syncId").toString().toStdString());
    EXPECT_EQ(a["observation"], "Lot L-neuf");
}

TEST_F(Ajustement, AStockChangedBetweenReadAndWriteFailsTheWholeAdjustment) {
    // A product without a syncId gets one between the read and the guarded update: another
    // writer's change is slipped in at that moment.
    const qint64 riz = produit(QStringLiteral("Riz"), 4, 8, false, 1, QString());
    // The trigger fires when the service fills in the missing sync id, which happens after the
    // stock was read as 4. It lowers the stock to 3, so the update guarded by the value 4 matches
    // no row.
    db().execute(QStringLiteral(
        "CREATE TEMP TRIGGER autre_vente AFTER UPDATE OF syncId ON produits BEGIN "
        "UPDATE produits SET stock = stock - 1, stockX2 = stockX2 - 2 WHERE id = NEW.id; END"));
    EXPECT_EQ(messageDe([&] { ajuster(riz, 1); }),
              QStringLiteral("Le stock a changé pendant l’opération. Recommencez."));
    // Still 8 and not 6: the rollback also undoes the change made by the trigger, since it ran in
    // the same transaction.
    EXPECT_EQ(produitLu(riz).value("stockX2").toLongLong(), 8);
    EXPECT_TRUE(produitLu(riz).value("syncId").isNull())
        << "the id given during the failed adjustment stayed";
    EXPECT_EQ(traces(), (QList<qint64>{0, 0, 0}));
    // Removed so that the second half depends on the lot trigger alone.
    db().execute(QStringLiteral("DROP TRIGGER autre_vente"));

    // The same for a lot whose quantity changes once it is read.
    const qint64 lait = produit(QStringLiteral("Lait"), 4, 8, true);
    // The lot has no sync id, which creates the same gap between the read and the guarded write.
    const qint64 l = lot(lait, QStringLiteral("L-1"), 4, {}, QString());
    db().execute(
        QStringLiteral("CREATE TEMP TRIGGER autre_lot AFTER UPDATE OF syncId ON lots BEGIN "
                       "UPDATE lots SET quantiteDisponible = 3, quantiteDisponibleX2 = 6 WHERE id = NEW.id; "
                       "END"));
    EXPECT_EQ(messageDe([&] { ajuster(lait, -1, l); }),
              QStringLiteral("Impossible de mettre à jour le lot."));
    // Neither the 3 written by the trigger nor the result of the adjustment survives; the product
    // is unchanged too.
    EXPECT_DOUBLE_EQ(lotLu(l).value("quantiteDisponible").toDouble(), 4.0);
    EXPECT_EQ(produitLu(lait).value("stockX2").toLongLong(), 8);
    EXPECT_EQ(traces(), (QList<qint64>{0, 0, 0}));
}

TEST_F(Ajustement, LocalModeWritesNoOutboxEventButEverythingElse) {
    // No mode is selected here, unlike in the tests that expect an event.
    const qint64 riz = produit(QStringLiteral("Riz"), 1, 2);
    ajuster(riz, -1);
    // The movement and the register entry are written, and only the outbox stays empty.
    EXPECT_EQ(traces(), (QList<qint64>{1, 1, 0}));
    // 1 - 1 = 0: emptying a stock completely is allowed, as only a negative result is refused.
    EXPECT_EQ(produitLu(riz).value("stockX2").toLongLong(), 0);
    EXPECT_EQ(
        ligne(QStringLiteral("SELECT typeMouvement, sens FROM mouvements_stock")).value("typeMouvement"),
        QStringLiteral("ajustement_sortie"));
}

TEST_F(Ajustement, AProductWithoutSyncIdGetsOneThatTheAggregateCarries) {
    definirMode(QStringLiteral("hybride"));
    // A sync id made of spaces counts as missing and is replaced.
    const qint64 riz = produit(QStringLiteral("Riz"), 0, 0, false, 1, QStringLiteral("  "));
    // The initial stock of a new product names its own type; the direction follows the sign.
    const MouvementStock m = ajuster(riz, 6, std::nullopt, QStringLiteral("  Stock initial du produit "),
                                     QStringLiteral("stock_initial"));
    // The type given by the caller replaces the one derived from the sign, but the direction still
    // comes from the variation: +6 is an entry.
    EXPECT_EQ(m.typeMouvement, QStringLiteral("stock_initial"));
    EXPECT_EQ(m.sens, QStringLiteral("entree"));
    // The spaces around the typed reason are gone, here and in the payload checked below.
    EXPECT_EQ(m.motif, QStringLiteral("Stock initial du produit"));
    const QString syncId = produitLu(riz).value("syncId").toString();
    // The prefix is followed by a random UUID; the 4 that opens the third group is its version
    // digit.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^product-[0-9a-f]{8}-[0-9a-f]{4}-4")).match(syncId).hasMatch());
    // The payload must carry the id just given, which therefore has to be settled before the
    // payload is built.
    EXPECT_EQ(payloadRegistre()["productSyncId"].get<std::string>(), syncId.toStdString());
    EXPECT_EQ(payloadRegistre()["reason"], "Stock initial du produit");
}

TEST_F(Ajustement, ManualLotAdjustmentChecksItsPermissionAndIsAudited) {
    const qint64 lait = produit(QStringLiteral("Lait"), 4, 8, true);
    const qint64 l = lot(lait, QStringLiteral("L-1"), 4);

    // Being allowed to view movements is not enough to adjust a stock; the call must fail before
    // anything is written.
    connecter({QStringLiteral("mouvements.voir")});
    EXPECT_THROW(ajustements.ajusterStock(l, QStringLiteral("Casse"), lait, l, -1),
                 PermissionRefuseeException);
    EXPECT_EQ(produitLu(lait).value("stockX2").toLongLong(), 8);

    connecter({QStringLiteral("inventaires.executer")});
    // With the right permission, an overlong reason of 501 characters is still refused, as an
    // argument error and not as a stock error. The stock read just after shows that nothing had
    // been written by then.
    EXPECT_THROW(ajustements.ajusterStock(l, QString(501, QLatin1Char('m')), lait, l, -1), ArgumentError);
    EXPECT_EQ(produitLu(lait).value("stockX2").toLongLong(), 8);
    const MouvementStock m = ajustements.ajusterStock(l, QStringLiteral(" Casse "), lait, l, -1);
    EXPECT_EQ(m.sourceType, QStringLiteral("ajustement_lot"));
    // Here the source is the lot, passed as the first argument, whereas ajuster() uses the
    // product.
    EXPECT_EQ(m.sourceId, l);
    EXPECT_DOUBLE_EQ(lotLu(l).value("quantiteDisponible").toDouble(), 3.0);
    // Reads the audit row of the one adjustment that succeeded; the two refused calls before it
    // must not have left an entry.
    const auto audit = ligne(QStringLiteral("SELECT * FROM journal_audit"));
    EXPECT_EQ(audit.value("action"), QStringLiteral("ajustement"));
    EXPECT_EQ(audit.value("module"), QStringLiteral("stock"));
    EXPECT_EQ(audit.value("description"), QStringLiteral("Ajustement manuel de stock : Casse"))
        << "the reason as it is stored: cleaned as every typed text";
    // The audit entry is attached to the product, while the lot appears only among the new values.
    EXPECT_EQ(audit.value("entiteType"), QStringLiteral("produit"));
    EXPECT_EQ(audit.value("entiteId").toLongLong(), lait);
    const Json nouvelles = Json::parse(audit.value("nouvellesValeurs").toString().toStdString());
    // The variation is logged with its sign, so an exit can be told from an entry.
    EXPECT_EQ(nouvelles["variation"].get<double>(), -1.0);
    EXPECT_EQ(nouvelles["lotId"].get<qint64>(), l);

    // A failed adjustment writes no audit entry.
    EXPECT_THROW(ajustements.ajusterStock(l, QStringLiteral("Casse"), lait, l, -10),
                 StockAdjustmentException);
    // Still the single entry of the successful call: taking 10 from a lot of 3 is refused, and the
    // audit has to follow that outcome.
    EXPECT_EQ(compter(QStringLiteral("journal_audit")), 1);
}
