/*
 * Drives the receivable pages of the Qt interface on a real database: the list, the due date
 * dialog, cancellation, payment and the detail page. The fixture signs in a manager, writes the
 * rows by SQL, and its helpers open a page and, for the list and the detail, wait until loading
 * has ended. Loads and saves finish through the event loop, so a test notes the page's load
 * counter before acting and waits for it to grow before it checks anything. What the page shows is
 * then compared with what the database holds. The rights of the session decide what a page offers,
 * so some tests sign in again before opening or reloading one.
 */
#include "core/journal_tentatives.h"
#include "customers/creance_client_service.h"
#include "customers/recherche_creances.h"
#include "customers/ui/affichage_creances.h"
#include "customers/ui/creances_clients_page.h"
#include "customers/ui/creances_modele.h"
#include "customers/ui/detail_creance_client_page.h"
#include "customers/ui/dialogue_echeance_creance.h"
#include "customers/ui/paiement_creance_page.h"
#include "support/pages_de_test.h"
#include "support/vfs_de_panne.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/amount_field.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/search_field.h"
#include "ui/forms/select_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/summary_tile.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/module_entries.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

using test::capturer;

// With these rights the list offers payment, due date and cancellation on an open receivable. With
// clients.voir alone it offers none of them.
const QStringList kGerant{QStringLiteral("clients.voir"), QStringLiteral("clients.modifier"),
                          QStringLiteral("ventes.creer"), QStringLiteral("ventes.annuler")};

// A signed-in manager of enterprise 1 / establishment 1 (a real account row, which payments
// point at), customers, and receivables written straight into the table.
class CreancesPagesTest : public ::testing::Test, public test::FenetreDeTest {
protected:
    CreancesPagesTest() : racine(services.racine()) {
        // One minute on screen, so that a message is still there when a test reads it after
        // waiting.
        MessageBar::setDisplayDurationMs(60000);
        // The expected texts are in French, so the language is set and not taken from the machine.
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        // The role only fills a required link of the account row, and the first one found will do.
        // What the user may do comes from the list given to connecter().
        const QVariant roleId =
            db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1")).value();
        utilisateurId = db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES ('u-gerant', 1, 1, 'Awa Test', 'awa', 'awa', "
                "'h', 's', ?, 1, 0, '2026-03-05T10:00:00.000')"),
            {roleId});
        // Comes last because the session carries the id of the account inserted just above.
        connecter(kGerant);
    }
    ~CreancesPagesTest() override {
        // The window closes while the fixture's services still exist, since the pages were built
        // with references to them.
        fermer();
        racine.securite().session().setValue(std::nullopt);
    }

    // Asked for at each call and not kept, because one test closes the connection and opens it
    // again.
    DatabaseConnection& db() { return *racine.database().database(); }
    // Replaces the session with one that has exactly these rights. The events are processed at
    // once so that queued reactions to the change are over before the test goes on.
    void connecter(const QStringList& droits) {
        racine.securite().session().setValue(test::sessionDeTest(1, {1}, droits, utilisateurId));
        QCoreApplication::processEvents();
    }
    qint64 client(const QString& nom, qint64 etablissementId = 1) {
        return db().rawInsert(
            QStringLiteral("INSERT INTO clients (nom, syncId, dateCreation, entrepriseId, "
                           "etablissementId) VALUES (?, ?, '2026-01-02T09:00:00.000', 1, ?)"),
            {nom, QStringLiteral("client-") + nom, etablissementId});
    }
    // Writes a credit sale and then the receivable that points at it, both in establishment 1
    // whatever the customer's own. The rest is derived: 5000 with 1999.5 paid leaves 3000.5. The
    // creation argument is a bare day, completed with 09:00 for the sale and 09:30 for the
    // receivable, and that day decides the place in the list.
    qint64 creance(qint64 clientId, const QString& reference, double initial, double paye,
                   const QString& statut, const QVariant& echeance = QVariant(),
                   const QString& creation = QStringLiteral("2026-03-01")) {
        const qint64 vente = db().rawInsert(
            QStringLiteral(
                "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, nombreArticles, "
                "clientId, modePaiement, reference, statut, entrepriseId, etablissementId) "
                "VALUES (?, ?, 0, 0, 1, ?, 'CREDIT', ?, 'VALIDE', 1, 1)"),
            {creation + QStringLiteral("T09:00:00.000"), initial, clientId,
             QStringLiteral("VTE-") + reference});
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO creances_clients (reference, venteGroupeId, clientId, montantInitial, "
                "montantPaye, resteDu, statut, dateCreation, dateEcheance, observation, entrepriseId, "
                "etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1)"),
            {reference, vente, clientId, initial, paye, initial - paye, statut,
             creation + QStringLiteral("T09:30:00.000"), echeance, QStringLiteral("Livraison du lundi")});
    }
    // Reads the row afresh through the service, so the session must have a right to read it. The
    // result is dereferenced unchecked, so the id must exist in establishment 1.
    CreanceClient lire(qint64 id) { return *racine.clients().creances().recupererParId(id, 1, 1); }
    // Returns once the first load has ended, whether it succeeded or failed; callers look at
    // erreur() to tell the two apart.
    CreancesClientsPage* ouvrirListe() {
        auto* page =
            ouvrir(new CreancesClientsPage(racine.clients().creances(), racine.clients().clients(),
                                           racine.core().contexte(), racine.securite().contexteSecurite()));
        EXPECT_TRUE(test::attendre([&] { return !page->chargement(); }));
        return page;
    }
    // The receivable passed in is a snapshot. The page loads again by its id, which is how an id
    // that does not exist ends in an error.
    DetailCreanceClientPage* ouvrirDetail(const CreanceClient& c) {
        auto* page =
            ouvrir(new DetailCreanceClientPage(racine.clients().creances(), racine.clients().clients(),
                                               racine.securite().contexteSecurite(), c));
        EXPECT_TRUE(test::attendre([&] { return !page->chargement(); }));
        return page;
    }
    PaiementCreancePage* ouvrirPaiement(const CreanceClient& c) {
        // The result of an earlier page would end the next wait on resultat before the new page
        // had answered.
        resultat.reset();
        return ouvrir(
            new PaiementCreancePage(racine.clients().creances(), racine.securite().contexteSecurite(), c));
    }
    // Card titles from top to bottom, so a comparison checks the order as well as the content.
    QStringList titres(CreancesClientsPage* page) {
        QStringList t;
        for (int i = 0; i < page->modele()->rowCount(); ++i)
            t << page->modele()->contenu(i).titre;
        return t;
    }
    // The page at a narrow width, where the amount card goes under the two counts.
    void capturerEtroit(QWidget* widget, const QString& nom) {
        // Does nothing unless the environment names a folder for the pictures, so ordinary runs
        // neither resize the window nor wait.
        const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES");
        if (dossier.isEmpty())
            return;
        const QSize avant = widget->size();
        widget->resize(600, 800);
        // Gives the layout a moment to settle at the new width before the picture is taken.
        test::laisserTourner(200);
        widget->grab().save(dossier + QStringLiteral("/%1-600x800.png").arg(nom));
        // Puts the old size back so that the rest of the test sees the window as before.
        widget->resize(avant);
    }
    MessageBar* barreMessage() { return MessageBar::of(fenetre.get(), false); }
    // The question on screen (a closed one may wait for its deletion beside it).
    static ConfirmationDialog* question(QWidget* page) {
        for (auto* d : page->findChildren<ConfirmationDialog*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }

    // Must stay above racine, which refers into it: members are built in the order of their
    // declaration.
    test::ServicesDeTest services;
    ApplicationServices& racine;
    // Set in the constructor before the first sign-in, then placed in each session so that a
    // payment points at a real account.
    qint64 utilisateurId = 0;
};

} // namespace

TEST_F(CreancesPagesTest, ListFiguresSearchAndChipsOverWhatWasLoaded) {
    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    const qint64 eto = client(QStringLiteral("Éto Mbarga"));
    // A customer of another establishment is not in the list's customers.
    const qint64 etablissementB = db().rawInsert(QStringLiteral(
        "INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, dateCreation, "
        "dateModification) VALUES ('uuid-b', 1, 'B', 'Boutique B', 0, 1, '2026-01-01', "
        "'2026-01-01')"));
    const qint64 ailleurs = client(QStringLiteral("Paul Ailleurs"), etablissementB);
    // One receivable a day from 4 March back to 1 March, so the newest comes first in the list.
    // Their rests are 3000.5, 2500.4, 0 and 700, the last one being cancelled.
    creance(awa, QStringLiteral("CRE-1001"), 5000, 1999.5, QStringLiteral("PARTIELLE"), {},
            QStringLiteral("2026-03-04"));
    creance(eto, QStringLiteral("CRE-1002"), 2500.4, 0, QStringLiteral("EN_RETARD"),
            QStringLiteral("2026-02-01T00:00:00.000"), QStringLiteral("2026-03-03"));
    creance(awa, QStringLiteral("CRE-1003"), 1000, 1000, QStringLiteral("SOLDEE"), {},
            QStringLiteral("2026-03-02"));
    creance(ailleurs, QStringLiteral("CRE-1004"), 700, 0, QStringLiteral("ANNULEE"), {},
            QStringLiteral("2026-03-01"));

    auto* page = ouvrirListe();
    ASSERT_FALSE(page->erreur());
    // Counts the partly paid and the late one. The settled and the cancelled ones are left out.
    EXPECT_EQ(page->carteOuvertes()->valeur(), QStringLiteral("2"));
    // 3000.5 and 2500.4 make 5500.9, shown rounded to 5 501. The cancelled 700 is not part of it.
    EXPECT_EQ(page->carteReste()->valeur(), QStringLiteral("5 501 FCFA"));
    EXPECT_EQ(page->carteEchu()->valeur(), QStringLiteral("1"));
    // The customer of the other establishment is not known to the page, so the card falls back on
    // the customer's number instead of staying without a title.
    const QString manquant = QStringLiteral("Client n° %1").arg(ailleurs);
    EXPECT_EQ(titres(page), (QStringList{"Awa Diallo", "Éto Mbarga", "Awa Diallo", manquant}));
    test::verifierNomsAccessibles(page);
    capturer(fenetre.get(), QStringLiteral("receivables-list"));
    capturerEtroit(fenetre.get(), QStringLiteral("receivables-list-narrow"));
    page->liste()->ouvrirMenuActions(0);
    auto* menu = page->liste()->findChild<QMenu*>(QStringLiteral("card-actions-menu"));
    ASSERT_NE(menu, nullptr);
    capturer(fenetre.get(), QStringLiteral("receivables-menu"), menu);
    // The menu is closed before the filters are tried on the list beneath it.
    menu->close();

    struct Cas {
        const char* nom;
        FiltreCreance filtre;
        QString texte;
        QStringList attendus;
    };
    // Text and chip both have to match. The open chip stands for the status OUVERTE alone: it
    // lists nothing here, although the tile of open receivables counts two. Case, accents and
    // surrounding blanks do not matter in the text.
    const QList<Cas> cas{
        {"reference typed in lower case", FiltreCreance::toutes, QStringLiteral("cre-1002"), {"Éto Mbarga"}},
        {"part of a name, accents ignored", FiltreCreance::toutes, QStringLiteral(" eto "), {"Éto Mbarga"}},
        {"customer missing from the map", FiltreCreance::toutes, QStringLiteral("client n°"), {manquant}},
        {"name within a chip", FiltreCreance::soldees, QStringLiteral("awa"), {"Awa Diallo"}},
        {"open chip hides partial and late", FiltreCreance::ouvertes, {}, {}},
        {"late chip", FiltreCreance::enRetard, {}, {"Éto Mbarga"}},
        {"partial chip", FiltreCreance::partielles, {}, {"Awa Diallo"}},
        // A cancelled one has no chip of its own: only "all" lists it.
        {"cancelled under all", FiltreCreance::toutes, QStringLiteral("cre-1004"), {manquant}},
        {"cancelled under no chip", FiltreCreance::ouvertes, QStringLiteral("cre-1004"), {}},
        {"nothing matches", FiltreCreance::toutes, QStringLiteral("zzz"), {}},
        {"name typed in capitals",
         FiltreCreance::toutes,
         QStringLiteral("AWA"),
         {"Awa Diallo", "Awa Diallo"}},
        {"reference typed in capitals", FiltreCreance::toutes, QStringLiteral("CRE-1003"), {"Awa Diallo"}},
        {"accented capitals", FiltreCreance::toutes, QStringLiteral("ÉTO"), {"Éto Mbarga"}},
        // The keys of a receivable sit side by side: a text that runs from the name into
        // the reference matches neither.
        {"no match across a name and its reference", FiltreCreance::toutes, QStringLiteral("diallocre"), {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Text and chip are both set in each round, so nothing is left over from the case before.
        page->recherche()->setText(c.texte);
        page->choisirFiltre(c.filtre);
        EXPECT_EQ(titres(page), c.attendus);
        // A filter that matches nothing must put the list in its empty state, not just leave it
        // without rows.
        EXPECT_EQ(page->liste()->etat(),
                  c.attendus.isEmpty() ? ModelCardListView::Etat::Vide : ModelCardListView::Etat::Elements);
        // The figures count the whole list, whatever the filter.
        EXPECT_EQ(page->carteOuvertes()->valeur(), QStringLiteral("2"));
    }
    // The last case matched nothing, so the message of a search without result is on screen.
    EXPECT_EQ(page->liste()->labelVide()->text(),
              QStringLiteral("Aucune créance ne correspond aux critères."));
    capturer(fenetre.get(), QStringLiteral("receivables-empty"));
}

TEST_F(CreancesPagesTest, MenuEntriesFollowTheStatusAndTheRights) {
    using D = CreancesModele::Droits;
    // The flags stand for payment, due date and cancellation, in that order, as the cases with a
    // single flag show.
    const D tout{true, true, true};
    const D lecture{false, false, false};
    struct Cas {
        QString statut;
        D droits;
        QStringList attendus;
    };
    // Status and rights both limit the entries. With all rights, a settled receivable keeps only
    // its due date entry and a cancelled one has none.
    const QList<Cas> cas{
        {QStringLiteral("OUVERTE"), tout, {"paiement", "echeance", "annuler"}},
        {QStringLiteral("PARTIELLE"), tout, {"paiement", "echeance", "annuler"}},
        {QStringLiteral("EN_RETARD"), tout, {"paiement", "echeance", "annuler"}},
        {QStringLiteral("SOLDEE"), tout, {"echeance"}},
        {QStringLiteral("ANNULEE"), tout, {}},
        {QStringLiteral("OUVERTE"), lecture, {}},
        {QStringLiteral("OUVERTE"), D{true, false, false}, {"paiement"}},
        {QStringLiteral("OUVERTE"), D{false, true, false}, {"echeance"}},
        {QStringLiteral("PARTIELLE"), D{false, false, true}, {"annuler"}},
    };
    for (const Cas& c : cas) {
        // Only the status is filled in: the entries are worked out here without amounts, dates or
        // an id.
        CreanceClient creance;
        creance.statut = c.statut;
        EXPECT_EQ(CreancesModele::actions(creance, c.droits), c.attendus) << c.statut.toStdString();
    }

    // One receivable of each status: a manager's list offers each one its entries...
    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    const qint64 eto = client(QStringLiteral("Éto Mbarga"));
    // The five are created on falling days, so that rows 0 to 4 are CRE-1 to CRE-5. The first one
    // is due in 2099, which keeps it from turning late when the page loads.
    creance(awa, QStringLiteral("CRE-1"), 5000, 0, QStringLiteral("OUVERTE"),
            QStringLiteral("2099-01-01T00:00:00.000"), QStringLiteral("2026-03-05"));
    creance(awa, QStringLiteral("CRE-2"), 5000, 1000, QStringLiteral("PARTIELLE"), {},
            QStringLiteral("2026-03-04"));
    creance(eto, QStringLiteral("CRE-3"), 2500, 0, QStringLiteral("EN_RETARD"),
            QStringLiteral("2026-02-01T00:00:00.000"), QStringLiteral("2026-03-03"));
    creance(eto, QStringLiteral("CRE-4"), 1000, 1000, QStringLiteral("SOLDEE"), {},
            QStringLiteral("2026-03-02"));
    creance(awa, QStringLiteral("CRE-5"), 700, 0, QStringLiteral("ANNULEE"), {},
            QStringLiteral("2026-03-01"));
    auto* gerant = ouvrirListe();
    ASSERT_EQ(gerant->modele()->rowCount(), 5);
    // Entries per card, in list order: three for each of the open, partly paid and late ones, one
    // for the settled and none for the cancelled.
    QList<int> nombres;
    for (int i = 0; i < 5; ++i)
        nombres << gerant->modele()->contenu(i).actions.size();
    EXPECT_EQ(nombres, (QList<int>{3, 3, 3, 1, 0}));
    capturer(fenetre.get(), QStringLiteral("receivables-every-status"));

    // ...and signed in read-only, the list shows every receivable and offers no action.
    connecter({QStringLiteral("clients.voir")});
    // A new page is opened under the reduced session.
    auto* page = ouvrirListe();
    ASSERT_EQ(page->modele()->rowCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(page->modele()->contenu(i).actions.isEmpty());
    capturer(fenetre.get(), QStringLiteral("receivables-read-only"));
    // Asks for the cancellation of the open receivable directly, past the menu that no longer
    // offers it. The page has to check the right itself, and no question may appear.
    page->declencher(0, QStringLiteral("annuler"));
    EXPECT_EQ(question(page), nullptr);
}

TEST_F(CreancesPagesTest, WithoutDueDateThenSaveKeepsTheLateStatus) {
    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    const qint64 id = creance(awa, QStringLiteral("CRE-1"), 5000, 0, QStringLiteral("EN_RETARD"),
                              QStringLiteral("2026-02-01T00:00:00.000"));
    auto* page = ouvrirListe();
    // The dialog works on a copy read just before. Nothing is written until its save button is
    // pressed.
    auto* dialogue = page->modifierEcheance(lire(id));
    ASSERT_NE(dialogue, nullptr);
    // The dialog starts from the stored date and not from today.
    EXPECT_EQ(dialogue->echeance(), QDate(2026, 2, 1));
    EXPECT_EQ(dialogue->champDate()->minimum(), QDate(2000, 1, 1));
    EXPECT_EQ(dialogue->champDate()->maximum(), QDate(2200, 1, 1));
    test::verifierNomsAccessibles(dialogue);
    capturer(fenetre.get(), QStringLiteral("receivables-due-date"), dialogue);
    EXPECT_EQ(dialogue->champDate()->texteAffiche(), QStringLiteral("01/02/2026"));
    // This button only empties the field. The dialog stays open, and the change is saved by the
    // other button.
    test::cliquer(dialogue, QStringLiteral("receivable-due-date-none"));
    EXPECT_TRUE(dialogue->isVisible());
    EXPECT_FALSE(dialogue->echeance());
    // Without a date the field says so in the dialog's own words, in either language.
    EXPECT_EQ(dialogue->champDate()->texteAffiche(), QStringLiteral("Aucune échéance"));
    // The text for "no date" belongs to this dialog, so it must survive a change of language
    // instead of turning into the field's general wording.
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("en"));
    dialogue->champDate()->retraduire();
    EXPECT_EQ(dialogue->champDate()->texteAffiche(), QStringLiteral("No due date"));
    // Back to French, because the messages checked below are compared in that language.
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    dialogue->champDate()->retraduire();
    // Read before the click: the reload that follows the save is recognised by the counter going
    // past this value.
    const int avant = page->chargementsTermines();
    test::cliquer(dialogue, QStringLiteral("receivable-due-date-save"));
    ASSERT_TRUE(test::attendre([&] { return page->chargementsTermines() > avant; }));
    EXPECT_EQ(barre(), QStringLiteral("Échéance mise à jour."));
    const CreanceClient lu = lire(id);
    EXPECT_FALSE(lu.dateEcheance);
    // Clearing the date does not reopen the receivable. It stays late, although no date explains
    // it any more.
    EXPECT_TRUE(lu.estEnRetard());
    // The service writes the date and the note in one call, so saving a date must hand the
    // existing note back unchanged.
    EXPECT_EQ(lu.observation, QStringLiteral("Livraison du lundi"));
    ASSERT_EQ(page->modele()->rowCount(), 1);
    const ContenuCarte carte = page->modele()->contenu(0);
    // The due date is the last segment of the card's last line; a change in the layout of the card
    // would move it.
    const SegmentCarte echeance = carte.lignes.last().segments.last();
    EXPECT_EQ(echeance.texte, QStringLiteral("Échéance non définie"));
    EXPECT_TRUE(echeance.gras);
    // The text for a missing date is still bold and in the colour of the late status, since the
    // style follows the status and not the date.
    EXPECT_EQ(echeance.couleur, AffichageCreances::couleurStatut(QStringLiteral("EN_RETARD")));
}

TEST_F(CreancesPagesTest, ARefusedCancellationShowsItsCauseInRed) {
    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    // 1000 of the 5000 is already paid, and that is what makes the cancellation impossible.
    const qint64 partielle = creance(awa, QStringLiteral("CRE-1"), 5000, 1000, QStringLiteral("PARTIELLE"));
    const qint64 ouverte = creance(awa, QStringLiteral("CRE-2"), 3000, 0, QStringLiteral("OUVERTE"));
    auto* page = ouvrirListe();
    // Only opens the question. The cancellation is tried once its confirm button is clicked.
    page->annuler(lire(partielle));
    auto* dialogue = question(page);
    ASSERT_NE(dialogue, nullptr);
    capturer(fenetre.get(), QStringLiteral("receivables-cancel"), dialogue);
    QTest::mouseClick(dialogue->boutonConfirmer(), Qt::LeftButton);
    // Nothing changes in the list after a refusal, so this wait goes by the message and not by the
    // load counter.
    ASSERT_TRUE(test::attendre([&] { return !barre().isEmpty(); }));
    EXPECT_EQ(barre(),
              QStringLiteral("Annulation impossible : ") + CreanceClientService::messageAvecPaiements());
    EXPECT_EQ(barreMessage()->kind(), MessageBar::Kind::Error);
    // The refused receivable must keep its status in the database as well as on screen.
    EXPECT_TRUE(lire(partielle).estPartielle());

    // An unpaid one in local mode is cancelled; its card then offers nothing.
    page->annuler(lire(ouverte));
    dialogue = question(page);
    ASSERT_NE(dialogue, nullptr);
    // The bar still shows the earlier refusal, so waiting for a message to appear would end at
    // once. The reload is the sign that the second answer has come.
    const int avant = page->chargementsTermines();
    QTest::mouseClick(dialogue->boutonConfirmer(), Qt::LeftButton);
    ASSERT_TRUE(test::attendre([&] { return page->chargementsTermines() > avant; }));
    EXPECT_EQ(barre(), QStringLiteral("ANNULÉE"));
    EXPECT_TRUE(lire(ouverte).estAnnulee());
}

TEST_F(CreancesPagesTest, PaymentPagePrefillsTheExactRestAndReadsAmounts) {
    // The rest is written with a decimal comma, without grouping blanks, trailing zeros or an
    // exponent: 1250.5 gives "1250,5" and 0.000001 gives "0,000001".
    const QList<std::pair<double, QString>> prefill{
        {6000, "6000"}, {1250.5, "1250,5"}, {1250.4, "1250,4"}, {3000.25, "3000,25"}, {0.000001, "0,000001"}};
    for (const auto& [reste, texte] : prefill) {
        EXPECT_EQ(AffichageCreances::montantSaisi(reste), texte) << reste;
        // What it writes reads back within a millionth of the rest, so the check accepts it.
        EXPECT_EQ(PaiementCreancePage::erreurMontant(texte, reste), QString()) << reste;
    }
    const QString positif = QStringLiteral("Saisissez un montant strictement positif.");
    const QString depasse = QStringLiteral("Le paiement dépasse le reste dû.");
    // Comma and point are both read as the decimal sign, and blanks are ignored even inside the
    // number. An entry 0.0000005 above the rest of 6000 still passes, while 0.01 above is refused.
    // Empty, unreadable, zero and negative entries share one message.
    const QList<std::pair<QString, QString>> lectures{
        {"2500,5", ""},   {"2500.5", ""}, {" 6 000 ", ""}, {"6000.0000005", ""}, {"6000,01", depasse},
        {"abc", positif}, {"", positif},  {"0", positif},  {"-10", positif},
    };
    for (const auto& [texte, message] : lectures)
        EXPECT_EQ(PaiementCreancePage::erreurMontant(texte, 6000), message) << texte.toStdString();
    // The modes in the order offered. CREDIT is not among them, although it is the mode of the
    // sale behind the receivable.
    EXPECT_EQ(PaiementCreancePage::modesProposes(),
              (QStringList{"ESPECES", "ORANGE_MONEY", "MTN_MOBILE_MONEY", "CARTE_BANCAIRE",
                           "VIREMENT_BANCAIRE", "CHEQUE"}));

    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    // 10000 less 8749.5 leaves 1250.5, a rest with a decimal, to be prefilled exactly.
    const qint64 id = creance(awa, QStringLiteral("CRE-1"), 10000, 8749.5, QStringLiteral("PARTIELLE"));
    auto* page = ouvrirPaiement(lire(id));
    EXPECT_EQ(page->montant()->text(), QStringLiteral("1250,5"));
    EXPECT_EQ(page->mode()->valeur().toString(), QStringLiteral("ESPECES"));
    EXPECT_EQ(page->mode()->nombreOptions(), 6);
    test::verifierNomsAccessibles(page);
    capturer(fenetre.get(), QStringLiteral("receivable-payment"));

    // Cash without an open register: refused after the page's prefix, the form kept.
    page->enregistrer();
    // Waits for the save to be over and for its message, because either one alone could be seen
    // before the other.
    ASSERT_TRUE(test::attendre([&] { return !page->enCours() && !barre().isEmpty(); }));
    EXPECT_EQ(barre(),
              QStringLiteral("Paiement impossible : Une caisse ouverte est requise pour un paiement en "
                             "espèces."));
    // No result means that the page has not closed with a success, so the same form can be used
    // again just below.
    EXPECT_FALSE(resultat);
    // Only the mode changes. The amount is still the prefilled one, which settles the whole rest.
    page->mode()->setValeur(QStringLiteral("ORANGE_MONEY"));
    page->enregistrer();
    ASSERT_TRUE(test::attendre([&] { return resultat.has_value(); }));
    EXPECT_EQ(*resultat, QVariant(true));
    const CreanceClient lu = lire(id);
    EXPECT_TRUE(lu.estSoldee());
    // An exact comparison is possible here: 8749.5 and 1250.5 have exact binary forms and add up
    // to exactly 10000.
    EXPECT_EQ(lu.resteDu, 0.0);
}

TEST_F(CreancesPagesTest, APaymentRetriedAfterAnUnknownOutcomeKeepsItsKeyAndIsRecordedOnce) {
    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    const qint64 id = creance(awa, QStringLiteral("CRE-1"), 10000, 0, QStringLiteral("OUVERTE"));
    auto* page = ouvrirPaiement(lire(id));
    page->mode()->setValeur(QStringLiteral("ORANGE_MONEY"));
    page->montant()->setText(QStringLiteral("4000"));

    // The commit's sync fails and the connection cannot be opened again to look the payment
    // up: its outcome is unknown, and the attempt's entry stays in the journal with its key.
    // The page's connection is opened anew so that it writes through the failing file layer.
    DatabaseHelper& helper = racine.database();
    // Held in an optional so that the failing layer can be taken away in the middle of the test.
    std::optional<test::VfsDePanne> disque;
    disque.emplace();
    helper.fermerPourMaintenance();
    helper.rouvrirApresMaintenance();
    // The faults are switched on only after the connection has been reopened; with openings
    // already failing, the page would have no connection to write through.
    disque->echouerSyncJournal();
    disque->echouerOuverture();
    page->enregistrer();
    ASSERT_TRUE(test::attendre([&] { return !page->enCours() && !barre().isEmpty(); }));
    // Two at least, one for the failed sync and one for the failed reopening. With fewer, the save
    // would not have gone through the situation this test is about.
    EXPECT_GE(disque->pannesDonnees(), 2) << "the faults were never hit";
    // An unknown outcome must not be reported as a success, so the page stays open without a
    // result.
    EXPECT_FALSE(resultat);
    // The connection is closed while the failing layer still exists, because its files were opened
    // through it. Once the layer is gone, the reopened connection uses the ordinary file system.
    helper.fermerPourMaintenance();
    disque.reset();
    helper.rouvrirApresMaintenance();
    const QList<JournalTentatives::Entree> entrees =
        JournalTentatives::pourBase(helper.cheminBase()).entrees();
    // The attempt has outlived both the failure and the reopening of the database. Without its
    // entry the key would be lost, and a retry would look like a new payment.
    ASSERT_EQ(entrees.size(), 1);
    ASSERT_TRUE(entrees.first().tentative.has_value());
    const QString cle = entrees.first().tentative->cle;
    EXPECT_TRUE(cle.startsWith(QStringLiteral("PCR-"))) << cle.toStdString();
    // What the disk held after all: the payment under the attempt's key.
    racine.clients().creances().enregistrerPaiement(id, 1, 1, QStringLiteral("ORANGE_MONEY"), QString(), 4000,
                                                    cle);

    // The cashier presses again on the same entry: the same key, answered with the stored
    // payment, nothing more written.
    page->enregistrer();
    ASSERT_TRUE(test::attendre([&] { return resultat.has_value(); }));
    EXPECT_EQ(*resultat, QVariant(true));
    // The wording differs from that of a new payment, while the page still closes with a success
    // because the payment exists.
    EXPECT_EQ(barre(), QStringLiteral("Ce paiement est déjà enregistré."));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM paiements_creances WHERE creanceId = ?"), {id})
                  ->toLongLong(),
              1);
    // 4000 and not 8000: the retry added neither a second row nor a second amount to the
    // receivable.
    EXPECT_EQ(lire(id).montantPaye, 4000.0);
}

TEST_F(CreancesPagesTest, DetailShowsPaymentsAndReloadsAfterOne) {
    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    const qint64 id = creance(awa, QStringLiteral("CRE-1"), 5000, 0, QStringLiteral("EN_RETARD"),
                              QStringLiteral("2026-02-01T00:00:00.000"));
    auto* page = ouvrirDetail(lire(id));
    ASSERT_FALSE(page->erreur());
    EXPECT_EQ(test::trouver<QLabel>(page, QStringLiteral("receivable-customer"))->text(),
              QStringLiteral("Awa Diallo"));
    // With no payment yet, the page shows a line that says so instead of an empty list.
    EXPECT_NE(test::trouver<QWidget>(page, QStringLiteral("receivable-no-payment")), nullptr);
    ASSERT_TRUE(page->boutonPayer()->isVisibleTo(page));
    test::verifierNomsAccessibles(page);
    capturer(fenetre.get(), QStringLiteral("receivable-detail-no-payment"));

    // Recorded behind the open page, which still holds the receivable as it was loaded, with a
    // rest of 5000.
    racine.clients().creances().enregistrerPaiement(id, 1, 1, QStringLiteral("CHEQUE"), QString(), 1000);
    page->payer();
    auto* paiement = qobject_cast<PaiementCreancePage*>(courante());
    ASSERT_NE(paiement, nullptr);
    // The prefilled amount comes from that older copy, while the database already has a rest of
    // 4000.
    EXPECT_EQ(paiement->montant()->text(), QStringLiteral("5000"));
    // Exactly what is still due after the first 1000. The prefilled 5000 would go beyond it.
    paiement->montant()->lineEdit()->setText(QStringLiteral("4000"));
    paiement->mode()->setValeur(QStringLiteral("ORANGE_MONEY"));
    const int avant = page->chargementsTermines();
    paiement->enregistrer();
    ASSERT_TRUE(test::attendre([&] { return page->chargementsTermines() > avant; }));
    // The reload brings in both payments, 1000 and 4000, and with them the settled status. The pay
    // button goes away as a result.
    EXPECT_TRUE(page->creance().estSoldee());
    EXPECT_FALSE(page->boutonPayer()->isVisibleTo(page));
    ASSERT_EQ(page->paiements().size(), 2);
    // The latest payment is listed first, so the 4000 made through the page comes before the
    // earlier 1000.
    EXPECT_DOUBLE_EQ(page->paiements().first().montant, 4000);
    EXPECT_EQ(test::trouver<QLabel>(page, QStringLiteral("receivable-status"))->text(),
              QStringLiteral("SOLDÉE"));
    capturer(fenetre.get(), QStringLiteral("receivable-detail-payments"));

    // A cancelled one offers no payment either; a missing one says so.
    const qint64 annulee = creance(awa, QStringLiteral("CRE-2"), 800, 0, QStringLiteral("ANNULEE"));
    auto* autre = ouvrirDetail(lire(annulee));
    EXPECT_FALSE(autre->boutonPayer()->isVisibleTo(autre));
    CreanceClient disparue = lire(annulee);
    // An id that belongs to no row, on a copy that is otherwise complete, as when a receivable has
    // gone since the list was loaded.
    disparue.id = 9999;
    auto* manquante = ouvrirDetail(disparue);
    EXPECT_EQ(manquante->erreur(), QStringLiteral("Créance introuvable."));
    EXPECT_FALSE(manquante->boutonPayer()->isVisibleTo(manquante));
}

TEST_F(CreancesPagesTest, LoadFailuresShowTheirPrefix) {
    // A session without a single right, so that the load itself is refused.
    connecter({});
    auto* page = ouvrirListe();
    ASSERT_TRUE(page->erreur());
    // Only the prefix is compared; the cause follows it.
    EXPECT_TRUE(page->erreur()->startsWith(QStringLiteral("Impossible de charger les créances : ")));
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Erreur);
    capturer(fenetre.get(), QStringLiteral("receivables-load-error"));

    // The accountant's way in: the profit right reads the list.
    const qint64 awa = client(QStringLiteral("Awa Diallo"));
    // Inserted by SQL, so it does not matter that the session has no right to create anything.
    creance(awa, QStringLiteral("CRE-1"), 5000, 0, QStringLiteral("OUVERTE"));
    connecter({QStringLiteral("finances.benefices")});
    // The same page loads again under the new session. A load that succeeds must clear the error
    // left by the one before.
    page->charger();
    ASSERT_TRUE(test::attendre([&] { return !page->chargement(); }));
    EXPECT_FALSE(page->erreur());
    EXPECT_EQ(page->modele()->rowCount(), 1);
    // The profit right opens the list for reading but brings no entry into the menus.
    EXPECT_TRUE(page->modele()->contenu(0).actions.isEmpty());

    const auto* modules = racine.pages().modules;
    ASSERT_NE(modules, nullptr);
    // The checks inside the loop run only when the entry is met, so without this flag a missing
    // entry would go unnoticed.
    bool trouve = false;
    for (const EntreeModule& e : modules->navigation())
        if (e.identifiant == QLatin1String("drawer-entry-receivables")) {
            trouve = true;
            EXPECT_EQ(e.position, 250);
            // The drawer entry names clients.voir alone, although the page also loads for a
            // session that has the profit right.
            EXPECT_EQ(e.permissions, QStringList{QStringLiteral("clients.voir")});
        }
    EXPECT_TRUE(trouve);
}
