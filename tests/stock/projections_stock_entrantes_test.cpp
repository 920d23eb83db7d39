// Adjustments and transfers pulled from the principal device, on a real database file,
// inside one transaction as the inbound loop runs them. Transfers have no producer here:
// they are made up.

#include "core/enterprise_context_service.h"
#include "core/zelvan_exception.h"
#include "security/auth_session_notifier.h"
#include "stock/mouvement_stock_service.h"
#include "stock/projections_stock_entrantes.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "support/test_database.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace zelvan {
namespace {

// Enterprise 1 ("ent-1") with establishments 1 ("etab-1") and 2 ("etab-2"), each holding
// its copy of rice (stock 10) with one lot of 10.
class ProjectionsStockTest : public test::DatabaseTest {
protected:
    // The uuids are given fixed values because a transfer names its enterprise and establishments
    // by uuid, while the projections receive local row ids.
    void SetUp() override {
        db().execute("UPDATE entreprises SET uuid = 'ent-1' WHERE id = 1");
        db().execute("UPDATE etablissements SET uuid = 'etab-1' WHERE id = 1");
        db().rawInsert(
            "INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, dateCreation, "
            "dateModification) VALUES ('etab-2', 1, 'B2', 'Boutique 2', 0, 1, 'd', 'd')");
        // The loop variable is the establishment's row id and also the key of riz and lot, so
        // riz[2] is the rice of "etab-2". This relies on the establishment inserted just above
        // getting id 2.
        for (qint64 e : {1, 2}) {
            riz[e] =
                db().rawInsert("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, "
                               "suiviLots, syncId, "
                               "entrepriseId, etablissementId) VALUES ('Riz', 'x', 1, 2, 10, 20, 1, ?, 1, ?)",
                               {QStringLiteral("product-riz-%1").arg(e), e});
            // The lot holds the same 10 units as its product, so a transfer can be checked on both
            // levels. Its sync id follows the pattern that the transfer payload below uses.
            lot[e] = db().rawInsert(
                "INSERT INTO lots (syncId, produitId, numeroLot, quantiteDisponible, quantiteDisponibleX2, "
                "dateEntree, statut, dateCreation, dateModification, entrepriseId, etablissementId) VALUES "
                "(?, ?, "
                "'L', 10, 20, '2026-01-01', 'actif', 'd', 'd', 1, ?)",
                {QStringLiteral("batch-riz-%1").arg(e), riz[e], e});
        }
    }
    DatabaseConnection& db() { return base.db(); }
    // A query without a result gives an empty QVariant, which the numeric helpers turn into 0; a
    // wrong id therefore reads as zero stock and not as an error.
    QVariant valeur(const QString& sql, const QVariantList& a = {}) {
        return db().scalar(sql, a).value_or(QVariant());
    }
    // Reads the integer column that counts half units: a stock of 10 reads as 20.
    qint64 stockX2(qint64 id) {
        return valeur("SELECT stockX2 FROM produits WHERE id = ?", {id}).toLongLong();
    }
    double lotDe(qint64 id) {
        return valeur("SELECT quantiteDisponible FROM lots WHERE id = ?", {id}).toDouble();
    }

    // The change id is taken from the payload's aggregateSyncId, so the two agree. The enterprise
    // is fixed at 1, while the establishment is chosen by the caller: it decides which side of a
    // transfer gets applied.
    void appliquer(ProjectionEntrante& p, const QString& type, const QVariantMap& d, qint64 etablissement,
                   bool stock = true) {
        SyncRemoteChange c;
        c.entityType = type;
        c.entityId = d.value("aggregateSyncId").toString();
        c.data = d;
        // One transaction per change, and an exception thrown by the projection passes through to
        // the caller, where message() can read it.
        db().transaction([&](DatabaseExecutor& txn) {
            p.appliquerDansTransaction(txn, c, 1, etablissement, stock);
            return 0;
        });
    }
    // The reference is the stock the sender saw before adjusting, and the delta is signed.
    // Building the payload as JSON and then converting it gives the variant types that parsed
    // network data would have.
    static QVariantMap ajustement(const QString& id, double reference, double delta) {
        return QJsonObject{{"schema", "ZELVAN_STOCK_ADJUSTMENT_AGGREGATE"},
                           {"version", 1},
                           {"aggregateSyncId", id},
                           {"action", "adjustment"},
                           {"reference", id},
                           {"productSyncId", "product-riz-1"},
                           {"referenceStock", reference},
                           {"delta", delta},
                           {"reason", "Correction"},
                           {"occurredAt", "2026-03-05T10:00:00.000"}}
            .toVariantMap();
    }
    // The before and after figures are derived from the quantity, so the default payload is
    // coherent with the fixture: transfert(4) says 10 to 6 at the source and 10 to 14 at the
    // destination. Only the source product's starting stock can be changed, which is enough to
    // make the reference stale while the sums still add up.
    static QVariantMap transfert(double quantite, double avantSource = 10) {
        // One allocation carries the whole quantity of the line, and its lot figures stay at 10
        // even when avantSource is changed.
        const QJsonObject allocation{{"allocationSyncId", "alloc-1"},
                                     {"sourceLotSyncId", "batch-riz-1"},
                                     {"destinationLotSyncId", "batch-riz-2"},
                                     {"quantity", quantite},
                                     {"sourceQuantityBefore", 10},
                                     {"sourceQuantityAfter", 10 - quantite},
                                     {"destinationQuantityBefore", 10},
                                     {"destinationQuantityAfter", 10 + quantite}};
        const QJsonObject ligne{{"lineSyncId", "line-1"},
                                {"sourceProductSyncId", "product-riz-1"},
                                {"destinationProductSyncId", "product-riz-2"},
                                {"quantity", quantite},
                                {"sourceStockBefore", avantSource},
                                {"sourceStockAfter", avantSource - quantite},
                                {"destinationStockBefore", 10},
                                {"destinationStockAfter", 10 + quantite},
                                {"lotAllocations", QJsonArray{allocation}}};
        return QJsonObject{{"schema", "ZELVAN_STOCK_TRANSFER_AGGREGATE"},
                           {"version", 1},
                           {"aggregateSyncId", "TRF-1"},
                           {"reference", "TRF-1"},
                           {"action", "transfer"},
                           {"enterpriseUuid", "ent-1"},
                           {"sourceEstablishmentUuid", "etab-1"},
                           {"destinationEstablishmentUuid", "etab-2"},
                           {"occurredAt", "2026-03-05T10:00:00.000"},
                           {"reason", "Réassort"},
                           {"lines", QJsonArray{ligne}}}
            .toVariantMap();
    }
    // Returns the text of the refusal, or a marker when the action succeeds, so that an unexpected
    // success shows up as a plain text difference. Exceptions of other types are not caught and
    // fail the test.
    static QString message(const std::function<void()>& action) {
        try {
            action();
        } catch (const ZelvanException& e) {
            return e.message();
        }
        return QStringLiteral("<aucune erreur>");
    }

    // The order of these members matters: the context is built from the session and the clock, the
    // movement service from the context, and both projections from the movement service.
    AuthSessionNotifier session;
    test::AutorisationsDeTest autorisations{{}};
    test::HorlogeFixe horloge{QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::LocalTime)};
    EnterpriseContextService contexte{base.helper(), session, horloge};
    MouvementStockService mouvements{base.helper(), contexte, autorisations, horloge};
    ProjectionAjustementEntrante ajustements{mouvements, horloge};
    ProjectionTransfertEntrante transferts{mouvements, horloge};
    QMap<qint64, qint64> riz;
    QMap<qint64, qint64> lot;
};

TEST_F(ProjectionsStockTest, AnAdjustmentMovesTheStockOnceAndItsRefusalReversesIt) {
    appliquer(ajustements, "stockAdjustmentAggregate", ajustement("ADJ-1", 10, 4), 1);
    // The same aggregate again, still announcing a stock of 10 although it is now 14. It must be
    // recognised by its id before the reference is compared, or it would be refused as stale.
    appliquer(ajustements, "stockAdjustmentAggregate", ajustement("ADJ-1", 10, 4), 1);
    // 10 + 4 = 14 units, so 28 half units; a second application would give 36.
    EXPECT_EQ(stockX2(riz[1]), 28);
    EXPECT_EQ(valeur("SELECT typeMouvement || ' ' || sens || ' ' || quantite || ' ' || sourceType FROM "
                     "mouvements_stock")
                  .toString(),
              "ajustement_entree entree 4.0 ajustement_manuel");
    // The register keeps a single row for the aggregate, and a repeated pull does not add another.
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM stock_adjustments_sync").toLongLong(), 1);

    struct Cas {
        QVariantMap donnees;
        QString message;
    };
    // The first case announces 10 while the stock is 14, so its reference is stale. The second
    // announces the right 14 but would end at 14 - 15 = -1, which breaks the contract itself.
    const Cas cas[] = {
        {ajustement("ADJ-2", 10, -3), "Référence de stock d’ajustement obsolète."},
        {ajustement("ADJ-3", 14, -15), "Contrat d’ajustement de stock invalide."},
    };
    for (const auto& c : cas)
        EXPECT_EQ(message([&] { appliquer(ajustements, "stockAdjustmentAggregate", c.donnees, 1); }),
                  c.message);
    EXPECT_EQ(stockX2(riz[1]), 28);

    // "Garder serveur" on this device's refused adjustment of +4 takes it back.
    db().transaction([&](DatabaseExecutor& txn) {
        // The refused payload is handed back with its id, so the reversal can be worked out from
        // its own delta.
        ajustements.garderServeurDansTransaction(txn, "ADJ-1", ajustement("ADJ-1", 10, 4), std::nullopt, 1,
                                                 1);
        return 0;
    });
    // Back from 28 to the initial 20: the 4 units are taken out.
    EXPECT_EQ(stockX2(riz[1]), 20);
    // The reversal is a new outgoing movement, and the first one stays in the history. Sorting by
    // descending id makes the single value read here the latest row.
    EXPECT_EQ(valeur("SELECT sens || ' ' || quantite || ' ' || motif FROM mouvements_stock ORDER BY id DESC")
                  .toString(),
              "sortie 4.0 Ajustement refusé par le serveur");
}

TEST_F(ProjectionsStockTest, ADeviceServingBothEstablishmentsAppliesEachSideOfATransfer) {
    // The same payload is applied once for each establishment. The first call takes the source
    // side and the second the destination side, so the transfer being already recorded must not
    // stop the second one.
    appliquer(transferts, "stockTransferAggregate", transfert(4), 1);
    appliquer(transferts, "stockTransferAggregate", transfert(4), 2);
    // Pulled again for either side: nothing more.
    appliquer(transferts, "stockTransferAggregate", transfert(4), 2);

    // The source goes from 20 to 20 - 8 = 12 half units and the destination from 20 to 28.
    EXPECT_EQ(stockX2(riz[1]), 12);
    EXPECT_EQ(stockX2(riz[2]), 28);
    // The lots follow their products: 10 - 4 on one side and 10 + 4 on the other.
    EXPECT_DOUBLE_EQ(lotDe(lot[1]), 6);
    EXPECT_DOUBLE_EQ(lotDe(lot[2]), 14);
    // Both sides share one header, one line and one allocation; only the stock movements are
    // separate.
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM transferts_stock").toLongLong(), 1);
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM details_transferts_stock").toLongLong(), 1);
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM details_transferts_stock_lots").toLongLong(), 1);
    // The inner query fixes the order in which the rows are joined, so the text shows the exit
    // recorded before the entry.
    EXPECT_EQ(valeur("SELECT group_concat(typeMouvement || ' ' || sens || ' ' || quantite, ', ') FROM "
                     "(SELECT * FROM mouvements_stock ORDER BY id)")
                  .toString(),
              "transfert_sortie sortie 4.0, transfert_entree entree 4.0");
}

TEST_F(ProjectionsStockTest, RefusedTransfersWriteNothing) {
    QVariantMap autreEntreprise = transfert(4);
    autreEntreprise.insert("enterpriseUuid", "ent-autre");
    QVariantMap desequilibre = transfert(4);
    // The nested list and map are copies, so the changed line has to be put back into the list and
    // the list back into the payload.
    QVariantList lignes = desequilibre.value("lines").toList();
    QVariantMap ligne = lignes.first().toMap();
    // The line claims 20 after receiving 4 on top of 10, where the sum gives 14.
    ligne.insert("destinationStockAfter", 20);
    lignes[0] = ligne;
    desequilibre.insert("lines", lignes);
    // Here valide says whether the exact message is checked; when it is false, any ZelvanException
    // will do.
    struct Cas {
        QVariantMap donnees;
        qint64 etablissement;
        bool valide;
        QString message;
    };
    // The second case lowers only the source stock to 9: 9 - 4 = 5 is consistent within the
    // payload, but the local stock is 10.
    const Cas cas[] = {
        {autreEntreprise, 1, true, "Entreprise du transfert incohérente."},
        {transfert(4, 9), 1, true, "Référence locale du transfert obsolète."},
        {desequilibre, 2, false, QString()},
    };
    for (const auto& c : cas) {
        const QString m =
            message([&] { appliquer(transferts, "stockTransferAggregate", c.donnees, c.etablissement); });
        if (c.valide)
            EXPECT_EQ(m, c.message);
        else
            EXPECT_NE(m, "<aucune erreur>");
    }
    // Checked once after all the cases, as none of them may leave a header, a movement or a
    // changed stock behind.
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM transferts_stock").toLongLong(), 0);
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM mouvements_stock").toLongLong(), 0);
    EXPECT_EQ(stockX2(riz[1]), 20);
    EXPECT_EQ(stockX2(riz[2]), 20);
}

} // namespace
} // namespace zelvan
