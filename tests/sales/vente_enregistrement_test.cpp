/*
 * Runs sales, their refusals and their cancellations against an SQLite database, and judges them
 * by the rows, stock, lots and register balance left behind. SetUp builds one shop, the tests sell
 * through vendre or by calling the service directly, and small SQL readers compare what is stored
 * with what the sale should have moved. Quantities travel in halves, so 2 means one unit, while
 * money and lot availability are in whole amounts. Failures are provoked with SQL triggers, or
 * with a file layer that breaks the disk around a commit, and a snapshot of row counts taken just
 * before shows whether anything was left over. Tests that run several cases in a loop share one
 * database, so each pass either restores what it changed or measures against values read at its
 * start.
 */
#include "cash/caisse_exception.h"
#include "core/message_erreur_application_service.h"
#include "core/montant_borne.h"
#include "core/permission_refusee_exception.h"
#include "sales/vente_exception.h"
#include "stock/manual_lot_selection_strategy.h"
#include "support/vfs_de_panne.h"
#include "vente_fixture.h"

#include <QRegularExpression>

using namespace zelvan;
using zelvan::test::messageErreur;

namespace {

// Tables whose row counts comptes() compares before and after a sale. The failure test breaks
// these nine and journal_audit one after the other, so a table that a sale starts to write belongs
// in both lists; otherwise rows left in it by a failed sale would go unnoticed.
const QStringList tablesDeVente{"ventes_groupes",   "details_ventes",     "ventes",
                                "mouvements_stock", "details_vente_lots", "mouvements_caisse",
                                "creances_clients", "sync_outbox",        "sync_sale_aggregates"};

// A signed-in cashier (a real account row, so that the money rows can point at it), an open
// register holding 10 000, a plain product and a lot-tracked one with two lots.
class EnregistrementVenteTest : public test::VenteTest {
protected:
    // The order matters: the account row comes first because connecter puts its id in the session,
    // and lait must exist before its two lots can point at it.
    void SetUp() override {
        // The role only has to exist. The rights under test are the ones handed to connecter,
        // which change in the middle of a test while this account row stays the same.
        const qint64 roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-test', 1, 1, 'Awa Test', 'awa', 'awa', "
                "'h', 's', ?, 1, 0, ?)"),
            {roleId, date()});
        connecter({QStringLiteral("ventes.creer"), QStringLiteral("ventes.annuler")});
        definirMode(QStringLiteral("hybride"));
        // Cost comes before price: savon costs 600 and sells for 1500. Both products start with
        // stockX2 at 20, that is 10 units, and the expected stocks below are counted down from
        // there.
        savon = produit(QStringLiteral("Savon"), 600, 1500, QVariant()); // no sync id yet
        lait = produit(QStringLiteral("Lait"), 400, 1000, QStringLiteral("product-lait"), true);
        // Each lot starts with 5 units. This one expires first, so FEFO takes from it before
        // lotLoin. It has no sync id while lotLoin has batch-b, which shows both a lot that
        // receives a legacy id and one that keeps its own.
        lotProche = lot(lait, QStringLiteral("L-A"), QVariant(), QStringLiteral("2026-03-20"), 400);
        lotLoin =
            lot(lait, QStringLiteral("L-B"), QStringLiteral("batch-b"), QStringLiteral("2026-06-01"), 400);
        caisseId = ouvrirCaisse(10000);
        clientId = client(QStringLiteral("Mme Ngo"), QStringLiteral("client-ngo"));
    }

    // Replaces the current session, so a test can change its rights halfway through. The user id
    // stays the same, and rows written afterwards still carry the name Awa Test.
    void connecter(const QStringList& permissions) {
        session.setValue(test::sessionDeTest(1, {1}, permissions, utilisateurId));
    }
    // The float fills both amounts: fondInitial keeps the opening figure, while fondTheorique is
    // the running balance that sales move and that solde() reads.
    qint64 ouvrirCaisse(double fond) {
        return db().rawInsert(
            QStringLiteral("INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, "
                           "entrepriseId, etablissementId) VALUES (?, ?, ?, 'ouverte', 1, 1)"),
            {date(), fond, fond});
    }
    // Reads the product again on each call, so a line built from it carries the price and state
    // stored at that moment. The id must exist, since the row is dereferenced without a check.
    Produit article(qint64 id) {
        return Produit::fromMap(*db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id}));
    }
    // The quantity is in halves: ligne(savon, 2) is one unit at 1500 and ligne(lait, 14) is seven
    // units at 1000. The line keeps the price read here, so a later price change in the table
    // makes it stale.
    LignePanier ligne(qint64 id, qint64 x2) { return LignePanier(article(id), QuantiteX2(x2)); }
    // When the query yields nothing, the result is an invalid QVariant, which converts to 0 or to
    // an empty string. A wrong id can therefore look like a zero; use isValid() where the absence
    // of a row is the point of the check.
    QVariant valeur(const QString& sql, const QVariantList& arguments = {}) {
        return db().scalar(sql, arguments).value_or(QVariant());
    }
    qint64 stockX2(qint64 id) {
        return valeur(QStringLiteral("SELECT stockX2 FROM produits WHERE id = ?"), {id}).toLongLong();
    }
    // In units, unlike stockX2: a full lot reads 5.0 here and 10 in its quantiteDisponibleX2
    // column.
    double lotDisponible(qint64 id) {
        return valeur(QStringLiteral("SELECT quantiteDisponible FROM lots WHERE id = ?"), {id}).toDouble();
    }
    // Reads the register opened by SetUp and no other, so a test may add registers elsewhere
    // without disturbing this figure.
    double solde() {
        return valeur(QStringLiteral("SELECT fondTheorique FROM caisses WHERE id = ?"), {caisseId})
            .toDouble();
    }
    // Counts rows only. An UPDATE leaves the counts equal, so a test that must prove nothing
    // changed also checks stock, lots, balance or sync ids by itself.
    QMap<QString, qint64> comptes() {
        QMap<QString, qint64> c;
        for (const auto& table : tablesDeVente)
            c.insert(table, compter(table));
        c.insert(QStringLiteral("journal_audit"), compter(QStringLiteral("journal_audit")));
        return c;
    }
    // Sells in cash to nobody in particular unless told otherwise. A customer id brings the name
    // Mme Ngo with it, and a credit sale needs that id or it is refused.
    VenteGroupe vendre(const QList<LignePanier>& panier, const QString& mode = QStringLiteral("ESPECES"),
                       std::optional<qint64> client = std::nullopt) {
        horloge.avancer(1000); // one reference per sale: the clock stands still otherwise
        return ventes.enregistrerVenteAvecDetails(
            client, client ? std::optional<QString>(QStringLiteral("Mme Ngo")) : std::nullopt, panier, mode);
    }

    qint64 utilisateurId = 0;
    qint64 savon = 0;
    qint64 lait = 0;
    qint64 lotProche = 0;
    qint64 lotLoin = 0;
    qint64 caisseId = 0;
    qint64 clientId = 0;
};

TEST_F(EnregistrementVenteTest, CashSaleWritesEveryRowWithTheSignedInUser) {
    const VenteGroupe vente = vendre({ligne(savon, 2), ligne(lait, 14)});

    EXPECT_TRUE(QRegularExpression(QStringLiteral("^VTE-[0-9]{16}$")).match(vente.reference).hasMatch());
    // One unit of savon at 1500 and seven of lait at 1000. The 14 halves of lait are charged as 7
    // units.
    EXPECT_EQ(vente.montantTotal, 1500 + 7000);
    // Articles are counted in units over all lines, 1 + 7, and not in halves or in lines.
    EXPECT_EQ(vente.nombreArticles, 8);
    EXPECT_EQ(vente.modePaiement, std::optional<QString>(QStringLiteral("ESPECES")));
    EXPECT_EQ(stockX2(savon), 18);
    EXPECT_EQ(stockX2(lait), 6);
    // FEFO: the nearer lot is emptied first, the rest comes from the later one.
    EXPECT_EQ(lotDisponible(lotProche), 0.0);
    // Seven units of lait are needed: 5 empty the nearer lot and the other 2 leave 3 of the 5
    // here.
    EXPECT_EQ(lotDisponible(lotLoin), 3.0);
    // The opening 10 000 plus the 8 500 of the sale.
    EXPECT_EQ(solde(), 18500.0);

    const auto mouvement = db().firstRow(
        QStringLiteral("SELECT * FROM mouvements_caisse WHERE reference = ?"), {vente.reference});
    ASSERT_TRUE(mouvement);
    EXPECT_EQ(mouvement->value("description").toString(), QStringLiteral("Vente comptant"));
    EXPECT_EQ(mouvement->value("utilisateurId").toLongLong(), utilisateurId);
    EXPECT_EQ(mouvement->value("utilisateurNom").toString(), QStringLiteral("Awa Test"));
    // One stock exit per cart line, not one per lot: the line of lait drew on two lots and still
    // gives a single movement.
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT COUNT(*) FROM mouvements_stock WHERE reference = ? AND utilisateur = "
                              "'Awa Test' AND sens = 'sortie'"),
               {vente.reference})
            .toLongLong(),
        2);
    // Legacy identifiers given inside the sale's transaction.
    EXPECT_EQ(valeur(QStringLiteral("SELECT syncId FROM produits WHERE id = ?"), {savon}).toString(),
              QStringLiteral("product-legacy-1-1-%1").arg(savon));
    EXPECT_EQ(valeur(QStringLiteral("SELECT syncId FROM lots WHERE id = ?"), {lotProche}).toString(),
              QStringLiteral("batch-legacy-1-1-%1").arg(lotProche));
    // Both rows belong to lait, one for each lot it drew on. Savon is not tracked by lot and adds
    // none.
    EXPECT_EQ(compter(QStringLiteral("details_vente_lots")), 2);
    EXPECT_EQ(compter(QStringLiteral("sync_sale_aggregates")), 1);
    EXPECT_EQ(compter(QStringLiteral("creances_clients")), 0);
    EXPECT_EQ(valeur(QStringLiteral("SELECT description FROM journal_audit WHERE action = 'validation'"))
                  .toString(),
              QStringLiteral("Validation de la vente ") + vente.reference);
}

TEST_F(EnregistrementVenteTest, CreditSaleCreatesTheReceivableAndMovesNoCash) {
    // The mode is given in lower case on purpose: it must open a receivable just as CREDIT does in
    // the other tests.
    const VenteGroupe vente = vendre({ligne(savon, 2)}, QStringLiteral("credit"), clientId);
    const auto creance =
        db().firstRow(QStringLiteral("SELECT * FROM creances_clients WHERE venteGroupeId = ?"), {*vente.id});
    ASSERT_TRUE(creance);
    // mid(4) drops the four characters of VTE-, so the receivable carries the same digits as its
    // sale behind its own prefix.
    EXPECT_EQ(creance->value("reference").toString(), QStringLiteral("CRE-") + vente.reference.mid(4));
    EXPECT_EQ(creance->value("statut").toString(), QStringLiteral("OUVERTE"));
    EXPECT_EQ(creance->value("montantInitial").toDouble(), 1500.0);
    EXPECT_EQ(creance->value("utilisateurNom").toString(), QStringLiteral("Awa Test"));
    // The receivable is dated by the sale's own text, to the microsecond.
    EXPECT_EQ(creance->value("dateCreation").toString(), vente.dateVente);
    // A credit sale also queues an event for its receivable, picked out here by its type. Its
    // creation date must be the same text as the sale's, since a reformatted date could lose
    // digits.
    const QString payload =
        valeur(QStringLiteral("SELECT payload FROM sync_sale_aggregates WHERE aggregateType = "
                              "'receivableAggregate'"))
            .toString();
    EXPECT_TRUE(payload.contains(QStringLiteral("\"createdAt\":\"") + vente.dateVente + QLatin1Char('"')))
        << payload.toStdString();
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), 0);
    EXPECT_EQ(solde(), 10000.0);

    // Mobile money: neither cash nor receivable; no mode at all is stored as NULL.
    vendre({ligne(savon, 2)}, QStringLiteral("ORANGE_MONEY"));
    // This sale bypasses vendre, which always passes a mode, so the clock has to be moved by hand
    // for it to get its own reference.
    horloge.avancer(1000);
    const VenteGroupe sansMode =
        ventes.enregistrerVenteAvecDetails(std::nullopt, std::nullopt, {ligne(savon, 2)}, std::nullopt);
    EXPECT_FALSE(sansMode.modePaiement);
    EXPECT_TRUE(valeur(QStringLiteral("SELECT modePaiement FROM ventes_groupes WHERE id = ?"), {*sansMode.id})
                    .isNull());
    // Counted after all three sales: neither mobile money nor the sale without a mode touched the
    // register, and the one receivable is still that of the first sale.
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), 0);
    EXPECT_EQ(compter(QStringLiteral("creances_clients")), 1);
}

TEST_F(EnregistrementVenteTest, SameProductOnTwoLinesIsCheckedOnItsTotalAndMovedTwice) {
    // Both lines are the same product, 2 and 4 halves. Stock goes from 20 to 18 and then to 14,
    // and each step has its own movement.
    const VenteGroupe vente = vendre({ligne(savon, 2), ligne(savon, 4)});
    // The product's legacy id, given on the first line, travels with both.
    const QString payload =
        valeur(QStringLiteral("SELECT payload FROM sync_sale_aggregates WHERE aggregateSyncId = ?"),
               {vente.reference})
            .toString();
    EXPECT_EQ(payload.count(QStringLiteral("\"productSyncId\":\"product-legacy-1-1-%1\"").arg(savon)), 2);
    const SqlRows mouvements = db().rawQuery(
        QStringLiteral(
            "SELECT stockAvantX2, stockApresX2 FROM mouvements_stock WHERE produitId = ? ORDER BY id"),
        {savon});
    ASSERT_EQ(mouvements.size(), 2);
    EXPECT_EQ(mouvements[0].value("stockApresX2").toLongLong(), 18);
    // The second movement must start where the first one ended. Starting again from the 20 read at
    // the beginning would lose the first line.
    EXPECT_EQ(mouvements[1].value("stockAvantX2").toLongLong(), 18);
    EXPECT_EQ(mouvements[1].value("stockApresX2").toLongLong(), 14);
    EXPECT_EQ(compter(QStringLiteral("details_ventes")), 2);
    EXPECT_EQ(compter(QStringLiteral("ventes")), 2);

    // 14 halves are left, so 10 and 6 would each pass alone while their sum of 16 does not. The
    // message gives what is available in units, 7.0 for 14 halves.
    EXPECT_EQ(messageErreur([&] {
                  vendre({ligne(savon, 10), ligne(savon, 6)});
              }),
              QStringLiteral("Stock insuffisant pour Savon (disponible : 7.0)."));
}

// The lots of a product are read once per sale: each later line of the product, chosen by
// hand or by FEFO, must take from what the earlier lines left, and the event must carry the
// legacy id a lot got on its first line.
TEST_F(EnregistrementVenteTest, LaterLinesOfAProductTakeFromTheLotsTheEarlierLinesLeft) {
    // One unit picked by hand from the later lot, which FEFO would not have touched yet. That
    // makes the first line draw on a different lot from the next one.
    LignePanier choisi(article(lait), QuantiteX2(2), ModeSelectionLots::manuel,
                       {LotConsomme{lotLoin, 1.0, QStringLiteral("L-B"), std::nullopt}});
    // Traced in units: the first line takes 1 from lotLoin, leaving 4; the second takes 3 from
    // lotProche, leaving 2; the third needs 4, takes those last 2 and then 2 from lotLoin, leaving
    // 2 there.
    const VenteGroupe vente = vendre({choisi, ligne(lait, 6), ligne(lait, 8)});

    EXPECT_EQ(lotDisponible(lotProche), 0.0);
    EXPECT_EQ(lotDisponible(lotLoin), 2.0);
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT quantiteDisponibleX2 FROM lots WHERE id = ?"), {lotLoin}).toLongLong(),
        4);
    // An emptied lot also changes status, not just its quantity.
    EXPECT_EQ(valeur(QStringLiteral("SELECT statut FROM lots WHERE id = ?"), {lotProche}).toString(),
              QStringLiteral("epuise"));
    // The three lines add up to 2 + 6 + 8 = 16 halves out of 20.
    EXPECT_EQ(stockX2(lait), 4);

    const SqlRows consommes = db().rawQuery(
        QStringLiteral(
            "SELECT d.lotId, d.quantiteX2 FROM details_vente_lots d INNER JOIN details_ventes v ON v.id = "
            "d.venteDetailId WHERE v.venteId = ? ORDER BY d.id"),
        {*vente.id});
    // Lot and halves in the order they were taken. The third line gives two entries because it
    // finishes one lot and goes on with the other.
    const QList<std::pair<qint64, qint64>> attendus{
        {lotLoin, 2}, {lotProche, 6}, {lotProche, 4}, {lotLoin, 4}};
    // An ASSERT, because the loop below indexes the rows by the expected size and must not run
    // past a shorter result.
    ASSERT_EQ(consommes.size(), attendus.size());
    for (qsizetype i = 0; i < attendus.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(consommes[i].value("lotId").toLongLong(), attendus[i].first);
        EXPECT_EQ(consommes[i].value("quantiteX2").toLongLong(), attendus[i].second);
    }
    const SqlRows mouvements = db().rawQuery(
        QStringLiteral(
            "SELECT stockAvantX2, stockApresX2 FROM mouvements_stock WHERE reference = ? ORDER BY id"),
        {vente.reference});
    ASSERT_EQ(mouvements.size(), 3);
    // The stock chain over the three lines is 20 to 18, 18 to 12, then 12 to 4.
    EXPECT_EQ(mouvements[1].value("stockAvantX2").toLongLong(), 18);
    EXPECT_EQ(mouvements[2].value("stockAvantX2").toLongLong(), 12);
    EXPECT_EQ(mouvements[2].value("stockApresX2").toLongLong(), 4);

    const QString legacy = QStringLiteral("batch-legacy-1-1-%1").arg(lotProche);
    EXPECT_EQ(valeur(QStringLiteral("SELECT syncId FROM lots WHERE id = ?"), {lotProche}).toString(), legacy);
    const QString payload =
        valeur(QStringLiteral("SELECT payload FROM sync_sale_aggregates WHERE aggregateSyncId = ?"),
               {vente.reference})
            .toString();
    // Lines two and three both drew on lotProche. Its id was given on line two, and line three
    // must show the same one instead of a blank.
    EXPECT_EQ(payload.count(QStringLiteral("\"lotSyncId\":\"") + legacy + QLatin1Char('"')), 2);
    // lotLoin was used by the hand-picked line and by the end of the last one, so its id and its
    // expiry date each appear twice.
    EXPECT_EQ(payload.count(QStringLiteral("\"lotSyncId\":\"batch-b\"")), 2);
    EXPECT_EQ(payload.count(QStringLiteral("\"datePeremption\":\"2026-06-01\"")), 2);
}

// Each table a sale writes refuses its insert in turn: nothing of the sale may remain.
TEST_F(EnregistrementVenteTest, AFailureOnAnyTableLeavesEveryTableAsItWas) {
    struct Cas {
        QString table;
        QString mode;
    };
    // The mode is chosen so that the sale really reaches the table: a cash sale inserts no
    // receivable, so creances_clients has to be tried with CREDIT.
    const QList<Cas> cas{{"ventes_groupes", "ESPECES"},
                         {"details_ventes", "ESPECES"},
                         {"ventes", "ESPECES"},
                         {"mouvements_stock", "ESPECES"},
                         {"details_vente_lots", "ESPECES"},
                         {"mouvements_caisse", "ESPECES"},
                         {"creances_clients", "CREDIT"},
                         {"sync_outbox", "ESPECES"},
                         {"sync_sale_aggregates", "ESPECES"},
                         {"journal_audit", "ESPECES"}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.table.toStdString());
        // A BEFORE INSERT trigger makes SQLite refuse the first row meant for the table. The table
        // name is formatted into the text because SQL parameters stand for values and not for
        // names.
        db().execute(QStringLiteral("CREATE TRIGGER test_refus BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, "
                                    "'refus de test'); END")
                         .arg(c.table));
        const auto avant = comptes();
        // Any exception will do here, since the test is about the state left behind and not the
        // wording. The customer is passed in both modes because the credit case needs one.
        EXPECT_THROW(vendre({ligne(savon, 2), ligne(lait, 14)}, c.mode, clientId), std::exception);
        EXPECT_EQ(comptes(), avant);
        // Stock, lots and balance are updated in place and the row counts cannot show them, so
        // they are compared with their starting values.
        EXPECT_EQ(stockX2(savon), 20);
        EXPECT_EQ(stockX2(lait), 20);
        EXPECT_EQ(lotDisponible(lotProche), 5.0);
        EXPECT_EQ(lotDisponible(lotLoin), 5.0);
        EXPECT_EQ(solde(), 10000.0);
        // Legacy ids are given inside the sale's transaction, so a failed sale must take them back
        // too. A sync id still present would prove a partial write.
        EXPECT_TRUE(valeur(QStringLiteral("SELECT syncId FROM produits WHERE id = ?"), {savon}).isNull());
        EXPECT_TRUE(valeur(QStringLiteral("SELECT syncId FROM lots WHERE id = ?"), {lotProche}).isNull());
        // The next pass creates a trigger of the same name and must meet only its own, so this one
        // goes away first.
        db().execute(QStringLiteral("DROP TRIGGER test_refus"));
    }
    // The same cart goes through once nothing refuses it.
    EXPECT_NO_THROW(vendre({ligne(savon, 2), ligne(lait, 14)}, QStringLiteral("ESPECES")));
}

TEST_F(EnregistrementVenteTest, RefusalsNameTheirCauseAndWriteNothing) {
    // One refusal: a change to the database, the cart and mode to try, and the exact sentence
    // expected.
    struct Cas {
        const char* nom;
        std::function<void()> preparer;
        // A function and not a ready list, so that the lines are read after preparer has run. The
        // inactive product, for instance, is already inactive when its line is built.
        std::function<QList<LignePanier>()> panier;
        QString mode;
        std::optional<qint64> client;
        QString message;
    };
    const auto rien = [] {};
    const QList<Cas> cas{
        {"no register", [&] { db().execute(QStringLiteral("UPDATE caisses SET statut = 'cloturee'")); },
         [&] { return QList<LignePanier>{ligne(savon, 2)}; }, QStringLiteral("ESPECES"), std::nullopt,
         CaisseService::messageAucuneCaisseOuverte()},
        {"stock changed under the guard",
         [&] {
             // Fires once the detail row is written, after the stock of 20 was read and before it
             // is taken down, as another till could do. The later update then finds 1 instead of
             // 20 and the sale is refused.
             db().execute(QStringLiteral(
                 "CREATE TRIGGER test_vol AFTER INSERT ON details_ventes BEGIN UPDATE produits "
                 "SET stockX2 = 1, stock = 0.5 WHERE id = NEW.produitId; END"));
         },
         [&] { return QList<LignePanier>{ligne(savon, 2)}; }, QStringLiteral("ESPECES"), std::nullopt,
         QStringLiteral("Le stock de Savon a changé.")},
        {"expired lots",
         [&] { db().execute(QStringLiteral("UPDATE lots SET datePeremption = '2026-03-01'")); },
         [&] { return QList<LignePanier>{ligne(lait, 2)}; }, QStringLiteral("ESPECES"), std::nullopt,
         QStringLiteral("Impossible de vendre Lait : tous les lots disponibles sont expirés.")},
        {"credit without customer", rien, [&] { return QList<LignePanier>{ligne(savon, 2)}; },
         QStringLiteral("CREDIT"), std::nullopt, VenteService::messageCreditSansClient()},
        {"inactive product",
         [&] { db().execute(QStringLiteral("UPDATE produits SET actif = 0 WHERE nom = 'Savon'")); },
         [&] { return QList<LignePanier>{ligne(savon, 2)}; }, QStringLiteral("ESPECES"), std::nullopt,
         QStringLiteral("Produit inactif : Savon.")},
        {"unknown customer", rien, [&] { return QList<LignePanier>{ligne(savon, 2)}; },
         QStringLiteral("ESPECES"), std::optional<qint64>(9999), VenteService::messageClientIntrouvable()},
        {"half unit of a whole-unit product", rien, [&] { return QList<LignePanier>{ligne(savon, 3)}; },
         QStringLiteral("ESPECES"), std::nullopt, VenteService::messageQuantiteInvalide()},
        {"empty cart", rien, [] { return QList<LignePanier>{}; }, QStringLiteral("ESPECES"), std::nullopt,
         VenteService::messagePanierVide()},
        {"unknown payment mode", rien, [&] { return QList<LignePanier>{ligne(savon, 2)}; },
         QStringLiteral("bitcoin"), std::nullopt, VenteService::messageModeInconnu()},
        {"markup as payment mode", rien, [&] { return QList<LignePanier>{ligne(savon, 2)}; },
         QStringLiteral("<b>x</b>"), std::nullopt, VenteService::messageModeInconnu()},
        {"hand-picked lots off the half-unit grid", rien,
         [&] {
             // 0.3 and 0.7 add up to the one unit of the line, so the total is right and the only
             // thing wrong is that neither share is a multiple of a half.
             return QList<LignePanier>{LignePanier(article(lait), QuantiteX2(2), ModeSelectionLots::manuel,
                                                   {LotConsomme{lotProche, 0.3, QStringLiteral("L-A"), {}},
                                                    LotConsomme{lotLoin, 0.7, QStringLiteral("L-B"), {}}})};
         },
         QStringLiteral("ESPECES"), std::nullopt, ManualLotSelectionStrategy::messageQuantiteHorsDemiUnite()},
        // The cart is refused for its lot entries before any line is read: a line ahead of
        // them that the stock cannot serve does not hide the cause.
        {"hand-picked lots off the grid behind a line short of stock", rien,
         [&] {
             // 2000 halves are 1000 units against 10 in stock. Were lines checked one by one from
             // the start, the shortage of savon would be reported instead.
             return QList<LignePanier>{ligne(savon, 2000),
                                       LignePanier(article(lait), QuantiteX2(2), ModeSelectionLots::manuel,
                                                   {LotConsomme{lotProche, 0.3, QStringLiteral("L-A"), {}},
                                                    LotConsomme{lotLoin, 0.7, QStringLiteral("L-B"), {}}})};
         },
         QStringLiteral("ESPECES"), std::nullopt, ManualLotSelectionStrategy::messageQuantiteHorsDemiUnite()},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // Preparation comes first, then the cart, then the counts, so that the snapshot already
        // includes whatever the case changed and only the sale can make it differ.
        c.preparer();
        const QList<LignePanier> panier = c.panier();
        const auto avant = comptes();
        // The dry run of the checkout gives the same refusal, except where only the
        // guarded update can see it.
        if (QString::fromLatin1(c.nom) != QStringLiteral("stock changed under the guard")) {
            // The check runs after the snapshot, so the comparison further down also proves that
            // verifierVente itself adds no row.
            EXPECT_EQ(messageErreur([&] { ventes.verifierVente(c.client, panier, c.mode); }), c.message);
        }
        EXPECT_EQ(messageErreur(
                      [&] { ventes.enregistrerVenteAvecDetails(c.client, std::nullopt, panier, c.mode); }),
                  c.message);
        EXPECT_EQ(comptes(), avant);
        // Every case starts from the same shop: no trigger, an open register, active products with
        // 20 halves, and the two lots with their own dates. The resets run after each case,
        // whether it changed that part or not.
        db().execute(QStringLiteral("DROP TRIGGER IF EXISTS test_vol"));
        db().execute(QStringLiteral("UPDATE caisses SET statut = 'ouverte'"));
        // stock and stockX2 hold the same quantity in units and in halves, so they are reset
        // together: 10 and 20.
        db().execute(QStringLiteral("UPDATE produits SET actif = 1, stockX2 = 20, stock = 10"));
        db().execute(QStringLiteral("UPDATE lots SET datePeremption = CASE id WHEN %1 THEN '2026-03-20' ELSE "
                                    "'2026-06-01' END")
                         .arg(lotProche));
    }
}

TEST_F(EnregistrementVenteTest, RecordingAndCancellingNeedTheirRights) {
    // The right to view sales is not enough to record one.
    connecter({QStringLiteral("ventes.voir")});
    EXPECT_THROW(vendre({ligne(savon, 2)}), PermissionRefuseeException);
    connecter({QStringLiteral("ventes.creer")});
    const VenteGroupe vente = vendre({ligne(savon, 2)});
    // The right to record does not include the right to cancel. The status is read afterwards
    // because an exception alone would not prove that the sale was left untouched.
    EXPECT_THROW(ventes.annulerVente(*vente.id, QString()), PermissionRefuseeException);
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT statut FROM ventes_groupes WHERE id = ?"), {*vente.id}).toString(),
        QStringLiteral("VALIDE"));
}

TEST_F(EnregistrementVenteTest, CancellingACashSalePaysBackAndRestoresStockAndLots) {
    const VenteGroupe vente = vendre({ligne(savon, 2), ligne(lait, 2)});
    horloge.avancer(1000);
    // The spaces around the reason are deliberate: the stock movements checked below must hold it
    // trimmed.
    ventes.annulerVente(*vente.id, QStringLiteral("  Erreur de caisse "));

    EXPECT_EQ(stockX2(savon), 20);
    EXPECT_EQ(stockX2(lait), 20);
    EXPECT_EQ(lotDisponible(lotProche), 5.0);
    EXPECT_EQ(solde(), 10000.0);
    const auto sortie =
        db().firstRow(QStringLiteral("SELECT * FROM mouvements_caisse WHERE type = 'sortie'"));
    ASSERT_TRUE(sortie);
    EXPECT_EQ(sortie->value("description").toString(),
              QStringLiteral("Annulation de la vente ") + vente.reference);
    // The whole sale is paid back in one movement: 1500 for savon and 1000 for lait.
    EXPECT_EQ(sortie->value("montant").toDouble(), 2500.0);
    EXPECT_EQ(sortie->value("utilisateurNom").toString(), QStringLiteral("Awa Test"));
    // Each line comes back with its own entry, carrying the reason as its observation and the name
    // of the user who cancelled.
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT COUNT(*) FROM mouvements_stock WHERE sens = 'entree' AND motif = "
                              "'Annulation de vente' AND observation = 'Erreur de caisse' AND utilisateur = "
                              "'Awa Test'"))
            .toLongLong(),
        2);
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT statut FROM ventes_groupes WHERE id = ?"), {*vente.id}).toString(),
        QStringLiteral("ANNULEE"));
    // One event for the sale and one for its cancellation.
    EXPECT_EQ(compter(QStringLiteral("sync_sale_aggregates")), 2);
    // A cancelled sale drops out of the count but stays in the history.
    EXPECT_EQ(ventes.compterVentes(), 0);
    EXPECT_EQ(ventes.recupererHistoriqueVentes().size(), 1);

    // Twice: refused on the status, nothing more is paid back.
    EXPECT_EQ(messageErreur([&] { ventes.annulerVente(*vente.id, QString()); }),
              QStringLiteral("Cette vente est déjà annulée."));
    // Still one cash entry and one exit: the refused second attempt added nothing.
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), 2);
}

TEST_F(EnregistrementVenteTest, CancellingWithoutAnOpenRegisterKeepsTheSaleValid) {
    const VenteGroupe vente = vendre({ligne(savon, 2)});
    // Closing the register between the sale and its cancellation leaves no till to pay the 1500
    // back from.
    db().execute(QStringLiteral("UPDATE caisses SET statut = 'cloturee'"));
    EXPECT_EQ(messageErreur([&] { ventes.annulerVente(*vente.id, QString()); }),
              CaisseService::messageAucuneCaisseOuverte());
    // Stock stays at the sold level. Had the goods been put back before the register was found
    // closed, and not rolled back, this would read 20.
    EXPECT_EQ(stockX2(savon), 18);
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT statut FROM ventes_groupes WHERE id = ?"), {*vente.id}).toString(),
        QStringLiteral("VALIDE"));
}

TEST_F(EnregistrementVenteTest, CancellingACreditSaleCancelsItsUnpaidReceivableOnly) {
    const VenteGroupe libre = vendre({ligne(savon, 2)}, QStringLiteral("CREDIT"), clientId);
    // No money came in for a credit sale, so cancelling it closes the receivable and must write no
    // cash movement.
    ventes.annulerVente(*libre.id, QStringLiteral("Retour"));
    const auto creance =
        db().firstRow(QStringLiteral("SELECT * FROM creances_clients WHERE venteGroupeId = ?"), {*libre.id});
    EXPECT_EQ(creance->value("statut").toString(), QStringLiteral("ANNULEE"));
    EXPECT_EQ(creance->value("motifAnnulation").toString(), QStringLiteral("Retour"));
    EXPECT_EQ(creance->value("utilisateurAnnulation").toString(), QStringLiteral("Awa Test"));
    EXPECT_FALSE(creance->value("dateAnnulation").isNull());
    EXPECT_EQ(compter(QStringLiteral("mouvements_caisse")), 0);

    const VenteGroupe payee = vendre({ligne(savon, 2)}, QStringLiteral("CREDIT"), clientId);
    const QVariant creanceId =
        valeur(QStringLiteral("SELECT id FROM creances_clients WHERE venteGroupeId = ?"), {*payee.id});
    // A payment of 500 is written directly, and the receivable is then brought into line with it:
    // of 1500 owed, 500 is paid and 1000 remains.
    db().execute(
        QStringLiteral("INSERT INTO paiements_creances (reference, creanceId, montant, modePaiement, "
                       "datePaiement, entrepriseId, etablissementId) VALUES ('PCR-1', ?, 500, 'ESPECES', ?, "
                       "1, 1)"),
        {creanceId, date()});
    db().execute(QStringLiteral("UPDATE creances_clients SET montantPaye = 500, resteDu = 1000, statut = "
                                "'PARTIELLE' WHERE id = ?"),
                 {creanceId});
    const auto avant = comptes();
    // Once the customer has paid something, the cancellation is refused as a whole: the counts
    // stay equal and the stock keeps the sale's 18.
    EXPECT_EQ(messageErreur([&] { ventes.annulerVente(*payee.id, QString()); }),
              VenteService::messageCreanceAvecPaiements());
    EXPECT_EQ(comptes(), avant);
    EXPECT_EQ(stockX2(savon), 18);
}

TEST_F(EnregistrementVenteTest, CancellationPutsHalfUnitsBackWhateverTheStockIsNow) {
    // Without this setting, 3 halves of savon would be refused as an invalid quantity.
    db().execute(QStringLiteral("UPDATE produits SET venteDemiUnite = 1 WHERE id = ?"), {savon});
    const VenteGroupe vente = vendre({ligne(savon, 3)});
    EXPECT_EQ(stockX2(savon), 17);
    // Empties the stock after the sale, as an inventory could. The cancellation must add its 3
    // halves to what is there now and not bring back the 20 from before the sale.
    db().execute(QStringLiteral("UPDATE produits SET stockX2 = 0, stock = 0 WHERE id = ?"), {savon});
    ventes.annulerVente(*vente.id, QString());
    EXPECT_EQ(stockX2(savon), 3);
    // The column in units must follow the one in halves: 3 halves are 1.5.
    EXPECT_EQ(valeur(QStringLiteral("SELECT stock FROM produits WHERE id = ?"), {savon}).toDouble(), 1.5);
}

// Halves taken by hand from two lots come back whole: each lot and its twin agree after the
// sale and after the cancellation.
TEST_F(EnregistrementVenteTest, HandPickedHalvesComeBackToBothLotsOnCancellation) {
    // Hides the fixture's helper of the same name inside this test. It returns both columns of a
    // lot, units and halves, so that one comparison catches a lot whose two figures have drifted
    // apart.
    const auto lot = [&](qint64 id) {
        return std::pair{
            lotDisponible(id),
            valeur(QStringLiteral("SELECT quantiteDisponibleX2 FROM lots WHERE id = ?"), {id}).toLongLong()};
    };
    // A line of one unit shared by hand between the two lots. The two shares must add up to 1 to
    // match the line's 2 halves.
    const auto manuelle = [&](double a, double b) {
        return LignePanier(article(lait), QuantiteX2(2), ModeSelectionLots::manuel,
                           {LotConsomme{lotProche, a, QStringLiteral("L-A"), {}},
                            LotConsomme{lotLoin, b, QStringLiteral("L-B"), {}}});
    };
    // 0,3 + 0,7 would leave 4.7 beside a twin of 9, and 5.2 once cancelled.
    EXPECT_THROW(vendre({manuelle(0.3, 0.7)}), VenteException);
    // The refused sale must leave the lot as it was, in both columns.
    EXPECT_EQ(lot(lotProche), (std::pair{5.0, qint64{10}}));

    const VenteGroupe vente = vendre({manuelle(0.5, 0.5)});
    // Half a unit out of 5 leaves 4.5, and one half out of 10 leaves 9.
    EXPECT_EQ(lot(lotProche), (std::pair{4.5, qint64{9}}));
    EXPECT_EQ(lot(lotLoin), (std::pair{4.5, qint64{9}}));
    EXPECT_EQ(stockX2(lait), 18);

    horloge.avancer(1000);
    ventes.annulerVente(*vente.id, QString());
    EXPECT_EQ(lot(lotProche), (std::pair{5.0, qint64{10}}));
    EXPECT_EQ(lot(lotLoin), (std::pair{5.0, qint64{10}}));
    EXPECT_EQ(stockX2(lait), 20);
    EXPECT_EQ(valeur(QStringLiteral("SELECT stock FROM produits WHERE id = ?"), {lait}).toDouble(), 10.0);
}

// A sale carried over from the old per-line table names a product that never had an
// identifier: the cancellation gives it one, as a sale would.
TEST_F(EnregistrementVenteTest, MigratedSaleWithoutIdentifiersCanBeCancelled) {
    // Written straight into the tables, so the stock was never taken down for this sale and is
    // still at 20.
    const qint64 venteId = vente(QStringLiteral("HIST-7"), std::nullopt, 1500, QStringLiteral("CHEQUE"));
    detail(venteId, savon, QStringLiteral("Savon"), QVariant(), 1, 600, 1500, 1500);
    ventes.annulerVente(venteId, QString());
    EXPECT_EQ(valeur(QStringLiteral("SELECT syncId FROM produits WHERE id = ?"), {savon}).toString(),
              QStringLiteral("product-legacy-1-1-%1").arg(savon));
    // Cancelling puts one unit back on top of the untouched 20, hence 22 and not 20.
    EXPECT_EQ(stockX2(savon), 22);
}

TEST_F(EnregistrementVenteTest, CancellationLooksForTheCashInflowInTheActiveContextOnly) {
    const VenteGroupe vente = vendre({ligne(savon, 2)});
    // A movement of another establishment with the same reference must not be paid back.
    const qint64 autre = etablissement(QStringLiteral("B"));
    const qint64 autreCaisse = db().rawInsert(
        QStringLiteral(
            "INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, entrepriseId, "
            "etablissementId) VALUES (?, 0, 9000, 'ouverte', 1, ?)"),
        {date(), autre});
    db().execute(
        QStringLiteral("INSERT INTO mouvements_caisse (caisseId, dateMouvement, type, montant, soldeApres, "
                       "reference, origine, entrepriseId, etablissementId) VALUES (?, ?, 'entree', 9000, "
                       "9000, ?, 'VENTE', 1, ?)"),
        {autreCaisse, date(), vente.reference, autre});
    ventes.annulerVente(*vente.id, QString());
    // 10 000 plus 1500 from the sale, minus the same 1500. Picking the other movement, or adding
    // both, would give another balance.
    EXPECT_EQ(solde(), 10000.0);
}

TEST_F(EnregistrementVenteTest, NearExpiryWarningsAtZeroOneTwentyNineAndThirtyDays) {
    struct Cas {
        QString peremption;
        QString attendu;
    };
    // The clock stands at 2026-03-05, so the dates fall 0, 1, 29 and 30 days ahead. Day 29 still
    // warns and day 30 no longer does.
    const QList<Cas> cas{
        {"2026-03-05", "Le lot L-A du produit Lait expire aujourd’hui."},
        {"2026-03-06", "Le lot L-A du produit Lait expire dans 1 jour(s)."},
        {"2026-04-03", "Le lot L-A du produit Lait expire dans 29 jour(s)."},
        {"2026-04-04", ""},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.peremption.toStdString());
        db().execute(QStringLiteral("UPDATE lots SET datePeremption = ? WHERE id = ?"),
                     {c.peremption, lotProche});
        // Two units fit inside the nearer lot, so FEFO needs only that one and at most one warning
        // can appear. Even the latest date tried comes before that of lotLoin, so the order of the
        // lots holds.
        const QStringList textes = ventes.recupererAvertissementsPeremptionProche({ligne(lait, 4)});
        EXPECT_EQ(textes, c.attendu.isEmpty() ? QStringList{} : QStringList{c.attendu});
    }
    // A manual choice warns about the hand-picked lot only.
    db().execute(QStringLiteral("UPDATE lots SET datePeremption = '2026-03-10' WHERE id = ?"), {lotProche});
    // lotProche now expires in five days and would warn under FEFO, but the line takes its unit
    // from lotLoin, which is months away.
    const LignePanier manuelle(article(lait), QuantiteX2(2), ModeSelectionLots::manuel,
                               {LotConsomme{lotLoin, 1.0, QStringLiteral("L-B"), std::nullopt}});
    EXPECT_EQ(ventes.recupererAvertissementsPeremptionProche({manuelle}), QStringList{});
}

TEST_F(EnregistrementVenteTest, PagesWalkTheHistoryNewestFirstWithoutGaps) {
    // The first three sales share one instant and the last two another, a day later. Equal dates
    // force the order, and the cursor between pages, to rely on something besides the date.
    for (int i = 0; i < 5; ++i)
        vente(QStringLiteral("VTE-%1").arg(i), std::nullopt, 100, QStringLiteral("ESPECES"),
              QStringLiteral("VALIDE"), QStringLiteral("2026-03-0%1T10:00:00.000").arg(i < 3 ? 1 : 2));
    QStringList lues;
    std::optional<CurseurVente> curseur;
    int pages = 0;
    do {
        // Pages of two give VTE-4 and VTE-3, then VTE-2 and VTE-1, then VTE-0 alone. The second
        // break falls between two sales of the same instant, where a cursor on the date alone
        // would skip or repeat one.
        const PageVentes page = ventes.recupererPageVentes(2, curseur);
        for (const auto& v : page.ventes)
            lues << v.reference;
        // An empty cursor ends the walk. The limit of ten pages is there so that a cursor that
        // never empties fails the test instead of hanging it.
        curseur = page.suivant;
        ++pages;
    } while (curseur && pages < 10);
    EXPECT_EQ(lues, (QStringList{"VTE-4", "VTE-3", "VTE-2", "VTE-1", "VTE-0"}));
    EXPECT_EQ(pages, 3);
}

} // namespace

namespace {

// The same, on a file layer that fails the disk the way the tests ask.
class CommitIncertainVenteTest : public EnregistrementVenteTest {
protected:
    // Simulates the disk faults. A test arms one just before the operation it should hit, and
    // pannesDonnees() tells how many were actually delivered.
    test::VfsDePanne disque;
};

} // namespace

TEST_F(CommitIncertainVenteTest, ARetryOfTheSameCartRecordsOneSaleWhateverTheCommitDid) {
    // What the first attempt must report: Refusee means an error and nothing stored, Enregistree
    // means that the call returns the sale although the sync of its commit failed.
    enum class Issue { Refusee, Enregistree };
    struct Cas {
        const char* nom;
        // Arms the fault. It runs last before the first attempt, after the baseline has been read.
        std::function<void()> panne;
        Issue premiere;
        // The sentence the cashier reads after a refused first attempt.
        QString message;
    };
    const QList<Cas> cas{
        {"fails before the commit",
         [&] {
             // Fails inside the transaction and not on the disk, so this case is left out of the
             // check on the number of disk faults.
             db().execute(QStringLiteral("CREATE TRIGGER test_refus BEFORE INSERT ON journal_audit BEGIN "
                                         "SELECT RAISE(ABORT, 'refus de test'); END"));
         },
         Issue::Refusee, QStringLiteral("La base de données est momentanément indisponible. Réessayez.")},
        {"the sync of the commit fails and the sale is lost", [&] { disque.echouerSyncJournal(); },
         Issue::Refusee, QStringLiteral("La base de données est momentanément indisponible. Réessayez.")},
        {"the disk is full at the commit", [&] { disque.remplirDisque(); }, Issue::Refusee,
         QStringLiteral("Le disque est plein : libérez de la place, puis réessayez.")},
        {"the disk is full at the commit's sync", [&] { disque.remplirDisqueAuSync(); }, Issue::Refusee,
         QStringLiteral("Le disque est plein : libérez de la place, puis réessayez.")},
        // What the write-ahead log holds shows at the next opening, as after a crash.
        {"the sync of the commit fails and the sale is kept",
         [&] {
             // The sync reports an error, yet the log keeps what was written. The service cannot
             // trust the error alone and has to look for the sale before it answers.
             disque.echouerSyncJournal();
             disque.garderJournal();
         },
         Issue::Enregistree, QString()},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        horloge.avancer(1000);
        // Drawn once and passed to both attempts. It is what lets the second call recognise a sale
        // that the first one did store.
        const QString reference = ventes.nouvelleReference();
        const QList<LignePanier> panier{ligne(savon, 2), ligne(lait, 2)};
        const auto avant = comptes();
        // Each case ends with one sale recorded, so stock and balance drift from pass to pass and
        // are compared with their values at the start of the case.
        const qint64 savonAvant = stockX2(savon);
        const double soldeAvant = solde();
        // First attempt and retry go through this same call, with the same cart and the same
        // reference.
        const auto enregistrer = [&] {
            return ventes.enregistrerVenteAvecDetails(std::nullopt, std::nullopt, panier,
                                                      QStringLiteral("ESPECES"), reference);
        };
        // The counter runs on from case to case, so only its increase shows that this fault
        // struck.
        const int pannesAvant = disque.pannesDonnees();
        c.panne();

        if (c.premiere == Issue::Refusee) {
            // A try block instead of EXPECT_THROW, because the exception itself is needed to check
            // the French sentence the cashier would read.
            try {
                enregistrer();
                ADD_FAILURE() << "the first attempt was reported as recorded";
            } catch (const std::exception& e) {
                EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(e, QStringLiteral("fr")),
                          c.message);
            }
            EXPECT_EQ(comptes(), avant);
            EXPECT_EQ(stockX2(savon), savonAvant);
        } else {
            // Never a false failure: the sale found after reopening is the answer.
            const VenteGroupe trouvee = enregistrer();
            EXPECT_EQ(trouvee.reference, reference);
            EXPECT_EQ(trouvee.montantTotal, 2500.0);
        }
        // Without this check, a fault that was armed but never reached would let the case pass for
        // the wrong reason.
        if (QString::fromLatin1(c.nom) != QStringLiteral("fails before the commit")) {
            EXPECT_GT(disque.pannesDonnees(), pannesAvant) << "the fault was never hit";
        }
        // The disk and the journal table must behave normally again before the retry, which is
        // expected to meet no fault.
        disque.garderJournal(false);
        db().execute(QStringLiteral("DROP TRIGGER IF EXISTS test_refus"));

        // The cashier tries again with the same cart: one sale in the end, never two.
        if (c.premiere == Issue::Refusee) {
            EXPECT_EQ(enregistrer().reference, reference);
        } else {
            // Here the sale already exists, so the retry is turned away by its reference instead
            // of being recorded a second time.
            EXPECT_EQ(messageErreur(enregistrer),
                      QStringLiteral("Vente %1 déjà enregistrée.").arg(reference));
        }
        EXPECT_EQ(
            valeur(QStringLiteral("SELECT COUNT(*) FROM ventes_groupes WHERE reference = ?"), {reference})
                .toLongLong(),
            1);
        // Two lines in the cart, so two stock exits. Four would mean that the goods left twice.
        EXPECT_EQ(
            valeur(QStringLiteral("SELECT COUNT(*) FROM mouvements_stock WHERE reference = ?"), {reference})
                .toLongLong(),
            2);
        EXPECT_EQ(
            valeur(QStringLiteral("SELECT COUNT(*) FROM mouvements_caisse WHERE reference = ?"), {reference})
                .toLongLong(),
            1);
        EXPECT_EQ(valeur(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE description = ?"),
                         {QStringLiteral("Validation de la vente ") + reference})
                      .toLongLong(),
                  1);
        // One unit of savon and 2500 in cash, counted once, whichever of the two attempts stored
        // the sale.
        EXPECT_EQ(stockX2(savon), savonAvant - 2);
        EXPECT_EQ(solde(), soldeAvant + 2500.0);
    }
}

TEST_F(CommitIncertainVenteTest, ACancellationAndARegisterClosingKeptByTheDiskAreReportedDone) {
    const VenteGroupe vente = vendre({ligne(savon, 2)});
    disque.echouerSyncJournal();
    disque.garderJournal();
    // The commit's sync fails but its content survives, so the cancellation has to be reported as
    // done. An error here would push the cashier to cancel again.
    EXPECT_NO_THROW(ventes.annulerVente(*vente.id, QStringLiteral("Erreur")));
    disque.garderJournal(false);
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT statut FROM ventes_groupes WHERE id = ?"), {*vente.id}).toString(),
        QStringLiteral("ANNULEE"));
    EXPECT_EQ(stockX2(savon), 20);

    horloge.avancer(1000);
    disque.echouerSyncJournal();
    disque.garderJournal();
    // The counted amount equals the expected balance: the sale brought in 1500 and its
    // cancellation took it out again, back to 10 000.
    const Caisse fermee = caisse.fermerCaisse(QString(), 10000);
    disque.garderJournal(false);
    EXPECT_EQ(fermee.id, std::optional<qint64>(caisseId));
    EXPECT_EQ(fermee.statut, Caisse::statutCloturee);

    // Lost by the disk: the opening is reported failed, and nothing is open.
    horloge.avancer(1000);
    // This time the log is not kept, so the new register really is lost and the error is the true
    // answer.
    disque.echouerSyncJournal();
    EXPECT_THROW(caisse.ouvrirCaisse(QString(), 5000), DatabaseException);
    // No row at all makes the value invalid, which proves that neither the old register nor the
    // new one is open.
    EXPECT_FALSE(valeur(QStringLiteral("SELECT id FROM caisses WHERE statut = 'ouverte'")).isValid());
    // One fault each for the cancellation, the closing and the opening, so none of the three
    // passed without its failure.
    EXPECT_EQ(disque.pannesDonnees(), 3);
}

TEST_F(EnregistrementVenteTest, TheSaleTakesPriceCostAndNameFromTheStoredProduct) {
    // alterer receives a line that has already been read, and refus holds the sentence expected.
    // An empty refus means that the sale must go through.
    struct Cas {
        const char* nom;
        std::function<void(LignePanier&)> alterer;
        QString refus;
    };
    const QList<Cas> cas{
        {"cashier's price", [](LignePanier& l) { l.produit.prixVente = 1; },
         QStringLiteral("Le prix de Savon a changé : 1 → 1500. Vérifiez le panier.")},
        {"price of zero", [](LignePanier& l) { l.produit.prixVente = 0; },
         QStringLiteral("Le prix de Savon a changé : 0 → 1500. Vérifiez le panier.")},
        {"cart filled before a price change",
         [&](LignePanier&) {
             // Changes the table and not the line: the cart still says 1500 while the product now
             // costs 1750, as when a price is revised during checkout.
             db().execute(QStringLiteral("UPDATE produits SET prixVente = 1750 WHERE id = ?"), {savon});
         },
         QStringLiteral("Le prix de Savon a changé : 1500 → 1750. Vérifiez le panier.")},
        {"renamed line and zero cost",
         [](LignePanier& l) {
             // Name and cost play no part in what the customer agreed to pay, so a difference
             // there is not refused. The stored values are simply used in place of the cart's.
             l.produit.nom = QStringLiteral("Savon C");
             l.produit.prixAchat = 0;
         },
         QString()},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        LignePanier modifiee = ligne(savon, 4);
        // Must come after the line is built, otherwise the price change in the table would already
        // be in the cart and there would be nothing to refuse.
        c.alterer(modifiee);
        const auto avant = comptes();
        if (!c.refus.isEmpty()) {
            EXPECT_EQ(messageErreur(
                          [&] { ventes.verifierVente(std::nullopt, {modifiee}, QStringLiteral("ESPECES")); }),
                      c.refus);
            // Caught by its own type, because the exception also names the product whose price
            // moved, and not only the sentence.
            try {
                vendre({modifiee});
                ADD_FAILURE() << "recorded at the cart's price";
            } catch (const PrixModifieException& e) {
                EXPECT_EQ(e.message(), c.refus);
                EXPECT_EQ(e.produitId(), savon);
            }
            EXPECT_EQ(comptes(), avant);
        } else {
            const VenteGroupe vente = vendre({modifiee});
            const auto detail = db().firstRow(
                QStringLiteral("SELECT nomProduit, prixAchatUnitaire, prixVenteUnitaire, beneficeLigne FROM "
                               "details_ventes WHERE venteId = ?"),
                {*vente.id});
            ASSERT_TRUE(detail);
            EXPECT_EQ(detail->value("nomProduit").toString(), QStringLiteral("Savon"));
            EXPECT_EQ(detail->value("prixAchatUnitaire").toDouble(), 600.0);
            // Two units sold at 1500 make 3000, and at the stored cost of 600 they cost 1200, so
            // the profit is 1800. The cart's cost of 0 would have shown 3000.
            EXPECT_EQ(detail->value("beneficeLigne").toDouble(), 3000.0 - 1200.0);
            EXPECT_EQ(valeur(QStringLiteral("SELECT coutTotal FROM ventes_groupes WHERE id = ?"), {*vente.id})
                          .toDouble(),
                      1200.0);
            EXPECT_EQ(
                valeur(QStringLiteral("SELECT produitNom FROM ventes WHERE venteGroupeId = ?"), {*vente.id})
                    .toString(),
                QStringLiteral("Savon"));
        }
        // Undoes the case that raised the price to 1750. The next line is read from this table and
        // must start again from 1500.
        db().execute(QStringLiteral("UPDATE produits SET prixVente = 1500 WHERE id = ?"), {savon});
    }
}

TEST_F(EnregistrementVenteTest, TheCustomerNameOfACreditSaleIsStoredCleaned) {
    horloge.avancer(1000);
    // The name carries a right-to-left override, a null character and an escape character, with
    // spaces at both ends. The control characters must vanish and the ends be trimmed, while the
    // space between the two words stays.
    const VenteGroupe vente = ventes.enregistrerVenteAvecDetails(
        clientId,
        QStringLiteral(" Mme") + QChar(0x202E) + QStringLiteral(" Ngo") + QChar(0) + QStringLiteral("\x1B "),
        {ligne(savon, 2)}, QStringLiteral("CREDIT"));
    EXPECT_EQ(
        valeur(QStringLiteral("SELECT clientNom FROM ventes_groupes WHERE id = ?"), {*vente.id}).toString(),
        QStringLiteral("Mme Ngo"));
    // The customer's name is also copied into the stock movement, and that copy must be the
    // cleaned one too.
    EXPECT_EQ(valeur(QStringLiteral("SELECT observation FROM mouvements_stock WHERE reference = ?"),
                     {vente.reference})
                  .toString(),
              QStringLiteral("Mme Ngo"));
}

TEST_F(EnregistrementVenteTest, ASaleWhoseTotalIsNoMoneyAmountWritesNothing) {
    // A price at the catalogue's ceiling, sold three times over: past the bound of any amount.
    db().execute(QStringLiteral("UPDATE produits SET prixVente = 1e12 WHERE id = ?"), {savon});
    const double soldeAvant = solde();
    const auto avant = comptes();
    // Both modes are tried because they store the total in different places, the register for one
    // and a receivable for the other.
    for (const QString& mode : {QStringLiteral("ESPECES"), QStringLiteral("CREDIT")}) {
        SCOPED_TRACE(mode.toStdString());
        EXPECT_EQ(messageErreur([&] {
                      // Six halves are three units, so the total would be 3e12. The credit sale
                      // gets its customer because without one it would be refused for that reason
                      // and not for its amount.
                      vendre({ligne(savon, 6)}, mode,
                             mode == QStringLiteral("CREDIT") ? std::optional<qint64>(clientId)
                                                              : std::nullopt);
                  }),
                  MontantBorne::messageInvalide());
        EXPECT_EQ(comptes(), avant);
        EXPECT_EQ(solde(), soldeAvant);
    }
}
