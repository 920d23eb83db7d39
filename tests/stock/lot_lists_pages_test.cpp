/*
 * Checks the lot, loss and expiry alert pages by seeding rows in the database, opening a page
 * through the fixture, then reading back its model, labels, badges and dialogs. Loading is
 * asynchronous, so checks on loaded data come after a wait for chargement() to turn false. The
 * tests also change the session's permission codes and the language while a page is open, which
 * shows how an existing page adapts. Two tests alter lots behind a page and pop the navigator to
 * prove that returning rereads them. The last test goes through the navigation registry instead
 * and builds the page from its entry.
 */
#include "lot_pages_fixture.h"

#include "security/ui/permission_guard.h"
#include "stock/ui/ajouter_lot_page.h"
#include "stock/ui/alertes_peremption_modele.h"
#include "stock/ui/alertes_peremption_page.h"
#include "stock/ui/detail_lot_page.h"
#include "stock/ui/lots_modele.h"
#include "stock/ui/lots_page.h"
#include "stock/ui/pertes_modele.h"
#include "stock/ui/pertes_stock_page.h"
#include "stock/ui/stock_entries.h"
#include "support/attente.h"
#include "ui/feedback/detail_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/search_field.h"
#include "ui/forms/text_field.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/module_entries.h"
#include "ui/navigator.h"
#include "ui/theme/styled_label.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zelvan;
using zelvan::test::LotPagesTest;

namespace {

// Flattens a card to one string per line by joining its segments, so a check can match a phrase
// that is split between segments. The title and the badge are not included and have to be checked
// separately.
QStringList textes(const ContenuCarte& c) {
    QStringList r;
    for (const LigneCarte& l : c.lignes) {
        QString ligne;
        for (const SegmentCarte& s : l.segments) {
            ligne += s.texte;
        }
        r << ligne;
    }
    return r;
}

// Substring match, case-sensitive by Qt's default. An empty list gives false, so a negative check
// passes on a card without lines.
bool contient(const QStringList& lignes, const QString& fragment) {
    for (const QString& l : lignes) {
        if (l.contains(fragment)) {
            return true;
        }
    }
    return false;
}

// Adds openers that return a page once its first load has ended, and a direct insert for losses.
// Each opener builds its page from the services of racine, the same ones the tests seed and query.
class ListesTest : public LotPagesTest {
protected:
    // Uses EXPECT rather than ASSERT for the wait because GoogleTest's fatal assertions need a
    // function returning void. After a timeout the failure is recorded and the page is still
    // returned.
    LotsPage* ouvrirLots() {
        auto* page =
            ouvrir(new LotsPage(racine.stock().lots(), racine.stock().pertes(), racine.catalogue().produits(),
                                racine.securite().contexteSecurite(), racine.horloge()));
        EXPECT_TRUE(zelvan::test::attendre([page] { return !page->chargement(); }));
        return page;
    }
    PertesStockPage* ouvrirPertes() {
        auto* page =
            ouvrir(new PertesStockPage(racine.stock().pertes(), racine.securite().contexteSecurite()));
        attendreLecture(page);
        return page;
    }
    // The losses are read on the database worker: the event loop runs until they arrive.
    static void attendreLecture(PertesStockPage* page) {
        // A fatal failure here leaves this helper only: the calling test carries on with its next
        // statement.
        ASSERT_TRUE(zelvan::test::attendre([page] { return !page->chargement(); }));
    }
    AlertesPeremptionPage* ouvrirAlertes() {
        auto* page =
            ouvrir(new AlertesPeremptionPage(racine.stock().lots(), racine.stock().pertes(),
                                             racine.securite().contexteSecurite(), racine.horloge()));
        EXPECT_TRUE(zelvan::test::attendre([page] { return !page->chargement(); }));
        return page;
    }
    // Writes the loss row directly, without going through the losses service. The quantity is
    // fixed at 2 and the unit cost is half the value, so 1500 is stored as 2 × 750. The values are
    // bound in column order, where the lot number precedes the type, unlike in this function's
    // parameters. The fixed date lets the detail dialog be compared with an exact text.
    void perte(const QString& reference, const QString& type, double valeur,
               const QString& numero = QStringLiteral("L1"), const QString& observation = {}) {
        racine.database().database()->rawInsert(
            QStringLiteral(
                "INSERT INTO pertes_stock (reference, produitId, produitNom, lotId, numeroLot, type, "
                "quantite, "
                "coutUnitaire, valeurPerte, motif, observation, utilisateur, dateCreation, entrepriseId, "
                "etablissementId) VALUES (?, 1, 'Lait', 1, ?, ?, 2, ?, ?, 'Casse', ?, 'Awa Test', ?, 1, 1)"),
            {reference, numero, type, valeur / 2, valeur, observation,
             QStringLiteral("2025-03-05T14:07:00.000")});
    }
};

} // namespace

// Each lot sits on one side of a status boundary: 30 days still gives the near-expiry badge while
// 31 gives the active one, and a lot expiring today is near expiry, not expired.
TEST_F(ListesTest, LotsListCountsStatusesAndColoursItsBadges) {
    const qint64 p = produit(QStringLiteral("Lait"), 10);
    // After the lot number come the quantity and the days until expiry; nullopt means no expiry
    // date, and a negative number a date already past.
    lot(p, QStringLiteral("A"), 1, 0);
    lot(p, QStringLiteral("B"), 1, 30);
    lot(p, QStringLiteral("C"), 1, 31);
    lot(p, QStringLiteral("D"), 1, std::nullopt);
    lot(p, QStringLiteral("E"), 0, 3);
    lot(p, QStringLiteral("F"), 1, -2);
    // No product created here has this id, which exercises the fallback title checked below.
    lot(987654, QStringLiteral("G"), 1, std::nullopt);
    auto* page = ouvrirLots();
    // The summary reads total, active, expired, exhausted. A, B, C, D and G make the five active
    // lots, since a near-expiry badge does not take a lot out of that count; F is the expired one
    // and E the exhausted one.
    ASSERT_EQ(page->modele()->rowCount(), 7);
    // F has expired: the list refreshes its status first.
    EXPECT_EQ(page->resume(), (QList<int>{7, 5, 1, 1}));
    // Keyed by lot number so that the badge checks do not depend on the order of the list. The
    // numbers must stay distinct, or a later card would replace an earlier one.
    QMap<QString, ContenuCarte> cartes;
    for (int i = 0; i < page->modele()->rowCount(); ++i) {
        cartes.insert(page->modele()->lots().at(i).numeroLot, page->modele()->contenu(i));
    }
    struct Cas {
        QString numero;
        QString badge;
        QColor couleur;
    };
    const Cas cas[] = {
        {QStringLiteral("A"), QStringLiteral("Péremption proche"), QColor(0xEF, 0x6C, 0x00)},
        {QStringLiteral("B"), QStringLiteral("Péremption proche"), QColor(0xEF, 0x6C, 0x00)},
        {QStringLiteral("C"), QStringLiteral("Actif"), QColor(0x38, 0x8E, 0x3C)},
        {QStringLiteral("D"), QStringLiteral("Actif"), QColor(0x38, 0x8E, 0x3C)},
        {QStringLiteral("E"), QStringLiteral("Épuisés"), QColor(0x61, 0x61, 0x61)},
        {QStringLiteral("F"), QStringLiteral("Expirés"), QColor(0xD3, 0x2F, 0x2F)},
    };
    for (const Cas& c : cas) {
        // Must come before the lookups: operator[] on a QMap inserts a default card for an absent
        // key, and the badge would then be read from that empty card.
        ASSERT_TRUE(cartes.contains(c.numero));
        EXPECT_EQ(cartes[c.numero].badge->texte, c.badge) << c.numero.toStdString();
        EXPECT_EQ(cartes[c.numero].badge->couleur, c.couleur) << c.numero.toStdString();
    }
    EXPECT_EQ(cartes[QStringLiteral("G")].titre, QStringLiteral("Produit indisponible"));
    EXPECT_TRUE(contient(textes(cartes[QStringLiteral("D")]), QStringLiteral("Péremption : Non renseignée")));
    EXPECT_TRUE(page->boutonAjouter()->isVisibleTo(page));
    verifierNomsAccessibles(page);
    capturer(QStringLiteral("lots"));
    langue(QStringLiteral("en"));
    // Seven characters is the length of the expected prefix, space included. The model is asked
    // for the card again after the language change, so its text is built in English without
    // reopening the page.
    EXPECT_EQ(page->modele()->contenu(0).lignes.first().segments.first().texte.left(7),
              QStringLiteral("Batch: "));
    capturer(QStringLiteral("lots-en"));
}

TEST_F(ListesTest, LotsListGuardsTheAddButtonAndThePage) {
    // Viewing lots without the right to add them: the page opens and shows its empty state, but
    // the button is hidden.
    connecter({QStringLiteral("lots.voir")});
    auto* page = ouvrirLots();
    EXPECT_FALSE(page->boutonAjouter()->isVisibleTo(page));
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Vide);
    EXPECT_EQ(page->liste()->labelVide()->text(), QStringLiteral("Aucun lot enregistré pour le moment."));
    // With no codes left the guard closes on the page already open. Calling charger() directly
    // then shows that the read itself is refused too, not just hidden behind the guard.
    connecter({});
    EXPECT_FALSE(page->findChild<PermissionGuard*>()->accesAccorde());
    page->charger();
    ASSERT_TRUE(zelvan::test::attendre([page] { return !page->chargement(); }));
    // The page's sentence, then the refusal's own.
    const QString texte = page->liste()->labelErreur()->text();
    EXPECT_TRUE(texte.startsWith(QStringLiteral("Impossible de charger les lots. "))) << texte.toStdString();
    // Compares lengths instead of the refusal's wording: more than three characters must follow
    // the page's own sentence.
    EXPECT_GT(texte.size(), QStringLiteral("Impossible de charger les lots. ").size() + 3);
}

TEST_F(ListesTest, LotsListReloadsAfterTheDetailAndAfterASavedLotOnly) {
    const qint64 p = produit(QStringLiteral("Lait"), 5);
    lot(p, QStringLiteral("A"), 5, 10);
    auto* page = ouvrirLots();
    page->ouvrir(0);
    ASSERT_NE(qobject_cast<DetailLotPage*>(courante()), nullptr);
    // Empties the lot behind the page's back, setting both quantity columns together. The page can
    // learn of it only by reading again, so the new summary proves the reload on return.
    racine.database().database()->execute(
        QStringLiteral("UPDATE lots SET quantiteDisponible = 0, quantiteDisponibleX2 = 0"));
    navigateur->pop();
    ASSERT_TRUE(zelvan::test::attendre([page] { return !page->chargement(); }));
    EXPECT_EQ(page->resume(), (QList<int>{1, 0, 0, 1}));

    // Leaving the form without saving must leave the message bar empty.
    page->ajouter();
    auto* formulaire = qobject_cast<AjouterLotPage*>(courante());
    ASSERT_NE(formulaire, nullptr);
    navigateur->pop();
    EXPECT_EQ(barre(), QString());

    page->ajouter();
    // Fetched again from the navigator, because the previous form was popped and this call opened
    // another.
    formulaire = qobject_cast<AjouterLotPage*>(courante());
    ASSERT_NE(formulaire, nullptr);
    // The form loads its own data first; the product is chosen once that has ended.
    ASSERT_TRUE(zelvan::test::attendre([formulaire] { return !formulaire->chargement(); }));
    formulaire->choisirProduit(p);
    formulaire->champNumero()->setText(QStringLiteral("L1"));
    formulaire->champQuantite()->setText(QStringLiteral("12"));
    formulaire->champPrix()->setText(QStringLiteral("100"));
    formulaire->setDate(TypeDate::peremption, QDate::currentDate().addDays(200));
    formulaire->enregistrer();
    // The form closes itself after a successful save, so the return of the list as current page
    // marks the end of the save. The reload of the list is then waited for separately.
    ASSERT_TRUE(zelvan::test::attendre([&] { return courante() == page; }));
    EXPECT_EQ(barre(), QStringLiteral("Lot enregistré."));
    ASSERT_TRUE(zelvan::test::attendre([page] { return !page->chargement(); }));
    // The new lot is the active one, and the lot emptied earlier remains as the exhausted one.
    EXPECT_EQ(page->resume(), (QList<int>{2, 1, 0, 1}));
}

TEST_F(ListesTest, LossesPageCountsSumsAndFiltersWithItsDetail) {
    auto* page = ouvrirPertes();
    EXPECT_EQ(page->compte()->text(), QStringLiteral("Aucune opération"));
    EXPECT_EQ(page->liste()->labelVide()->text(), QStringLiteral("Aucune perte enregistrée."));

    perte(QStringLiteral("PER-1"), QStringLiteral("peremption"), 1500);
    // The explicit empty number overrides the default L1. The decimal part tests rounding: 1500 +
    // 2500.4 = 4000.4 is shown as 4 000 FCFA.
    perte(QStringLiteral("DES-2"), QStringLiteral("destruction"), 2500.4, QString(), QString());
    page->charger();
    attendreLecture(page);
    EXPECT_EQ(page->compte()->text(), QStringLiteral("2 opérations"));
    EXPECT_EQ(page->total()->text(), QStringLiteral("4 000 FCFA"));
    EXPECT_TRUE(page->total()->isVisibleTo(page));
    verifierNomsAccessibles(page);
    capturer(QStringLiteral("pertes-stock"));

    // The count and the total follow the filter: the destruction alone remains, 2500.4 shown as 2
    // 500 FCFA, and the count turns singular.
    page->changerFiltre(TypePerteStock::destruction);
    attendreLecture(page);
    ASSERT_EQ(page->modele()->rowCount(), 1);
    EXPECT_EQ(page->compte()->text(), QStringLiteral("1 opération"));
    EXPECT_EQ(page->total()->text(), QStringLiteral("2 500 FCFA"));
    // A loss received with an empty lot number and no observation.
    EXPECT_EQ(textes(page->modele()->contenu(0)).first(), QStringLiteral("Destruction · Lot "));
    DetailDialog* d = page->detail(0);
    ASSERT_NE(d, nullptr);
    // The two missing texts are treated differently: the lot number stays blank, while the
    // observation gets a placeholder.
    EXPECT_EQ(d->valeur(QStringLiteral("Lot")), QString());
    EXPECT_EQ(d->valeur(QStringLiteral("Observation / preuve")), QStringLiteral("Non renseignée"));
    EXPECT_EQ(d->valeur(QStringLiteral("Utilisateur")), QStringLiteral("Awa Test"));
    EXPECT_EQ(d->valeur(QStringLiteral("Date")), QStringLiteral("05/03/2025 14:07"));
    EXPECT_EQ(d->valeur(QStringLiteral("Valeur perdue")), QStringLiteral("2 500 FCFA"));
    capturer(QStringLiteral("pertes-stock-detail"), d);
    d->accept();
    langue(QStringLiteral("en"));
    // The dialog is opened again after the language change, since its values are looked up by
    // translated label.
    d = page->detail(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->valeur(QStringLiteral("Observation / proof")), QStringLiteral("Not provided"));
    d->accept();

    // Without the value code: the count only, cards without amounts, no value line.
    langue(QStringLiteral("fr"));
    connecter({QStringLiteral("pertes.voir")});
    // Clearing the filter brings both losses back and runs a new read under the reduced
    // permissions.
    page->changerFiltre(std::nullopt);
    attendreLecture(page);
    EXPECT_EQ(page->compte()->text(), QStringLiteral("2 opérations"));
    EXPECT_FALSE(page->total()->isVisibleTo(page));
    EXPECT_FALSE(contient(textes(page->modele()->contenu(0)), QStringLiteral("FCFA")));
    d = page->detail(0);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->libelles().contains(QStringLiteral("Valeur perdue")));
    EXPECT_FALSE(d->libelles().contains(QStringLiteral("Coût unitaire")));
    d->accept();

    connecter({QStringLiteral("lots.voir")});
    EXPECT_FALSE(page->findChild<PermissionGuard*>()->accesAccorde());
}

// Covers the default order, the wording of the cards, the summaries, then sorting, search and
// filter, and last what a session without finance codes sees.
TEST_F(ListesTest, ExpiryAlertsSortSearchAndWordTheirLots) {
    const qint64 p = produit(QStringLiteral("Yaourt"), 20);
    lot(p, QStringLiteral("AUJ-1"), 2, 0);
    lot(p, QStringLiteral("EXP-3"), 2, -3);
    lot(p, QStringLiteral("SD-1"), 2, std::nullopt);
    lot(p, QStringLiteral("MOY-60"), 2, 60);
    lot(p, QStringLiteral("SAIN"), 2, 200);
    auto* page = ouvrirAlertes();
    QStringList ordre;
    for (const LotPilotage& e : page->modele()->lots()) {
        ordre << e.lot.numeroLot;
    }
    // The default order is not purely by date: the undated SD-1 comes before SAIN, which still has
    // 200 days to go.
    EXPECT_EQ(ordre, (QStringList{QStringLiteral("EXP-3"), QStringLiteral("AUJ-1"), QStringLiteral("MOY-60"),
                                  QStringLiteral("SD-1"), QStringLiteral("SAIN")}));
    const ContenuCarte expire = page->modele()->contenu(0);
    EXPECT_EQ(expire.badge->texte, QStringLiteral("Expiré"));
    EXPECT_TRUE(contient(textes(expire), QStringLiteral("Expiré depuis 3 jour(s)")));
    const ContenuCarte aujourdhui = page->modele()->contenu(1);
    EXPECT_EQ(aujourdhui.badge->texte, QStringLiteral("Critique"));
    EXPECT_TRUE(contient(textes(aujourdhui), QStringLiteral("Expire aujourd’hui")));
    EXPECT_TRUE(contient(textes(aujourdhui), QStringLiteral("Valeur : 200 FCFA")));
    // AUJ-1 alone falls in this category: its two units give the quantity 2 and the value 200
    // FCFA.
    EXPECT_EQ(page->textesSynthese(CategoriePeremption::critique),
              (QStringList{QStringLiteral("1 lot"), QStringLiteral("Quantité : 2"),
                           QStringLiteral("Valeur : 200 FCFA")}));
    verifierNomsAccessibles(page);
    capturer(QStringLiteral("alertes-peremption"));

    // An undated lot goes last in both directions, so reversing the date order does not bring it
    // to the top.
    page->setTri(TriPeremption::dateDecroissante);
    EXPECT_EQ(page->modele()->lots().last().lot.numeroLot, QStringLiteral("SD-1"));
    page->setTri(TriPeremption::dateCroissante);
    EXPECT_EQ(page->modele()->lots().last().lot.numeroLot, QStringLiteral("SD-1"));
    // Part of a number in lower case is enough to find MOY-60.
    page->recherche()->setText(QStringLiteral("moy-6"));
    ASSERT_EQ(page->modele()->rowCount(), 1);
    EXPECT_EQ(page->modele()->lots().first().lot.numeroLot, QStringLiteral("MOY-60"));
    page->recherche()->setText(QStringLiteral("zzz"));
    EXPECT_EQ(page->liste()->labelVide()->text(), QStringLiteral("Aucun lot ne correspond aux critères."));
    // The search is emptied before the filter is set, so that the single row left comes from the
    // filter alone.
    page->recherche()->setText(QString());
    page->setFiltre(FiltrePeremption::sansDate);
    ASSERT_EQ(page->modele()->rowCount(), 1);

    // Without the finance codes: no price and no value, on cards and summaries.
    connecter({QStringLiteral("peremptions.voir"), QStringLiteral("lots.voir")});
    // Back to the unfiltered list, so the loop checks the cards of dated lots as well as the
    // undated one.
    page->setFiltre(FiltrePeremption::tous);
    for (int i = 0; i < page->modele()->rowCount(); ++i) {
        EXPECT_FALSE(contient(textes(page->modele()->contenu(i)), QStringLiteral("FCFA")));
    }
    // The lot count and the quantity remain; the value line is dropped rather than shown as zero.
    EXPECT_EQ(page->textesSynthese(CategoriePeremption::critique).size(), 2);
    EXPECT_EQ(page->actionPertes(), nullptr);
}

TEST_F(ListesTest, ExpiryAlertsWithoutLotsReloadOnReturnAndOpenTheLosses) {
    auto* page = ouvrirAlertes();
    // Categories without lots still give their three lines, with zeros, instead of an empty list.
    for (const CategoriePeremption c :
         {CategoriePeremption::expire, CategoriePeremption::critique, CategoriePeremption::surveiller,
          CategoriePeremption::moyenne, CategoriePeremption::sansDate}) {
        EXPECT_EQ(page->textesSynthese(c),
                  (QStringList{QStringLiteral("Aucun lot"), QStringLiteral("Quantité : 0"),
                               QStringLiteral("Valeur : 0 FCFA")}));
    }
    EXPECT_EQ(page->liste()->labelVide()->text(), QStringLiteral("Aucun lot ne correspond aux critères."));

    const qint64 p = produit(QStringLiteral("Yaourt"), 2);
    lot(p, QStringLiteral("L1"), 2, 5);
    page->charger();
    ASSERT_TRUE(zelvan::test::attendre([page] { return !page->chargement(); }));
    ASSERT_EQ(page->modele()->rowCount(), 1);
    page->ouvrirDetail(0);
    auto* detail = qobject_cast<DetailLotPage*>(courante());
    ASSERT_NE(detail, nullptr);
    racine.database().database()->execute(
        QStringLiteral("UPDATE lots SET quantiteDisponible = 0, quantiteDisponibleX2 = 0"));
    navigateur->pop();
    ASSERT_TRUE(zelvan::test::attendre([page] { return !page->chargement(); }));
    // The emptied lot stays in the list under the exhausted category, although its expiry date is
    // still five days away.
    EXPECT_EQ(page->modele()->lots().first().categorie, CategoriePeremption::epuise);

    ASSERT_NE(page->actionPertes(), nullptr);
    EXPECT_EQ(page->actionPertes()->toolTip(), QStringLiteral("Pertes et destructions"));
    // A real click rather than a direct call, so the connection from the button to the losses page
    // is tested too.
    QTest::mouseClick(page->actionPertes(), Qt::LeftButton);
    EXPECT_NE(qobject_cast<PertesStockPage*>(courante()), nullptr);
    navigateur->pop();

    langue(QStringLiteral("en"));
    EXPECT_EQ(page->textesSynthese(CategoriePeremption::expire).first(), QStringLiteral("No batches"));
    capturer(QStringLiteral("alertes-peremption-en"));
    // The right to view lots is not enough for this page: its guard refuses the session.
    connecter({QStringLiteral("lots.voir")});
    EXPECT_FALSE(page->findChild<PermissionGuard*>()->accesAccorde());
}

TEST_F(ListesTest, NavigationOffersTheLotsPageUnderItsCode) {
    EntreesModules modules;
    enregistrerEntreesStock(modules);
    const QList<EntreeModule> entrees = modules.navigation();
    // Searches by identifier, so the test does not depend on the entry's position. The iterator
    // points into entrees, which must outlive it, and the check against cend() has to precede the
    // dereference.
    const auto lots = std::find_if(entrees.cbegin(), entrees.cend(), [](const EntreeModule& e) {
        return e.identifiant == QStringLiteral("nav-lots");
    });
    ASSERT_NE(lots, entrees.cend());
    const EntreeModule entree = *lots;
    EXPECT_EQ(entree.titreFr, QStringLiteral("Lots et péremptions"));
    EXPECT_EQ(entree.permissions, QStringList{QStringLiteral("lots.voir")});
    // Opened with a null parent, so no parent widget will destroy the page and the test deletes it
    // itself.
    QWidget* page = entree.ouvrir(racine.pages(), nullptr);
    EXPECT_NE(qobject_cast<LotsPage*>(page), nullptr);
    delete page;
}
