/*
 * Drives the expense, register and cash receipt pages against a working set of services and a
 * database, and checks what the pages show and what gets stored. A fixture puts a user and a
 * session in place before a test, hands pages to a test window and waits for their loading to end.
 * Most tests prepare data through the services, act on a page, then let the event loop run until a
 * condition holds, because loads and saves finish later. The last test goes through the navigation
 * entries instead and reads its results from the database file, so its steps build on one another
 * and must keep their order.
 */
#include "cash/caisse_service.h"
#include "cash/depense_service.h"
#include "cash/recu_caisse_service.h"
#include "cash/services_documents_caisse.h"
#include "cash/ui/affichage_recus.h"
#include "cash/ui/ajouter_depense_page.h"
#include "cash/ui/ajouter_modifier_recu_caisse_page.h"
#include "cash/ui/caisse_page.h"
#include "cash/ui/depenses_page.h"
#include "cash/ui/detail_recu_caisse_page.h"
#include "cash/ui/dialogue_montant_caisse.h"
#include "cash/ui/recus_caisse_page.h"
#include "cash/ui/recus_modele.h"
#include "security/security_context_service.h"
#include "support/horloge_fixe.h"
#include "support/pages_de_test.h"
#include "support/parcours_de_test.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/amount_field.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/search_field.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/squelette_detail.h"
#include "ui/lists/filter_dropdown.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/module_entries.h"
#include "ui/navigator.h"
#include "ui/page_services.h"
#include "ui/theme/styled_label.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QProcess>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

using test::capturer;

// The rights of the default session. A test that needs fewer replaces the whole list through
// connecter before it builds its page, since the buttons a page offers depend on the rights held
// at that moment.
const QStringList droitsGerant{"ventes.creer",
                               "finances.statistiques",
                               "recus_caisse.voir",
                               "recus_caisse.voir_montants",
                               "recus_caisse.voir_tous_utilisateurs",
                               "recus_caisse.creer",
                               "recus_caisse.modifier_brouillon",
                               "recus_caisse.supprimer_brouillon",
                               "recus_caisse.valider_entree",
                               "recus_caisse.valider_sortie"};

// Member order matters: C++ destroys members in reverse, so the window and its pages go first,
// then the clock that some pages were given, and the services last.
class ComptesPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests compare French labels and messages, and one of them switches to English on the
        // way, so the language is set again before each test.
        test::servicesCourants().core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        // A message stays up for 60 seconds, longer than the waits in these tests should take, so
        // that barre() can still read it after an action has finished.
        MessageBar::setDisplayDurationMs(60000);
        // The user row needs a role id, so the first one present in the database is taken rather
        // than a fixed number.
        const QVariant roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1")).value();
        // The returned id replaces the default in utilisateurId. It must be known before connecter
        // runs, as the session is built from it.
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-gerant', 1, 1, 'Awa Test', 'awa', 'awa', "
                "'h', 's', ?, 1, 0, '2026-03-05T10:00:00.000')"),
            {roleId});
        connecter(droitsGerant);
    }
    void TearDown() override {
        // Pages are closed while the session and the services still exist; only then is the
        // session emptied.
        fenetre.fermer();
        test::servicesCourants().securite().session().setValue(std::nullopt);
    }
    DatabaseConnection& db() { return *test::servicesCourants().database().database(); }
    // Swaps the current session for one of the same user with exactly these rights. Nothing is
    // merged with the former rights, so a case lists all it needs.
    void connecter(const QStringList& droits) {
        test::servicesCourants().securite().session().setValue(
            test::sessionDeTest(1, {1}, droits, utilisateurId));
    }
    SecurityContextService& securite() { return test::servicesCourants().securite().contexteSecurite(); }
    CaisseService& caisse() { return test::servicesCourants().caisse().caisse(); }
    DepenseService& depenses() { return test::servicesCourants().caisse().depenses(); }
    RecuCaisseService& recus() { return test::servicesCourants().caisse().recus(); }
    RecuCaisseActionsService& documents() {
        return test::servicesCourants().documentsCaisse().actionsRecus();
    }
    // Records an expense straight through the service, past the form. The mode is Mobile Money
    // because a cash expense is refused when no register is open, and the tests using this helper
    // open none.
    void depense(const QString& description, double montant,
                 const QString& categorie = QStringLiteral("Loyer"), const QString& beneficiaire = {}) {
        NouvelleDepense d;
        d.categorie = categorie;
        d.description = description;
        d.beneficiaire = beneficiaire;
        d.modePaiement = QStringLiteral("Mobile Money");
        d.montant = montant;
        d.dateDepense = QDateTime(QDate(2026, 3, 5), QTime(9, 0));
        depenses().ajouterDepense(d);
    }
    // Builds the input of a receipt draft with a reason that fits its type: "Apport de caisse" for
    // money in, "Transport" for anything else. Passing an empty mode gives a draft without a
    // payment mode.
    SaisieRecuCaisse saisie(const QString& type, double montant,
                            const QString& mode = QStringLiteral("ESPECES")) {
        SaisieRecuCaisse s;
        s.typeRecu = type;
        s.montant = montant;
        s.motif =
            type == RecuCaisse::entree ? QStringLiteral("Apport de caisse") : QStringLiteral("Transport");
        s.modePaiement = mode;
        return s;
    }
    // Shows the page and waits for its first load, so callers can read its content at once. The
    // overload of chargementDe is picked by the page's type at compile time; a new kind of page
    // needs its own. EXPECT is used because ASSERT cannot leave a function that returns a value.
    template <typename P> P* ouvrir(P* page) {
        fenetre.ouvrir(page);
        EXPECT_TRUE(test::attendre([&] { return !chargementDe(page); }));
        return page;
    }
    static bool chargementDe(DepensesPage* p) { return p->etat() == DepensesPage::Etat::Chargement; }
    static bool chargementDe(RecusCaissePage* p) { return p->chargement(); }
    static bool chargementDe(DetailRecuCaissePage* p) { return p->chargement(); }
    // The two forms report no loading, so ouvrir does not wait for them. A test that depends on
    // something a form fetches later, such as the balance, has to wait for it itself.
    static bool chargementDe(AjouterModifierRecuCaissePage*) { return false; }
    static bool chargementDe(AjouterDepensePage*) { return false; }
    static bool chargementDe(CaissePage* p) { return p->etat() == CaissePage::Etat::Chargement; }

    test::ServicesDeTest services;
    // The 400 milliseconds are there on purpose: the expense form is expected to drop them and
    // keep 14:07:33.
    test::HorlogeFixe horloge{QDateTime(QDate(2026, 3, 5), QTime(14, 7, 33, 400), Qt::LocalTime)};
    // Only a starting value; SetUp overwrites it with the id of the inserted user.
    qint64 utilisateurId = 1;
    test::FenetreDeTest fenetre;
};

// Covers the empty list, the total, the search and the return to the full list, all on one page
// whose state carries over from step to step.
TEST_F(ComptesPagesTest, ExpensesListSearchesLoadedValuesAndTotalsWhatIsListed) {
    auto* page = ouvrir(new DepensesPage(depenses(), securite(), horloge));
    EXPECT_EQ(page->etat(), DepensesPage::Etat::Vide);
    EXPECT_EQ(page->total()->text(), QStringLiteral("0 FCFA"));
    capturer(fenetre.fenetre.get(), QStringLiteral("expenses-empty"));
    depense(QStringLiteral("Loyer de mars"), 1500.4);
    depense(QStringLiteral("Carburant"), 1000.4, QStringLiteral("Transport"),
            QStringLiteral("Total Bonabéri"));
    // The two expenses were added behind the page's back, after its first load, so it has to be
    // told to read again.
    page->charger();
    ASSERT_TRUE(test::attendre([&] { return page->etat() == DepensesPage::Etat::Elements; }));
    // The sum is rounded, not its parts: 1500.4 + 1000.4 = 2500.8 gives 2 501, whereas rounding
    // first would give 1500 + 1000 = 2500.
    EXPECT_EQ(page->total()->text(), QStringLiteral("2 501 FCFA"));
    EXPECT_EQ(page->compte()->text(), QStringLiteral("2 dépense(s)"));
    test::verifierNomsAccessibles(page);
    capturer(fenetre.fenetre.get(), QStringLiteral("expenses-list"));

    struct Cas {
        const char* langue;
        QString texte;
        int trouvees;
    };
    // The search looks at stored values, whatever the language: "rent" finds nothing even in
    // English, though "LOYER" still finds the rent. Case is ignored, "dep-2026" and "mobile money"
    // match both rows by reference and mode, "bonabéri" matches the payee, and a text of blanks
    // filters nothing.
    for (const Cas& c : {Cas{"fr", "loyer", 1}, Cas{"fr", "rent", 0}, Cas{"en", "rent", 0},
                         Cas{"en", "LOYER", 1}, Cas{"fr", "dep-2026", 2}, Cas{"fr", "mobile money", 2},
                         Cas{"fr", "bonabéri", 1}, Cas{"fr", "   ", 2}}) {
        SCOPED_TRACE(std::string(c.langue) + " " + c.texte.toStdString());
        test::servicesCourants().core().reglages().languageNotifier().setValue(QString::fromLatin1(c.langue));
        page->recherche()->setText(c.texte);
        // No wait is needed after setText: the filter works on rows already loaded, so the count
        // is right at once.
        EXPECT_EQ(page->listees().size(), c.trouvees);
    }
    test::servicesCourants().core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    page->recherche()->setText(QStringLiteral("loyer"));
    // With a search in force the total covers the matches only, and its label says so: the rent
    // alone, 1500.4, is shown as 1 500.
    EXPECT_EQ(page->libelleTotal()->text(), QStringLiteral("Total des résultats"));
    EXPECT_EQ(page->total()->text(), QStringLiteral("1 500 FCFA"));
    page->recherche()->setText(QStringLiteral("rent"));
    // A search without a match has its own state, distinct from Vide, which stands for a list with
    // no expense at all.
    EXPECT_EQ(page->etat(), DepensesPage::Etat::AucunResultat);
    capturer(fenetre.fenetre.get(), QStringLiteral("expenses-no-match"));
    page->effacerRecherche();
    EXPECT_EQ(page->etat(), DepensesPage::Etat::Elements);
    EXPECT_EQ(page->libelleTotal()->text(), QStringLiteral("Total des dépenses"));
}

// Either the right to create receipts or the right to validate cash-outs is enough for the button;
// reading the statistics alone is not.
TEST_F(ComptesPagesTest, NewExpenseShowsForEitherCreatingRight) {
    struct Cas {
        QStringList droits;
        bool bouton;
    };
    for (const Cas& c :
         {Cas{{"finances.statistiques"}, false}, Cas{{"finances.statistiques", "recus_caisse.creer"}, true},
          Cas{{"finances.statistiques", "recus_caisse.valider_sortie"}, true}}) {
        SCOPED_TRACE(c.droits.join(' ').toStdString());
        connecter(c.droits);
        DepensesPage page(depenses(), securite(), horloge);
        // The button is decided in the constructor, so it can be checked before the list has
        // loaded. Without the right it is not created, hence the null test rather than a
        // visibility test.
        EXPECT_EQ(page.boutonNouvelle() != nullptr, c.bouton);
        // The page lives on the stack and is destroyed at the end of this turn, so its load is
        // left to finish first.
        ASSERT_TRUE(test::attendre([&] { return page.etat() != DepensesPage::Etat::Chargement; }));
    }
}

// Goes from the untouched form to a saved row: default date, amount reading, calendar limits, then
// the save, which uses the date picked along the way.
TEST_F(ComptesPagesTest, ExpenseFormReadsAmountsAndKeepsTheDateInItsRange) {
    auto* page = ouvrir(new AjouterDepensePage(depenses(), horloge));
    EXPECT_EQ(page->dateDepense(), QDateTime(QDate(2026, 3, 5), QTime(14, 7, 33)));
    EXPECT_EQ(page->champDate()->texteAffiche(), QStringLiteral("05/03/2026"));
    // The card about cash shows from the start because cash is the form's default mode.
    EXPECT_TRUE(page->carteEspeces()->isVisible());
    test::verifierNomsAccessibles(page);
    capturer(fenetre.fenetre.get(), QStringLiteral("expense-form-cash"));
    struct Cas {
        QString texte;
        QString message;
        std::optional<double> montant;
    };
    const QString superieur = QStringLiteral("Saisissez un montant supérieur à zéro.");
    // Two checks run side by side: lire turns the text into a number, erreurMontant says why it is
    // refused. "1 500,50" reads as 1500.5, but "1.500,50" mixes a dot and a comma and gives no
    // number. "0" and "-3" are read and still refused, while blanks get the message for a missing
    // amount.
    for (const Cas& c : {Cas{"1 500,50", "", 1500.5}, Cas{"1.500,50", superieur, std::nullopt},
                         Cas{"12,5", "", 12.5}, Cas{"0", superieur, 0.0}, Cas{"-3", superieur, -3.0},
                         Cas{"  ", QStringLiteral("Le montant est obligatoire."), std::nullopt}}) {
        SCOPED_TRACE(c.texte.toStdString());
        EXPECT_EQ(AjouterDepensePage::erreurMontant(c.texte), c.message);
        EXPECT_EQ(AmountField::lire(c.texte), c.montant);
    }

    // The calendar offers 1 January 2020 to today; a picked day keeps the time of picking.
    page->champDate()->ouvrirCalendrier();
    QCalendarWidget* calendrier = page->champDate()->calendrier();
    ASSERT_NE(calendrier, nullptr);
    EXPECT_EQ(calendrier->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(calendrier->maximumDate(), QDate(2026, 3, 5));
    // A day past the limit is pulled back to the last one allowed: 1 January 2027 becomes 5 March
    // 2026, the clock's day.
    calendrier->setSelectedDate(QDate(2027, 1, 1));
    EXPECT_EQ(calendrier->selectedDate(), QDate(2026, 3, 5));
    calendrier->setSelectedDate(QDate(2026, 2, 27));
    // The clock counts in microseconds here: 60 × 1000 × 1000 is one minute, which takes it from
    // 14:07:33 to 14:08:33. The move comes before OK is clicked so that the time of picking
    // differs from the time the form was opened.
    horloge.avancer(60LL * 1000 * 1000);
    test::cliquer(page->champDate()->calendrierOuvert(), QStringLiteral("date-picker-ok"));
    EXPECT_EQ(page->dateDepense(), QDateTime(QDate(2026, 2, 27), QTime(14, 8, 33)));
    EXPECT_EQ(page->champDate()->texteAffiche(), QStringLiteral("27/02/2026"));
    page->champDate()->ouvrirCalendrier();
    // A day chosen and then cancelled must leave the field alone, so the date is still 27 February
    // 2026 when the form is saved.
    page->champDate()->calendrier()->setSelectedDate(QDate(2021, 6, 1));
    test::cliquer(page->champDate()->calendrierOuvert(), QStringLiteral("date-picker-cancel"));
    EXPECT_EQ(page->dateDepense().date(), QDate(2026, 2, 27));

    // Saving a Mobile Money expense needs no register and closes with true.
    page->mode()->setValeur(QStringLiteral("Mobile Money"));
    // The signal is emitted by hand so that the page reacts as it does to a user's choice; it is
    // this reaction that hides the cash card.
    emit page->mode()->valeurChoisie(QStringLiteral("Mobile Money"));
    EXPECT_FALSE(page->carteEspeces()->isVisible());
    page->montant()->setText(QStringLiteral("1 500,50"));
    page->description()->setText(QStringLiteral("Carburant"));
    page->enregistrer();
    // The window receives a result when the page closes, so this waits for the save and the
    // closing together.
    ASSERT_TRUE(test::attendre([&] { return fenetre.resultat.has_value(); }));
    EXPECT_EQ(*fenetre.resultat, QVariant(true));
    const SqlRow ligne = *db().firstRow(QStringLiteral("SELECT * FROM depenses ORDER BY id DESC LIMIT 1"));
    EXPECT_EQ(ligne.value("montant").toDouble(), 1500.5);
    // No category was chosen in the form, so this is the default one.
    EXPECT_EQ(ligne.value("categorie").toString(), QStringLiteral("Dépenses diverses"));
    // The reference is numbered under the day of the expense, 27 February, and not under the
    // clock's day, 5 March. The stored time is the time of picking, without milliseconds.
    EXPECT_EQ(ligne.value("reference").toString(), QStringLiteral("DEP-20260227-0001"));
    EXPECT_EQ(ligne.value("date_depense").toString(), QStringLiteral("2026-02-27T14:08:33.000"));
}

// The form is left in its default cash mode while no register is open, so the service refuses the
// save. The form must stay open with its input intact, and the second save below reuses that
// input.
TEST_F(ComptesPagesTest, ACashExpenseWithoutARegisterStaysOnTheFormWithTheRegistersMessage) {
    auto* page = ouvrir(new AjouterDepensePage(depenses(), horloge));
    page->montant()->setText(QStringLiteral("15000"));
    page->description()->setText(QStringLiteral("Loyer"));
    page->enregistrer();
    // The end of the attempt is what can be waited for here: a refusal closes nothing and brings
    // no result.
    ASSERT_TRUE(test::attendre([&] { return !page->enCours(); }));
    EXPECT_FALSE(fenetre.resultat.has_value());
    EXPECT_EQ(fenetre.barre(), CaisseService::messageAucuneCaisseOuverte());
    EXPECT_EQ(page->montant()->text(), QStringLiteral("15000"));

    // The same expense in Mobile Money: the refused attempt took no number, so the expense book
    // starts at the day's first one and shows no hole.
    page->mode()->setValeur(QStringLiteral("Mobile Money"));
    emit page->mode()->valeurChoisie(QStringLiteral("Mobile Money"));
    page->enregistrer();
    ASSERT_TRUE(test::attendre([&] { return fenetre.resultat.has_value(); }));
    EXPECT_EQ(*fenetre.resultat, QVariant(true));
    const auto references = db().rawQuery(QStringLiteral("SELECT reference FROM depenses"));
    ASSERT_EQ(references.size(), 1);
    EXPECT_EQ(references.first().value("reference").toString(), QStringLiteral("DEP-20260305-0001"));
}

// The field is tested alone, outside the window. Built with true it may be empty, and then shows a
// text in place of a date.
TEST_F(ComptesPagesTest, TheKitDateFieldShowsNoDateWhenAskedAndClears) {
    ChampDate champ(true);
    champ.setLibelle(QStringLiteral("Date de péremption"));
    EXPECT_EQ(champ.texteAffiche(), QStringLiteral("Non renseignée"));
    champ.setDate(QDate(2026, 4, 1));
    // isVisible is true only for a widget that is really on screen, so the field has to be shown
    // before its clear button is checked.
    champ.show();
    EXPECT_TRUE(champ.boutonEffacer()->isVisible());
    bool efface = false;
    QObject::connect(&champ, &ChampDate::effacementDemande, [&] { efface = true; });
    QTest::mouseClick(champ.boutonEffacer(), Qt::LeftButton);
    EXPECT_TRUE(efface);
    // A field without the built-in calendar only asks.
    bool demande = false;
    QObject::connect(&champ, &ChampDate::choixDemande, [&] { demande = true; });
    QTest::keyClick(&champ, Qt::Key_Space);
    EXPECT_TRUE(demande);
    // Space only sends the request; opening a calendar is left to whoever listens, so none is
    // open.
    EXPECT_EQ(champ.calendrierOuvert(), nullptr);
}

// Three receipts are prepared: 5 000 in and 1 500 out, both validated, and a draft of 700 in. The
// steps after that narrow the same page further, and the search stays in force when the status
// filter is added.
TEST_F(ComptesPagesTest, ReceiptsListSummaryAndTheLatestSearchWins) {
    caisse().ouvrirCaisse(QString(), 10000);
    recus().validerRecu(recus().creerBrouillon(saisie(RecuCaisse::entree, 5000)));
    recus().validerRecu(recus().creerBrouillon(saisie(RecuCaisse::sortie, 1500)));
    recus().creerBrouillon(saisie(RecuCaisse::entree, 700));
    auto* page = ouvrir(new RecusCaissePage(recus(), documents(), securite()));
    ASSERT_TRUE(page->resume());
    // Only validated receipts count: 5000 - 1500 = 3500. The draft of 700 is left out, and so are
    // the 10 000 the register was opened with.
    EXPECT_EQ(page->resume()->soldeNet, 3500.0);
    EXPECT_EQ(page->modele()->rowCount(), 3);
    EXPECT_TRUE(page->boutonNouveau());
    test::verifierNomsAccessibles(page);
    capturer(fenetre.fenetre.get(), QStringLiteral("receipts-list"));
    // Keystrokes in a row: whatever order the answers come in, the last text's list stays.
    for (const char* texte : {"S", "SO", "SOR", "ENT"})
        page->recherche()->setText(QString::fromLatin1(texte));
    // "ENT" leaves the validated entry and the draft, two rows. The prefix is checked as well as
    // the count, so that rows from an earlier text are not taken for the final answer.
    ASSERT_TRUE(test::attendre([&] {
        return page->modele()->rowCount() == 2 &&
               page->modele()->recus().first().reference.startsWith("ENT-");
    }));
    // Late answers to the earlier texts get time to arrive; if one replaced the list, the count
    // below would show it.
    test::laisserTourner(100);
    EXPECT_EQ(page->modele()->rowCount(), 2);
    EXPECT_EQ(page->resume()->nombreRecus, 3); // the summary ignores the search
    page->filtreStatut()->choisir(RecuCaisse::brouillon);
    ASSERT_TRUE(test::attendre([&] { return page->resume()->nombreRecus == 1; }));
    // The only receipt left is an entry of 700, yet the total is zero because it is a draft; it
    // appears in the count of drafts instead.
    EXPECT_EQ(page->resume()->totalEntrees, 0.0);
    EXPECT_EQ(page->resume()->nombreBrouillons, 1);

    connecter({"recus_caisse.voir", "recus_caisse.voir_montants"});
    RecusCaissePage sansCreation(recus(), documents(), securite());
    // Without the right to create, the button does not exist at all. The wait that follows lets
    // the load finish before this local page is destroyed.
    EXPECT_EQ(sansCreation.boutonNouveau(), nullptr);
    ASSERT_TRUE(test::attendre([&] { return !sansCreation.chargement(); }));
}

// The filter's field is drawn with one border all round: its right edge, where the arrow
// sits, is the mirror of its left edge.
TEST_F(ComptesPagesTest, TheReceiptFiltersRightBorderMatchesItsLeftBorder) {
    auto* page = ouvrir(new RecusCaissePage(recus(), documents(), securite()));
    for (FilterDropdown* filtre : {page->filtreType(), page->filtreStatut()}) {
        SCOPED_TRACE(filtre->objectName().toStdString());
        QComboBox* champ = filtre->comboBox();
        // Guards the comparison below, which would mean nothing on a field that has not been laid
        // out yet.
        ASSERT_GT(champ->width(), 60);
        const QImage image = champ->grab().toImage();
        // Sizes come from the image and not from the widget, because on a screen with scaling the
        // grabbed picture has more pixels than the widget has units.
        const int l = image.width();
        const int h = image.height();
        // Away from the rounded corners; the two edges' anti-aliasing differs by a few levels.
        const auto proches = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 &&
                   std::abs(a.blue() - b.blue()) <= 12;
        };
        // Only the middle half of the height is compared, for example rows 10 to 29 of 40. In each
        // row the four outer columns are matched in mirror order: column 0 with the last one,
        // column 1 with the one before it.
        for (int y = h / 4; y < h - h / 4; ++y) {
            for (int x = 0; x < 4; ++x)
                ASSERT_TRUE(proches(image.pixelColor(l - 1 - x, y), image.pixelColor(x, y)))
                    << "x " << x << " y " << y << " " << image.pixelColor(l - 1 - x, y).name().toStdString()
                    << " " << image.pixelColor(x, y).name().toStdString();
        }
    }
}

// A balance of 1 000 is small enough to separate the cases: money in is not limited by it, money
// out is, and only for modes that draw on the drawer.
TEST_F(ComptesPagesTest, ReceiptFormChecksTheBalanceOnlyForDrawerModes) {
    caisse().ouvrirCaisse(QString(), 1000);
    auto* page = ouvrir(new AjouterModifierRecuCaissePage(recus(), std::nullopt));
    // The form fetches the balance after it opens and ouvrir does not wait for that, so the test
    // does before it reads the text.
    ASSERT_TRUE(test::attendre([&] { return page->solde().has_value(); }));
    EXPECT_EQ(page->texteSolde()->text(), QStringLiteral("Solde disponible : 1 000 FCFA"));
    EXPECT_EQ(page->motif()->valeur().toString(), QStringLiteral("Apport de caisse"));
    EXPECT_EQ(page->nom()->libelle(), QStringLiteral("Nom du remettant"));
    // Sale on credit is not a way to pay a receipt, so no option may carry that code.
    for (int i = 0; i < page->mode()->nombreOptions(); ++i)
        EXPECT_NE(page->mode()->comboBox()->itemData(i).toString(), QStringLiteral("CREDIT"));
    test::verifierNomsAccessibles(page);
    capturer(fenetre.fenetre.get(), QStringLiteral("receipt-form-in"));
    // An entry may exceed the balance of 1 000, since it adds to the drawer.
    EXPECT_EQ(page->erreurMontant(QStringLiteral("5000")), QString());

    // Changing the type also changes the default reason and the label of the name field: the
    // person handing money over becomes the one receiving it.
    page->choisirType(RecuCaisse::sortie);
    EXPECT_EQ(page->motif()->valeur().toString(), QStringLiteral("Transport"));
    EXPECT_EQ(page->nom()->libelle(), QStringLiteral("Nom du bénéficiaire"));
    capturer(fenetre.fenetre.get(), QStringLiteral("receipt-form-out"));
    struct Cas {
        QString mode;
        QString texte;
        bool accepte;
        bool carte;
    };
    // In cash the balance is an inclusive limit: 1000 passes and 1000,01 does not. Mobile money
    // and cheques do not touch the drawer, so larger amounts pass and the balance card is hidden.
    // "1,5,0" is refused because it is not a number, whatever the balance.
    for (const Cas& c : {Cas{"ESPECES", "1000", true, true}, Cas{"ESPECES", "1000,01", false, true},
                         Cas{"MTN_MOBILE_MONEY", "5000", true, false}, Cas{"CHEQUE", "1000,01", true, false},
                         Cas{"ESPECES", "1,5,0", false, true}}) {
        SCOPED_TRACE((c.mode + " " + c.texte).toStdString());
        page->mode()->setValeur(c.mode);
        emit page->mode()->valeurChoisie(c.mode);
        EXPECT_EQ(page->erreurMontant(c.texte).isEmpty(), c.accepte);
        EXPECT_EQ(page->carteSolde()->isVisible(), c.carte);
    }
    page->mode()->setValeur(QStringLiteral("ESPECES"));
    page->montant()->setText(QStringLiteral("12,5"));
    page->enregistrer();
    ASSERT_TRUE(test::attendre([&] { return fenetre.resultat.has_value(); }));
    const SqlRow ligne =
        *db().firstRow(QStringLiteral("SELECT * FROM recus_caisse ORDER BY id DESC LIMIT 1"));
    // The row confirms that the comma was read as a decimal mark and that the type and reason
    // chosen earlier on the form were the ones saved.
    EXPECT_EQ(ligne.value("montant").toDouble(), 12.5);
    EXPECT_EQ(ligne.value("typeRecu").toString(), QStringLiteral("SORTIE"));
    EXPECT_EQ(ligne.value("motif").toString(), QStringLiteral("Transport"));
}

// The draft is created with no payment mode. The form has to fall back on cash, and saving without
// touching anything must write that mode to the row.
TEST_F(ComptesPagesTest, EditingADraftWithABlankModeShowsAndSavesCash) {
    caisse().ouvrirCaisse(QString(), 0);
    const qint64 id = recus().creerBrouillon(saisie(RecuCaisse::entree, 300, QString()));
    const auto recu = recus().recupererRecuComplet(id);
    auto* page = ouvrir(new AjouterModifierRecuCaissePage(recus(), recu->recu));
    EXPECT_EQ(page->mode()->valeur().toString(), QStringLiteral("ESPECES"));
    EXPECT_EQ(page->montant()->text(), QStringLiteral("300"));
    page->enregistrer();
    ASSERT_TRUE(test::attendre([&] { return fenetre.resultat.has_value(); }));
    EXPECT_EQ(
        db().scalar(QStringLiteral("SELECT modePaiement FROM recus_caisse WHERE id = ?"), {id})->toString(),
        QStringLiteral("ESPECES"));
}

// Buttons depend on both the receipt's type and the rights. The drafts are made first, under the
// default session, because the sessions used in the cases cannot create any.
TEST_F(ComptesPagesTest, DetailOffersTheActionsTheStatusAndTheRightsAllow) {
    caisse().ouvrirCaisse(QString(), 5000);
    const qint64 entree = recus().creerBrouillon(saisie(RecuCaisse::entree, 5000));
    const qint64 sortie = recus().creerBrouillon(saisie(RecuCaisse::sortie, 100));
    struct Cas {
        QStringList droits;
        qint64 id;
        bool valider;
        bool supprimer;
        bool barre;
    };
    const QStringList lecture{"recus_caisse.voir", "recus_caisse.voir_montants",
                              "recus_caisse.voir_tous_utilisateurs"};
    // The right to validate entries does nothing for a cash-out: in the second case no button is
    // left and the bottom bar disappears with them. No case has the right to modify drafts, so the
    // edit action stays hidden in all three.
    for (const Cas& c :
         {Cas{lecture + QStringList{"recus_caisse.valider_entree"}, entree, true, false, true},
          Cas{lecture + QStringList{"recus_caisse.valider_entree"}, sortie, false, false, false},
          Cas{lecture + QStringList{"recus_caisse.supprimer_brouillon"}, sortie, false, true, true}}) {
        SCOPED_TRACE(c.droits.join(' ').toStdString() + " " + std::to_string(c.id));
        connecter(c.droits);
        DetailRecuCaissePage page(recus(), documents(), securite(), c.id);
        ASSERT_TRUE(test::attendre([&] { return !page.chargement(); }));
        // These pages are not shown on screen, where isVisible would be false for everything;
        // isVisibleTo tells whether the widget would appear if its page did.
        EXPECT_EQ(page.boutonValider()->isVisibleTo(&page), c.valider);
        EXPECT_EQ(page.boutonSupprimer()->isVisibleTo(&page), c.supprimer);
        EXPECT_EQ(page.barreBas()->isVisibleTo(&page), c.barre);
        EXPECT_FALSE(page.actionModifier()->isVisibleTo(&page));
    }
}

// Two entries of 5 000 are validated, one in cash and one by mobile money. Only the first may move
// the register's expected amount, from 5 000 to 10 000.
TEST_F(ComptesPagesTest, ValidatingFromTheDetailAfterItsConfirmation) {
    caisse().ouvrirCaisse(QString(), 5000);
    const qint64 especes = recus().creerBrouillon(saisie(RecuCaisse::entree, 5000));
    const qint64 mobile =
        recus().creerBrouillon(saisie(RecuCaisse::entree, 5000, QStringLiteral("MTN_MOBILE_MONEY")));
    auto* page = ouvrir(new DetailRecuCaissePage(recus(), documents(), securite(), especes));
    // A draft belongs to no register session and has no movement yet, and the detail says so in
    // words instead of leaving blanks.
    EXPECT_EQ(page->valeur(QStringLiteral("Session")), QStringLiteral("Brouillon"));
    EXPECT_EQ(page->valeur(QStringLiteral("Mouvement")), QStringLiteral("Non créé"));
    EXPECT_TRUE(page->actionModifier()->isVisible());
    test::verifierNomsAccessibles(page);
    capturer(fenetre.fenetre.get(), QStringLiteral("receipt-detail-draft"));
    // Cancelling the confirmation validates nothing.
    page->valider();
    ASSERT_NE(page->confirmation(), nullptr);
    QTest::mouseClick(page->confirmation()->boutonAnnuler(), Qt::LeftButton);
    // The event loop runs for a moment so that a validation started by mistake would have time to
    // change the amount checked next.
    test::laisserTourner(50);
    EXPECT_EQ(caisse().exigerCaisseOuverte().fondTheorique, 5000.0);
    page->valider();
    QTest::mouseClick(page->confirmation()->boutonConfirmer(), Qt::LeftButton);
    ASSERT_TRUE(test::attendre([&] { return page->recu() && page->recu()->recu.estValide(); }));
    const QString reference = page->recu()->recu.reference;
    // Validation in cash creates a movement, shown under the receipt's own reference.
    EXPECT_EQ(page->valeur(QStringLiteral("Mouvement")), reference);
    EXPECT_EQ(page->valeur(QStringLiteral("Validé par")), QStringLiteral("Awa Test"));
    // Once validated the receipt can be neither validated again nor deleted, so the bar holding
    // those buttons goes away.
    EXPECT_FALSE(page->barreBas()->isVisible());
    EXPECT_EQ(caisse().exigerCaisseOuverte().fondTheorique, 10000.0);
    capturer(fenetre.fenetre.get(), QStringLiteral("receipt-detail-validated"));

    auto* horsCaisse = ouvrir(new DetailRecuCaissePage(recus(), documents(), securite(), mobile));
    horsCaisse->valider();
    QTest::mouseClick(horsCaisse->confirmation()->boutonConfirmer(), Qt::LeftButton);
    ASSERT_TRUE(test::attendre([&] { return horsCaisse->recu()->recu.estValide(); }));
    EXPECT_EQ(horsCaisse->valeur(QStringLiteral("Mouvement")), QStringLiteral("Hors caisse"));
    // The expected amount is still 10 000: the mobile money receipt is valid but lies outside the
    // drawer.
    EXPECT_EQ(caisse().exigerCaisseOuverte().fondTheorique, 10000.0);
    // Opened on an id of no receipt.
    auto* absent = ouvrir(new DetailRecuCaissePage(recus(), documents(), securite(), 9999));
    // An unknown id still ends the loading. The page then shows its "not found" text, and the
    // message bar says the same.
    EXPECT_TRUE(absent->squelette()->texteIntrouvable()->isVisible());
    EXPECT_EQ(fenetre.barre(), QStringLiteral("Reçu introuvable."));
}

// The same page is opened for a reader of receipts and for someone who can only sell. The reader's
// turn also follows the icon's path to the list and back.
TEST_F(ComptesPagesTest, TheRegisterShowsTheReceiptsIconToReadersOfReceipts) {
    for (const bool lecteur : {true, false}) {
        SCOPED_TRACE(lecteur);
        connecter(lecteur ? droitsGerant : QStringList{"ventes.creer"});
        auto* page = ouvrir(new CaissePage(caisse(), recus(), documents(), securite()));
        EXPECT_EQ(page->actionRecus()->isVisible(), lecteur);
        if (lecteur) {
            caisse().ouvrirCaisse(QString(), 20000);
            page->charger();
            capturer(fenetre.fenetre.get(), QStringLiteral("register-with-receipts"));
            page->ouvrirRecus();
            auto* liste = qobject_cast<RecusCaissePage*>(fenetre.courante());
            ASSERT_NE(liste, nullptr);
            // Closing the list must bring back the register page it was opened from, the same
            // object and not a new one.
            liste->terminer();
            test::laisserTourner(50);
            EXPECT_EQ(fenetre.courante(), page);
            page->terminer();
        }
    }
}

// The whole road on the pages the drawer opens, over the database file: the register opened
// with 20 000, a cash and a mobile money expense, then from the register's icon two
// validated cash-ins (drawer and mobile money), a deleted draft and a fourth whose number
// does not take the deleted one's; a cashier sees only the cashier's own receipts.
TEST_F(ComptesPagesTest, AManagersExpensesAndReceiptsThroughThePages) {
    auto& racine = test::servicesCourants();
    // Queries go to the database file by its path, so they see what was really written there.
    // Results come back as text: columns separated by a bar, rows by a line break, a null as
    // nothing between two bars.
    const auto sql = [&](const QString& requete) {
        return test::lireSqlite3(racine.database().cheminBase(), requete);
    };
    // Finds an entry by its identifier and opens its page in the window. A missing entry is
    // reported and gives null, which does not stop the test by itself, hence the null checks at
    // several calls.
    const auto ouvrirEntree = [&](const QString& identifiant) -> QWidget* {
        for (const EntreeModule& e : racine.pages().modules->navigation())
            if (e.identifiant == identifiant)
                return fenetre.ouvrir(e.ouvrir(racine.pages(), nullptr));
        ADD_FAILURE() << "no entry " << identifiant.toStdString();
        return nullptr;
    };
    // A closed page may be deleted while the wait goes on. QPointer turns null when that happens,
    // which counts as closed; the raw pointer must not be used after this returns.
    const auto fermee = [](QWidget* page) {
        const QPointer<QWidget> garde(page);
        return test::attendre([&] { return !garde || qobject_cast<Page*>(garde.data())->estTerminee(); });
    };
    // The expected rows further down contain the name of the person signed in, so the session is
    // given the name stored in the user's row.
    const auto nomGerant = [&] {
        AuthResult r = test::sessionDeTest(1, {1}, droitsGerant, utilisateurId);
        r.utilisateur.nomComplet = QStringLiteral("Awa Test");
        racine.securite().session().setValue(r);
    };
    nomGerant();

    // The register, opened with 20 000 from its own page.
    auto* registre = qobject_cast<CaissePage*>(ouvrirEntree(QStringLiteral("drawer-entry-register")));
    ASSERT_NE(registre, nullptr);
    ASSERT_TRUE(test::attendre([&] { return registre->etat() == CaissePage::Etat::SansSession; }));
    // The amount is asked in a dialog of the page, so the register opens only once that dialog is
    // confirmed. The typed "20 000" keeps its space to go through the same reading as a user's
    // input.
    registre->demander(DialogueMontantCaisse::Operation::Ouverture);
    ASSERT_NE(registre->dialogueMontant(), nullptr);
    registre->dialogueMontant()->champMontant()->setText(QStringLiteral("20 000"));
    QTest::mouseClick(registre->dialogueMontant()->boutonConfirmer(), Qt::LeftButton);
    ASSERT_TRUE(test::attendre([&] { return registre->etat() == CaissePage::Etat::Ouverte; }));
    registre->terminer();
    test::laisserTourner(30);

    // "Dépenses": a cash expense of 15 000 for the rent, then one by mobile money.
    auto* liste = qobject_cast<DepensesPage*>(ouvrirEntree(QStringLiteral("drawer-entry-expenses")));
    ASSERT_NE(liste, nullptr);
    ASSERT_TRUE(test::attendre([&] { return liste->etat() == DepensesPage::Etat::Vide; }));
    struct Saisie {
        const char* categorie;
        const char* mode;
        const char* montant;
        const char* description;
    };
    // The cash expense needs the register opened above and takes 15 000 from it; the mobile money
    // one leaves it alone.
    for (const Saisie& e : {Saisie{"Loyer", "Espèces", "15 000", "Loyer"},
                            Saisie{"Téléphone", "Mobile Money", "2 500", "Forfait du mois"}}) {
        SCOPED_TRACE(e.mode);
        ASSERT_NE(liste->boutonNouvelle(), nullptr);
        liste->boutonNouvelle()->click();
        AjouterDepensePage* form = nullptr;
        // The condition assigns form as it tests it: the cast gives null until the form is the
        // window's current page, then the wait ends with the pointer ready to use.
        ASSERT_TRUE(
            test::attendre([&] { return (form = qobject_cast<AjouterDepensePage*>(fenetre.courante())); }));
        form->categorie()->setValeur(QString::fromUtf8(e.categorie));
        form->mode()->setValeur(QString::fromUtf8(e.mode));
        emit form->mode()->valeurChoisie(QString::fromUtf8(e.mode));
        form->montant()->setText(QString::fromUtf8(e.montant));
        form->description()->setText(QString::fromUtf8(e.description));
        form->bouton()->click();
        // The message bar's text is added to a failure, since a refused save leaves the form open
        // with its reason there.
        ASSERT_TRUE(fermee(form)) << fenetre.barre().toStdString();
    }
    // The list refreshes itself after a form closes; the test does not call charger.
    ASSERT_TRUE(test::attendre([&] { return liste->listees().size() == 2; }));
    liste->terminer();
    test::laisserTourner(30);

    const QString jour = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    // The day is filled into both rows by one arg call. The two 1s of the first row mean that the
    // cash expense is tied to a register and to a movement; the mobile money one has 0 for both.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT reference, statut, mode_paiement, montant, caisse_id IS NOT NULL, "
                           "mouvement_caisse_id IS NOT NULL, utilisateur_nom FROM depenses ORDER BY id")),
        QStringLiteral("DEP-%1-0001|validee|Espèces|15000.0|1|1|Awa Test\n"
                       "DEP-%1-0002|validee|Mobile Money|2500.0|0|0|Awa Test")
            .arg(jour));
    // A single movement is expected although there are two expenses, because only cash passes
    // through the register.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT type, origine, reference, montant, utilisateurNom FROM mouvements_caisse "
                           "WHERE origine = 'DEPENSE'")),
        QStringLiteral("sortie|DEPENSE|DEP-%1-0001|15000.0|Awa Test").arg(jour));
    // 20 000 at opening less the 15 000 of rent leaves 5 000; the 2 500 paid by mobile money is
    // not deducted.
    EXPECT_EQ(sql(QStringLiteral("SELECT fondTheorique FROM caisses WHERE statut = 'ouverte'")),
              QStringLiteral("5000.0"));

    // From the register's icon: receipts.
    registre = qobject_cast<CaissePage*>(ouvrirEntree(QStringLiteral("drawer-entry-register")));
    ASSERT_TRUE(test::attendre([&] { return registre->etat() == CaissePage::Etat::Ouverte; }));
    ASSERT_TRUE(registre->actionRecus()->isVisible());
    registre->actionRecus()->click();
    RecusCaissePage* recusPage = nullptr;
    ASSERT_TRUE(
        test::attendre([&] { return (recusPage = qobject_cast<RecusCaissePage*>(fenetre.courante())); }));
    ASSERT_TRUE(test::attendre([&] { return !recusPage->chargement(); }));

    // A draft from the list's "Nouveau" button; the list reloads and lists it first.
    const auto brouillon = [&](const QString& mode) -> qint64 {
        const int avant = recusPage->modele()->rowCount();
        recusPage->boutonNouveau()->click();
        AjouterModifierRecuCaissePage* form = nullptr;
        EXPECT_TRUE(test::attendre(
            [&] { return (form = qobject_cast<AjouterModifierRecuCaissePage*>(fenetre.courante())); }));
        if (!form)
            return 0;
        EXPECT_EQ(form->type(), RecuCaisse::entree);
        EXPECT_EQ(form->motif()->valeur().toString(), QStringLiteral("Apport de caisse"));
        form->mode()->setValeur(mode);
        emit form->mode()->valeurChoisie(mode);
        form->montant()->setText(QStringLiteral("5 000"));
        form->bouton()->click();
        EXPECT_TRUE(fermee(form)) << fenetre.barre().toStdString();
        // Waiting for one row more than before, with loading over, makes sure the first row is the
        // new draft and not the previous newest receipt.
        EXPECT_TRUE(test::attendre(
            [&] { return !recusPage->chargement() && recusPage->modele()->rowCount() == avant + 1; }));
        return recusPage->modele()->recus().first().id.value_or(0);
    };
    // Opens the newest draft's detail and validates it after its confirmation.
    const auto valider = [&] {
        recusPage->ouvrirDetail(0);
        DetailRecuCaissePage* detail = nullptr;
        ASSERT_TRUE(test::attendre(
            [&] { return (detail = qobject_cast<DetailRecuCaissePage*>(fenetre.courante())); }));
        ASSERT_TRUE(test::attendre([&] { return !detail->chargement(); }));
        detail->boutonValider()->click();
        ASSERT_NE(detail->confirmation(), nullptr);
        QTest::mouseClick(detail->confirmation()->boutonConfirmer(), Qt::LeftButton);
        ASSERT_TRUE(test::attendre([&] { return detail->recu() && detail->recu()->recu.estValide(); }))
            << fenetre.barre().toStdString();
        detail->terminer();
        // The next draft is started from the list, so the list has to be the current page again.
        ASSERT_TRUE(test::attendre([&] { return fenetre.courante() == recusPage; }));
    };
    const qint64 especes = brouillon(QStringLiteral("ESPECES"));
    valider();
    const qint64 mobile = brouillon(QStringLiteral("MTN_MOBILE_MONEY"));
    valider();
    // This draft is deleted before the fourth is made, to show that its number is not given out
    // again.
    const qint64 troisieme = brouillon(QStringLiteral("ESPECES"));
    recusPage->ouvrirDetail(0);
    DetailRecuCaissePage* detail = nullptr;
    ASSERT_TRUE(
        test::attendre([&] { return (detail = qobject_cast<DetailRecuCaissePage*>(fenetre.courante())); }));
    ASSERT_TRUE(test::attendre([&] { return !detail->chargement(); }));
    // Confirms that the open detail is the third receipt before it is deleted.
    ASSERT_EQ(detail->recu()->recu.id, std::optional<qint64>(troisieme));
    detail->boutonSupprimer()->click();
    ASSERT_TRUE(fermee(detail)) << fenetre.barre().toStdString();
    ASSERT_TRUE(test::attendre([&] { return recusPage->modele()->rowCount() == 2; }));
    const qint64 quatrieme = brouillon(QStringLiteral("ESPECES"));

    // The left join keeps the mobile money receipt, which has no movement: its row ends in four
    // empty columns. The cash receipt has one, and its balance after is 5 000 + 5 000 = 10 000.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT r.statut, r.modePaiement, r.mouvementCaisseId IS NULL, m.type, m.origine, "
                           "m.description, m.soldeApres FROM recus_caisse r LEFT JOIN mouvements_caisse m "
                           "ON m.id = r.mouvementCaisseId WHERE r.id IN (%1, %2) ORDER BY r.id")
                .arg(especes)
                .arg(mobile)),
        QStringLiteral("VALIDE|ESPECES|0|entree|RECU_CAISSE|Entrée manuelle : Apport de caisse|10000.0\n"
                       "VALIDE|MTN_MOBILE_MONEY|1||||"));
    // Still 10 000 after four drafts: one was validated in cash, one outside the drawer, one
    // deleted, and the last is not validated.
    EXPECT_EQ(sql(QStringLiteral("SELECT fondTheorique FROM caisses WHERE statut = 'ouverte'")),
              QStringLiteral("10000.0"));
    const QString reference =
        sql(QStringLiteral("SELECT reference FROM recus_caisse WHERE id = %1").arg(quatrieme));
    // Two other receipts remain when this one is created, so a number based on the row count would
    // be 3; the expected ending is 4.
    EXPECT_TRUE(reference.endsWith(QStringLiteral("-000004"))) << reference.toStdString();
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM recus_caisse WHERE id = %1").arg(troisieme)),
              QStringLiteral("0"));

    // A cashier's list: only the cashier's own receipts, not the manager's three.
    const qint64 roleId =
        db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
    // A second user of the same company and establishment, so that what separates the two lists is
    // the owner of the receipts.
    const qint64 caissier = db().rawInsert(
        QStringLiteral(
            "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
            "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
            "doitChangerMotDePasse, dateCreation) VALUES ('u-caissier', 1, 1, 'Paul Caisse', 'paul', "
            "'paul', 'h', 's', ?, 1, 0, '2026-03-05T10:00:00.000')"),
        {roleId});
    // The manager's list is closed first, so that the next page is opened under the new session
    // with nothing of the old one beneath it.
    recusPage->terminer();
    test::laisserTourner(30);
    // The right to see every user's receipts is missing, which is what limits the list. The right
    // to create is kept because brouillon clicks the button for a new receipt.
    AuthResult r = test::sessionDeTest(
        1, {1}, {"ventes.creer", "recus_caisse.voir", "recus_caisse.voir_montants", "recus_caisse.creer"},
        caissier);
    r.utilisateur.nomComplet = QStringLiteral("Paul Caisse");
    racine.securite().session().setValue(r);
    recusPage = qobject_cast<RecusCaissePage*>(ouvrirEntree(QStringLiteral("drawer-entry-cash-receipts")));
    ASSERT_NE(recusPage, nullptr);
    ASSERT_TRUE(test::attendre([&] { return !recusPage->chargement(); }));
    EXPECT_EQ(recusPage->modele()->rowCount(), 0);
    const qint64 propre = brouillon(QStringLiteral("ESPECES"));
    // The cashier sees one receipt, the one just made, while the table holds more.
    ASSERT_EQ(recusPage->modele()->rowCount(), 1);
    EXPECT_EQ(recusPage->modele()->recus().first().id, std::optional<qint64>(propre));
    capturer(fenetre.fenetre.get(), QStringLiteral("receipts-cashier-own"));
    // Four rows in all: the manager's two validated receipts and fourth draft, plus the cashier's
    // own. The deleted third is gone from the table, not merely hidden.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM recus_caisse")), QStringLiteral("4"));
    test::garderParcours(racine.database().cheminBase());
}

} // namespace
