// The inventories list, the counting page with its dashboard, its count dialog and its
// product picker.

#include "app/application_services.h"
#include "catalogue/produit.h"
#include "catalogue/services_catalogue.h"
#include "core/app_settings_service.h"
#include "core/database_connection.h"
#include "core/permissions_application.h"
#include "core/services_core.h"
#include "inventory/inventaire_exception.h"
#include "inventory/inventaire_service.h"
#include "inventory/services_documents_inventaire.h"
#include "inventory/services_inventaire.h"
#include "inventory/ui/ajouter_inventaire_page.h"
#include "inventory/ui/apercu_cloture_inventaire_page.h"
#include "inventory/ui/cloture_inventaire_page.h"
#include "inventory/ui/detail_inventaire_page.h"
#include "inventory/ui/dialogues_inventaire.h"
#include "inventory/ui/inventaires_page.h"
#include "inventory/ui/tableau_bord_inventaire_widget.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/pages_de_test.h"
#include "ui/background_task.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/search_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/responsive_grid.h"
#include "ui/layout/summary_tile.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/lists/status_chip.h"
#include "ui/navigator.h"
#include "ui/theme/module_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace zelvan::test {

namespace {
using P = PermissionsApplication;
using F = FiltreInventaireTempsReel;

// Builds a line in memory, without the database. The name comes from the id, so product 3 is "P3",
// which the search cases rely on.
DetailInventaire ligneDe(qint64 produitId, double theorique, std::optional<double> physique) {
    DetailInventaire d;
    d.inventaireId = 1;
    d.produitId = produitId;
    d.produitNom = QStringLiteral("P%1").arg(produitId);
    d.stockTheorique = theorique;
    d.stockPhysique = physique;
    // Without a count, the difference keeps its default, so an uncounted line is not given a
    // computed one. With 10 in theory and 12.5 counted it becomes 2.5.
    if (physique)
        d.ecart = *physique - theorique;
    return d;
}
} // namespace

// Opens the real pages over real services and a database. Pages load and write through background
// tasks, so the helpers that open a page or answer a dialog end with finirTaches(); a test that
// acts on a page directly must do the same before it reads the result. The texts are compared in
// French and the session holds all the listed rights unless a test calls connecter() again.
class InventairePagesTest : public ::testing::Test, public FenetreDeTest {
protected:
    // racine is bound here from services, which therefore has to be constructed first.
    InventairePagesTest() : racine(services.racine()) {
        // A message stays up for a minute, so barre() can still read it after the tasks have been
        // run to their end.
        MessageBar::setDisplayDurationMs(60000);
        // The expected texts are French literals, so the language is set before a page is built.
        // Tests that switch to English switch back afterwards.
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        connecter(tousLesDroits());
    }
    // fermer() runs in the body because the members are still alive there. The FenetreDeTest base
    // is destroyed only after services, so pages left to it would outlive the services they refer
    // to.
    ~InventairePagesTest() override {
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }
    // The full set of rights. A test about missing rights passes its own shorter list to
    // connecter() before it opens the page.
    static QStringList tousLesDroits() {
        return {P::inventairesVoir,         P::inventairesExecuter, P::rapportsExporter,
                P::financesValeurStock,     P::financesPrixAchat,   QStringLiteral("produits.voir"),
                QStringLiteral("lots.voir")};
    }
    void connecter(const QStringList& codes) {
        racine.securite().session().setValue(sessionDeTest(1, {1}, codes));
        // Lets the events queued by the session change run before the caller goes on.
        QCoreApplication::processEvents();
    }
    // The pages get the same service objects the tests call directly through inventaires(). That
    // is why a count written by a test shows up once the page reads again. The values follow the
    // member order of the aggregate.
    ServicesPagesInventaire pages() {
        return {racine.inventaire().inventaires(), racine.inventaire().clotures(),
                racine.documentsInventaire().actionsClotures(), racine.catalogue().produits(),
                racine.securite().contexteSecurite()};
    }
    DatabaseConnection& db() { return *racine.database().database(); }
    InventaireService& inventaires() { return racine.inventaire().inventaires(); }
    // Writes the row by SQL, so no product service or rule takes part. Each product costs 250 and
    // sells at 500, and the returned id is what lu() and the counting calls take.
    qint64 produit(const QString& nom, double stock, bool demiUnite = false, bool actif = true,
                   const QString& code = {}) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, suiviLots, "
                "venteDemiUnite, actif, codeBarres, unite, entrepriseId, etablissementId) "
                "VALUES (?, 'Divers', 250, 500, ?, ?, 0, ?, ?, ?, 'kg', 1, 1)"),
            {nom, stock, qRound64(stock * 2), demiUnite ? 1 : 0, actif ? 1 : 0, code});
    }
    // Reads the product back as the services expect it. The row is dereferenced unchecked, so the
    // id must come from produit().
    Produit lu(qint64 id) {
        return Produit::fromMap(*db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id}));
    }
    // Counts rows, unlike the overload below that enters a count on a page. A query without a
    // result gives 0, the same as a count of zero.
    qint64 compter(const QString& sql, const QVariantList& arguments = {}) {
        return db().scalar(sql, arguments).value_or(QVariant()).toLongLong();
    }
    InventairesPage* ouvrirListe() {
        // The page loads in background tasks; once they are finished the caller can read its lines
        // and tiles at once.
        auto* page = ouvrir(new InventairesPage(pages()));
        finirTaches();
        return page;
    }
    AjouterInventairePage* ouvrirComptage(qint64 id) {
        auto* page = ouvrir(new AjouterInventairePage(id, pages()));
        finirTaches();
        return page;
    }
    // Waits until a dialog of type D under `parent` is visible. If none appears the expectation
    // fails and null is returned, so callers check the pointer before using it.
    template <typename D> D* dialogueOuvert(QWidget* parent) {
        D* d = nullptr;
        EXPECT_TRUE(attendre([&] {
            // Dialogs already closed may still be children, so hidden ones are skipped. With
            // several visible, the last one found wins.
            for (D* candidat : parent->findChildren<D*>())
                if (candidat->isVisible())
                    d = candidat;
            return d != nullptr;
        }));
        return d;
    }
    // Answers the confirmation open over `parent`.
    void repondre(QWidget* parent, bool oui) {
        auto* d = dialogueOuvert<ConfirmationDialog>(parent);
        // A failed ASSERT leaves only this helper, not the calling test, which goes on and reports
        // its own failures.
        ASSERT_NE(d, nullptr);
        QTest::mouseClick(oui ? d->boutonConfirmer() : d->boutonAnnuler(), Qt::LeftButton);
        finirTaches();
    }
    // The line of the product as the page lists it.
    int rangDe(AjouterInventairePage* page, const QString& nom) {
        // Searches the lines the model lists, so a line hidden by the filter gives -1. Tests also
        // use this rank in page->lignes(), which holds only while both lists have the same order
        // and no line ahead of it is filtered out.
        const auto& lignes = page->modele()->lignes();
        for (int i = 0; i < lignes.size(); ++i)
            if (lignes[i].produitNom == nom)
                return i;
        return -1;
    }
    // Counts `texte` on the line of `nom` through the dialog.
    void compter(AjouterInventairePage* page, const QString& nom, const QString& texte) {
        // Goes the way a user does: the dialog opens on the line, takes the text and is confirmed.
        // The product must be listed under the current filter, since the rank comes from rangDe().
        page->saisirComptage(rangDe(page, nom));
        ComptageDialog* d = page->dialogueComptage();
        ASSERT_NE(d, nullptr);
        d->champStock()->setText(texte);
        QTest::mouseClick(d->boutonConfirmer(), Qt::LeftButton);
        // The count is written and the page updated in tasks, so the caller may read the line or
        // the message bar only after this.
        finirTaches();
    }

    // Must stay declared before racine: members are constructed in declaration order, and racine
    // refers to an object obtained from this one.
    ServicesDeTest services;
    ApplicationServices& racine;
};

// Checks both directions of the plain number form. Writing keeps at least one decimal, uses a
// point, and has neither grouping nor exponent, so 1e6 becomes "1000000.0".
TEST(FormatDecimalSimple, LeStockEnFormeSimpleEtLaLectureDuComptage) {
    const QList<std::pair<double, const char*>> formes{{12, "12.0"},   {2.5, "2.5"},       {1.2345, "1.2345"},
                                                       {-0.5, "-0.5"}, {1e6, "1000000.0"}, {0, "0.0"}};
    for (const auto& [valeur, texte] : formes)
        EXPECT_EQ(formaterDecimalSimple(valeur), QString::fromUtf8(texte)) << valeur;
    // Reading takes a comma or a point and ignores spaces around the number. "0" is a valid count,
    // while an empty text is no count at all; signs, exponents and grouped numbers are refused
    // too.
    const QList<std::pair<const char*, std::optional<double>>> lectures{{"2,5", 2.5},
                                                                        {"2.5", 2.5},
                                                                        {" 12 ", 12.0},
                                                                        {"0", 0.0},
                                                                        {"1.000,5", std::nullopt},
                                                                        {",", std::nullopt},
                                                                        {"", std::nullopt},
                                                                        {"-1", std::nullopt},
                                                                        {"1e3", std::nullopt},
                                                                        {"abc", std::nullopt}};
    for (const auto& [texte, attendu] : lectures)
        EXPECT_EQ(lireQuantiteComptage(QString::fromUtf8(texte)), attendu) << texte;
}

// The three lines cover three states: product 1 matches its stock, product 2 has a surplus of 2,
// product 3 is not counted.
TEST(LignesVisibles, LeFiltreLaRechercheEtLeProduitMisEnEvidence) {
    const QList<DetailInventaire> lignes{ligneDe(1, 10, 10), ligneDe(2, 10, 12), ligneDe(3, 5, std::nullopt)};
    // Reduces the lines to their product ids, so each comparison checks the order as well as the
    // content.
    const auto produits = [](const QList<DetailInventaire>& l) {
        QList<qint64> ids;
        for (const auto& d : l)
            ids << d.produitId;
        return ids;
    };
    EXPECT_EQ(produits(lignesVisibles(lignes, F::tous, {}, std::nullopt)), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(produits(lignesVisibles(lignes, F::excedents, {}, std::nullopt)), (QList<qint64>{2}));
    // The search ignores outer spaces and letter case: " p3 " finds the line named "P3".
    EXPECT_EQ(produits(lignesVisibles(lignes, F::tous, QStringLiteral(" p3 "), std::nullopt)),
              (QList<qint64>{3}));
    // The highlighted line passes any filter and search.
    EXPECT_EQ(produits(lignesVisibles(lignes, F::conformes, QStringLiteral("p2"), 3)), (QList<qint64>{3}));
}

// Feeds the dashboard with computed figures and no page around it. Three of the seven lines are
// counted: one equal, one 2.5 over, one 1 short.
TEST_F(InventairePagesTest, LeTableauDeBordSuitLaLargeurLesValeursEtLaFormeCompacte) {
    TableauBordInventaireWidget grand(false);
    TableauBordInventaireWidget compact(true);
    const QList<DetailInventaire> lignes{
        ligneDe(1, 10, 10),          ligneDe(2, 10, 12.5),        ligneDe(3, 4, 3),
        ligneDe(4, 1, std::nullopt), ligneDe(5, 1, std::nullopt), ligneDe(6, 1, std::nullopt),
        ligneDe(7, 1, std::nullopt)};
    // Only the two lines with a difference need a cost. Product 2 brings 2.5 x 100 = 250 and
    // product 3 brings -1 x 1000 = -1000.
    const QHash<qint64, double> couts{{2, 100}, {3, 1000}};
    const TableauBordInventaire t = TableauBordInventaireService::calculer(couts, true, lignes, {4, 2, 1, 1});
    grand.afficher(t, true, F::excedents);
    compact.afficher(t, false, F::tous);
    // 3 counted lines out of 7 make 42.86 %, shown rounded.
    EXPECT_EQ(grand.carte(QStringLiteral("inventory-dashboard-progress"))->valeur(), QStringLiteral("43 %"));
    EXPECT_EQ(grand.carte(QStringLiteral("inventory-dashboard-progress"))->detail(), QStringLiteral("3 / 7"));
    EXPECT_EQ(grand.carte(QStringLiteral("inventory-dashboard-not-counted"))->detail(),
              QStringLiteral("1 conforme"));
    // 10 + 12.5 + 3 over the counted lines, written with a decimal comma, unlike the point used in
    // the count dialog.
    EXPECT_EQ(grand.carte(QStringLiteral("inventory-dashboard-counted-quantity"))->valeur(),
              QStringLiteral("25,5"));
    // The theoretical total includes the uncounted lines: 10 + 10 + 4 and four times 1.
    EXPECT_EQ(grand.carte(QStringLiteral("inventory-dashboard-counted-quantity"))->detail(),
              QStringLiteral("Théorique : 28"));
    // 250 - 1000. The net is negative, which is why the next check expects the error colour.
    EXPECT_EQ(grand.carte(QStringLiteral("inventory-dashboard-net-value"))->valeur(),
              QStringLiteral("-750 FCFA"));
    EXPECT_EQ(grand.carte(QStringLiteral("inventory-dashboard-net-value"))->couleur(),
              QColor::fromRgb(ModuleTheme::error));
    // Seven cards with the unknown codes and the values; the compact form keeps four.
    EXPECT_EQ(grand.cartesAffichees().size(), 7);
    EXPECT_EQ(compact.cartesAffichees().size(), 4);
    EXPECT_EQ(compact.chips(), nullptr);
    grand.show();
    compact.show();
    // The widths sit on both sides of each limit: four columns from 900, three from 520, two below
    // that.
    const QList<std::pair<int, int>> largeurs{{1000, 4}, {900, 4}, {899, 3}, {520, 3}, {519, 2}};
    for (const auto& [largeur, colonnes] : largeurs) {
        grand.resize(largeur, 800);
        // The compact form is given twice the width, from 1038 to 2000, to show that it keeps two
        // columns however wide it gets.
        compact.resize(largeur * 2, 800);
        // The column count is read only after the resize events have been handled.
        QCoreApplication::processEvents();
        EXPECT_EQ(grand.grille()->colonnes(), colonnes) << largeur;
        EXPECT_EQ(compact.grille()->colonnes(), 2) << largeur;
    }
    // Each chip says its filter and its count; the selected one is the page's.
    EXPECT_EQ(grand.chips()->chip(static_cast<int>(F::excedents))->text(), QStringLiteral("Excédents (1)"));
    EXPECT_TRUE(grand.chips()->chip(static_cast<int>(F::excedents))->isChecked());
    EXPECT_EQ(grand.chips()->chip(static_cast<int>(F::nonComptes))->text(),
              QStringLiteral("Non comptés (4)"));

    // Without the right to see values the value card goes; without lines only the message.
    grand.afficher(TableauBordInventaireService::calculer(couts, false, lignes), false, F::tous);
    // The card object still exists and can be looked up by name; what is checked is that it is not
    // among the cards displayed.
    EXPECT_FALSE(
        grand.cartesAffichees().contains(grand.carte(QStringLiteral("inventory-dashboard-net-value"))));
    EXPECT_FALSE(
        grand.cartesAffichees().contains(grand.carte(QStringLiteral("inventory-dashboard-unknown-codes"))));
    grand.afficher(TableauBordInventaireService::calculer(couts, true, {}), true, F::tous);
    // isVisible() is true only when the parents are shown too, so the widget has to be on screen
    // for the message check.
    grand.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(grand.cartesAffichees().isEmpty());
    EXPECT_TRUE(grand.messageVide()->isVisible());
    EXPECT_EQ(grand.messageVide()->text(), QStringLiteral("Aucun produit à inventorier."));
    // isVisibleTo() asks about the chips relative to the dashboard, so the answer does not depend
    // on whether the window itself is shown.
    EXPECT_FALSE(grand.chips()->isVisibleTo(&grand));

    // The "not counted" card selects its filter, by click as by keyboard.
    grand.afficher(t, true, F::tous);
    QList<F> choisis;
    // Collects every choice in order. The click and the Space key on the same card must each add
    // one entry, so the first filter is expected twice.
    QObject::connect(&grand, &TableauBordInventaireWidget::filtreChoisi, &grand, [&](F f) { choisis << f; });
    auto* nonComptes = grand.carte(QStringLiteral("inventory-dashboard-not-counted"));
    QTest::mouseClick(nonComptes, Qt::LeftButton);
    QTest::keyClick(nonComptes, Qt::Key_Space);
    QTest::mouseClick(grand.chips()->chip(static_cast<int>(F::manquants)), Qt::LeftButton);
    EXPECT_EQ(choisis, (QList<F>{F::nonComptes, F::nonComptes, F::manquants}));
}

// Starts with the message of an empty list, then fills the database and opens a second page, whose
// filters must work on the lines already loaded.
TEST_F(InventairePagesTest, LaListeResumeChercheEtFiltreSansRequete) {
    auto* vide = ouvrirListe();
    EXPECT_EQ(vide->liste()->labelVide()->text(),
              QStringLiteral("Aucun inventaire physique pour le moment."));
    capturer(fenetre.get(), QStringLiteral("inventories-empty"));
    // The empty page is closed before the data is created, so the next one loads everything from
    // the start.
    navigateur->pop();
    finirTaches();

    const qint64 p = produit(QStringLiteral("Riz"), 10);
    const qint64 q = produit(QStringLiteral("Sucre"), 5);
    const qint64 brouillon = *inventaires().creerInventaire(QStringLiteral("Comptage du rayon riz")).id;
    inventaires().ajouterProduit(brouillon, lu(p));
    const qint64 valide = *inventaires().creerInventaire(std::nullopt).id;
    // Both products are counted at 4 in the second inventory, which gives the "2/2" on its card.
    // With no uncounted line left, the strategy passed to the validation has nothing to act on.
    for (qint64 produitId : {p, q}) {
        const DetailInventaire d = inventaires().ajouterProduit(valide, lu(produitId));
        inventaires().modifierComptage(*d.id, 4);
    }
    inventaires().validerInventaire(valide, QString(), StrategieProduitsNonComptes::conserverStockTheorique);
    // Gives the validated inventory a known reference to search for, and a creation date that puts
    // it behind the draft although it was created after it.
    db().execute(QStringLiteral("UPDATE inventaires SET reference = 'INV-VALIDE', dateCreation = "
                                "'2026-01-01T08:00:00.000' WHERE id = ?"),
                 {valide});

    auto* page = ouvrirListe();
    ASSERT_EQ(page->resume().size(), 3);
    EXPECT_EQ(page->resume()[0]->valeur(), QStringLiteral("2"));
    EXPECT_EQ(page->resume()[1]->valeur(), QStringLiteral("1"));
    EXPECT_EQ(page->resume()[2]->valeur(), QStringLiteral("2"));
    // The newest created first; a draft carries its delete action, named.
    ASSERT_EQ(page->modele()->rowCount(), 2);
    EXPECT_EQ(*page->modele()->inventaires()[0].id, brouillon);
    const ContenuCarte carte = page->modele()->contenu(0);
    EXPECT_EQ(carte.badge->texte, QStringLiteral("Brouillon"));
    ASSERT_EQ(carte.actions.size(), 1);
    EXPECT_EQ(carte.actions[0].libelle, QStringLiteral("Supprimer le brouillon"));
    EXPECT_EQ(page->modele()->contenu(1).badge->texte, QStringLiteral("Validés"));
    EXPECT_EQ(page->modele()->contenu(1).lignes[1].segments[0].texte,
              QStringLiteral("2/2 produit(s) compté(s)"));
    capturer(fenetre.get(), QStringLiteral("inventories-all"));

    struct Cas {
        FiltreStatutInventaire filtre;
        const char* recherche;
        QList<qint64> attendus;
    };
    // The third case shows that spaces and letter case do not matter when searching a reference.
    // The last one joins a filter and a search that each match something, but not the same
    // inventory, so nothing is listed.
    const QList<Cas> cas{{FiltreStatutInventaire::brouillons, "", {brouillon}},
                         {FiltreStatutInventaire::valides, "", {valide}},
                         {FiltreStatutInventaire::tous, "  inv-valide ", {valide}},
                         {FiltreStatutInventaire::brouillons, "inv-valide", {}}};
    for (const Cas& c : cas) {
        QTest::mouseClick(page->chips()->chip(static_cast<int>(c.filtre)), Qt::LeftButton);
        page->recherche()->setText(QString::fromUtf8(c.recherche));
        QList<qint64> ids;
        // The ids are read straight after the text is set, without finishing tasks: filtering has
        // to take effect at once.
        for (const Inventaire& i : page->modele()->inventaires())
            ids << *i.id;
        EXPECT_EQ(ids, c.attendus) << c.recherche;
        EXPECT_EQ(BackgroundTask::tachesEnVol(), 0) << "a filter over what is loaded queries nothing";
        if (c.recherche[0] == '\0')
            capturer(fenetre.get(), c.filtre == FiltreStatutInventaire::brouillons
                                        ? QStringLiteral("inventories-drafts")
                                        : QStringLiteral("inventories-validated"));
    }
    // The last case left the list empty. The message is that of a search without result, not that
    // of a database without inventories seen at the start.
    EXPECT_EQ(page->liste()->labelVide()->text(),
              QStringLiteral("Aucun inventaire ne correspond à la recherche."));
    // The tiles summarise everything loaded, so the total stays at 2 while no card is listed.
    EXPECT_EQ(page->resume()[0]->valeur(), QStringLiteral("2"));
    verifierNomsAccessibles(page);
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("en"));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->chips()->chip(static_cast<int>(FiltreStatutInventaire::valides))->text(),
              QStringLiteral("Validated"));
    capturer(fenetre.get(), QStringLiteral("inventories-en"));
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    QCoreApplication::processEvents();

    // A validated inventory opens its detail; a draft its counting page.
    page->recherche()->setText({});
    QTest::mouseClick(page->chips()->chip(static_cast<int>(FiltreStatutInventaire::tous)), Qt::LeftButton);
    // The rank counts the listed cards, which is why the search and the filter were cleared first.
    // Row 1 is the validated inventory, row 0 the draft.
    page->ouvrir(1);
    finirTaches();
    auto* detail = qobject_cast<DetailInventairePage*>(courante());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(*detail->inventaire()->id, valide);
    navigateur->pop();
    finirTaches();
    page->ouvrir(0);
    finirTaches();
    ASSERT_NE(qobject_cast<AjouterInventairePage*>(courante()), nullptr);
}

// Follows the new-inventory dialog through a cancel, a success and a failure that comes after the
// draft has been written.
TEST_F(InventairePagesTest, CreerOuvreLeComptageEtUnEchecApresLaCreationNeLaisseRien) {
    auto* page = ouvrirListe();
    ASSERT_NE(page->boutonNouveau(), nullptr);
    EXPECT_EQ(page->boutonNouveau()->accessibleName(), QStringLiteral("Nouvel inventaire"));

    // Cancel creates nothing.
    QTest::mouseClick(page->boutonNouveau(), Qt::LeftButton);
    auto* dialogue = page->dialogueNouveau();
    ASSERT_NE(dialogue, nullptr);
    dialogue->champObservation()->setText(QStringLiteral("Inventaire de mars"));
    capturer(fenetre.get(), QStringLiteral("inventories-new-dialog"), dialogue);
    QTest::mouseClick(dialogue->boutonAnnuler(), Qt::LeftButton);
    finirTaches();
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM inventaires")), 0);

    // Confirmed: the draft is created with its observation and opened for counting.
    QTest::mouseClick(page->boutonNouveau(), Qt::LeftButton);
    ASSERT_NE(page->dialogueNouveau(), nullptr);
    page->dialogueNouveau()->champObservation()->setText(QStringLiteral("Inventaire de mars"));
    QTest::mouseClick(page->dialogueNouveau()->boutonConfirmer(), Qt::LeftButton);
    finirTaches();
    auto* comptage = qobject_cast<AjouterInventairePage*>(courante());
    ASSERT_NE(comptage, nullptr);
    EXPECT_EQ(comptage->inventaire()->observation, QStringLiteral("Inventaire de mars"));
    // The creation flag must be down again once the page is open, or the list would still count as
    // busy when the user returns.
    EXPECT_FALSE(page->creationEnCours());
    navigateur->pop();
    finirTaches();
    // Back on the list, the new draft is there without the test asking for a reload.
    EXPECT_EQ(page->charges().size(), 1);

    // The counting page fails to open: the new draft goes again and the failure is told.
    page->setOuvertureComptage([](qint64) -> Page* {
        // Thrown when the counting page is to be built, at which point the draft is already in the
        // database. The list therefore has to delete it itself.
        throw InventaireException(QStringLiteral("Le brouillon ne peut pas être ouvert."));
    });
    QTest::mouseClick(page->boutonNouveau(), Qt::LeftButton);
    ASSERT_NE(page->dialogueNouveau(), nullptr);
    QTest::mouseClick(page->dialogueNouveau()->boutonConfirmer(), Qt::LeftButton);
    finirTaches();
    EXPECT_EQ(barre(), QStringLiteral("Le brouillon ne peut pas être ouvert."));
    // The one row left is the draft of the successful attempt. Had the failed one stayed, there
    // would be two.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM inventaires")), 1);
    EXPECT_EQ(courante(), page);
    EXPECT_TRUE(page->boutonNouveau()->isEnabled());
}

// Refusing the confirmation keeps the draft and accepting it removes the draft with its lines. The
// end repeats the deletion without the right to do it.
TEST_F(InventairePagesTest, SupprimerUnBrouillonApresSaConfirmationEtLeRefusDitPourquoi) {
    const qint64 p = produit(QStringLiteral("Riz"), 10);
    const qint64 id = *inventaires().creerInventaire(std::nullopt).id;
    inventaires().ajouterProduit(id, lu(p));
    auto* page = ouvrirListe();

    page->supprimer(0);
    repondre(page, false);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM inventaires")), 1);
    page->supprimer(0);
    ASSERT_NE(page->confirmationSuppression(), nullptr);
    EXPECT_TRUE(page->confirmationSuppression()->findChildren<QLabel*>().size() > 0);
    repondre(page, true);
    EXPECT_EQ(barre(), QStringLiteral("Brouillon supprimé."));
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM inventaires")), 0);
    // The lines go with the inventory; none may stay behind without one.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM details_inventaire")), 0);
    EXPECT_EQ(page->modele()->rowCount(), 0);
    navigateur->pop();
    finirTaches();

    // Seeing without counting: no new button, and a deletion is refused with the reason.
    inventaires().creerInventaire(std::nullopt);
    // The draft is created while the full rights still apply, and the page is opened again
    // afterwards so that it is built for the reduced session.
    connecter({P::inventairesVoir});
    page = ouvrirListe();
    EXPECT_EQ(page->boutonNouveau(), nullptr);
    page->supprimer(0);
    // The confirmation is still shown without the right. The refusal comes only after the "yes",
    // and the row stays.
    repondre(page, true);
    EXPECT_EQ(barre(), QStringLiteral("Vous n’avez pas l’autorisation d’effectuer cette action."));
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM inventaires")), 1);
}

// The draft starts with A, in whole units, and B, which accepts halves. The nut stays out for the
// picker to add, and the inactive screw must never be offered.
TEST_F(InventairePagesTest, LeComptageParLeDialogueEtLesReglesDuService) {
    const qint64 a = produit(QStringLiteral("Article A"), 4);
    const qint64 b = produit(QStringLiteral("Article B"), 10, true);
    produit(QStringLiteral("Écrou M6"), 7, false, true, QStringLiteral("3760000000011"));
    produit(QStringLiteral("Vis inactive"), 3, false, false);
    const qint64 id = *inventaires().creerInventaire(std::nullopt).id;
    inventaires().ajouterProduit(id, lu(a));
    inventaires().ajouterProduit(id, lu(b));
    auto* page = ouvrirComptage(id);
    ASSERT_TRUE(page->modifiable());
    // Counts how often the page has read the products. It has to stay at 1 through counts,
    // additions and plain rereads, and rise only on an explicit refresh.
    EXPECT_EQ(page->lecturesProduits(), 1);
    capturer(fenetre.get(), QStringLiteral("counting-without-values"));

    // A whole-unit product refuses a half; the service's sentence is shown.
    compter(page, QStringLiteral("Article A"), QStringLiteral("2,5"));
    EXPECT_EQ(barre(), QStringLiteral("Ce produit doit être compté en unités entières."));
    // The refused count changed nothing: the line is still uncounted, not counted as zero or
    // rounded.
    EXPECT_FALSE(page->lignes()[rangDe(page, QStringLiteral("Article A"))].estCompte());

    // A product created meanwhile is not read again by a count.
    produit(QStringLiteral("Créé ailleurs"), 1);
    compter(page, QStringLiteral("Article B"), QStringLiteral("12,5"));
    const DetailInventaire bCompte = page->lignes()[rangDe(page, QStringLiteral("Article B"))];
    EXPECT_EQ(bCompte.stockPhysique, 12.5);
    EXPECT_EQ(page->lecturesProduits(), 1);
    // A, B and the nut. The inactive product is left out, and the one created after the page
    // opened is not known yet.
    EXPECT_EQ(page->produits().size(), 3);
    EXPECT_EQ(page->tableau().excedents, 1);
    EXPECT_EQ(page->modele()->contenu(rangDe(page, QStringLiteral("Article B"))).lignes[1].segments[0].texte,
              QStringLiteral("Excédent de 2,5"));

    // The dialog shows the count in the plain form and refuses what is not a number.
    page->saisirComptage(rangDe(page, QStringLiteral("Article B")));
    ComptageDialog* d = page->dialogueComptage();
    ASSERT_NE(d, nullptr);
    // The stored 12.5 comes back with a point although it was typed with a comma; the dialog reads
    // both.
    EXPECT_EQ(d->champStock()->text(), QStringLiteral("12.5"));
    d->champStock()->setText(QStringLiteral(","));
    capturer(fenetre.get(), QStringLiteral("counting-count-dialog"), d);
    QTest::mouseClick(d->boutonConfirmer(), Qt::LeftButton);
    // A lone comma is not a number. The dialog reports it and stays open, so the text can be
    // corrected and nothing is written.
    EXPECT_EQ(d->erreur(), QStringLiteral("Saisissez un nombre positif ou nul."));
    EXPECT_TRUE(d->isVisible());
    QTest::mouseClick(d->boutonAnnuler(), Qt::LeftButton);
    finirTaches();

    // The picker offers the active products not in the draft, by folded name or barcode.
    page->ajouterProduit();
    SelectionProduitDialog* s = page->dialogueSelection();
    ASSERT_NE(s, nullptr);
    // Of the three products known to the page, A and B are already in the draft, which leaves the
    // nut.
    EXPECT_EQ(s->modele()->rowCount(), 1);
    // The last digits of the barcode are enough to find it.
    s->recherche()->setText(QStringLiteral("0000011"));
    EXPECT_EQ(s->modele()->rowCount(), 1);
    // The inactive product does not appear even when its name is searched.
    s->recherche()->setText(QStringLiteral("vis"));
    EXPECT_EQ(s->modele()->rowCount(), 0);
    EXPECT_EQ(s->liste()->labelVide()->text(), QStringLiteral("Aucun produit disponible."));
    // Found without the accent and the capital of "Écrou".
    s->recherche()->setText(QStringLiteral("ecrou"));
    ASSERT_EQ(s->modele()->rowCount(), 1);
    capturer(fenetre.get(), QStringLiteral("counting-picker"), s);
    s->choisir(0);
    finirTaches();
    EXPECT_EQ(page->lignes().size(), 3);
    EXPECT_NE(rangDe(page, QStringLiteral("Écrou M6")), -1);
    EXPECT_EQ(page->lecturesProduits(), 1);
    // Counted at its stock of 7, the nut becomes the one conforming line in the filter table
    // further down.
    compter(page, QStringLiteral("Écrou M6"), QStringLiteral("7"));
    capturer(fenetre.get(), QStringLiteral("counting-with-values"));

    // "Actualiser" reads the products again: the one created elsewhere joins.
    page->charger(true);
    finirTaches();
    EXPECT_EQ(page->lecturesProduits(), 2);
    EXPECT_EQ(page->produits().size(), 4);

    // Each filter lists what it keeps.
    const QList<std::pair<F, int>> filtres{{F::tous, 3},     {F::comptes, 2},   {F::nonComptes, 1},
                                           {F::ecarts, 1},   {F::conformes, 1}, {F::excedents, 1},
                                           {F::manquants, 0}};
    // The expected numbers follow from three lines: A not counted, B 2.5 over, the nut conforming.
    // Counted is therefore 2, differences 1 and shortages 0.
    for (const auto& [filtre, nombre] : filtres) {
        QTest::mouseClick(page->tableauBord()->chips()->chip(static_cast<int>(filtre)), Qt::LeftButton);
        EXPECT_EQ(page->modele()->rowCount(), nombre) << static_cast<int>(filtre);
        capturer(fenetre.get(), QStringLiteral("counting-filter-%1").arg(static_cast<int>(filtre)));
    }
    // The loop ended on the shortages, which keep no line, so the empty text is the one on show.
    EXPECT_EQ(page->liste()->labelVide()->text(), QStringLiteral("Aucun produit dans ce brouillon."));
    verifierNomsAccessibles(page);

    // The page follows the language in place.
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("en"));
    QCoreApplication::processEvents();
    EXPECT_EQ(trouver<ZelvanModuleScaffold>(page, {})->title(), QStringLiteral("Inventory draft"));
    EXPECT_EQ(page->tableauBord()->chips()->chip(static_cast<int>(F::manquants))->text(),
              QStringLiteral("Shortages (0)"));
    capturer(fenetre.get(), QStringLiteral("counting-en"));
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    QCoreApplication::processEvents();

    // Deleting a line asks first.
    QTest::mouseClick(page->tableauBord()->chips()->chip(static_cast<int>(F::tous)), Qt::LeftButton);
    // The filter has just been reset because rangDe() finds only listed lines; under the shortages
    // it would have returned -1.
    page->supprimerLigne(rangDe(page, QStringLiteral("Article A")));
    repondre(page, true);
    EXPECT_EQ(page->lignes().size(), 2);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM details_inventaire WHERE inventaireId = ?"), {id}),
              2);
}

// Writes through the service behind the page's back, then has the page read again and watches
// which model signals come out.
TEST_F(InventairePagesTest, UneRelectureNeRedessineQueLesLignesQuiOntChange) {
    const qint64 a = produit(QStringLiteral("Article A"), 4);
    const qint64 b = produit(QStringLiteral("Article B"), 10);
    const qint64 c = produit(QStringLiteral("Article C"), 2);
    const qint64 id = *inventaires().creerInventaire(std::nullopt).id;
    for (const qint64 p : {a, b, c})
        inventaires().ajouterProduit(id, lu(p));
    auto* page = ouvrirComptage(id);
    ASSERT_EQ(page->modele()->rowCount(), 3);
    // Looks the line up anew at each call and returns a copy, so it stays valid when the page
    // replaces its lines.
    const auto ligne = [&](const QString& nom) { return page->lignes()[rangDe(page, nom)]; };
    // Both spies are attached after the page has loaded, so the first filling of the model is not
    // counted.
    QSignalSpy remises(page->modele(), &QAbstractItemModel::modelReset);
    QSignalSpy changees(page->modele(), &QAbstractItemModel::dataChanged);

    // A count written meanwhile: the read finds B alone changed, and only its card is redrawn.
    inventaires().modifierComptage(*ligne(QStringLiteral("Article B")).id, 12, std::nullopt);
    // With false the inventory is read again but the products are not, as the unchanged read count
    // at the end confirms.
    page->charger(false);
    finirTaches();
    const int rangB = rangDe(page, QStringLiteral("Article B"));
    // A reset would make the view rebuild every card; one change signal for a single row is
    // expected instead.
    EXPECT_EQ(remises.count(), 0);
    ASSERT_EQ(changees.count(), 1);
    // The two arguments are the first and last changed index. Both on B means that no neighbouring
    // card is included.
    EXPECT_EQ(changees[0][0].toModelIndex().row(), rangB);
    EXPECT_EQ(changees[0][1].toModelIndex().row(), rangB);
    EXPECT_EQ(page->modele()->contenu(rangB).lignes[1].segments[0].texte, QStringLiteral("Excédent de 2"));
    EXPECT_EQ(page->tableau().lignesComptees, 1);
    EXPECT_EQ(page->tableau().excedents, 1);
    // B is the only counted line, so the physical total is its 12 alone.
    EXPECT_EQ(page->tableau().totalPhysique, 12);
    EXPECT_EQ(page->tableauBord()->chips()->chip(static_cast<int>(F::comptes))->text(),
              QStringLiteral("Comptés (1)"));

    // Read again with nothing changed: nothing is redrawn.
    page->charger(false);
    finirTaches();
    // Still the one signal from before: an identical read emits none.
    EXPECT_EQ(changees.count(), 1);

    // Under a filter, a count that takes a line out of it lists the others alone.
    page->setFiltre(F::nonComptes);
    ASSERT_EQ(page->modele()->rowCount(), 2);
    // A count of 4 equals the stock of A, so the line leaves the "not counted" filter and becomes
    // the conforming one.
    inventaires().modifierComptage(*ligne(QStringLiteral("Article A")).id, 4, std::nullopt);
    page->charger(false);
    finirTaches();
    ASSERT_EQ(page->modele()->rowCount(), 1);
    EXPECT_EQ(page->modele()->lignes()[0].produitNom, QStringLiteral("Article C"));
    EXPECT_EQ(page->tableau().conformes, 1);

    // A line gone elsewhere: the lines are taken whole.
    page->setFiltre(F::tous);
    // Takes the id of the line, not of the product, then the inventory. The lookup works because C
    // is listed under the full filter.
    inventaires().supprimerProduit(*ligne(QStringLiteral("Article C")).id, id);
    page->charger(false);
    finirTaches();
    EXPECT_EQ(page->modele()->rowCount(), 2);
    EXPECT_EQ(page->tableau().totalLignes, 2);
    EXPECT_EQ(page->lecturesProduits(), 1);
}

// Covers the unsaved observation, which blocks validation and leaving until it is saved, then an
// unchanged page that closes at once.
TEST_F(InventairePagesTest, LaGardeDeSortieLEnregistrementEtLaValidation) {
    const qint64 a = produit(QStringLiteral("Article A"), 4);
    const qint64 id = *inventaires().creerInventaire(std::nullopt).id;
    const DetailInventaire l = inventaires().ajouterProduit(id, lu(a));
    inventaires().modifierComptage(*l.id, 4);
    auto* page = ouvrirComptage(id);
    // Filling the fields while loading must not count as a change, or leaving would ask every
    // time.
    EXPECT_FALSE(page->informationsModifiees());

    // Changed information: leaving asks; "Rester" stays; validating is refused first.
    page->champObservation()->editeur()->setPlainText(QStringLiteral("Inventaire de mars"));
    ASSERT_TRUE(page->informationsModifiees());
    // Refused before anything else: the page stays the current one and only the message appears.
    page->validerInventaire();
    EXPECT_EQ(barre(), QStringLiteral("Enregistrez d’abord les informations générales du brouillon."));
    EXPECT_EQ(courante(), page);
    // With unsaved information this opens the confirmation instead of closing the page.
    page->quitter();
    ASSERT_NE(page->confirmation(), nullptr);
    EXPECT_EQ(page->confirmation()->objectName(), QStringLiteral("inventory-leave-confirmation"));
    repondre(page, false);
    EXPECT_EQ(courante(), page);

    // Saving writes the observation and closes with true.
    QTest::mouseClick(page->boutonEnregistrer(), Qt::LeftButton);
    finirTaches();
    // The page closed with true as its result.
    EXPECT_EQ(resultat, QVariant(true));
    // The observation is read from the table, since the page that saved it has closed.
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT observation FROM inventaires WHERE id = ?"), {id})->toString(),
        QStringLiteral("Inventaire de mars"));

    // Leaving without changes goes at once.
    page = ouvrirComptage(id);
    page->quitter();
    finirTaches();
    // Only the address is compared; the page is not used after it has left.
    EXPECT_NE(courante(), page);
}

TEST_F(InventairePagesTest, UneValidationFermeLeComptageEtLaListeLaMontreParmiLesValides) {
    // What the closing page offers once it validated: each path ends on the list (the preview
    // over it), never on the counting page of an inventory that is no longer a draft.
    struct Cas {
        // Object name of the button to press in the dialog shown after the validation.
        const char* choix;
        // Whether that button leaves the preview open above the list.
        bool apercu;
    };
    // The three runs share one database, so the list grows by one inventory each time and a fixed
    // rank would not do.
    for (const Cas& cas : {Cas{"closing-after-back", false}, Cas{"closing-after-preview", true},
                           Cas{"closing-after-share", false}}) {
        SCOPED_TRACE(cas.choix);
        const qint64 a = produit(QStringLiteral("Article A"), 4);
        const qint64 id = *inventaires().creerInventaire(std::nullopt).id;
        // Each run creates its own product and counts 3 of 4, so no run depends on the stock an
        // earlier validation left.
        inventaires().modifierComptage(*inventaires().ajouterProduit(id, lu(a)).id, 3);
        auto* liste = ouvrirListe();
        // Finds the inventory by id at every call, since a reload may change its place in the
        // list.
        const auto rang = [&] {
            for (int i = 0; i < liste->charges().size(); ++i)
                if (*liste->charges()[i].id == id)
                    return i;
            return -1;
        };
        ASSERT_GE(rang(), 0);
        liste->ouvrir(rang());
        finirTaches();
        // The page is expected to be destroyed on the way; a QPointer turns null then instead of
        // dangling.
        QPointer<AjouterInventairePage> comptage = qobject_cast<AjouterInventairePage*>(courante());
        ASSERT_NE(comptage, nullptr);
        QTest::mouseClick(comptage->boutonValider(), Qt::LeftButton);
        finirTaches();
        auto* cloture = qobject_cast<ClotureInventairePage*>(courante());
        ASSERT_NE(cloture, nullptr);
        cliquer(cloture, QStringLiteral("closing-validate"));
        finirTaches();
        // The confirmation may appear only after the tasks have finished, so it is waited for
        // until it is really visible.
        ASSERT_TRUE(attendre(
            [&] { return cloture->confirmationOuverte() && cloture->confirmationOuverte()->isVisible(); }));
        ASSERT_EQ(cloture->confirmationOuverte()->objectName(), QStringLiteral("closing-main-confirmation"));
        QTest::mouseClick(cloture->confirmationOuverte()->boutonConfirmer(), Qt::LeftButton);
        // The follow-up dialog exists only once the validation has gone through; its buttons are
        // the choices under test.
        ASSERT_TRUE(attendre([&] { return cloture->dialogueApresValidation() != nullptr; }));
        finirTaches();
        cliquer(cloture->dialogueApresValidation(), QString::fromLatin1(cas.choix));
        finirTaches();

        EXPECT_EQ(
            db().scalar(QStringLiteral("SELECT statut FROM inventaires WHERE id = ?"), {id})->toString(),
            QStringLiteral("valide"));
        const QList<QWidget*> routes = navigateur->pages();
        EXPECT_FALSE(routes.contains(comptage.data()));
        EXPECT_FALSE(routes.contains(cloture));
        // Ensures that the index used next exists: with the preview on top, the list is the second
        // page from the end, otherwise the last.
        ASSERT_GE(routes.size(), 2);
        EXPECT_EQ(routes[routes.size() - (cas.apercu ? 2 : 1)], liste);
        EXPECT_EQ(qobject_cast<ApercuClotureInventairePage*>(courante()) != nullptr, cas.apercu);
        // Closing the preview must lead straight back to the list, so the remaining checks are the
        // same for all three choices.
        if (cas.apercu) {
            static_cast<Page*>(courante())->terminer();
            finirTaches();
        }
        EXPECT_EQ(courante(), liste);
        // The list has read the inventory again by itself: the loaded entry and its badge both say
        // validated, without a reload by the test.
        ASSERT_GE(rang(), 0);
        EXPECT_EQ(liste->charges()[rang()].statut, QStringLiteral("valide"));
        EXPECT_EQ(liste->modele()->contenu(rang()).badge->texte, QStringLiteral("Validés"));
        // Closes the list so that the next run opens a new one with its own inventory in it.
        navigateur->pop();
        finirTaches();
    }
}

// No inventory is created here, so the id cannot exist. The page must say so and put its list in
// the error state, not show it as an empty draft.
TEST_F(InventairePagesTest, UnInventaireAbsentDitQuIlEstIntrouvable) {
    auto* page = ouvrirComptage(999);
    EXPECT_EQ(page->erreur(), QStringLiteral("Inventaire introuvable."));
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Erreur);
}

} // namespace zelvan::test
