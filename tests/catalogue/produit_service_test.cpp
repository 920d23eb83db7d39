/*
 * Tests how products are created, edited, deleted, listed and valued, by calling the product
 * service and then reading the database it wrote to. Setup goes through the service itself,
 * through stock adjustments, or through raw SQL where a test needs a row in a state it wants to
 * fix exactly. For refusals, the recurring pattern is to take a text snapshot of the tables, run
 * the refused calls, compare their messages, and check that the snapshot has not moved. Permission
 * tests withdraw rights one at a time, and a withdrawn right stays withdrawn for the rest of that
 * test.
 */
#include "catalogue/code_produit_exception.h"
#include "catalogue/produit_exception.h"
#include "catalogue_fixture.h"
#include "core/organisation_de_test.h"
#include "core/permission_refusee_exception.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <limits>

using namespace zelvan;
using zelvan::test::echecDe;

namespace {

// GoogleTest builds a new instance for each TEST_F, so ids, rights and mode set in one test do not
// reach the next through this object.
class Produits : public zelvan::test::CatalogueTest {
protected:
    // The defaults make a product that creation accepts, so a test changes only the field it is
    // about. Leaving the code empty is meaningful: creation then generates one, which needs a
    // right of its own.
    static Produit nouveau(const QString& nom, double stock = 0, const QString& code = QString()) {
        Produit p;
        p.nom = nom;
        p.categorie = QStringLiteral("Épicerie");
        p.prixVente = 500;
        p.stock = stock;
        p.codeBarres = code;
        return p;
    }
    // A missing row does not fail here: value_or turns it into an empty SqlRow, so the caller gets
    // whatever fromMap builds from no columns. Tests read a product again through this after stock
    // has moved behind their in-memory copy.
    Produit relire(qint64 id) {
        return Produit::fromMap(
            db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id}).value_or(SqlRow()));
    }
    // The table name is spliced into the SQL because SQLite binds values, not identifiers; pass
    // literals only.
    qint64 nombre(const QString& table) {
        return compter(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    }
    // Keeps one entry per event, in the order evenements returns them, so comparing with a full
    // list checks the number of events as well as their kind.
    QStringList operations(const QString& type) {
        QStringList ops;
        for (const auto& e : evenements(type)) {
            ops << e.value(QStringLiteral("operation")).toString();
        }
        return ops;
    }
    // Every table a product operation writes, to show that a refusal left all of them alone.
    QString tout() {
        QStringList lignes{empreinte()};
        for (const auto& table :
             {QStringLiteral("produits"), QStringLiteral("mouvements_stock"),
              QStringLiteral("stock_adjustments_sync"), QStringLiteral("sync_local_entity_state")}) {
            // A count reveals added or removed rows but not a row changed in place; the product
            // line below covers that for the main columns.
            lignes << QString::number(nombre(table));
        }
        // In SQL, joining text with NULL gives NULL, and group_concat skips NULLs. Without IFNULL,
        // a product with no stockX2 would vanish from the snapshot and its changes would go
        // unseen.
        lignes << db().scalar(
                          QStringLiteral("SELECT group_concat(nom || ':' || stock || ':' || "
                                         "IFNULL(stockX2, 'null') || ':' || prixAchat || ':' || suiviLots) "
                                         "FROM produits"))
                      ->toString();
        return lignes.join(QLatin1Char('\n'));
    }
};

} // namespace

// The acceptance, end to end on one database in hybrid mode.
TEST_F(Produits, CreationDeletionAndScanOfAHybridEstablishment) {
    // The mode is set before the first creation because the test goes on to read the sync events
    // which that creation leaves.
    modeHybride();
    const Produit cree = produits.ajouterProduit(nouveau(QStringLiteral("Savon"), 3));
    ASSERT_TRUE(cree.id);
    // No code was given, so this one was generated: the prefix, then exactly 32 uppercase
    // hexadecimal digits. The anchors reject anything before or after.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ZSP-[0-9A-F]{32}$")).match(cree.codeBarres).hasMatch())
        << cree.codeBarres.toStdString();
    EXPECT_EQ(cree.stock, 3);
    // stockX2 holds the stock in half units, so 3 units are kept as 6.
    EXPECT_EQ(cree.stockX2, 6);
    const SqlRows lignesCodes =
        db().rawQuery(QStringLiteral("SELECT * FROM codes_produits WHERE produitId = ?"), {*cree.id});
    ASSERT_EQ(lignesCodes.size(), 1);
    EXPECT_EQ(lignesCodes[0].value(QStringLiteral("code")), cree.codeBarres);
    EXPECT_EQ(lignesCodes[0].value(QStringLiteral("source")), QStringLiteral("INTERNE"));
    EXPECT_EQ(lignesCodes[0].value(QStringLiteral("typeCode")), QStringLiteral("INTERNE"));
    EXPECT_EQ(lignesCodes[0].value(QStringLiteral("estPrincipal")).toInt(), 1);
    EXPECT_EQ(lignesCodes[0].value(QStringLiteral("actif")).toInt(), 1);
    // The first count ties the movement to this product and type; the next one, over the whole
    // table, shows that no other movement was written beside it.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM mouvements_stock WHERE produitId = ? AND "
                                     "typeMouvement = 'stock_initial'"),
                      {*cree.id}),
              1);
    EXPECT_EQ(nombre(QStringLiteral("mouvements_stock")), 1);
    EXPECT_EQ(operations(QStringLiteral("product")), QStringList{QStringLiteral("create")});
    EXPECT_EQ(operations(QStringLiteral("productCode")), QStringList{QStringLiteral("create")});
    EXPECT_EQ(evenements(QStringLiteral("stockAdjustmentAggregate")).size(), 1);
    // The product event carries stock 0; the initial stock travels as the aggregate.
    EXPECT_TRUE(evenements(QStringLiteral("product"))[0]
                    .value(QStringLiteral("payload"))
                    .toString()
                    .contains(QStringLiteral("\"stock\":0")));

    // A product created with stock 0 adds neither a movement nor an aggregate, so both counts stay
    // at the 1 left by Savon.
    const Produit vide = produits.ajouterProduit(nouveau(QStringLiteral("Bougie"), 0));
    EXPECT_EQ(nombre(QStringLiteral("mouvements_stock")), 1);
    EXPECT_EQ(evenements(QStringLiteral("stockAdjustmentAggregate")).size(), 1);
    // Both sync ids have to be read before the deletion, since the rows that hold them are gone
    // afterwards and the events can only be found by these ids.
    const QString syncCode =
        db().scalar(QStringLiteral("SELECT syncId FROM codes_produits WHERE produitId = ?"), {*vide.id})
            ->toString();
    const QString syncProduit =
        db().scalar(QStringLiteral("SELECT syncId FROM produits WHERE id = ?"), {*vide.id})->toString();
    produits.supprimerProduit(*vide.id);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM produits WHERE id = ?"), {*vide.id}), 0);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM codes_produits WHERE produitId = ?"), {*vide.id}),
              0);
    // The code and the product are each announced as deleted under their own sync id; one event
    // does not stand for both.
    for (const auto& [type, id] : {std::pair{QStringLiteral("productCode"), syncCode},
                                   std::pair{QStringLiteral("product"), syncProduit}}) {
        // The newest event is taken because the same entity may already have an earlier one, such
        // as its creation.
        const auto evenement = db().firstRow(
            QStringLiteral("SELECT operation, payload FROM sync_outbox WHERE entityType = ? AND entityId = ? "
                           "ORDER BY id DESC LIMIT 1"),
            {type, id});
        ASSERT_TRUE(evenement) << type.toStdString();
        EXPECT_EQ(evenement->value(QStringLiteral("operation")), QStringLiteral("delete"));
        EXPECT_TRUE(evenement->value(QStringLiteral("payload"))
                        .toString()
                        .contains(QStringLiteral("\"tombstone\":true")));
        // This selects the tombstone column itself, not a count, so the 1 is the flag's value.
        EXPECT_EQ(
            compter(QStringLiteral("SELECT tombstone FROM sync_local_entity_state WHERE entityType = ? AND "
                                   "entityId = ?"),
                    {type, id}),
            1);
    }

    // Three forms of the code are at play. The input has outer and inner spaces, the product keeps
    // it trimmed with the inner spaces, and codeNormalise drops them all. The scan further down
    // uses the bare digits and still finds the product, so matching does not depend on how the
    // code was typed.
    const Produit lait =
        produits.ajouterProduit(nouveau(QStringLiteral("Lait"), 0, QStringLiteral(" 4006 3813 33931 ")));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT codeNormalise FROM codes_produits WHERE produitId = ?"),
                          {*lait.id})
                  ->toString(),
              QStringLiteral("4006381333931"));
    EXPECT_EQ(lait.codeBarres, QStringLiteral("4006 3813 33931"));
    const auto trouve = codes.rechercherProduitParCode(QStringLiteral("4006381333931"));
    ASSERT_TRUE(trouve);
    EXPECT_EQ(trouve->id, lait.id);
}

// Each case breaks one rule, and the message is compared so that a case refused for some other
// reason fails the test.
TEST_F(Produits, CreationRefusalsTouchNothing) {
    produits.ajouterProduit(nouveau(QStringLiteral("Pain"), 0, QStringLiteral("ABC-1")));
    const QString avant = tout();
    Produit lots = nouveau(QStringLiteral("Vaccin"), 2);
    // The stock of 2 matters: a product tracked by lots must start at zero, because its stock
    // comes in with its lots.
    lots.suiviLots = true;
    // The values sit close to the limits. -0.5 is a whole number of half units, so only its sign
    // is wrong, while 0.25 doubles to 0.5 and is no whole half unit. "abc-1" clashes with the
    // stored "ABC-1", so case does not make a code different. In 4006381333932 the first twelve
    // digits give a weighted sum of 89, which calls for a check digit of 1, not 2.
    const std::vector<std::pair<Produit, QString>> cas{
        {nouveau(QStringLiteral("  ")), QStringLiteral("Le nom du produit est obligatoire.")},
        {nouveau(QStringLiteral("Riz"), -0.5), QStringLiteral("Le stock initial ne peut pas être négatif.")},
        {lots,
         QStringLiteral("Créez le produit avec un stock nul, puis ajoutez un lot pour enregistrer son stock "
                        "initial.")},
        {nouveau(QStringLiteral("Riz"), 0, QStringLiteral("abc-1")),
         QStringLiteral("Ce code est déjà associé à un autre produit.")},
        {nouveau(QStringLiteral("Riz"), 0, QStringLiteral("4006381333932")),
         QStringLiteral("Le code EAN-13 ou sa clé de contrôle est invalide.")},
        {nouveau(QStringLiteral("Riz"), 0.25),
         QStringLiteral("La variation doit être un nombre entier de demi-unités.")},
    };
    for (const auto& [produit, message] : cas) {
        EXPECT_EQ(echecDe([&] { produits.ajouterProduit(produit); }), message) << produit.nom.toStdString();
    }
    // One comparison after the loop is enough, since a row left by any of the cases would still be
    // there.
    EXPECT_EQ(tout(), avant);
}

TEST_F(Produits, PricesStocksAndNamesAreCheckedBeforeAnyWrite) {
    const Produit existant = produits.ajouterProduit(nouveau(QStringLiteral("Pain")));
    const QString avant = tout();
    const double infini = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each entry holds a change rather than a finished product, so the same bad value can be
    // applied to a new product and to an existing one. 1e300 is finite and positive yet refused,
    // so prices have an upper bound too. The 121 letters are one over the limit of 120.
    const struct {
        const char* nom;
        std::function<void(Produit&)> saisir;
        QString message;
    } cas[] = {
        {"negative price", [](Produit& p) { p.prixVente = -5; }, ProduitService::messagePrixVenteInvalide()},
        {"infinite price", [&](Produit& p) { p.prixVente = infini; },
         ProduitService::messagePrixVenteInvalide()},
        {"absurd price", [](Produit& p) { p.prixVente = 1e300; }, ProduitService::messagePrixVenteInvalide()},
        {"NaN price", [&](Produit& p) { p.prixVente = nan; }, ProduitService::messagePrixVenteInvalide()},
        {"negative purchase price", [](Produit& p) { p.prixAchat = -1; },
         ProduitService::messagePrixAchatInvalide()},
        {"NaN stock", [&](Produit& p) { p.stock = nan; }, ProduitService::messageStockInvalide()},
        {"name too long", [](Produit& p) { p.nom = QString(121, QLatin1Char('a')); },
         QStringLiteral("Le nom du produit ne doit pas dépasser 120 caractères.")},
        {"name of controls only", [](Produit& p) { p.nom = QString::fromUtf8("\u202E \u2066"); },
         QStringLiteral("Le nom du produit est obligatoire.")},
    };
    // The name made of controls shows an order that must hold: removing U+202E and U+2066 leaves a
    // single space, so the name has to be trimmed after the removal for the empty check to catch
    // it.
    for (const auto& c : cas) {
        // Several cases expect the same message, so the trace is what tells which one failed.
        SCOPED_TRACE(c.nom);
        Produit cree = nouveau(QStringLiteral("Riz"));
        c.saisir(cree);
        EXPECT_EQ(echecDe([&] { produits.ajouterProduit(cree); }), c.message);
        // A fresh copy of the stored product each time, so the bad value of one case does not
        // carry over into the next.
        Produit modifie = existant;
        c.saisir(modifie);
        EXPECT_EQ(echecDe([&] { produits.modifierProduit(modifie); }), c.message);
    }
    EXPECT_EQ(tout(), avant);

    // A name is stored trimmed and without the characters that turn it around on a receipt.
    Produit nomme = nouveau(QStringLiteral("  ") + QChar(0x202E) + QStringLiteral("Savon") + QChar(0x2069) +
                            QStringLiteral(" C") + QChar(0) + QStringLiteral("  "));
    EXPECT_EQ(produits.ajouterProduit(nomme).nom, QStringLiteral("Savon C"));
}

TEST_F(Produits, CreationPermissions) {
    Produit cher = nouveau(QStringLiteral("Huile"));
    // Half a currency unit is enough to require the purchase price right; a check that first cut
    // the price to a whole number would read 0 and let it pass.
    cher.prixAchat = 0.5;
    autorisations.retirer(QStringLiteral("finances.prix_achat"));
    EXPECT_THROW(produits.ajouterProduit(cher), PermissionRefuseeException);
    EXPECT_NO_THROW(produits.ajouterProduit(nouveau(QStringLiteral("Sel"))));
    // Without a code, the creation generates one and needs that right as well.
    autorisations.retirer(QStringLiteral("codes_produits.generer"));
    EXPECT_THROW(produits.ajouterProduit(nouveau(QStringLiteral("Thé"))), PermissionRefuseeException);
    EXPECT_NO_THROW(produits.ajouterProduit(nouveau(QStringLiteral("Thé"), 0, QStringLiteral("THE-1"))));
    autorisations.retirer(QStringLiteral("produits.creer"));
    // The code is supplied so that the missing right to generate one, withdrawn above, cannot be
    // what a reader takes for the cause: Thé passed in this same form before the creation right
    // was removed.
    EXPECT_THROW(produits.ajouterProduit(nouveau(QStringLiteral("Café"), 0, QStringLiteral("CAF-1"))),
                 PermissionRefuseeException);
    // The two that passed are Sel and the Thé that came with a code; the refused calls left no
    // row.
    EXPECT_EQ(nombre(QStringLiteral("produits")), 2);
}

TEST_F(Produits, AFailingInitialStockRollsTheWholeCreationBack) {
    modeHybride();
    // The trigger makes the movement insert fail inside the database. This works only with a
    // non-zero initial stock, as a stock of 0 writes no movement and the creation would succeed.
    db().execute(QStringLiteral("CREATE TRIGGER refus_mouvement BEFORE INSERT ON mouvements_stock "
                                "BEGIN SELECT RAISE(ABORT, 'refus de test'); END"));
    const QString avant = tout();
    EXPECT_ANY_THROW(produits.ajouterProduit(nouveau(QStringLiteral("Savon"), 2)));
    EXPECT_EQ(tout(), avant);
    // These two tables are not among those tout() counts by name, so they are checked directly.
    // Nothing was created earlier in the test, hence zero rather than a comparison.
    EXPECT_EQ(nombre(QStringLiteral("codes_produits")), 0);
    EXPECT_EQ(nombre(QStringLiteral("sync_outbox")), 0);
}

TEST_F(Produits, EditKeepsTheStockAndMovesThePrimaryCode) {
    modeHybride();
    Produit p = produits.ajouterProduit(nouveau(QStringLiteral("Riz"), 0, QStringLiteral("RIZ-1")));
    produits.ajouterProduit(nouveau(QStringLiteral("Mil"), 0, QStringLiteral("MIL-1")));
    // The stock is moved by an adjustment because an edit refuses to change it.
    ajustements.ajusterDansTransaction(db(), QStringLiteral("test"), *p.id, std::nullopt,
                                       QStringLiteral("ajustement_manuel"), 2.5);
    // The copy in memory still says 0 while the row says 2.5, and an edit whose stock differs from
    // the row is refused, so the product has to be read again first.
    p = relire(*p.id);
    ASSERT_EQ(p.stock, 2.5);
    // Old rows keep no half-unit twin: turning halves on derives it from the stock.
    db().execute(QStringLiteral("UPDATE produits SET stockX2 = NULL WHERE id = ?"), {*p.id});
    // The in-memory copy must lose its value as well, so that neither side offers a half-unit
    // figure; the expected 5 can then only come from 2.5 times 2.
    p.stockX2.reset();
    p.nom = QStringLiteral("Riz parfumé");
    p.venteDemiUnite = true;
    p.codeBarres = QStringLiteral(" RIZ-2 ");
    produits.modifierProduit(p);

    const Produit apres = relire(*p.id);
    EXPECT_EQ(apres.nom, QStringLiteral("Riz parfumé"));
    EXPECT_EQ(apres.stock, 2.5);
    EXPECT_EQ(apres.stockX2, 5);
    EXPECT_EQ(apres.codeBarres, QStringLiteral("RIZ-2"));
    const SqlRows lignes = db().rawQuery(
        QStringLiteral(
            "SELECT code, estPrincipal, actif FROM codes_produits WHERE produitId = ? ORDER BY id"),
        {*p.id});
    // Changing the main code does not overwrite the old one. RIZ-1 stays as an active secondary
    // code, so old labels still scan, and RIZ-2 is added as the primary. Ordering by id puts the
    // older row first.
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_EQ(lignes[0].value(QStringLiteral("estPrincipal")).toInt(), 0);
    EXPECT_EQ(lignes[0].value(QStringLiteral("actif")).toInt(), 1);
    EXPECT_EQ(lignes[1].value(QStringLiteral("code")), QStringLiteral("RIZ-2"));
    EXPECT_EQ(lignes[1].value(QStringLiteral("estPrincipal")).toInt(), 1);
    // The two creations are Riz and Mil. The stock adjustment adds no product event, and the edit
    // adds one even though it changed several fields.
    EXPECT_EQ(operations(QStringLiteral("product")),
              (QStringList{QStringLiteral("create"), QStringLiteral("create"), QStringLiteral("update")}));
}

TEST_F(Produits, EditRefusals) {
    Produit p = produits.ajouterProduit(nouveau(QStringLiteral("Riz"), 0, QStringLiteral("RIZ-1")));
    produits.ajouterProduit(nouveau(QStringLiteral("Mil"), 0, QStringLiteral("MIL-1")));
    Produit vendu = produits.ajouterProduit(nouveau(QStringLiteral("Sucre"), 4, QStringLiteral("SUC-1")));
    // Inserted by hand to obtain a product already tracked by lots, with zero stock.
    const qint64 lotsId = db().rawInsert(
        QStringLiteral(
            "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, codeBarres, syncId, "
            "entrepriseId, etablissementId, stockX2, suiviLots) VALUES ('Lait', '', 0, 0, 0, 'LAI-1', "
            "'product-lait', ?, ?, 0, 1)"),
        {entrepriseId, etablissementId});
    // The lot is empty and marked as used up, so what blocks turning lot tracking off is that the
    // lot exists, not that it still holds stock.
    db().execute(
        QStringLiteral(
            "INSERT INTO lots (produitId, numeroLot, quantiteDisponible, prixAchat, dateEntree, statut, "
            "dateCreation, dateModification, entrepriseId, etablissementId) "
            "VALUES (?, 'L1', 0, 0, '2026-01-01', 'epuise', '2026-01-01', '2026-01-01', ?, ?)"),
        {lotsId, entrepriseId, etablissementId});
    // Taken after all the setup rows are in; any earlier and the setup itself would show up as a
    // difference.
    const QString avant = tout();

    // The product is taken by value, so each case changes its own copy and p, vendu and the others
    // stay valid for the later checks.
    const auto avec = [](Produit base, auto changer) {
        changer(base);
        return base;
    };
    Produit ailleurs = p;
    ailleurs.id = 999;
    // An edit with a blank code is refused, whereas a creation without a code generates one.
    // "mil-1" collides with another product's "MIL-1", again ignoring case. The lot tracking case
    // uses vendu because its stock of 4 is what forbids the switch.
    const std::vector<std::pair<Produit, QString>> cas{
        {avec(p, [](Produit& x) { x.nom = QStringLiteral(" "); }),
         QStringLiteral("Le nom du produit est obligatoire.")},
        {avec(p, [](Produit& x) { x.id.reset(); }), QStringLiteral("Produit invalide.")},
        {ailleurs, QStringLiteral("Produit introuvable.")},
        {avec(p, [](Produit& x) { x.stock = 1; }),
         QStringLiteral(
             "Le stock ne peut pas être modifié depuis la fiche produit. Utilisez un ajustement de stock.")},
        {avec(vendu, [](Produit& x) { x.suiviLots = true; }),
         QStringLiteral("Le suivi par lots ne peut être activé que lorsque le stock est nul. Ajoutez ensuite "
                        "les lots.")},
        {avec(relire(lotsId), [](Produit& x) { x.suiviLots = false; }),
         QStringLiteral(
             "Le suivi par lots ne peut pas être désactivé tant que des lots ou leur historique existent.")},
        {avec(p, [](Produit& x) { x.codeBarres = QStringLiteral("  "); }),
         QStringLiteral("Le code principal est obligatoire.")},
        {avec(p, [](Produit& x) { x.codeBarres = QStringLiteral("mil-1"); }),
         QStringLiteral("Ce code est déjà associé à un autre produit.")},
    };
    for (const auto& [produit, message] : cas) {
        EXPECT_EQ(echecDe([&] { produits.modifierProduit(produit); }), message);
    }
    EXPECT_EQ(tout(), avant);

    // A stock changed since the record was loaded: the guarded update refuses it.
    ajustements.ajusterDansTransaction(db(), QStringLiteral("vente"), *vendu.id, std::nullopt,
                                       QStringLiteral("ajustement_manuel"), -1);
    vendu.nom = QStringLiteral("Sucre roux");
    EXPECT_EQ(
        echecDe([&] { produits.modifierProduit(vendu); }),
        QStringLiteral(
            "Le stock ne peut pas être modifié depuis la fiche produit. Utilisez un ajustement de stock."));

    Produit cher = p;
    cher.prixAchat = 0.5;
    autorisations.retirer(QStringLiteral("finances.prix_achat"));
    EXPECT_THROW(produits.modifierProduit(cher), PermissionRefuseeException);
    // The purchase price right is still withdrawn here, but the price is unchanged, so renaming is
    // allowed: the right guards changing the price, not editing the product.
    p.nom = QStringLiteral("Riz long");
    EXPECT_NO_THROW(produits.modifierProduit(p));
}

TEST_F(Produits, DeletionGuards) {
    // Half a unit is still stock; a check that rounded down to whole units would see 0 and allow
    // the deletion.
    const Produit demi = produits.ajouterProduit(nouveau(QStringLiteral("Tissu"), 0.5));
    const Produit historique = produits.ajouterProduit(nouveau(QStringLiteral("Riz"), 1));
    // Brings the stock back to 1 - 1 = 0, so the stock check passes and the refusal has to come
    // from the recorded movements.
    ajustements.ajusterDansTransaction(db(), QStringLiteral("perte"), *historique.id, std::nullopt,
                                       QStringLiteral("ajustement_manuel"), -1);
    zelvan::test::OrganisationDeTest organisation(db());
    // This product belongs to another establishment of the same company. It exists, yet deleting
    // it from here answers as if it did not.
    const qint64 ailleurs =
        produit(QStringLiteral("Sucre"), 0, true, organisation.etablissement(entrepriseId, "B2"));
    const QString avant = tout();

    EXPECT_EQ(echecDe([&] { produits.supprimerProduit(*demi.id); }),
              QStringLiteral("Ce produit contient encore du stock et ne peut pas être supprimé."));
    EXPECT_EQ(echecDe([&] { produits.supprimerProduit(*historique.id); }),
              QStringLiteral("Ce produit possède un historique et ne peut pas être supprimé."));
    EXPECT_EQ(echecDe([&] { produits.supprimerProduit(ailleurs); }), QStringLiteral("Produit introuvable."));
    autorisations.retirer(QStringLiteral("produits.supprimer"));
    // demi would be refused for its stock anyway, so it is the exception type that shows the
    // missing right is reported instead.
    EXPECT_THROW(produits.supprimerProduit(*demi.id), PermissionRefuseeException);
    EXPECT_EQ(tout(), avant);
}

TEST_F(Produits, DeletionTakesEveryCodeRowAndAnnouncesEach) {
    modeHybride();
    const Produit p = produits.ajouterProduit(nouveau(QStringLiteral("Riz"), 0, QStringLiteral("RIZ-1")));
    const CodeProduit second =
        codes.associerCodeProduit(QStringLiteral("RIZ-2"), *p.id, QStringLiteral("CODE39"));
    // A deactivated code still has its row, so this checks that the deletion does not stop at the
    // active ones.
    codes.desactiverCode(*second.id);
    produits.supprimerProduit(*p.id);
    EXPECT_EQ(nombre(QStringLiteral("codes_produits")), 0);
    EXPECT_EQ(nombre(QStringLiteral("produits")), 0);
    // One deletion event per code row: RIZ-1, and RIZ-2 although it was inactive.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entityType = 'productCode' AND "
                                     "operation = 'delete'")),
              2);
    // The code is free again.
    EXPECT_FALSE(codes.verifierDoublon(QStringLiteral("RIZ-1")));
}

TEST_F(Produits, CountsAndValuation) {
    // Writes the row directly so that price, stock, category and active flag can be set freely.
    // Doubling is exact for the half-unit stocks used here, such as 5.5 giving 11, so the cast
    // loses nothing.
    const auto ajouter = [&](const QString& nom, double stock, double prix, const QString& categorie,
                             bool actif) {
        const qint64 id = db().rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, codeBarres, "
                "entrepriseId, etablissementId, stockX2, actif) VALUES (?, ?, ?, 0, ?, '', ?, ?, ?, ?)"),
            {nom, categorie, prix, stock, entrepriseId, etablissementId, static_cast<qint64>(stock * 2),
             actif ? 1 : 0});
        return id;
    };
    ajouter(QStringLiteral("Tissu"), 2.5, 100, QStringLiteral("Mercerie"), true);
    ajouter(QStringLiteral("Fil"), 5, 10, QStringLiteral(" "), true);
    ajouter(QStringLiteral("Riz"), 5.5, 200, QStringLiteral("Épicerie"), true);
    ajouter(QStringLiteral("Ancien"), 0, 100, QStringLiteral("Épicerie"), false);
    ajouter(QStringLiteral("Retiré"), 3, 100, QStringLiteral("Épicerie"), false);
    ajouter(QStringLiteral("Offert"), 4, 0, QStringLiteral("Épicerie"), true);
    zelvan::test::OrganisationDeTest organisation(db());
    produit(QStringLiteral("Ailleurs"), 1, true, organisation.etablissement(entrepriseId, "B2"));

    // Disabled products are counted, products of another establishment are not: the six rows added
    // above, without Ailleurs.
    EXPECT_EQ(produits.compterProduits(), 6);
    // Active and at most 5 units: Fil (5), Tissu (2.5), Offert (4); not Riz (5.5), nor the disabled ones.
    EXPECT_EQ(produits.compterStockFaible(), 3);
    // Tissu 2.5 × 100, Fil 5 × 10 and Riz 5.5 × 200. Offert adds 0 because its price is 0, and
    // Retiré's 300 is left out because it is disabled.
    EXPECT_DOUBLE_EQ(produits.calculerValeurStock(), 250 + 50 + 1100);

    const AnalyseValorisationStock a = produits.recupererAnalyseValorisationStock();
    EXPECT_DOUBLE_EQ(a.valeurTotale, 1400);
    // Tissu, Fil, Riz and Offert: a product worth nothing is still listed, provided it is active.
    EXPECT_EQ(a.nombreProduits, 4);
    EXPECT_DOUBLE_EQ(a.quantiteTotale, 2.5 + 5 + 5.5 + 4);
    ASSERT_EQ(a.produits.size(), 4);
    // Products come by falling value: Riz 1100, Tissu 250, Fil 50, Offert 0.
    EXPECT_EQ(a.produits[0].nom, QStringLiteral("Riz"));
    EXPECT_DOUBLE_EQ(a.produits[1].valeur, 250);
    EXPECT_DOUBLE_EQ(a.produits[1].stock, 2.5);
    // This is Fil, whose category is a single space; a blank category is shown under a common
    // label instead of as an empty name.
    EXPECT_EQ(a.produits[2].categorie, QStringLiteral("Sans catégorie"));
    EXPECT_DOUBLE_EQ(a.produits[3].valeur, 0);
    ASSERT_EQ(a.categories.size(), 3);
    EXPECT_EQ(a.categories[0].nom, QStringLiteral("Épicerie"));
    // Riz and Offert, so 5.5 + 4 = 9.5 units. The share is of the total value, not of the
    // quantity: 1100 of 1400, about 78.6 %.
    EXPECT_EQ(a.categories[0].nombreProduits, 2);
    EXPECT_DOUBLE_EQ(a.categories[0].quantite, 9.5);
    EXPECT_DOUBLE_EQ(a.categories[0].pourcentage, 1100.0 / 1400 * 100);
    EXPECT_EQ(a.categories[1].nom, QStringLiteral("Mercerie"));
    EXPECT_EQ(a.categories[2].nom, QStringLiteral("Sans catégorie"));

    autorisations.retirer(QStringLiteral("finances.valeur_stock"));
    EXPECT_THROW(produits.calculerValeurStock(), PermissionRefuseeException);
    EXPECT_THROW(produits.recupererAnalyseValorisationStock(), PermissionRefuseeException);
}

// Low stock is "at most 5 units" on the half units kept, or on the decimal itself where an
// older version kept none: a legacy 5.2 is above 5, even though it rounds to 10 half units.
TEST_F(Produits, LowStockCountReadsTheDecimalWhereNoTwinIsKept) {
    // stockX2 is a QVariant so that a null one can be passed, which stores NULL and stands for a
    // row without half units.
    const auto ajouter = [&](double stock, const QVariant& stockX2) {
        db().execute(QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, "
                                    "codeBarres, entrepriseId, etablissementId, stockX2) "
                                    "VALUES ('P', '', 0, 0, ?, '', ?, ?, ?)"),
                     {stock, entrepriseId, etablissementId, stockX2});
    };
    ajouter(5.2, QVariant());
    // Checked before the other rows are added, so that a wrongly counted 5.2 cannot hide in the
    // later total.
    EXPECT_EQ(produits.compterStockFaible(), 0);
    ajouter(5, QVariant());
    ajouter(5.2, 10); // the twin holds: 5 units
    // The two are the plain 5 without half units and the 5.2 whose 10 half units take precedence
    // over its decimal. The first row stays out.
    EXPECT_EQ(produits.compterStockFaible(), 2);
}

TEST_F(Produits, ListingAndNames) {
    produit(QStringLiteral("banane"));
    produit(QStringLiteral("Café"));
    produit(QStringLiteral("Ananas"));
    zelvan::test::OrganisationDeTest organisation(db());
    produit(QStringLiteral("Thé"), 0, true, organisation.etablissement(entrepriseId, "B2"));

    QStringList noms;
    for (const auto& p : produits.recupererProduits()) {
        noms << p.nom;
    }
    // The order is case sensitive, capitals first: "banane" comes after "Café" because lowercase b
    // sorts after uppercase C.
    EXPECT_EQ(noms,
              (QStringList{QStringLiteral("Ananas"), QStringLiteral("Café"), QStringLiteral("banane")}));

    // The name lookup ignores case, accents and outer spaces, so " CAFE " finds "Café".
    for (const auto& nom : {QStringLiteral(" CAFE "), QStringLiteral("café"), QStringLiteral("Cafe"),
                            QStringLiteral("BANANE")}) {
        EXPECT_TRUE(produits.produitExisteParNom(nom)) << nom.toStdString();
    }
    // The whole name has to match, so "Caf" finds nothing. Thé exists only in the other
    // establishment, and an empty name matches no product.
    for (const auto& nom : {QStringLiteral("Caf"), QStringLiteral("Thé"), QString()}) {
        EXPECT_FALSE(produits.produitExisteParNom(nom)) << nom.toStdString();
    }

    autorisations.retirer(QStringLiteral("produits.voir"));
    EXPECT_THROW(produits.recupererProduits(), PermissionRefuseeException);
}

TEST_F(Produits, EachWriteLeavesItsAuditEntry) {
    db().execute(QStringLiteral("INSERT INTO utilisateurs (id, uuid, entrepriseId, nomComplet, "
                                "nomUtilisateur, nomUtilisateurNormalise, "
                                "motDePasseHash, motDePasseSalt, roleId, dateCreation) VALUES (7, 'u-7', ?, "
                                "'A', 'a', 'a', 'h', 's', 2, 'd')"),
                 {entrepriseId});
    // The session now acts as user 7, the row inserted just above, so that insert has to come
    // first.
    session.setValue(zelvan::test::sessionDeTest(entrepriseId, {etablissementId}, {}, 7));
    Produit p = produits.ajouterProduit(nouveau(QStringLiteral("Savon"), 2));
    p.nom = QStringLiteral("Savon noir");
    produits.modifierProduit(p);
    // Takes the stock from 2 to 0, as a product that still has stock cannot be deleted.
    ajustements.ajusterDansTransaction(db(), QStringLiteral("sortie"), *p.id, std::nullopt,
                                       QStringLiteral("ajustement_manuel"), -2);
    // The creation and the adjustment left movements, and a product with history cannot be
    // deleted. Clearing them lets the deletion go through and leave its entry.
    db().execute(QStringLiteral("DELETE FROM mouvements_stock"));
    produits.supprimerProduit(*p.id);

    const SqlRows entrees = db().rawQuery(QStringLiteral(
        "SELECT action, description, module, entiteType, entiteId, nouvellesValeurs FROM journal_audit "
        "WHERE module = 'produits' ORDER BY id"));
    // One entry each for the creation, the edit and the deletion; the filter on the module keeps
    // out whatever other modules log.
    ASSERT_EQ(entrees.size(), 3);
    EXPECT_EQ(entrees[0].value(QStringLiteral("action")), QStringLiteral("creation"));
    EXPECT_EQ(entrees[0].value(QStringLiteral("description")), QStringLiteral("Création du produit Savon"));
    // The audit entry records the real initial stock of 2, unlike the sync event for a creation,
    // which carries 0.
    EXPECT_TRUE(entrees[0]
                    .value(QStringLiteral("nouvellesValeurs"))
                    .toString()
                    .contains(QStringLiteral("\"stock\":2")));
    EXPECT_EQ(entrees[1].value(QStringLiteral("description")),
              QStringLiteral("Modification du produit Savon noir"));
    EXPECT_EQ(entrees[2].value(QStringLiteral("action")), QStringLiteral("suppression"));
    EXPECT_EQ(entrees[2].value(QStringLiteral("description")), QStringLiteral("Suppression d’un produit"));
    for (const auto& e : entrees) {
        EXPECT_EQ(e.value(QStringLiteral("entiteType")), QStringLiteral("produit"));
        // The deletion's description does not name the product, so this id is what links that
        // entry to it once the row is gone.
        EXPECT_EQ(e.value(QStringLiteral("entiteId")).toLongLong(), *p.id);
    }
}
