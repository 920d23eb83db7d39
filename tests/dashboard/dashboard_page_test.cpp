/*
 * Runs the home page on a navigator with real test services and a database, then checks its
 * smaller pieces without them. A page test writes its rows, calls ouvrir() with the permission
 * codes to hold, which publishes the session, builds the page and waits for its first load, and
 * then looks widgets up by object name. Later loads are asynchronous, so tests compare
 * chargementsTermines() with an earlier value instead of trusting chargement() alone. The
 * remaining tests call the page's static functions or build a card directly. The active language
 * is shared by the whole process, so tests that change it set French again.
 */
#include "app/ouvertures_pages.h"
#include "assistant/ui/zelvan_ia_page.h"
#include "core/enterprise_context_service.h"
#include "core/langue_active.h"
#include "dashboard/ui/confirmation_deconnexion_drawer.h"
#include "dashboard/ui/dashboard_page.h"
#include "dashboard/ui/dashboard_stat_card.h"
#include "reports/ui/valorisation_stock_page.h"
#include "stock/ui/alertes_peremption_page.h"
#include "support/attente.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "ui/layout/responsive_grid.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"

#include <QAbstractButton>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace zelvan::test {
namespace {

// The codes that fill the page's groups and lists, not every code the application knows: the
// drawer test uses others, such as ventes.creer and finances.statistiques.
const QStringList tousLesCodes{QStringLiteral("dashboard.voir"),
                               QStringLiteral("produits.voir"),
                               QStringLiteral("achats.voir"),
                               QStringLiteral("ventes.voir"),
                               QStringLiteral("finances.valeur_stock"),
                               QStringLiteral("finances.benefices"),
                               QStringLiteral("finances.prix_achat"),
                               QStringLiteral("dettes_fournisseurs.voir"),
                               QStringLiteral("peremptions.voir"),
                               QStringLiteral("parametres.voir"),
                               QStringLiteral("lots.voir")};

// A signed-in user of enterprise 1 (the published record only: its rights are not read back
// from the database), the dashboard on a navigator.
class DashboardPageTest : public ::testing::Test {
protected:
    // Rows the first load should find must be in the database before this call. It may be called
    // again within a test, but only after navigateur and pile have been reset, in that order.
    void ouvrir(const QStringList& codes, QSize taille = {1024, 768}) {
        // With no reloader, the session keeps the codes given here instead of taking rights from
        // the database.
        s->securite().session().setRechargeur({});
        // The user may work in both establishments, 1 and autre, which the test that switches
        // between them relies on. The context is loaded next, once there is a session for it to
        // read, and before the page is built on it.
        s->securite().session().setValue(sessionDeTest(1, {1, autre}, codes));
        s->core().contexte().charger();
        // The navigator works on this stack through a plain pointer, so the stack is made first.
        pile = std::make_unique<QStackedWidget>();
        navigateur = std::make_unique<Navigator>(pile.get());
        page = new DashboardPage(s.pages(), ouverturesAccueil(s.pages()));
        navigateur->push(page);
        pile->resize(taille);
        pile->show();
        // A fatal check: it leaves ouvrir() when the load does not end in time. It does not stop
        // the calling test by itself.
        ASSERT_TRUE(attendre([&] { return !page->chargement(); }));
        // The loaded parts are laid out one a turn after the load: a test begins once all are.
        finirTaches();
        laisserTourner(100);
    }
    // With ZELVAN_CAPTURES set: the page at both sizes, into that folder.
    void capturer(const QString& nom) {
        // Without the variable this does nothing, so a normal run writes no files. With it, a name
        // such as dashboard-all gives dashboard-all-1024.png and dashboard-all-1920.png.
        const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES");
        if (dossier.isEmpty())
            return;
        QDir().mkpath(dossier);
        for (QSize taille : {QSize(1024, 768), QSize(1920, 1080)}) {
            pile->resize(taille);
            laisserTourner(150);
            pile->grab().save(QStringLiteral("%1/%2-%3.png").arg(dossier, nom).arg(taille.width()));
        }
        // Back to the size ouvrir() uses by default, because checks made after a capture, such as
        // the number of columns, depend on the width.
        pile->resize(1024, 768);
        laisserTourner(50);
    }
    // Returns null when no such widget was built. Tests compare with null where a missing right
    // must keep a part from existing, which is stricter than finding it hidden.
    QWidget* trouver(const QString& nom) { return page->findChild<QWidget*>(nom); }
    // False for a hidden widget and for a missing one alike. Visibility is taken relative to the
    // page, so it does not depend on whether the page itself is on screen.
    bool visible(const QString& nom) {
        QWidget* w = trouver(nom);
        return w && w->isVisibleTo(page);
    }
    // Writes the row directly, for enterprise 1 and establishment 1, so a page that is already
    // open shows it only after another load. The date is a parameter because the recent sales are
    // listed newest first.
    qint64 vente(const QString& reference, const QString& date) {
        return s.db().rawInsert(
            QStringLiteral("INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, "
                           "nombreArticles, reference, statut, entrepriseId, etablissementId, clientNom) "
                           "VALUES (?, 1500, 900, 600, 3, ?, 'VALIDE', 1, 1, 'Awa')"),
            {date, reference});
    }

    // Declared first because the next member's initialiser already inserts through it, and so that
    // it is destroyed last, after the widgets that use its services.
    ServicesDeTest s;
    // The second establishment of enterprise 1, inserted while the fixture is being built, so its
    // id is ready for the session in ouvrir().
    qint64 autre = s.db().rawInsert(
        QStringLiteral("INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, "
                       "dateCreation, dateModification) "
                       "VALUES ('u-b', 1, 'B', 'Boutique B', 0, 1, '2026-01-01', '2026-01-01')"));
    // Members are destroyed in reverse order, so the navigator goes before the stack it points to.
    std::unique_ptr<QStackedWidget> pile;
    std::unique_ptr<Navigator> navigateur;
    // Not owned here: once pushed, the page lives and dies with the navigator's stack, and this
    // pointer is stale after pile.reset().
    DashboardPage* page = nullptr;
};

TEST_F(DashboardPageTest, AUserWithoutCodesSeesTheFrameOnly) {
    ouvrir({});
    EXPECT_TRUE(visible(QStringLiteral("nav-dashboard")));
    EXPECT_TRUE(visible(QStringLiteral("nav-change-establishment")));
    EXPECT_TRUE(visible(QStringLiteral("dashboard-sign-out")));
    // These parts are not built at all without their rights, hence null and not merely invisible.
    EXPECT_EQ(trouver(QStringLiteral("nav-settings")), nullptr);
    EXPECT_EQ(trouver(QStringLiteral("dashboard-statistics")), nullptr);
    EXPECT_EQ(trouver(QStringLiteral("dashboard-recent-sales")), nullptr);
    EXPECT_EQ(trouver(QStringLiteral("dashboard-alerts-empty")), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("dashboard-drawer"))->width(), 292);
    capturer(QStringLiteral("dashboard-none"));
}

TEST_F(DashboardPageTest, EveryCodeShowsTheThreeGroupsTheListsAndTheEmptyAlerts) {
    // Inserted before the page opens, so that the first load already counts it.
    vente(QStringLiteral("VTE-1"), QStringLiteral("2026-03-05T10:00:00.000"));
    ouvrir(tousLesCodes);
    EXPECT_TRUE(visible(QStringLiteral("nav-settings")));
    EXPECT_TRUE(visible(QStringLiteral("dashboard-group-activity")));
    EXPECT_TRUE(visible(QStringLiteral("dashboard-group-finance")));
    EXPECT_TRUE(visible(QStringLiteral("dashboard-group-steering")));
    EXPECT_TRUE(visible(QStringLiteral("dashboard-alerts-empty")));
    EXPECT_EQ(page->statistiques().nombreVentes, 1);
    ASSERT_EQ(page->statistiques().ventesRecentes.size(), 1);
    EXPECT_EQ(page->statistiques().ventesRecentes.first().resume, QStringLiteral("VTE-1"));
    // The expiry card of an empty shop.
    bool trouvee = false;
    for (auto* carte : page->findChildren<DashboardStatCard*>()) {
        // Only the start is compared, since the title goes on with the names of its three bands.
        // The value lists the bands in the same order: expired, 7 days, 30 days.
        if (carte->titre().startsWith(QStringLiteral("Péremptions"))) {
            trouvee = true;
            EXPECT_EQ(carte->valeur(), QStringLiteral("0 / 0 / 0"));
            EXPECT_EQ(carte->accent(), QColor::fromRgb(0xFB, 0x8C, 0x00));
        }
    }
    EXPECT_TRUE(trouvee);
    capturer(QStringLiteral("dashboard-all"));
    // Asks for confirmation first. Rejecting the dialog must leave the user signed in, which the
    // session's value shows below.
    page->demanderDeconnexion();
    laisserTourner(100);
    auto* dialogue = page->findChild<ConfirmationDeconnexionDrawer*>();
    ASSERT_NE(dialogue, nullptr);
    if (const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES"); !dossier.isEmpty())
        dialogue->grab().save(dossier + QStringLiteral("/dashboard-logout.png"));
    dialogue->reject();
    laisserTourner(50);
    EXPECT_TRUE(s->securite().session().value().has_value());
    // Each group's title follows its icon tile.
    const struct {
        const char* tuile;
        Glyphes::Glyphe glyphe;
    } groupes[] = {{"dashboard-group-activity-icon", Glyphes::Glyphe::TableauDeBord},
                   {"dashboard-group-finance-icon", Glyphes::Glyphe::Portefeuille},
                   {"dashboard-group-steering-icon", Glyphes::Glyphe::Graphique}};
    for (const auto& g : groupes) {
        SCOPED_TRACE(g.tuile);
        auto* tuile = page->findChild<QLabel*>(QString::fromLatin1(g.tuile));
        ASSERT_NE(tuile, nullptr);
        // Compares the drawn pixels, so a change of glyph, colour or the size of 18 fails the
        // check.
        EXPECT_EQ(tuile->pixmap().toImage(),
                  Glyphes::pixmap(g.glyphe, QColor(0x12, 0x3A, 0x7A), 18).toImage());
    }
    // At 1024 wide the content area is about 690: group 1 takes 3 columns.
    auto* activite = page->findChild<ResponsiveGrid*>(QStringLiteral("dashboard-group-activity"));
    // The expected number is worked out from the width the grid really got, because fonts and
    // margins may shift it by a few pixels around the 690 step. The fixed numbers for the steps
    // are checked by the ResponsiveGrid test at the end.
    EXPECT_EQ(activite->colonnes(),
              ResponsiveGrid::colonnesPour(activite->width(), {{1040, 5}, {690, 3}, {420, 2}}, 5));
}

// The drawer as shown, top to bottom: each entry by its name, "|" for a divider.
QStringList entreesDrawer(DashboardPage* page) {
    // Children come in the order of the object tree, which need not be the order on screen. Each
    // entry is therefore stored with its top edge, measured in the list's coordinates, and sorted
    // by it.
    auto* liste = page->findChild<QWidget*>(QStringLiteral("dashboard-drawer-list"));
    QList<QPair<int, QString>> vues;
    for (auto* w : liste->findChildren<QWidget*>()) {
        // A widget can count as visible and still have no area, in which case the user sees
        // nothing of it.
        if (!w->isVisibleTo(page) || w->width() == 0 || w->height() == 0)
            continue;
        if (w->objectName() == QStringLiteral("dashboard-drawer-divider"))
            vues.append({w->mapTo(liste, QPoint(0, 0)).y(), QStringLiteral("|")});
        else if (qobject_cast<QAbstractButton*>(w))
            vues.append({w->mapTo(liste, QPoint(0, 0)).y(), w->objectName()});
    }
    // Entries at the same height keep the order in which they were found, so the result does not
    // vary between runs.
    std::stable_sort(vues.begin(), vues.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList noms;
    for (const auto& v : vues)
        noms << v.second;
    return noms;
}

TEST_F(DashboardPageTest, TheDrawerListsTheHeldEntriesInTheirOrder) {
    // The start common to all cases, with its closing divider. A user with no further entry gets a
    // second divider right after it, since the middle section is then empty: the first case
    // expects two in a row.
    const QStringList cadre{QStringLiteral("nav-dashboard"), QStringLiteral("nav-change-establishment"),
                            QStringLiteral("|")};
    // The assistant stands among the tools for every user, after the statistics and before the
    // settings.
    struct Cas {
        QStringList codes;
        QStringList entrees;
    };
    // Most cases hold one code, to show which entries it brings by itself. Some show that a code
    // is not enough: rapports.voir alone adds nothing, and the profits right added to the
    // statistics one changes nothing until the stock value right joins them. The last case mixes
    // codes to fix the order across the sections.
    const QList<Cas> cas{
        {{}, cadre + QStringList{QStringLiteral("|"), QStringLiteral("drawer-entry-assistant")}},
        {{QStringLiteral("lots.voir")},
         cadre + QStringList{QStringLiteral("nav-lots"), QStringLiteral("|"),
                             QStringLiteral("drawer-entry-assistant")}},
        // The register asks for one of two codes.
        {{QStringLiteral("ventes.creer")},
         cadre + QStringList{QStringLiteral("drawer-entry-register"), QStringLiteral("|"),
                             QStringLiteral("drawer-entry-assistant")}},
        // The financial views list the expenses too, before the register, and the statistics
        // among the tools.
        {{QStringLiteral("finances.statistiques")},
         cadre + QStringList{QStringLiteral("drawer-entry-expenses"), QStringLiteral("drawer-entry-register"),
                             QStringLiteral("|"), QStringLiteral("nav-statistics"),
                             QStringLiteral("drawer-entry-assistant")}},
        // The financial dashboard asks for its three rights, and comes before the expenses.
        {{QStringLiteral("finances.statistiques"), QStringLiteral("finances.benefices")},
         cadre + QStringList{QStringLiteral("drawer-entry-expenses"), QStringLiteral("drawer-entry-register"),
                             QStringLiteral("|"), QStringLiteral("nav-statistics"),
                             QStringLiteral("drawer-entry-assistant")}},
        {{QStringLiteral("finances.statistiques"), QStringLiteral("finances.benefices"),
          QStringLiteral("finances.valeur_stock")},
         cadre + QStringList{QStringLiteral("drawer-entry-financial-dashboard"),
                             QStringLiteral("drawer-entry-expenses"), QStringLiteral("drawer-entry-register"),
                             QStringLiteral("|"), QStringLiteral("nav-statistics"),
                             QStringLiteral("drawer-entry-assistant")}},
        // The reports asks for its own right and the statistics one, and stands before the statistics.
        {{QStringLiteral("finances.statistiques"), QStringLiteral("rapports.voir")},
         cadre + QStringList{QStringLiteral("drawer-entry-expenses"), QStringLiteral("drawer-entry-register"),
                             QStringLiteral("|"), QStringLiteral("nav-reports"),
                             QStringLiteral("nav-statistics"), QStringLiteral("drawer-entry-assistant")}},
        {{QStringLiteral("rapports.voir")},
         cadre + QStringList{QStringLiteral("|"), QStringLiteral("drawer-entry-assistant")}},
        {{QStringLiteral("recus_caisse.voir")},
         cadre + QStringList{QStringLiteral("drawer-entry-cash-receipts"), QStringLiteral("|"),
                             QStringLiteral("drawer-entry-assistant")}},
        {{QStringLiteral("clients.voir")},
         cadre + QStringList{QStringLiteral("drawer-entry-customers"),
                             QStringLiteral("drawer-entry-receivables"), QStringLiteral("|"),
                             QStringLiteral("drawer-entry-assistant")}},
        {{QStringLiteral("produits.voir"), QStringLiteral("lots.voir"), QStringLiteral("mouvements.voir"),
          QStringLiteral("ventes.voir"), QStringLiteral("ventes.creer"), QStringLiteral("parametres.voir")},
         cadre + QStringList{QStringLiteral("nav-products"), QStringLiteral("nav-lots"),
                             QStringLiteral("nav-stock-movements"), QStringLiteral("drawer-entry-sales"),
                             QStringLiteral("drawer-entry-register"), QStringLiteral("|"),
                             QStringLiteral("drawer-entry-assistant"), QStringLiteral("nav-settings")}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.codes.join(QLatin1Char(' ')).toStdString());
        ouvrir(c.codes);
        // Joined into one string, so a failure prints both whole orders side by side.
        EXPECT_EQ(entreesDrawer(page).join(QLatin1Char(' ')).toStdString(),
                  c.entrees.join(QLatin1Char(' ')).toStdString());
        verifierNomsAccessibles(page);
        // Closes the page before the next case opens another. The navigator goes first: ouvrir()
        // replaces the stack before the navigator, which would otherwise point for a moment to a
        // stack already destroyed.
        navigateur.reset();
        pile.reset();
    }
}

// The home and the lots entries draw icons of their own.
TEST_F(DashboardPageTest, EntriesDrawTheirOwnIcons) {
    ouvrir({QStringLiteral("lots.voir")});
    // Icons have no comparison of their own, so both are drawn at the same size and pixel ratio
    // and their pixels compared.
    const auto image = [](const QIcon& icone) { return icone.pixmap(QSize(22, 22), 2.0).toImage(); };
    const struct {
        const char* entree;
        Glyphes::Glyphe glyphe;
    } cas[] = {{"nav-dashboard", Glyphes::Glyphe::TableauDeBord}, {"nav-lots", Glyphes::Glyphe::Couches}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.entree);
        auto* bouton = page->findChild<QAbstractButton*>(QString::fromLatin1(c.entree));
        ASSERT_NE(bouton, nullptr);
        EXPECT_EQ(image(bouton->icon()), image(Glyphes::icone(c.glyphe, Qt::white)));
        // The check above would also pass if both sides drew the same wrong picture. This one
        // makes sure that the picture is not the information glyph.
        EXPECT_NE(image(bouton->icon()), image(Glyphes::icone(Glyphes::Glyphe::Information, Qt::white)));
    }
}

// A long establishment name ends with an ellipsis in the title and the drawer's header; the
// whole name is their tooltip and what a screen reader says.
TEST_F(DashboardPageTest, ALongEstablishmentNameEndsWithAnEllipsis) {
    const QString nom = QStringLiteral(
        "Quincaillerie générale du grand marché central de Douala, rayon des outillages, de la "
        "droguerie, de la peinture, de l’électricité, de la plomberie et des articles de maison");
    // Changed before the page opens, because the context reads the name when ouvrir() loads it.
    s.db().execute(QStringLiteral("UPDATE etablissements SET nom = ? WHERE id = 1"), {nom});
    ouvrir({});
    auto* titre = page->findChild<QAbstractButton*>(QStringLiteral("dashboard-establishment"));
    auto* entete = page->findChild<QLabel*>(QStringLiteral("dashboard-drawer-establishment"));
    ASSERT_NE(titre, nullptr);
    ASSERT_NE(entete, nullptr);
    for (QWidget* w : {static_cast<QWidget*>(titre), static_cast<QWidget*>(entete)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        // The title is a button and the header a label; their text() functions have no common
        // base, so the type decides which one to ask.
        const QString montre = qobject_cast<QAbstractButton*>(w) ? titre->text() : entete->text();
        EXPECT_TRUE(montre.endsWith(QStringLiteral("…"))) << montre.toStdString();
        // An ellipsis alone would not prove that the text fits: the shortened text is measured in
        // the widget's own font against its width.
        EXPECT_LE(w->fontMetrics().horizontalAdvance(montre), w->width());
        EXPECT_EQ(w->toolTip(), nom);
        EXPECT_EQ(w->accessibleName(), nom);
    }
    EXPECT_LE(entete->width(), 292);
    capturer(QStringLiteral("dashboard-long-name"));
}

// The assistant's alerts: at most four rows, each with the badge of its area (icon and
// colour by type), divided from the next.
TEST(DashboardAlertes, RowsCarryTheirAreasBadgeAndDividers) {
    using T = AssistantZelvanInsightType;
    using G = Glyphes::Glyphe;
    const QColor rouge(0xE5, 0x39, 0x35), orange(0xFB, 0x8C, 0x00), vert(0x2E, 0x7D, 0x32),
        marine(0x12, 0x3A, 0x7A);
    // Red marks stock matters, orange money owed and suppliers, green sales and customers, navy
    // the cash desk and the products. Types may share a badge, as ventes and performance do, so a
    // badge does not identify its type.
    const struct {
        T type;
        G glyphe;
        QColor couleur;
    } types[] = {{T::stock, G::Boite, rouge},          {T::inventaire, G::ListeCochee, rouge},
                 {T::creances, G::Recu, orange},       {T::fournisseurs, G::Camion, orange},
                 {T::achats, G::Chariot, orange},      {T::ventes, G::Tendance, vert},
                 {T::performance, G::Tendance, vert},  {T::clients, G::Personne, vert},
                 {T::caisse, G::Portefeuille, marine}, {T::produits, G::Sablier, marine}};
    for (const auto& t : types) {
        EXPECT_EQ(DashboardPage::iconeAlerte(t.type), t.glyphe) << static_cast<int>(t.type);
        EXPECT_EQ(DashboardPage::couleurAlerte(t.type), t.couleur) << static_cast<int>(t.type);
    }

    QList<AssistantZelvanInsight> insights;
    // Five insights for a card that shows at most four: the last one, of type clients, must be
    // left out.
    for (const T type : {T::stock, T::creances, T::ventes, T::caisse, T::clients})
        insights << AssistantZelvanInsight{QStringLiteral("i%1").arg(insights.size()), type,
                                           QStringLiteral("Titre %1").arg(insights.size()),
                                           QStringLiteral("Message")};
    // The card is built without a parent, so the test owns it and frees it.
    std::unique_ptr<QFrame> carte(DashboardPage::carteAlertes(insights));
    EXPECT_EQ(carte->objectName(), QStringLiteral("dashboard-alerts"));
    const QList<QWidget*> lignes = carte->findChildren<QWidget*>(QStringLiteral("dashboard-alert"));
    ASSERT_EQ(lignes.size(), DashboardPage::alertesMax);
    // Dividers stand between rows only, since this card has no button under them: three for four
    // rows.
    EXPECT_EQ(carte->findChildren<QFrame*>(QStringLiteral("dashboard-alert-divider")).size(),
              DashboardPage::alertesMax - 1);
    for (int n = 0; n < lignes.size(); ++n) {
        SCOPED_TRACE(n);
        // Rows keep the order of the insights, so the same index serves both.
        const AssistantZelvanInsight& i = insights.at(n);
        EXPECT_EQ(lignes[n]->findChild<QLabel*>(QStringLiteral("dashboard-alert-title"))->text(), i.titre);
        auto* badge = lignes[n]->findChild<QLabel*>(QStringLiteral("dashboard-alert-badge"));
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->pixmap().toImage(),
                  Glyphes::pastilleTeintee(DashboardPage::iconeAlerte(i.type),
                                           DashboardPage::couleurAlerte(i.type), 40)
                      .toImage());
    }
    if (const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES"); !dossier.isEmpty()) {
        QDir().mkpath(dossier);
        carte->resize(680, carte->sizeHint().height());
        carte->show();
        laisserTourner(50);
        carte->grab().save(dossier + QStringLiteral("/dashboard-alerts.png"));
    }
    // Without a way to the assistant the card offers none.
    EXPECT_EQ(carte->findChild<QAbstractButton*>(QStringLiteral("dashboard-alerts-open-assistant")), nullptr);
    // An empty list gives a box with another object name, which is how the page tests tell the two
    // apart.
    std::unique_ptr<QFrame> vide(DashboardPage::carteAlertes({}));
    EXPECT_EQ(vide->objectName(), QStringLiteral("dashboard-alerts-empty"));
}

// Under its last divider the card offers the assistant's whole analysis, by the same words in
// both languages; the empty box has nothing to analyse further.
TEST(DashboardAlertes, ViewTheAnalysisRunsTheOpeningUnderALastDivider) {
    const QList<AssistantZelvanInsight> insights{
        {QStringLiteral("stock.rupture"), AssistantZelvanInsightType::stock,
         QStringLiteral("Produits en rupture"), QStringLiteral("1 produit(s) sont en rupture.")},
        {QStringLiteral("creances.total"), AssistantZelvanInsightType::creances, QStringLiteral("Créances"),
         QStringLiteral("À relancer")}};
    for (const bool anglais : {false, true}) {
        SCOPED_TRACE(anglais);
        // Set before the card is built, since its texts are made at that moment.
        LangueActive::notifier().setValue(anglais ? QStringLiteral("en") : QStringLiteral("fr"));
        int ouvertures = 0;
        std::unique_ptr<QFrame> carte(DashboardPage::carteAlertes(insights, [&] { ++ouvertures; }));
        auto* voir = carte->findChild<QAbstractButton*>(QStringLiteral("dashboard-alerts-open-assistant"));
        ASSERT_NE(voir, nullptr);
        EXPECT_EQ(voir->text(), QStringLiteral("Voir l’analyse"));
        EXPECT_EQ(voir->accessibleName(), voir->text());
        // One between the two rows and one under the last, above the button. Without an opening
        // there would be just the first.
        EXPECT_EQ(carte->findChildren<QFrame*>(QStringLiteral("dashboard-alert-divider")).size(), 2);
        voir->click();
        EXPECT_EQ(ouvertures, 1);
    }
    // The language outlives the test, and later tests expect French texts.
    LangueActive::notifier().setValue(QStringLiteral("fr"));
    int ouvertures = 0;
    // An opening is given this time, so the missing button comes from the empty list and not from
    // a missing action.
    std::unique_ptr<QFrame> vide(DashboardPage::carteAlertes({}, [&] { ++ouvertures; }));
    EXPECT_EQ(vide->findChild<QAbstractButton*>(QStringLiteral("dashboard-alerts-open-assistant")), nullptr);
}

// On the home page the card's button pushes the assistant over it, and closing the assistant
// reloads the figures.
TEST_F(DashboardPageTest, TheAlertsCardOpensTheAssistant) {
    // A product with no stock makes the analysis report a shortage, which gives the card a row and
    // thus its button. An empty shop would show the empty box instead.
    s.db().rawInsert(
        QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, "
                       "actif, syncId, entrepriseId, etablissementId) "
                       "VALUES ('Riz', 'Épicerie', 300, 500, 0, 0, 1, 'p-riz', 1, 1)"));
    ouvrir({QStringLiteral("dashboard.voir"), QStringLiteral("produits.voir")});
    ASSERT_FALSE(page->statistiques().insights.isEmpty());
    EXPECT_EQ(page->statistiques().insights.first().id, QStringLiteral("stock.rupture"));
    auto* voir = page->findChild<QAbstractButton*>(QStringLiteral("dashboard-alerts-open-assistant"));
    ASSERT_NE(voir, nullptr);
    ASSERT_TRUE(voir->isVisibleTo(page));
    capturer(QStringLiteral("dashboard-alerts-assistant"));
    // The number of finished loads before leaving the page; the reload is recognised by this
    // number growing.
    const int avant = page->chargementsTermines();
    voir->click();
    laisserTourner(50);
    ASSERT_EQ(navigateur->depth(), 2);
    QWidget* ouverte = navigateur->current();
    // The page may be on the navigator itself or inside a wrapper, so both are accepted.
    EXPECT_TRUE(qobject_cast<ZelvanIaPage*>(ouverte) || ouverte->findChild<ZelvanIaPage*>());
    navigateur->pop();
    // Both conditions are needed. Right after the return chargement() may still be false because
    // the reload has not begun, and then the wait would end too early.
    ASSERT_TRUE(attendre([&] { return page->chargementsTermines() > avant && !page->chargement(); }));
}

// Tab goes down the drawer in its visual order, also after the rights were published again
// (which makes the guarded entries anew) and before the sign-out at its foot.
TEST_F(DashboardPageTest, TabWalksTheDrawerInItsOrder) {
    ouvrir({QStringLiteral("produits.voir"), QStringLiteral("lots.voir"), QStringLiteral("mouvements.voir"),
            QStringLiteral("ventes.voir"), QStringLiteral("ventes.creer"),
            QStringLiteral("parametres.voir")});
    // The same session once more: the codes do not change, but the entries that depend on them are
    // built anew. New widgets join the end of the focus chain by default, so their place has to be
    // set again.
    s->securite().session().setValue(s->securite().session().value());
    laisserTourner(100);
    QWidget* depart = trouver(QStringLiteral("dashboard-establishment"));
    ASSERT_NE(depart, nullptr);
    QStringList ordre;
    // The focus chain is a ring, so the walk ends when it comes back to its start. It also holds
    // widgets that Tab skips, hence the test of the focus policy and visibility below.
    for (QWidget* w = depart->nextInFocusChain(); w && w != depart; w = w->nextInFocusChain()) {
        const QString nom = w->objectName();
        // Limited to the drawer's entries and the sign-out button; the other focusable widgets of
        // the page are passed over.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(page) &&
            (nom.startsWith(QStringLiteral("nav-")) || nom.startsWith(QStringLiteral("drawer-entry-")) ||
             nom == QStringLiteral("dashboard-sign-out")))
            ordre << nom;
    }
    EXPECT_EQ(
        ordre.join(QLatin1Char(' ')).toStdString(),
        "nav-dashboard nav-change-establishment nav-products nav-lots nav-stock-movements "
        "drawer-entry-sales drawer-entry-register drawer-entry-assistant nav-settings dashboard-sign-out");
}

TEST_F(DashboardPageTest, TheExpiryCardOpensTheExpiryPageAndItsReturnReloads) {
    ouvrir(
        {QStringLiteral("dashboard.voir"), QStringLiteral("peremptions.voir"), QStringLiteral("lots.voir")});
    DashboardStatCard* carte = nullptr;
    for (auto* c : page->findChildren<DashboardStatCard*>())
        if (c->titre().startsWith(QStringLiteral("Péremptions")))
            carte = c;
    ASSERT_NE(carte, nullptr);
    // A card can be clicked only when it has somewhere to go, so this is checked before the click
    // to give a clearer failure.
    EXPECT_TRUE(carte->tappable());
    const int avant = page->chargementsTermines();
    QTest::mouseClick(carte, Qt::LeftButton, {}, carte->rect().center());
    laisserTourner(50);
    ASSERT_EQ(navigateur->depth(), 2);
    QWidget* ouverte = navigateur->current();
    EXPECT_TRUE(qobject_cast<AlertesPeremptionPage*>(ouverte) ||
                ouverte->findChild<AlertesPeremptionPage*>());
    navigateur->pop();
    ASSERT_TRUE(attendre([&] { return page->chargementsTermines() > avant && !page->chargement(); }));
    // Leaves time for a second reload to finish, if one was started by mistake. Without the pause
    // the exact count below could pass too early.
    laisserTourner(300);
    EXPECT_EQ(page->chargementsTermines(), avant + 1);
}

// The stock value card opens the stock valuation, for a holder of the stock value's right.
TEST_F(DashboardPageTest, TheStockValueCardOpensTheValuationPage) {
    // One product with four in stock, so the valuation has exactly one product to list.
    s.db().rawInsert(
        QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, "
                       "actif, syncId, entrepriseId, etablissementId) "
                       "VALUES ('Riz', 'Épicerie', 300, 500, 4, 8, 1, 'p-riz', 1, 1)"));
    ouvrir({QStringLiteral("dashboard.voir"), QStringLiteral("finances.valeur_stock")});
    DashboardStatCard* carte = nullptr;
    for (auto* c : page->findChildren<DashboardStatCard*>())
        if (c->titre() == QStringLiteral("Valeur du stock"))
            carte = c;
    ASSERT_NE(carte, nullptr);
    EXPECT_TRUE(carte->tappable());
    const int avant = page->chargementsTermines();
    QTest::mouseClick(carte, Qt::LeftButton, {}, carte->rect().center());
    laisserTourner(50);
    ASSERT_EQ(navigateur->depth(), 2);
    QWidget* ouverte = navigateur->current();
    // As with the other pages, the valuation may be wrapped. It also loads by itself, so its
    // analysis is looked at only once its own load has ended.
    auto* valorisation = qobject_cast<ValorisationStockPage*>(ouverte);
    if (!valorisation)
        valorisation = ouverte->findChild<ValorisationStockPage*>();
    ASSERT_NE(valorisation, nullptr);
    ASSERT_TRUE(attendre([&] { return !valorisation->chargement(); }));
    ASSERT_TRUE(valorisation->analyse().has_value());
    EXPECT_EQ(valorisation->analyse()->produits.size(), 1);
    navigateur->pop();
    ASSERT_TRUE(attendre([&] { return page->chargementsTermines() > avant && !page->chargement(); }));
}

TEST_F(DashboardPageTest, AnOvertakenLoadNeverShows) {
    ouvrir(tousLesCodes);
    const int avant = page->chargementsTermines();
    vente(QStringLiteral("VTE-1"), QStringLiteral("2026-03-05T10:00:00.000"));
    // The event loop does not turn between the two calls, so the first load cannot have been
    // delivered when the second starts. Its result may hold one sale and must be dropped,
    // whichever load finishes first.
    page->chargerStatistiques();
    vente(QStringLiteral("VTE-2"), QStringLiteral("2026-03-06T10:00:00.000"));
    page->chargerStatistiques();
    ASSERT_TRUE(attendre([&] { return !page->chargement(); }));
    laisserTourner(300);
    // Two loads were started but only one counts as finished, and it is the later one, with both
    // sales.
    EXPECT_EQ(page->chargementsTermines(), avant + 1);
    EXPECT_EQ(page->statistiques().nombreVentes, 2);
}

TEST_F(DashboardPageTest, ReturningFromAPageReloadsOnceAndAContextChangeDoesNotReloadTwice) {
    ouvrir(tousLesCodes);
    {
        SCOPED_TRACE("nothing changed");
        const int avant = page->chargementsTermines();
        // A plain widget is enough, because it is the return that matters and not what the page
        // shows.
        page->ouvrirPage(new QWidget);
        EXPECT_EQ(navigateur->depth(), 2);
        navigateur->pop();
        ASSERT_TRUE(attendre([&] { return page->chargementsTermines() > avant && !page->chargement(); }));
        laisserTourner(300);
        EXPECT_EQ(page->chargementsTermines(), avant + 1);
    }
    {
        SCOPED_TRACE("the establishment changed inside the page");
        const int avant = page->chargementsTermines();
        page->ouvrirPage(new QWidget);
        // Two reasons to reload now meet: the context changed and the user came back. They must
        // end in one load, not two, and the title must take the new name.
        s->core().contexte().changerEtablissement(autre);
        navigateur->pop();
        ASSERT_TRUE(attendre([&] { return page->chargementsTermines() > avant && !page->chargement(); }));
        laisserTourner(300);
        EXPECT_EQ(page->chargementsTermines(), avant + 1);
        EXPECT_EQ(page->findChild<QAbstractButton*>(QStringLiteral("dashboard-establishment"))->text(),
                  QStringLiteral("Boutique B"));
    }
}

// A reload that finds the same sales lays out again only the figures: the greeting, the list
// and the alerts stay the widgets they were. A new sale lays the sales list out again, with its
// row, and leaves the rest.
TEST_F(DashboardPageTest, AReloadLaysOutAgainOnlyThePartsThatChanged) {
    vente(QStringLiteral("VTE-1"), QStringLiteral("2026-03-05T10:00:00.000"));
    ouvrir(tousLesCodes);
    // These pointers turn null when their widget is deleted. That shows a part was laid out again
    // even if its successor has the same name, or happens to get the same address. The parts
    // expected to survive are compared with the very widget they were.
    const QPointer<QWidget> salut = trouver(QStringLiteral("dashboard-greeting"));
    QPointer<QWidget> ventes = trouver(QStringLiteral("dashboard-recent-sales"));
    const QPointer<QWidget> achats = trouver(QStringLiteral("dashboard-recent-purchases"));
    const QPointer<QWidget> alertes = trouver(QStringLiteral("dashboard-alerts-empty"));
    QPointer<QWidget> chiffres = trouver(QStringLiteral("dashboard-statistics"));
    ASSERT_TRUE(salut && ventes && achats && alertes && chiffres);

    page->chargerStatistiques();
    // A single turn, so that the loading indicator can be seen before the result replaces it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(visible(QStringLiteral("dashboard-loading")));
    finirTaches();
    // The figures are laid out again even though no value changed; the loading indicator took
    // their place meanwhile.
    EXPECT_TRUE(chiffres.isNull());
    EXPECT_TRUE(visible(QStringLiteral("dashboard-statistics")));
    EXPECT_EQ(trouver(QStringLiteral("dashboard-loading")), nullptr);
    EXPECT_EQ(trouver(QStringLiteral("dashboard-greeting")), salut.data());
    EXPECT_EQ(trouver(QStringLiteral("dashboard-recent-sales")), ventes.data());
    EXPECT_EQ(trouver(QStringLiteral("dashboard-recent-purchases")), achats.data());
    EXPECT_EQ(trouver(QStringLiteral("dashboard-alerts-empty")), alertes.data());

    vente(QStringLiteral("VTE-2"), QStringLiteral("2026-03-06T10:00:00.000"));
    page->chargerStatistiques();
    finirTaches();
    EXPECT_TRUE(ventes.isNull());
    ventes = trouver(QStringLiteral("dashboard-recent-sales"));
    ASSERT_NE(ventes, nullptr);
    QStringList lignes;
    // Labels come in the order they were added to the list, which gives the rows from top to
    // bottom. The sale of 6 March stands above that of 5 March.
    for (auto* l : ventes->findChildren<QLabel*>(QStringLiteral("dashboard-activity-summary")))
        lignes << l->text();
    EXPECT_EQ(lignes, (QStringList{QStringLiteral("VTE-2"), QStringLiteral("VTE-1")}));
    EXPECT_EQ(trouver(QStringLiteral("dashboard-greeting")), salut.data());
    EXPECT_EQ(trouver(QStringLiteral("dashboard-recent-purchases")), achats.data());
    EXPECT_EQ(trouver(QStringLiteral("dashboard-alerts-empty")), alertes.data());
}

TEST_F(DashboardPageTest, AFailedLoadShowsTheErrorCardAndKeepsTheLists) {
    vente(QStringLiteral("VTE-1"), QStringLiteral("2026-03-05T10:00:00.000"));
    ouvrir(tousLesCodes);
    ASSERT_EQ(page->statistiques().ventesRecentes.size(), 1);
    // Without this table the product count fails, and that read is not guarded: its error fails
    // the whole load instead of turning into a zero.
    s.db().execute(QStringLiteral("DROP TABLE produits"));
    page->chargerStatistiques();
    ASSERT_TRUE(attendre([&] { return !page->chargement(); }));
    laisserTourner(100);
    // The page's sentence, then the reason the read gave.
    ASSERT_TRUE(page->messageErreur().has_value());
    // Only the start is fixed, since the rest is the database's own wording.
    EXPECT_TRUE(page->messageErreur()->startsWith(QStringLiteral("Impossible de charger les statistiques. ")))
        << page->messageErreur()->toStdString();
    EXPECT_TRUE(visible(QStringLiteral("dashboard-error")));
    EXPECT_TRUE(visible(QStringLiteral("dashboard-retry")));
    EXPECT_FALSE(visible(QStringLiteral("dashboard-statistics")));
    // The sales come from the earlier successful load: a failure hides the figures but does not
    // empty the lists.
    EXPECT_EQ(page->statistiques().ventesRecentes.size(), 1);
    EXPECT_TRUE(visible(QStringLiteral("dashboard-recent-sales")));
    // The refresh button must be usable again after a failure, or the user could not use it to try
    // again.
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("dashboard-refresh"))->isEnabled());

    if (const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES"); !dossier.isEmpty()) {
        QDir().mkpath(dossier);
        for (QSize taille : {QSize(1024, 768), QSize(1920, 1080)}) {
            pile->resize(taille);
            laisserTourner(100);
            pile->grab().save(QStringLiteral("%1/dashboard-error-%2.png").arg(dossier).arg(taille.width()));
        }
    }
}

TEST(DashboardTextes, AmountsDatesAndLabels) {
    LangueActive::notifier().setValue(QStringLiteral("fr"));
    struct Montant {
        double valeur;
        QString attendu;
    };
    // Amounts are rounded to whole units, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    // Rounding comes before grouping, so 999.5 becomes 1000 and gets its thousands separator.
    for (const Montant& m : QList<Montant>{{0, QStringLiteral("0 FCFA")},
                                           {2.5, QStringLiteral("3 FCFA")},
                                           {999.5, QStringLiteral("1 000 FCFA")},
                                           {1000, QStringLiteral("1 000 FCFA")},
                                           {1234567.4, QStringLiteral("1 234 567 FCFA")},
                                           {-2.5, QStringLiteral("-3 FCFA")}})
        EXPECT_EQ(DashboardPage::formaterMontant(m.valeur, QStringLiteral("FCFA")), m.attendu) << m.valeur;

    const QDateTime maintenant(QDate(2026, 3, 5), QTime(15, 0));
    struct Date {
        std::optional<QDateTime> date;
        QString attendu;
    };
    // A date of today shows its time only; another day gets day and month in front. The last case
    // has today's day and month but the year before, so comparing those two alone would wrongly
    // show just 09:05. The year itself is not displayed.
    for (const Date& d :
         QList<Date>{{std::nullopt, QStringLiteral("Date inconnue")},
                     {QDateTime(QDate(2026, 3, 5), QTime(9, 5)), QStringLiteral("09:05")},
                     {QDateTime(QDate(2026, 11, 3), QTime(18, 40)), QStringLiteral("03/11 · 18:40")},
                     {QDateTime(QDate(2025, 3, 5), QTime(9, 5)), QStringLiteral("05/03 · 09:05")}})
        EXPECT_EQ(DashboardPage::dateActivite(d.date, maintenant), d.attendu);

    const auto role = [](const QString& code, const QString& nom, bool systeme) {
        Role r;
        r.code = code;
        r.nom = nom;
        r.systeme = systeme;
        return std::optional<Role>(r);
    };
    struct Libelle {
        std::optional<Role> role;
        QString fr, en;
    };
    // A system role with a known code is named by that code in the active language, whatever its
    // stored name: magasinier named "M" reads Magasinier or Storekeeper. A role that is not a
    // system one keeps its own name, trimmed, even under the code caissier. A system role with an
    // unknown code does the same, and a missing role or blank name gives the general word for a
    // user.
    for (const Libelle& l :
         QList<Libelle>{{std::nullopt, QStringLiteral("Utilisateur"), QStringLiteral("User")},
                        {role(QStringLiteral("x"), QStringLiteral("  "), false),
                         QStringLiteral("Utilisateur"), QStringLiteral("User")},
                        {role(QStringLiteral("caissier"), QStringLiteral("Caissier"), true),
                         QStringLiteral("Caissier"), QStringLiteral("Cashier")},
                        {role(QStringLiteral("magasinier"), QStringLiteral("M"), true),
                         QStringLiteral("Magasinier"), QStringLiteral("Storekeeper")},
                        {role(QStringLiteral("caissier"), QStringLiteral(" Vendeur "), false),
                         QStringLiteral("Vendeur"), QStringLiteral("Vendeur")},
                        {role(QStringLiteral("autre"), QStringLiteral(" Chef "), true),
                         QStringLiteral("Chef"), QStringLiteral("Chef")}}) {
        LangueActive::notifier().setValue(QStringLiteral("fr"));
        EXPECT_EQ(DashboardPage::dashboardRoleLabel(l.role), l.fr);
        LangueActive::notifier().setValue(QStringLiteral("en"));
        EXPECT_EQ(DashboardPage::dashboardRoleLabel(l.role), l.en);
    }
    // The loop above ended in English, so English labels are expected until French is set again
    // below.
    EXPECT_EQ(DashboardPage::dashboardEstablishmentLabel(QStringLiteral("Entreprise principale"),
                                                         QStringLiteral("PRINCIPAL")),
              QStringLiteral("Main company"));
    EXPECT_EQ(DashboardPage::dashboardEstablishmentLabel(std::nullopt, std::nullopt),
              QStringLiteral("Establishment"));
    // The code alone does not bring the translation: an establishment the user has renamed keeps
    // its name.
    EXPECT_EQ(DashboardPage::dashboardEstablishmentLabel(QStringLiteral("Boutique Centre"),
                                                         QStringLiteral("PRINCIPAL")),
              QStringLiteral("Boutique Centre"));
    LangueActive::notifier().setValue(QStringLiteral("fr"));
    EXPECT_EQ(DashboardPage::dashboardEstablishmentLabel(QStringLiteral("Entreprise principale"),
                                                         QStringLiteral("PRINCIPAL")),
              QStringLiteral("Entreprise principale"));
    EXPECT_EQ(DashboardPage::dashboardEstablishmentLabel(QString(), QStringLiteral("X")),
              QStringLiteral("Établissement"));
}

// The greeting ends with a waving hand: some installed font must draw it, else a box shows.
TEST(DashboardTextes, SomeInstalledFontDrawsTheGreetingsHand) {
    // This code point lies beyond 16 bits, so the font is asked through the 32-bit function; a
    // single QChar could not hold it.
    const char32_t main = 0x1F44B;
    bool dessinee = false;
    for (const QString& famille : QFontDatabase::families())
        dessinee = dessinee || QFontMetrics(QFont(famille)).inFontUcs4(main);
    EXPECT_TRUE(dessinee);
}

// A grid cell has a fixed height: a title on two lines must not push the tile out of the card.
TEST(DashboardStatCardTaille, TheTileAndTheValueStayInsideTheCard) {
    struct Cas {
        QString titre;
        QSize taille;
        int tuileAttendue; // 0: whatever fits
    };
    // Short titles fix the tile's size: 48 in a card of 216 by 100, but 42 in one of 160 by 110,
    // so the width counts too. The long titles wrap at these widths and take height away from the
    // tile; there the checks ask only that it stays between its minimum and the card's edge.
    for (const Cas& c : QList<Cas>{{QStringLiteral("Ventes"), {216, 100}, 48},
                                   {QStringLiteral("Ventes"), {160, 110}, 42},
                                   {QStringLiteral("Coût marchandises vendues"), {216, 100}, 0},
                                   {QStringLiteral("Coût marchandises vendues"), {160, 100}, 0},
                                   {QStringLiteral("Coût marchandises vendues"), {216, 110}, 0},
                                   {QStringLiteral("Péremptions : expirés / 7 j / 30 j"), {190, 100}, 0}}) {
        SCOPED_TRACE(QStringLiteral("%1 %2x%3")
                         .arg(c.titre)
                         .arg(c.taille.width())
                         .arg(c.taille.height())
                         .toStdString());
        QWidget support;
        support.resize(400, 200);
        // The support owns the card and takes it along at the end of each pass.
        auto* carte =
            new DashboardStatCard(c.titre, QStringLiteral("0 FCFA"), QIcon(), QColor(0xFB8C00), {}, &support);
        carte->setGeometry(QRect(QPoint(0, 0), c.taille));
        support.show();
        laisserTourner(50);
        auto* corps = carte->findChild<QWidget*>(QStringLiteral("dashboard-stat-card-body"));
        auto* tuile = carte->findChild<QLabel*>(QStringLiteral("dashboard-stat-tile"));
        auto* valeur = carte->findChild<QLabel*>(QStringLiteral("dashboard-stat-value"));
        ASSERT_TRUE(corps && tuile && valeur);
        EXPECT_LE(corps->geometry().bottom(), carte->rect().bottom());
        // The tile and the value are placed within the body, so they are compared with its height,
        // less a margin of 6 pixels at the bottom.
        EXPECT_LE(tuile->geometry().bottom(), corps->height() - 6);
        EXPECT_LE(valeur->geometry().bottom(), corps->height() - 6);
        // The tile may shrink to make room for the title, but not below 28.
        EXPECT_GE(tuile->height(), 28);
        if (c.tuileAttendue) {
            EXPECT_EQ(tuile->height(), c.tuileAttendue);
        }
    }
}

// A card that opens a page is reached by Tab: while focused it shows the hovered look.
TEST(DashboardStatCardTaille, AFocusedCardShowsTheHoveredLook) {
    QWidget support;
    support.resize(400, 200);
    support.move(0, 0);
    // The action does nothing but must be given: it is what makes this a card that opens something
    // and can take the focus.
    auto* carte = new DashboardStatCard(
        QStringLiteral("Péremptions"), QStringLiteral("0 / 0 / 0"), QIcon(), QColor(0xFB8C00), [] {},
        &support);
    // Away from the pointer, which stays at the window's corner.
    carte->setGeometry(60, 60, 300, 100);
    support.show();
    support.activateWindow();
    // A widget receives the focus only while its window is active, so the test cannot go on before
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&support));
    // The window's activation may have given it the focus already.
    carte->clearFocus();
    // The look moves gradually between 0 and 1, so each change is waited for. Starting from a full
    // rest makes sure that the later 1 comes from the focus set here.
    ASSERT_TRUE(attendre([&] { return carte->survol() == 0.0; }));
    ASSERT_FALSE(carte->survole());
    carte->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(attendre([&] { return carte->survol() == 1.0; }));
    carte->clearFocus();
    EXPECT_TRUE(attendre([&] { return carte->survol() == 0.0; }));
    EXPECT_FALSE(carte->survole());
}

// The card draws its body's shadow itself, in the room it keeps for the rise: above the body at
// rest, under it once risen, darker then; the body carries no graphics effect, which blurred it
// again at every paint of the page.
TEST(DashboardStatCardTaille, TheShadowShowsInTheRoomOfTheRise) {
    QWidget support;
    support.resize(300, 160);
    QPalette palette = support.palette();
    // A plain, light background: a pixel darker than it can only be the shadow.
    const QColor fond(0xF4, 0xF6, 0xFB);
    palette.setColor(QPalette::Window, fond);
    support.setPalette(palette);
    support.setAutoFillBackground(true);
    auto* carte = new DashboardStatCard(QStringLiteral("Ventes"), QStringLiteral("12"), QIcon(),
                                        QColor(0x1A2B5C), {}, &support);
    carte->setGeometry(40, 30, 216, 100);
    support.show();
    laisserTourner(50);
    auto* corps = carte->findChild<QWidget*>(QStringLiteral("dashboard-stat-card-body"));
    ASSERT_TRUE(corps);
    EXPECT_EQ(corps->graphicsEffect(), nullptr);
    // The middle of the strip the body leaves free, in the support's coordinates.
    const auto teinte = [&](bool dessus) {
        const QImage image = support.grab().toImage();
        const int y = carte->y() + (dessus ? corps->y() - 1 : corps->geometry().bottom() + 2);
        return QColor(image.pixel(carte->x() + carte->width() / 2, y));
    };
    // At rest the three free rows lie above the body. The position is checked first, because the
    // pixel read next means nothing if the body stands elsewhere.
    ASSERT_EQ(corps->y(), 3);
    const QColor repos = teinte(true);
    EXPECT_LT(repos.lightness(), fond.lightness());
    // Sets the risen state directly, with no pointer or animation to wait for.
    carte->setSurvol(1);
    laisserTourner(20);
    ASSERT_EQ(corps->y(), 0);
    // The same three rows are now below the body: 100 - 96 - 1 = 3. The body moves without
    // changing its height.
    ASSERT_EQ(carte->height() - corps->geometry().bottom() - 1, 3);
    const QColor leve = teinte(false);
    EXPECT_LT(leve.lightness(), repos.lightness());
}

TEST(ResponsiveGrid, ColumnsFollowTheWidthCappedByTheCells) {
    // Each step is a least width and its number of columns, widest first. The first step that fits
    // wins: 700 misses 1040 but reaches 690, which gives 3.
    const QList<ResponsiveGrid::Palier> g1{{1040, 5}, {690, 3}, {420, 2}};
    const QList<ResponsiveGrid::Palier> g2{{860, 4}, {560, 3}, {380, 2}};
    const QList<ResponsiveGrid::Palier> g3{{620, 2}};
    EXPECT_EQ(ResponsiveGrid::colonnesPour(700, g1, 5), 3);
    EXPECT_EQ(ResponsiveGrid::colonnesPour(1100, g1, 5), 5);
    EXPECT_EQ(ResponsiveGrid::colonnesPour(700, g2, 5), 3);
    EXPECT_EQ(ResponsiveGrid::colonnesPour(700, g3, 2), 2);
    // The width allows 5 columns, but two cells fill only 2. Below the narrowest step, or with no
    // cells at all, the answer is 1, so a caller never gets zero columns.
    EXPECT_EQ(ResponsiveGrid::colonnesPour(1100, g1, 2), 2);
    EXPECT_EQ(ResponsiveGrid::colonnesPour(300, g1, 5), 1);
    EXPECT_EQ(ResponsiveGrid::colonnesPour(1100, g1, 0), 1);
}

} // namespace
} // namespace zelvan::test
