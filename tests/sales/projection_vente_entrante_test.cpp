// Sales and cancellations pulled from the principal device, applied on a real database file
// inside one transaction, as the inbound loop runs them.

#include "catalogue/produit.h"
#include "core/format_error.h"
#include "sales/ligne_panier.h"
#include "sales/projection_vente_entrante.h"
#include "sync/sync_failure.h"
#include "sync/sync_sale_aggregate.h"
#include "vente_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zelvan {
namespace {

using test::messageErreur;

// A till in hybrid mode with a signed-in cashier and an open register; soap (stock 10) and
// milk (stock 10, lots "batch-a" and "batch-b" of 5 each).
class ProjectionVenteTest : public test::VenteTest {
protected:
    void SetUp() override {
        // Whichever role comes first will do for the user's row, because the permissions the tests
        // need are listed in the session opened below.
        const qint64 roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
        const qint64 utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-test', 1, 1, 'Awa Test', 'awa', 'awa', "
                "'h', 's', ?, 1, 0, ?)"),
            {roleId, date()});
        // The user must be inserted first, since the session carries that row's id. The two
        // permissions go with what the tests do through the sales service: record a sale and
        // cancel one.
        session.setValue(test::sessionDeTest(
            1, {1}, {QStringLiteral("ventes.creer"), QStringLiteral("ventes.annuler")}, utilisateurId));
        // Local sales made in this mode leave an event in sync_outbox, which acquitter and the
        // tests on this device's own sales read back.
        definirMode(QStringLiteral("hybride"));
        savon = produit(QStringLiteral("Savon"), 600, 1500, QStringLiteral("product-savon"));
        // Payload lines name a product by its sync id, "product-lait" here, while the assertions
        // use the row id kept in the field.
        lait = produit(QStringLiteral("Lait"), 400, 1000, QStringLiteral("product-lait"), true);
        // batch-a has the earlier date and is inserted first. The last test counts on a local sale
        // of 3 milk being taken from it alone, so changing the dates or the order of the two lots
        // can break that test.
        lotA = lot(lait, QStringLiteral("L-A"), QStringLiteral("batch-a"), QStringLiteral("2027-03-20"), 400);
        lotB = lot(lait, QStringLiteral("L-B"), QStringLiteral("batch-b"), QStringLiteral("2027-06-01"), 400);
        db().rawInsert(
            QStringLiteral("INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, "
                           "entrepriseId, etablissementId) VALUES (?, 10000, 10000, 'ouverte', 1, 1)"),
            {date()});
    }

    // A line of `x2` half units of a product; `stockApres` the server's figure when given.
    static QJsonObject ligneVente(const QString& productSyncId, qint64 x2,
                                  std::optional<double> stockApres = {}, const QJsonArray& allocations = {}) {
        // Amounts are worked out per half unit of a 1500 product bought at 600: x2 = 3 gives a
        // quantity of 1.5, a subtotal of 2250 and a profit of 1350. Milk lines carry the same
        // prices although milk is stored at 400 and 1000, so a line's prices are those of the
        // payload and not of the local product.
        QJsonObject l{{"lineSyncId", productSyncId + "-l"},
                      {"productSyncId", productSyncId},
                      {"nomProduit", productSyncId == "product-lait" ? "Lait" : "Savon"},
                      {"quantite", x2 / 2.0},
                      {"quantiteX2", x2},
                      {"prixAchatUnitaire", 600},
                      {"prixVenteUnitaire", 1500},
                      {"sousTotal", 750 * x2},
                      {"beneficeLigne", 450 * x2},
                      {"codeBarres", QJsonValue::Null}};
        // The key is left out when there is no figure, and that changes how stock is applied.
        // Without it the line's own quantity is withdrawn from the local stock; with it the stock
        // is brought to the server's figure, less what this device sold and has not yet pushed.
        if (stockApres)
            l.insert("serverStockAfter", *stockApres);
        if (!allocations.isEmpty())
            l.insert("lotAllocations", allocations);
        return l;
    }
    // `quantite` is what the line took from the lot, `quantiteApres` what the server says the lot
    // holds afterwards. The lot is found by its sync id: numeroLot is "L" here, which matches
    // neither "L-A" nor "L-B", and the allocations still apply.
    static QJsonObject allocation(const QString& lotSyncId, double quantite, double quantiteApres) {
        return {{"allocationSyncId", lotSyncId + "-a"},
                {"lotSyncId", lotSyncId},
                {"numeroLot", "L"},
                {"quantite", quantite},
                {"serverQuantityAfter", quantiteApres}};
    }
    // A complete sale aggregate as the server sends it. The reference falls back to the aggregate
    // id, which is also how a local sale is identified: passing its reference as `id` builds the
    // echo of that sale. The header amounts stay those of one soap whatever lines are given, and
    // no test here checks them.
    static QVariantMap vente(const QString& id, const QJsonArray& lignes, const QString& reference = {}) {
        return QJsonObject{{"schema", "ZELVAN_SALE_AGGREGATE"},
                           {"version", 1},
                           {"aggregateSyncId", id},
                           {"action", "sale"},
                           {"dateVente", "2026-03-05T11:00:00.000"},
                           {"reference", reference.isEmpty() ? id : reference},
                           {"clientNom", QJsonValue::Null},
                           {"modePaiement", "ESPECES"},
                           {"montantTotal", 1500},
                           {"coutTotal", 600},
                           {"benefice", 900},
                           {"nombreArticles", 1},
                           {"lines", lignes}}
            .toVariantMap();
    }
    static QVariantMap annulation(const QString& id, const QString& origine, const QJsonArray& lignes) {
        // The reference is that of the sale being cancelled, while `id` names the cancellation
        // itself. The inserts below then replace the "sale" action and the date, the latter
        // becoming the sale's dateAnnulation.
        QVariantMap a = vente(id, lignes, origine);
        a.insert("action", "cancellation");
        a.insert("originalAggregateSyncId", origine);
        a.insert("dateVente", "2026-03-05T12:00:00.000");
        return a;
    }

    // Each call is one transaction of its own, so a refused change leaves nothing behind and its
    // exception reaches the caller. `appliquerStock` set to false stands for a first snapshot,
    // where rows are written but stock and lots stay as they are.
    void appliquer(const QVariantMap& donnees, bool appliquerStock = true) {
        SyncRemoteChange c;
        c.entityType = QStringLiteral("saleAggregate");
        c.entityId = donnees.value("aggregateSyncId").toString();
        c.operation = SyncOperation::Create;
        c.serverVersion = 1;
        c.data = donnees;
        db().transaction([&](DatabaseExecutor& txn) {
            projection.appliquerDansTransaction(txn, c, 1, 1, appliquerStock);
            return 0;
        });
    }
    QVariant valeur(const QString& sql, const QVariantList& arguments = {}) {
        // No row gives a null value, which the helpers below turn into 0 or an empty string. An
        // expected 0 therefore does not show by itself that the row exists.
        return db().scalar(sql, arguments).value_or(QVariant());
    }
    qint64 stockX2(qint64 id) {
        return valeur("SELECT stockX2 FROM produits WHERE id = ?", {id}).toLongLong();
    }
    QString lotEtat(qint64 id) {
        // SQLite writes a real number with its decimal point, so a lot of five reads "5.0 actif"
        // and never "5 actif". A null in either column would make the whole text empty.
        return valeur("SELECT quantiteDisponible || ' ' || statut FROM lots WHERE id = ?", {id}).toString();
    }
    qint64 mouvementsDe(const QString& reference) {
        return valeur("SELECT COUNT(*) FROM mouvements_stock WHERE reference = ?", {reference}).toLongLong();
    }
    // Sells `x2` half units of soap here, through the checkout's own service: a sale whose
    // event waits in the outbox.
    VenteGroupe vendreIci(qint64 x2) {
        horloge.avancer(1000);
        // The product is read again for each sale, so the cart line carries the price and stock
        // held at that moment and not those of SetUp.
        const Produit p = Produit::fromMap(*db().firstRow("SELECT * FROM produits WHERE id = ?", {savon}));
        return ventes.enregistrerVenteAvecDetails(
            std::nullopt, std::nullopt, {LignePanier(p, QuantiteX2(x2))}, QStringLiteral("ESPECES"));
    }
    void acquitter(const QString& reference) {
        // The event is found by the sale's reference, since a local sale uses it as its aggregate
        // id.
        const QString eventId =
            valeur("SELECT eventId FROM sync_outbox WHERE entityId = ?", {reference}).toString();
        db().transaction([&](DatabaseExecutor& txn) {
            outbox.markSynced(txn, eventId, 1, SynchronisationOutboxService::Reglement::AuRetourDeSaCopie);
            return 0;
        });
    }

    // Built from the base fixture's members, which exist before this class's own. It shares the
    // `ventes` service that records the local sales, so both kinds of sale meet in the same
    // tables.
    ProjectionVenteEntrante projection{mouvements, ventes, horloge};
    qint64 savon = 0;
    qint64 lait = 0;
    qint64 lotA = 0;
    qint64 lotB = 0;
};

TEST_F(ProjectionVenteTest, RemoteSaleWritesItsRowsAndWithdrawsHalfUnitsThroughThePrimitive) {
    appliquer(vente("VTE-B1", {ligneVente("product-savon", 3)}));

    // Stock starts at 20 half units and the line takes 3, leaving 17, or 8.5 units in the plain
    // `stock` column. The two columns must move together.
    EXPECT_EQ(stockX2(savon), 17);
    EXPECT_DOUBLE_EQ(valeur("SELECT stock FROM produits WHERE id = ?", {savon}).toDouble(), 8.5);
    EXPECT_EQ(valeur("SELECT statut FROM ventes_groupes WHERE reference = 'VTE-B1'").toString(), "VALIDE");
    // The `quantite` column holds a whole number, so 1.5 is stored rounded up as 2. The exact
    // amount is in quantiteX2, which is the one to calculate with.
    EXPECT_EQ(valeur("SELECT quantite || '/' || quantiteX2 FROM details_ventes").toString(), "2/3");
    EXPECT_EQ(valeur("SELECT quantite || '/' || quantiteX2 || '/' || reference FROM ventes").toString(),
              "2/3/VTE-B1");
    EXPECT_EQ(valeur("SELECT typeMouvement || ' ' || sens || ' ' || quantite || ' ' || stockAvant || ' ' || "
                     "stockApres || ' ' || motif FROM mouvements_stock WHERE reference = 'VTE-B1'")
                  .toString(),
              "vente sortie 1.5 10.0 8.5 Vente synchronisee");
    // The payload brought no eventId, so the aggregate is recorded with none. This row exists from
    // the first application on.
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM sync_sale_aggregates WHERE aggregateSyncId = 'VTE-B1' AND "
                     "eventId IS NULL")
                  .toLongLong(),
              1);

    // The same change pulled again writes nothing more.
    appliquer(vente("VTE-B1", {ligneVente("product-savon", 3)}));
    EXPECT_EQ(compter("ventes_groupes"), 1);
    EXPECT_EQ(stockX2(savon), 17);
    EXPECT_EQ(mouvementsDe("VTE-B1"), 1);
}

TEST_F(ProjectionVenteTest, ServerFiguresKeepThisDevicesPendingSalesOnTop) {
    const VenteGroupe ici = vendreIci(6); // 3 sold here, not pushed
    ASSERT_EQ(stockX2(savon), 14);

    // Another till sold 2 of the 10 the server knew: its figure is 8, this till's 3 on top.
    appliquer(vente("VTE-B2", {ligneVente("product-savon", 4, 8.0)}));
    // The server's 8 is 16 half units; less the 6 sold here and still waiting, 10 remain. Writing
    // the bare figure would have put those 6 back on the shelf.
    EXPECT_EQ(stockX2(savon), 10);
    // The movement covers the gap between the stock held and the new one, 14 to 10 half units,
    // hence 2.0 out.
    EXPECT_EQ(
        valeur("SELECT sens || ' ' || quantite FROM mouvements_stock WHERE reference = 'VTE-B2'").toString(),
        "sortie 2.0");

    // Pushed and acknowledged, then its echo with the server's figure: 5 still, no movement.
    acquitter(ici.reference);
    // The server's 5 now includes the 3 sold here: 10 less 2 less 3. Once the event is
    // acknowledged those 3 must not be deducted again, or the stock would fall to 4 half units
    // instead of staying at 10.
    QVariantMap echo = vente(ici.reference, {ligneVente("product-savon", 6, 5.0)});
    appliquer(echo);
    EXPECT_EQ(stockX2(savon), 10);
    EXPECT_EQ(compter("ventes_groupes"), 2);
    // The single movement is the one the local sale wrote; the echo adds neither a movement nor a
    // second sale.
    EXPECT_EQ(mouvementsDe(ici.reference), 1);

    // Pulled once more after a sale made here since: the figure is not taken twice.
    vendreIci(2);
    appliquer(echo);
    // From 10 half units the new sale takes 2. Setting the stock to the echo's bare figure again
    // would bring it back to 10 and lose that sale.
    EXPECT_EQ(stockX2(savon), 8);
}

TEST_F(ProjectionVenteTest, AServerFigureAlreadyHeldWritesNoMovement) {
    appliquer(vente("VTE-B3", {ligneVente("product-savon", 2, 10.0)}));
    // The line says 1 unit was sold, but the server's figure of 10.0 equals the 20 half units
    // already held. The figure decides, so there is no gap to record, while the sale and its
    // detail line are still written.
    EXPECT_EQ(stockX2(savon), 20);
    EXPECT_EQ(mouvementsDe("VTE-B3"), 0);
    EXPECT_EQ(compter("details_ventes"), 1);
}

TEST_F(ProjectionVenteTest, AFirstSnapshotWritesTheRowsAndAMovementWithoutMovingStock) {
    appliquer(vente("VTE-B4", {ligneVente("product-lait", 2, 9.0, {allocation("batch-a", 1, 4)})}), false);

    // The payload's figures, 9.0 for the product and 4 for the lot, are both ignored. The movement
    // keeps the sale in the stock history with the same 10.0 before and after.
    EXPECT_EQ(stockX2(lait), 20);
    EXPECT_EQ(lotEtat(lotA), "5.0 actif");
    EXPECT_EQ(compter("details_vente_lots"), 1);
    EXPECT_EQ(
        valeur("SELECT stockAvant || ' ' || stockApres FROM mouvements_stock WHERE reference = 'VTE-B4'")
            .toString(),
        "10.0 10.0");
}

TEST_F(ProjectionVenteTest, LotsTakeTheServersQuantityAndItsStatus) {
    struct Cas {
        double apres;
        const char* attendu;
    };
    // The cases run in order on the same lot. The second raises it from 0 to 0.5, which shows that
    // the quantity is set and not subtracted, and that an "epuise" lot becomes "actif" again as
    // soon as something is left.
    const Cas cas[] = {{0.0, "0.0 epuise"}, {0.5, "0.5 actif"}, {3.0, "3.0 actif"}};
    int n = 0;
    for (const auto& c : cas) {
        // Every case needs an id of its own, because an aggregate already applied is skipped when
        // it comes again.
        const QString id = QStringLiteral("VTE-L%1").arg(++n);
        appliquer(vente(id, {ligneVente("product-lait", 2, 8.0, {allocation("batch-b", 1, c.apres)})}));
        EXPECT_EQ(lotEtat(lotB), c.attendu) << c.apres;
    }
    EXPECT_EQ(lotEtat(lotA), "5.0 actif");
}

TEST_F(ProjectionVenteTest, RefusalsWriteNothing) {
    const qint64 ailleurs = etablissement("B2");
    // The same product sync id exists in a second establishment, with its own lot "batch-z". The
    // VTE-R2 case names that lot from establishment 1 and must be refused, so a lot has to match
    // the establishment as well as the sync id.
    const qint64 laitAilleurs = db().rawInsert(
        "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, suiviLots, syncId, entrepriseId, "
        "etablissementId, stockX2) VALUES ('Lait', 'x', 1, 1, 10, 1, 'product-lait', 1, ?, 20)",
        {ailleurs});
    db().rawInsert(
        "INSERT INTO lots (syncId, produitId, numeroLot, quantiteDisponible, dateEntree, statut, "
        "dateCreation, dateModification, entrepriseId, etablissementId) VALUES ('batch-z', ?, 'Z', 5, "
        "'2026-01-10', 'actif', '2026-01-10', '2026-01-10', 1, ?)",
        {laitAilleurs, ailleurs});
    QJsonObject negative = ligneVente("product-savon", 2);
    negative["quantite"] = -5;
    // With quantiteX2 removed, the negative `quantite` is the only quantity left in the line.
    negative.remove("quantiteX2");
    QVariantMap client = vente("VTE-R4", {ligneVente("product-savon", 2)});
    client.insert("clientSyncId", "client-inconnu");
    struct Cas {
        QVariantMap donnees;
        QString message;
    };
    const Cas cas[] = {
        {vente("VTE-R1", {negative}), SyncSaleAggregate::messageLigne()},
        {vente("VTE-R2", {ligneVente("product-lait", 2, 8.0, {allocation("batch-z", 1, 4)})}),
         "Lot distant introuvable ou incohérent."},
        {vente("VTE-R3", {ligneVente("product-inconnu", 2)}), "Produit de la vente distante introuvable."},
        {client, "Client de la vente distante introuvable."},
        {vente("VTE-R5", {ligneVente("product-savon", 22)}),
         "Stock local incoherent avec la vente acceptee par le serveur."},
        {annulation("ANN-R6", "VTE-absente", {ligneVente("product-savon", 2)}),
         "Vente d’origine de l’annulation introuvable."},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(messageErreur([&] { appliquer(c.donnees); }), c.message);
    }
    // The cases fail at different steps, so these counts also show that the transaction took back
    // whatever was written before the refusal.
    EXPECT_EQ(compter("ventes_groupes"), 0);
    EXPECT_EQ(compter("mouvements_stock"), 0);
    EXPECT_EQ(compter("sync_sale_aggregates"), 0);
    EXPECT_EQ(stockX2(savon), 20);
    EXPECT_EQ(stockX2(lait), 20);

    // Built by hand because appliquer sends only creations. It carries no data: the operation
    // alone is enough to refuse it.
    SyncRemoteChange suppression;
    suppression.entityType = "saleAggregate";
    suppression.entityId = "VTE-R7";
    suppression.operation = SyncOperation::Delete;
    EXPECT_EQ(messageErreur([&] {
                  db().transaction([&](DatabaseExecutor& txn) {
                      projection.appliquerDansTransaction(txn, suppression, 1, 1, true);
                      return 0;
                  });
              }),
              "Une vente synchronisee ne peut pas etre supprimee.");
}

TEST_F(ProjectionVenteTest, AReferenceHeldByAnotherSaleIsAConflictAndTheSameEventIsTakenAsLocal) {
    const VenteGroupe ici = vendreIci(2);
    const qint64 lignesAvant = compter("details_ventes");

    // Another aggregate under the reference of the sale made here.
    try {
        // A different aggregate id with a reference already in use. The category is checked as
        // well as the message, which is why this case catches the exception itself instead of
        // using messageErreur.
        appliquer(vente("VTE-autre", {ligneVente("product-savon", 2)}, ici.reference));
        ADD_FAILURE() << "no conflict";
    } catch (const SyncFailure& e) {
        EXPECT_EQ(e.category(), SyncFailureCategory::BusinessConflict);
        EXPECT_EQ(e.message(), ProjectionVenteEntrante::messageReferenceUtilisee());
    }
    // The server names another event for this device's own aggregate.
    QVariantMap autreEvenement = vente(ici.reference, {ligneVente("product-savon", 2)});
    autreEvenement.insert("eventId", "evt-autre-appareil");
    EXPECT_EQ(messageErreur([&] { appliquer(autreEvenement); }),
              ProjectionVenteEntrante::messageReferenceUtilisee());

    // Its own event: taken as the local sale, no row written.
    QVariantMap memeEvenement = vente(ici.reference, {ligneVente("product-savon", 2)});
    // The event id must be the one stored in the outbox: for an aggregate this device already has,
    // it is what tells its own sale from someone else's.
    memeEvenement.insert("eventId",
                         valeur("SELECT eventId FROM sync_outbox WHERE entityId = ?", {ici.reference}));
    appliquer(memeEvenement);
    EXPECT_EQ(compter("ventes_groupes"), 1);
    EXPECT_EQ(compter("details_ventes"), lignesAvant);
    // The local sale took 2 of the 20 half units, and recognising it takes nothing more.
    EXPECT_EQ(stockX2(savon), 18);
}

TEST_F(ProjectionVenteTest, ACancellationPutsTheStockBackOnce) {
    appliquer(vente("VTE-C1", {ligneVente("product-savon", 4)}));
    ASSERT_EQ(stockX2(savon), 16);

    const QVariantMap annule = annulation("ANN-C1", "VTE-C1", {ligneVente("product-savon", 4)});
    appliquer(annule);
    // With no server figure in either payload, the line's 4 half units are simply added back: 16
    // to 20.
    EXPECT_EQ(stockX2(savon), 20);
    EXPECT_EQ(valeur("SELECT statut || ' ' || dateAnnulation FROM ventes_groupes").toString(),
              "ANNULEE 2026-03-05T12:00:00.000");
    EXPECT_EQ(valeur("SELECT sens || ' ' || quantite || ' ' || motif FROM mouvements_stock WHERE motif LIKE "
                     "'Annulation%'")
                  .toString(),
              "entree 2.0 Annulation de vente synchronisee");

    // A second cancellation of the same sale only records itself.
    appliquer(annulation("ANN-C2", "VTE-C1", {ligneVente("product-savon", 4)}));
    // Adding the line's quantity again would give 24. The sale is already "ANNULEE", so only the
    // aggregate row is added, and the two movements are the original exit and its one return.
    EXPECT_EQ(stockX2(savon), 20);
    EXPECT_EQ(compter("mouvements_stock"), 2);
    EXPECT_EQ(
        valeur("SELECT COUNT(*) FROM sync_sale_aggregates WHERE aggregateSyncId LIKE 'ANN-%'").toLongLong(),
        2);
}

TEST_F(ProjectionVenteTest, ACancellationSetsLotsToTheServersQuantities) {
    appliquer(vente("VTE-C3", {ligneVente("product-lait", 2, 9.0, {allocation("batch-a", 1, 4)})}));
    ASSERT_EQ(lotEtat(lotA), "4.0 actif");
    appliquer(
        annulation("ANN-C3", "VTE-C3", {ligneVente("product-lait", 2, 10.0, {allocation("batch-a", 1, 5)})}));
    // The lot goes from 4 to the server's 5 and the product from 9 to its 10.0. For the lot,
    // serverQuantityAfter means the quantity after the cancellation, not an amount to add.
    EXPECT_EQ(lotEtat(lotA), "5.0 actif");
    EXPECT_EQ(stockX2(lait), 20);
}

// "Garder serveur" on this device's own events, through the sale's paths: each case gives the
// event the principal device refused and what the device holds afterwards.
TEST_F(ProjectionVenteTest, KeepServerUndoesARefusedSaleAndMakesASaleWithARefusedCancellationValidAgain) {
    const auto payload = [&](const QString& eventId) {
        return QJsonDocument::fromJson(
                   valeur("SELECT payload FROM sync_outbox WHERE eventId = ?", {eventId}).toString().toUtf8())
            .object()
            .toVariantMap();
    };
    // Gives the newest event, whatever it is, so it has to be read before another sale or
    // cancellation adds one.
    const auto dernierEvenement = [&] {
        return valeur("SELECT eventId FROM sync_outbox ORDER BY id DESC LIMIT 1").toString();
    };
    const auto garder = [&](const QVariantMap& local) {
        db().transaction([&](DatabaseExecutor& txn) {
            projection.garderServeurDansTransaction(txn, local.value("aggregateSyncId").toString(), local,
                                                    std::nullopt, 1, 1);
            return 0;
        });
    };
    const auto caisseNette = [&](const QString& reference) {
        // Entries count as positive and other movements as negative. TOTAL gives 0.0 where SUM
        // would give null if no movement bears the reference.
        return valeur("SELECT TOTAL(CASE type WHEN 'entree' THEN montant ELSE -montant END) FROM "
                      "mouvements_caisse WHERE reference = ?",
                      {reference})
            .toDouble();
    };

    // A refused sale of 3 milk, taken from lot "batch-a": everything goes back, with no event.
    horloge.avancer(1000);
    const Produit p = Produit::fromMap(*db().firstRow("SELECT * FROM produits WHERE id = ?", {lait}));
    const VenteGroupe refusee = ventes.enregistrerVenteAvecDetails(
        std::nullopt, std::nullopt, {LignePanier(p, QuantiteX2(6))}, QStringLiteral("ESPECES"));
    // The 3 milk are 6 half units, 20 to 14, and batch-a drops from 5 to 2. Both must come back,
    // the product and the very lot it was taken from.
    ASSERT_EQ(stockX2(lait), 14);
    ASSERT_EQ(lotEtat(lotA), QStringLiteral("2.0 actif"));
    const qint64 evenements = compter("sync_outbox");
    garder(payload(dernierEvenement()));
    EXPECT_EQ(stockX2(lait), 20);
    EXPECT_EQ(lotEtat(lotA), QStringLiteral("5.0 actif"));
    EXPECT_EQ(valeur("SELECT statut || ' ' || (dateAnnulation IS NOT NULL) FROM ventes_groupes WHERE "
                     "reference = ?",
                     {refusee.reference})
                  .toString(),
              QStringLiteral("ANNULEE 1"));
    // The 3000 taken for 3 milk at 1000 is matched by an equal movement out.
    EXPECT_DOUBLE_EQ(caisseNette(refusee.reference), 0.0);
    EXPECT_EQ(compter("sync_outbox"), evenements) << "the server never held the sale: nothing to send";
    garder(payload(dernierEvenement()));
    EXPECT_EQ(stockX2(lait), 20) << "a second resolution finds the sale cancelled and leaves it";

    // A cancellation the server refused: the sale it cancelled is valid again, stock and cash
    // taken again.
    const VenteGroupe vendue = vendreIci(4);
    ventes.annulerVente(*vendue.id, QStringLiteral("Erreur de caisse"));
    ASSERT_EQ(stockX2(savon), 20);
    const qint64 avant = compter("sync_outbox");
    // The newest event is now the cancellation, so the same call works the other way and makes the
    // sale valid again.
    garder(payload(dernierEvenement()));
    EXPECT_EQ(valeur("SELECT statut || ' ' || COALESCE(dateAnnulation, '-') FROM ventes_groupes WHERE id = ?",
                     {*vendue.id})
                  .toString(),
              QStringLiteral("VALIDE -"));
    EXPECT_EQ(stockX2(savon), 16);
    // Two soaps at 1500: 3000 in for the sale, 3000 out for the cancellation, and 3000 in again
    // once it is undone.
    EXPECT_DOUBLE_EQ(caisseNette(vendue.reference), 3000.0);
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM mouvements_stock WHERE reference = ? AND motif = ?",
                     {vendue.reference, VenteService::motifAnnulationRefusee()})
                  .toLongLong(),
              1);
    EXPECT_EQ(compter("sync_outbox"), avant);

    // A stock sold since then refuses the restoration whole: the sale stays cancelled.
    ventes.annulerVente(*vendue.id, QStringLiteral("Encore"));
    // The payload is kept before the next sale, whose own event would otherwise be the newest.
    const QVariantMap annulationRefusee = payload(dernierEvenement());
    vendreIci(20);
    ASSERT_EQ(stockX2(savon), 0);
    // Making the sale valid again needs 4 half units and none are left. The exception leaves the
    // transaction, so the status and the stock stay as they were before the attempt.
    EXPECT_ANY_THROW(garder(annulationRefusee));
    EXPECT_EQ(valeur("SELECT statut FROM ventes_groupes WHERE id = ?", {*vendue.id}).toString(),
              QStringLiteral("ANNULEE"));
    EXPECT_EQ(stockX2(savon), 0);
}

} // namespace
} // namespace zelvan
