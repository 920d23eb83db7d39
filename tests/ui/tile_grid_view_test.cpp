#include "catalogue/produit.h"
#include "platform/images_produits.h"
#include "sales/ui/produits_caisse_modele.h"
#include "support/pages_de_test.h"
#include "ui/lists/chargeur_vignettes.h"
#include "ui/tiles/tile_grid_model.h"
#include "ui/tiles/tile_grid_view.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// N tiles "Tuile i"; every seventh one may not be activated. Counts the tiles whose
// picture was asked for, which are the tiles painted.
class ModeleDeTest : public TileGridModel {
public:
    explicit ModeleDeTest(int n) : m_n(n) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_n; }
    ContenuTuile contenu(int ligne) const override {
        ContenuTuile c;
        c.titre = QStringLiteral("Tuile %1").arg(ligne);
        c.sousTitre = QStringLiteral("Boissons");
        c.valeur = QStringLiteral("150 FCFA");
        c.badges << BadgeTuile{QStringLiteral("Stock : 3.0"), Qt::darkGreen};
        c.libelleAction = QStringLiteral("Ajouter au panier");
        c.activable = ligne % 7 != 3;
        c.grise = !c.activable;
        return c;
    }
    QPixmap vignette(int ligne) const override {
        m_peintes.insert(ligne);
        QPixmap p(58, 58);
        p.fill(Qt::gray);
        return p;
    }
    mutable QSet<int> m_peintes;
    void remplir(int n) {
        beginResetModel();
        m_n = n;
        endResetModel();
    }

private:
    int m_n;
};

// Counts the passes that place every tile.
class GrilleComptee : public TileGridView {
public:
    void doItemsLayout() override {
        ++passes;
        TileGridView::doItemsLayout();
    }
    int passes = 0;
};

struct Grille {
    Grille(int n, int largeur, int hauteur = 700) : modele(n) {
        vue.resize(largeur, hauteur);
        vue.setModele(&modele);
        vue.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&vue));
        QApplication::processEvents();
    }
    ModeleDeTest modele;
    TileGridView vue;
};

Produit produit(qint64 id, const QString& nom, const QString& code, double stock, bool actif = true) {
    Produit p;
    p.id = id;
    p.nom = nom;
    p.categorie = QStringLiteral("Épicerie");
    p.prixVente = 1500;
    p.stock = stock;
    p.codeBarres = code;
    p.actif = actif;
    return p;
}

QStringList noms(const ProduitsCaisseModele& modele) {
    QStringList n;
    for (int i = 0; i < modele.rowCount(); ++i) {
        n << modele.produit(i).nom;
    }
    return n;
}

} // namespace

// Three columns from 760 px, two from 500 px, one below; the tiles really sit in that
// many columns, side by side, with one row under the other.
TEST(TileGridView, ColumnsFollowTheWidth) {
    const struct {
        int largeur;
        int colonnes;
    } cas[] = {{1400, 3}, {760, 3}, {759, 2}, {500, 2}, {499, 1}, {320, 1}};
    for (const auto& c : cas) {
        EXPECT_EQ(TileGridView::colonnesPour(c.largeur), c.colonnes) << c.largeur;
        Grille g(10, c.largeur);
        EXPECT_EQ(g.vue.colonnes(), c.colonnes) << c.largeur;
        const QRect premiere = g.vue.rectTuile(0);
        for (int i = 1; i < c.colonnes; ++i) {
            EXPECT_EQ(g.vue.rectTuile(i).top(), premiere.top()) << c.largeur << " tile " << i;
            EXPECT_GT(g.vue.rectTuile(i).left(), g.vue.rectTuile(i - 1).right())
                << c.largeur << " tile " << i;
        }
        const QRect suivante = g.vue.rectTuile(c.colonnes);
        EXPECT_GT(suivante.top(), premiere.bottom()) << c.largeur;
        EXPECT_EQ(suivante.left(), premiere.left()) << c.largeur;
        EXPECT_LE(g.vue.rectTuile(c.colonnes - 1).right(), g.vue.viewport()->width()) << c.largeur;
    }
}

// Resizing the grid across a threshold changes the column count in place.
TEST(TileGridView, ResizeChangesTheColumns) {
    Grille g(10, 900);
    EXPECT_EQ(g.vue.colonnes(), 3);
    g.vue.resize(600, 700);
    QApplication::processEvents();
    EXPECT_EQ(g.vue.colonnes(), 2);
    EXPECT_EQ(g.vue.rectTuile(2).left(), g.vue.rectTuile(0).left());
    g.vue.resize(400, 700);
    QApplication::processEvents();
    EXPECT_EQ(g.vue.colonnes(), 1);
    EXPECT_GT(g.vue.rectTuile(1).top(), g.vue.rectTuile(0).bottom());
}

// A catalogue arriving in a shown, empty grid places its tiles once: the scroll bar that
// comes with them narrows the view but keeps the grid size, so nothing is laid out again
// (with a large catalogue that second pass alone cost the window a frame). A wider window
// that keeps three columns still widens the tiles.
TEST(TileGridView, ArrivingTilesAreLaidOutOnceAndAWiderGridWidensThem) {
    ModeleDeTest modele(0);
    GrilleComptee vue;
    vue.resize(900, 600);
    vue.setModele(&modele);
    vue.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&vue));
    QApplication::processEvents();
    vue.passes = 0;
    modele.remplir(5000);
    // Past the list view's own 100 ms wait before a layout it puts off, so that a pass
    // left pending by the narrower view would have run.
    QTest::qWait(150);
    vue.viewport()->repaint();
    EXPECT_TRUE(vue.verticalScrollBar()->isVisible());
    EXPECT_EQ(vue.passes, 1);
    EXPECT_EQ(vue.rectTuile(3).left(), vue.rectTuile(0).left());

    const int largeur = vue.rectTuile(0).width();
    vue.resize(1300, 600);
    QApplication::processEvents();
    vue.viewport()->repaint();
    EXPECT_EQ(vue.colonnes(), 3);
    EXPECT_GT(vue.rectTuile(0).width(), largeur);
    EXPECT_EQ(vue.rectTuile(1).top(), vue.rectTuile(0).top());
    EXPECT_GT(vue.rectTuile(1).left(), vue.rectTuile(0).right());
    EXPECT_EQ(vue.rectTuile(3).left(), vue.rectTuile(0).left());
    EXPECT_LE(vue.rectTuile(2).right(), vue.viewport()->width());
}

// A hundred thousand tiles: only those on screen are painted, before and after scrolling
// to the end.
TEST(TileGridView, PaintsOnlyTheTilesOnScreen) {
    Grille g(100000, 900, 600);
    g.vue.viewport()->repaint();
    ASSERT_GT(g.modele.m_peintes.size(), 0);
    EXPECT_LE(g.modele.m_peintes.size(), 3 * 6);
    for (const int ligne : g.modele.m_peintes) {
        EXPECT_LT(ligne, 3 * 6);
    }
    g.modele.m_peintes.clear();
    QScrollBar* barre = g.vue.verticalScrollBar();
    barre->setValue(barre->maximum());
    g.vue.viewport()->repaint();
    ASSERT_GT(g.modele.m_peintes.size(), 0);
    EXPECT_LE(g.modele.m_peintes.size(), 3 * 6);
    EXPECT_TRUE(g.modele.m_peintes.contains(99999));
    for (const int ligne : g.modele.m_peintes) {
        EXPECT_GE(ligne, 100000 - 3 * 6);
    }
}

// A click on a tile or on its button, Enter and Space all activate it once; a tile whose
// content refuses does not react to any of them.
TEST(TileGridView, ClickEnterAndSpaceActivate) {
    Grille g(20, 900);
    QSignalSpy activees(&g.vue, &TileGridView::tuileActivee);
    QWidget* viewport = g.vue.viewport();

    QTest::mouseClick(viewport, Qt::LeftButton, {}, g.vue.rectTuile(1).topLeft() + QPoint(30, 30));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, g.vue.rectAction(2).center());
    g.vue.setFocus();
    g.vue.setCurrentIndex(g.modele.index(4));
    QTest::keyClick(&g.vue, Qt::Key_Return);
    g.vue.setCurrentIndex(g.modele.index(5));
    QTest::keyClick(&g.vue, Qt::Key_Space);
    QList<int> lignes;
    for (const auto& appel : activees) {
        lignes << appel.at(0).toInt();
    }
    EXPECT_EQ(lignes, (QList<int>{1, 2, 4, 5}));

    activees.clear();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, g.vue.rectTuile(3).topLeft() + QPoint(30, 30));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, g.vue.rectAction(3).center());
    EXPECT_FALSE(g.vue.activer(3));
    EXPECT_EQ(activees.count(), 0);
    EXPECT_FALSE(g.modele.flags(g.modele.index(3)).testFlag(Qt::ItemIsEnabled));
}

// The arrow keys move between tiles of a row and between rows.
TEST(TileGridView, ArrowsMoveBetweenTiles) {
    Grille g(20, 900);
    g.vue.setFocus();
    g.vue.setCurrentIndex(g.modele.index(0));
    QTest::keyClick(&g.vue, Qt::Key_Right);
    EXPECT_EQ(g.vue.currentIndex().row(), 1);
    QTest::keyClick(&g.vue, Qt::Key_Down);
    EXPECT_EQ(g.vue.currentIndex().row(), 4);
}

// Each tile reads to screen readers as its texts, and its button's name is its description.
TEST(TileGridView, TilesAreAccessible) {
    Grille g(8, 900);
    QAccessibleInterface* grille = QAccessible::queryAccessibleInterface(&g.vue);
    ASSERT_NE(grille, nullptr);
    ASSERT_GE(grille->childCount(), 8);
    QStringList lus;
    for (int i = 0; i < grille->childCount(); ++i) {
        QAccessibleInterface* enfant = grille->child(i);
        lus << enfant->text(QAccessible::Name);
        EXPECT_EQ(enfant->role(), QAccessible::ListItem);
    }
    EXPECT_TRUE(lus.contains(QStringLiteral("Tuile 2, Boissons, 150 FCFA, Stock : 3.0")))
        << lus.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(g.modele.data(g.modele.index(2), Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Ajouter au panier"));
}

// The checkout's search: the trimmed query in lower case, found in the name or in the
// barcode, in the loaded order; narrowing and widening the query again give the same
// answers as a fresh search.
TEST(ProduitsCaisseModele, FiltersByNameOrBarcode) {
    ProduitsCaisseModele modele;
    modele.setProduits({produit(1, QStringLiteral("Eau Minérale 1,5L"), QStringLiteral("6111000000017"), 12),
                        produit(2, QStringLiteral("Jus d'ANANAS"), QStringLiteral("ABC-778"), 0),
                        produit(3, QStringLiteral("Savon"), QStringLiteral("6111000000024"), 4, false),
                        produit(4, QStringLiteral("Sardines"), QString(), 2.5)});
    const struct {
        const char* requete;
        QStringList attendus;
    } cas[] = {
        {"", {"Eau Minérale 1,5L", "Jus d'ANANAS", "Savon", "Sardines"}},
        {"   ", {"Eau Minérale 1,5L", "Jus d'ANANAS", "Savon", "Sardines"}},
        {"s", {"Jus d'ANANAS", "Savon", "Sardines"}},
        {"sa", {"Savon", "Sardines"}},
        {"sar", {"Sardines"}},
        {"sard", {"Sardines"}},
        {"sa", {"Savon", "Sardines"}},
        {"  ANA ", {"Jus d'ANANAS"}},
        {"minérale", {"Eau Minérale 1,5L"}},
        {"6111000000024", {"Savon"}},
        {"61110000000", {"Eau Minérale 1,5L", "Savon"}},
        {"abc-778", {"Jus d'ANANAS"}},
        {"zz", {}},
        {"zzz", {}},
    };
    for (const auto& c : cas) {
        modele.filtrer(QString::fromUtf8(c.requete));
        EXPECT_EQ(noms(modele), c.attendus) << c.requete;
        EXPECT_EQ(modele.produitsAffiches().size(), c.attendus.size()) << c.requete;
    }
    // A reload shows every product again, whatever was searched before.
    modele.filtrer(QStringLiteral("sar"));
    modele.setProduits(
        {produit(5, QStringLiteral("Riz"), {}, 1), produit(6, QStringLiteral("Sucre"), {}, 1)});
    EXPECT_EQ(noms(modele), (QStringList{"Riz", "Sucre"}));
    EXPECT_TRUE(modele.recherche().isEmpty());
    modele.filtrer(QStringLiteral("r"));
    EXPECT_EQ(noms(modele), (QStringList{"Riz", "Sucre"}));
}

// What a product tile shows and whether it reacts: the stock chip, the out-of-stock
// greyed tile that does not react, the inactive one that is greyed but still reacts, and
// no tile at all while a sale is being recorded.
TEST(ProduitsCaisseModele, TileTextsAndStates) {
    ProduitsCaisseModele modele;
    modele.setProduits(
        {produit(1, QStringLiteral("Lait"), {}, 12), produit(2, QStringLiteral("Beurre"), {}, 0),
         produit(3, QStringLiteral("Miel"), {}, 0.5), produit(4, QStringLiteral("Thé"), {}, 3, false),
         produit(5, QStringLiteral("Sel"), {}, -1)});
    const struct {
        int ligne;
        const char* badge;
        const char* libelle;
        bool grise;
        bool activable;
    } cas[] = {
        {0, "Stock : 12", "Ajouter au panier", false, true},
        {1, "Rupture", "Produit en rupture de stock", true, false},
        {2, "Stock : 0,5", "Ajouter au panier", false, true},
        {3, "Stock : 3", "Ajouter au panier", true, true},
        {4, "Rupture", "Produit en rupture de stock", true, false},
    };
    for (const auto& c : cas) {
        const ContenuTuile t = modele.contenu(c.ligne);
        ASSERT_FALSE(t.badges.isEmpty());
        EXPECT_EQ(t.badges.first().texte, QString::fromUtf8(c.badge)) << c.ligne;
        EXPECT_EQ(t.libelleAction, QString::fromUtf8(c.libelle)) << c.ligne;
        EXPECT_EQ(t.grise, c.grise) << c.ligne;
        EXPECT_EQ(t.activable, c.activable) << c.ligne;
        EXPECT_EQ(t.valeur, QStringLiteral("1 500 FCFA"));
        EXPECT_EQ(t.sousTitre, QStringLiteral("Épicerie"));
    }
    EXPECT_EQ(modele.contenu(3).badges.size(), 2);
    EXPECT_EQ(modele.contenu(3).badges.at(1).texte, QStringLiteral("Inactif"));

    QSignalSpy changes(&modele, &QAbstractItemModel::dataChanged);
    modele.setEnregistrementEnCours(true);
    EXPECT_EQ(changes.count(), 1);
    for (int i = 0; i < modele.rowCount(); ++i) {
        EXPECT_FALSE(modele.contenu(i).activable) << i;
    }
    modele.setEnregistrementEnCours(false);
    EXPECT_TRUE(modele.contenu(0).activable);
}

// A tile shows the product's picture once decoded, cut to its square; a path whose file
// has gone, or no path, shows the placeholder.
TEST(ProduitsCaisseModele, PictureOrPlaceholder) {
    QTemporaryDir dossier;
    ImagesProduits images(dossier.path());
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString chemin = dossier.filePath(QStringLiteral("rouge.png"));
    ASSERT_TRUE(image.save(chemin));
    ChargeurVignettes chargeur(images, ProduitsCaisseModele::coteImage);

    ProduitsCaisseModele modele;
    Produit avec = produit(1, QStringLiteral("Tomate"), {}, 3);
    avec.imagePath = chemin;
    Produit disparu = produit(2, QStringLiteral("Oignon"), {}, 3);
    disparu.imagePath = dossier.filePath(QStringLiteral("efface.png"));
    modele.setProduits({avec, disparu, produit(3, QStringLiteral("Ail"), {}, 3)});
    modele.setVignettes(&chargeur);
    const QImage defaut = modele.vignette(2).toImage();

    modele.vignette(0);
    modele.vignette(1);
    chargeur.attendre();
    test::laisserTourner(50);
    const QImage photo = modele.vignette(0).toImage();
    EXPECT_EQ(photo.width(), photo.height());
    EXPECT_EQ(photo.pixelColor(photo.width() / 2, photo.height() / 2), QColor(Qt::red));
    EXPECT_EQ(modele.vignette(1).toImage(), defaut);
    EXPECT_NE(defaut.pixelColor(2, 2), QColor(Qt::red));
}

// The grid over the checkout's products at the three widths.
TEST(TileGridView, ProductGridPictures) {
    ProduitsCaisseModele modele;
    QList<Produit> liste;
    const char* noms[] = {"Eau minérale Source 1,5 L",
                          "Jus d'ananas pressé à froid en bouteille de verre",
                          "Savon",
                          "Sardines à l'huile",
                          "Riz parfumé 5 kg",
                          "Sucre en morceaux",
                          "Lait concentré sucré",
                          "Biscuits",
                          "Thé vert"};
    for (int i = 0; i < 30; ++i) {
        Produit p = produit(i + 1, QString::fromUtf8(noms[i % 9]), {},
                            i % 5 == 1 ? 0 : (i % 4) + 0.5 * (i % 2), i % 9 != 8);
        p.prixVente = 250 * (i + 1);
        liste << p;
    }
    modele.setProduits(liste);
    TileGridView vue;
    vue.setModele(&modele);
    vue.show();
    for (const int largeur : {1000, 640, 420}) {
        vue.resize(largeur, 700);
        test::laisserTourner(100);
        const int colonnes = largeur >= 760 ? 3 : largeur >= 500 ? 2 : 1;
        EXPECT_EQ(vue.colonnes(), colonnes);
        const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES");
        if (!dossier.isEmpty()) {
            QDir().mkpath(dossier);
            vue.grab().save(dossier + QStringLiteral("/tile-grid-%1.png").arg(largeur));
        }
    }
}
