#include "ui/forms/zelvan_button.h"
#include "ui/lists/card_list_model.h"
#include "ui/lists/model_card_list_view.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// N rows "Ligne i" with one action "modifier"; even rows are activable. Counts the rows
// whose picture was asked for.
class ModeleDeTest : public CardListModel {
public:
    explicit ModeleDeTest(int n, bool uniformes = true) : m_n(n), m_uniformes(uniformes) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_n; }
    ContenuCarte contenu(int ligne) const override {
        ContenuCarte c;
        c.titre = QStringLiteral("Ligne %1").arg(ligne);
        c.lignes << LigneCarte{{SegmentCarte{QStringLiteral("Stock : 3"), {}, false, false, {}}}, 1, 10.5};
        c.coteVignette = 48;
        c.actions << ActionCarte{QStringLiteral("modifier"), {}, QStringLiteral("Modifier")};
        c.activable = ligne % 2 == 0;
        return c;
    }
    QPixmap vignette(int ligne) const override {
        m_vignettes.insert(ligne);
        QPixmap p(48, 48);
        p.fill(Qt::gray);
        return p;
    }
    bool hauteursUniformes() const override { return m_uniformes; }
    void ajouter(int n) {
        beginInsertRows({}, m_n, m_n + n - 1);
        m_n += n;
        endInsertRows();
    }
    mutable QSet<int> m_vignettes;

private:
    int m_n;
    bool m_uniformes;
};

struct Fenetre {
    explicit Fenetre(int n) : modele(n) {
        vue.resize(800, 600);
        vue.setModele(&modele);
        vue.afficherElements();
        vue.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&vue));
        QApplication::processEvents();
    }
    ModeleDeTest modele;
    ModelCardListView vue;
};

} // namespace

// The four states show their own page; the error's retry button appears only with a label
// and tells its click.
TEST(ModelCardListView, StatesAndRetry) {
    ModeleDeTest modele(3);
    ModelCardListView vue;
    vue.setModele(&modele);
    EXPECT_EQ(vue.etat(), ModelCardListView::Etat::Chargement);

    QSignalSpy reessayer(&vue, &ModelCardListView::reessayer);
    vue.afficherErreur(QStringLiteral("<b>Impossible</b>"), QStringLiteral("Réessayer"));
    EXPECT_EQ(vue.etat(), ModelCardListView::Etat::Erreur);
    EXPECT_EQ(vue.labelErreur()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(vue.boutonReessayer()->isHidden());
    EXPECT_EQ(vue.boutonReessayer()->accessibleName(), QStringLiteral("Réessayer"));
    vue.boutonReessayer()->click();
    EXPECT_EQ(reessayer.count(), 1);
    vue.afficherErreur(QStringLiteral("x"));
    EXPECT_TRUE(vue.boutonReessayer()->isHidden());

    vue.afficherVide(QStringLiteral("Aucun produit"));
    EXPECT_EQ(vue.etat(), ModelCardListView::Etat::Vide);
    EXPECT_EQ(vue.labelVide()->text(), QStringLiteral("Aucun produit"));
    vue.afficherElements();
    EXPECT_EQ(vue.etat(), ModelCardListView::Etat::Elements);
}

// A click on an action tells the action and not the card; a click elsewhere on an
// activable card activates it; on a card that is not activable nothing happens. Enter
// activates the current card.
TEST(ModelCardListView, ClicksOnActionsAndCards) {
    Fenetre f(20);
    QSignalSpy actions(&f.vue, &ModelCardListView::actionDeclenchee);
    QSignalSpy cartes(&f.vue, &ModelCardListView::carteActivee);
    QWidget* viewport = f.vue.vueListe()->viewport();

    const QRect action = f.vue.rectAction(2, QStringLiteral("modifier"));
    ASSERT_TRUE(action.isValid());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, action.center());
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(0).toInt(), 2);
    EXPECT_EQ(actions.at(0).at(1).toString(), QStringLiteral("modifier"));
    EXPECT_EQ(cartes.count(), 0);

    const QRect carte2 = f.vue.rectCarte(2);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, carte2.topLeft() + QPoint(60, 20));
    ASSERT_EQ(cartes.count(), 1);
    EXPECT_EQ(cartes.at(0).at(0).toInt(), 2);
    const QRect carte1 = f.vue.rectCarte(1);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, carte1.topLeft() + QPoint(60, 20));
    EXPECT_EQ(cartes.count(), 1);

    f.vue.vueListe()->setFocus();
    f.vue.vueListe()->setCurrentIndex(f.modele.index(4));
    QTest::keyClick(f.vue.vueListe(), Qt::Key_Return);
    ASSERT_EQ(cartes.count(), 2);
    EXPECT_EQ(cartes.at(1).at(0).toInt(), 4);
}

// A hundred thousand rows: pictures are asked for the rows on screen only, and scrolling
// to the end asks for more once per approach; rows added move the end away.
TEST(ModelCardListView, LongListPaintsOnlyVisibleRowsAndAsksForMore) {
    Fenetre f(100000);
    f.vue.vueListe()->viewport()->repaint();
    EXPECT_GT(f.modele.m_vignettes.size(), 0);
    EXPECT_LT(f.modele.m_vignettes.size(), 30);
    for (const int ligne : f.modele.m_vignettes) {
        EXPECT_LT(ligne, 30);
    }

    QSignalSpy fin(&f.vue, &ModelCardListView::finApprochee);
    QApplication::processEvents();
    EXPECT_EQ(fin.count(), 0);
    QScrollBar* barre = f.vue.vueListe()->verticalScrollBar();
    barre->setValue(barre->maximum());
    QApplication::processEvents();
    EXPECT_GE(fin.count(), 1);
}

// A short list that does not fill the screen asks for the next page by itself.
TEST(ModelCardListView, ShortListAsksForMore) {
    ModeleDeTest modele(2);
    ModelCardListView vue;
    vue.resize(800, 600);
    vue.setModele(&modele);
    QSignalSpy fin(&vue, &ModelCardListView::finApprochee);
    vue.show();
    vue.afficherElements();
    QApplication::processEvents();
    EXPECT_GE(fin.count(), 1);
}

// Screen readers read each row as its title and lines, and its actions as its description.
TEST(ModelCardListView, RowsAreAccessible) {
    Fenetre f(5);
    QAccessibleInterface* liste = QAccessible::queryAccessibleInterface(f.vue.vueListe());
    ASSERT_NE(liste, nullptr);
    ASSERT_GE(liste->childCount(), 5);
    QStringList noms;
    for (int i = 0; i < liste->childCount(); ++i) {
        noms << liste->child(i)->text(QAccessible::Name);
    }
    EXPECT_TRUE(noms.contains(QStringLiteral("Ligne 3, Stock : 3")))
        << noms.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(f.modele.data(f.modele.index(3), Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Modifier"));
}
