/*
 * Drives the printer list page, the printer form and their settings card as a user would, with the
 * scripted connector behind the engine. Tests click buttons and menu actions, let the event loop
 * run until the page is no longer busy, then compare the widgets, the message bar, the stored list
 * and what the connector received. Printers may be saved directly through the service, before a
 * page opens or behind an open one, which then has to reload. Where nothing is supposed to happen,
 * a test lets the loop run for 100 ms first, so that an unwanted action would have had time to
 * show.
 */
#include "core/liste_json_parametre.h"
#include "core/ui/settings_page.h"
#include "pages_impression_fixture.h"
#include "printing/imprimante_service.h"
#include "printing/page_test_imprimante.h"
#include "printing/ui/imprimante_form_page.h"
#include "printing/ui/imprimantes_modele.h"
#include "printing/ui/imprimantes_page.h"
#include "security/ui/permission_guard.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/linear_progress_bar.h"
#include "ui/forms/select_field.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/lists/card_list_model.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/list_tile_card.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QToolButton>

using namespace zelvan;
using namespace zelvan::test;

namespace {

class ImprimantesPagesTest : public PagesImpressionTest {
protected:
    void enregistrer(const ImprimanteConfiguree& p) { impression->imprimantes().enregistrerImprimante(p); }
    // Returns the object names in menu order, which do not depend on the language. The menu is
    // closed again so that the next call opens a new one.
    QStringList actionsDuMenu(ImprimantesPage* page, int ligne) {
        QStringList noms;
        QMenu* menu = page->ouvrirMenu(ligne);
        for (QAction* a : menu->actions()) {
            noms << a->objectName();
        }
        menu->close();
        return noms;
    }
    // The assertions leave only this helper, not the calling test, which goes on with its next
    // line. Actions are found by object name, and a missing one is named in the failure.
    void declencher(ImprimantesPage* page, int ligne, const QString& action) {
        QMenu* menu = page->ouvrirMenu(ligne);
        ASSERT_NE(menu, nullptr);
        auto* a = menu->findChild<QAction*>(action);
        ASSERT_NE(a, nullptr) << action.toStdString();
        a->trigger();
        menu->close();
    }
    // Setting the index from code does not emit activated, which Qt keeps for a user's choice, so
    // the signal is sent by hand. The entry is looked up by its stored type name, not by its
    // label, and the events are processed so that the form can adapt its fields.
    void choisirConnexion(ImprimanteFormPage* page, TypeConnexionImprimante type) {
        QComboBox* combo = page->champConnexion()->comboBox();
        combo->setCurrentIndex(combo->findData(TypesConnexionImprimante::nom(type)));
        emit combo->activated(combo->currentIndex());
        QCoreApplication::processEvents();
    }
    // The second name contains a tag, which a label has to show as plain text.
    static QList<ImprimanteDetectee> deuxAppareils() {
        return {
            ImprimanteDetectee{QStringLiteral("MTP-II"), QStringLiteral("66:22:AA:01:02:03"), {}, {}},
            ImprimanteDetectee{QStringLiteral("POS-58 <b>"), QStringLiteral("66:22:AA:0F:0E:0D"), {}, {}}};
    }
};

} // namespace

TEST_F(ImprimantesPagesTest, WithoutTheRightTheRefusalShowsAndNothingIsRead) {
    // Saved before the rights are reduced, so there is a printer that the page could wrongly show.
    enregistrer(imprimanteReseau(QStringLiteral("a")));
    // A cashier who reaches the page from a sale.
    connecter({QStringLiteral("ventes.creer"), QStringLiteral("impression.utiliser")});
    ImprimantesPage* page = ouvrirListe();
    EXPECT_FALSE(page->garde()->accesAccorde());
    EXPECT_FALSE(page->liste()->isVisibleTo(page));
    // Leaves time for a load that should not start.
    laisserTourner(100);
    // Still marked as loading, because the refused page has not begun to read its list.
    EXPECT_TRUE(page->chargement());
    EXPECT_EQ(page->modele()->rowCount(), 0);
    // Granted later, the page loads its list when shown.
    connecter(droitsAdministrateur());
    // Showing the page again is what starts the load here; the page is hidden first because it is
    // already visible.
    page->hide();
    page->show();
    ASSERT_TRUE(charge(page));
    EXPECT_EQ(page->modele()->rowCount(), 1);
}

TEST_F(ImprimantesPagesTest, CardsShowTheConnectionWidthAndDefaultChip) {
    ImprimantesPage* page = ouvrirListe();
    ASSERT_TRUE(charge(page));
    // The empty state is checked before any printer is saved.
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Vide);
    EXPECT_EQ(page->liste()->labelVide()->text(), QStringLiteral("Aucune imprimante thermique configurée."));
    verifierNomsAccessibles(page);

    ImprimanteConfiguree a = imprimanteReseau(QStringLiteral("a"), QStringLiteral("Caisse principale"));
    a.largeurPapierMm = 80;
    enregistrer(a);
    enregistrer(imprimanteBluetooth(QStringLiteral("b")));
    // The printers were saved directly through the service, so the open page is told to read them
    // again.
    QTest::mouseClick(page->boutonActualiser(), Qt::LeftButton);
    ASSERT_TRUE(charge(page));
    ASSERT_EQ(page->modele()->rowCount(), 2);
    const ContenuCarte premiere = page->modele()->contenu(0);
    EXPECT_EQ(premiere.titre, QStringLiteral("Caisse principale"));
    // The optional must hold a badge before it is dereferenced on the next line.
    ASSERT_TRUE(premiere.badge);
    EXPECT_EQ(premiere.badge->texte, QStringLiteral("Par défaut"));
    EXPECT_EQ(premiere.lignes.at(0).segments.at(0).texte, QStringLiteral("Réseau Wi-Fi · 80 mm"));
    EXPECT_FALSE(page->modele()->contenu(1).badge);
    EXPECT_EQ(page->modele()->contenu(1).lignes.at(0).segments.at(0).texte,
              QStringLiteral("Bluetooth · 58 mm"));
    verifierNomsAccessibles(page);

    // "Définir par défaut" is missing from the default printer's menu only.
    EXPECT_EQ(actionsDuMenu(page, 0), (QStringList{QStringLiteral("imprimante-menu-test"),
                                                   QStringLiteral("imprimante-menu-delete")}));
    EXPECT_EQ(actionsDuMenu(page, 1),
              (QStringList{QStringLiteral("imprimante-menu-test"), QStringLiteral("imprimante-menu-default"),
                           QStringLiteral("imprimante-menu-delete")}));
    declencher(page, 1, QStringLiteral("imprimante-menu-default"));
    // Both conditions are needed: the loading flag alone could be seen down before the reload has
    // begun.
    ASSERT_TRUE(
        attendre([&] { return !page->chargement() && page->modele()->contenu(1).badge.has_value(); }));
    // The default mark moves from one printer to the other and is never on both.
    EXPECT_FALSE(page->modele()->contenu(0).badge);

    langue(QStringLiteral("en"));
    // Card texts follow the language at once, without the list being read again by the test.
    EXPECT_EQ(page->modele()->contenu(1).badge->texte, QStringLiteral("Default"));
    EXPECT_EQ(page->boutonAjouter()->text(), QStringLiteral("Add printer"));
}

TEST_F(ImprimantesPagesTest, DeletionAsksFirstAndOnlyDeletesOnConfirmation) {
    // The angle brackets check that the name appears in the question as typed.
    enregistrer(imprimanteReseau(QStringLiteral("a"), QStringLiteral("Caisse <1>")));
    enregistrer(imprimanteBluetooth(QStringLiteral("b")));
    ImprimantesPage* page = ouvrirListe();
    ASSERT_TRUE(charge(page));
    declencher(page, 0, QStringLiteral("imprimante-menu-delete"));
    auto* confirmation = dialogue<ConfirmationDialog>(QStringLiteral("imprimante-suppression-dialog"));
    ASSERT_NE(confirmation, nullptr);
    // Gathers the text of every label, so the check does not depend on which label holds which
    // sentence.
    const QStringList textes = [&] {
        QStringList t;
        for (QLabel* l : confirmation->findChildren<QLabel*>()) {
            t << l->text();
        }
        return t;
    }();
    EXPECT_TRUE(textes.contains(QStringLiteral("Supprimer l’imprimante ?")));
    EXPECT_TRUE(textes.contains(QStringLiteral("La configuration « Caisse <1> » sera supprimée.")));
    QTest::mouseClick(confirmation->boutonAnnuler(), Qt::LeftButton);
    laisserTourner(100);
    // The count comes from the service and not from the page, so it proves that the stored list is
    // untouched.
    EXPECT_EQ(impression->imprimantes().recupererImprimantes().size(), 2);

    declencher(page, 0, QStringLiteral("imprimante-menu-delete"));
    // The dialog is looked up again, since the first one was answered and its pointer must not be
    // reused.
    confirmation = dialogue<ConfirmationDialog>(QStringLiteral("imprimante-suppression-dialog"));
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->boutonConfirmer()->text(), QStringLiteral("Supprimer"));
    QTest::mouseClick(confirmation->boutonConfirmer(), Qt::LeftButton);
    ASSERT_TRUE(attendre([&] { return !page->chargement() && page->modele()->rowCount() == 1; }));
    // The remaining printer became the default one.
    EXPECT_TRUE(page->modele()->imprimantes().at(0).estImprimanteParDefaut);
}

TEST_F(ImprimantesPagesTest, OneTestPageAtATimeFromTheList) {
    ImprimanteConfiguree a = imprimanteReseau(QStringLiteral("a"));
    a.largeurPapierMm = 80;
    a.couperPapier = true;
    enregistrer(a);
    enregistrer(imprimanteBluetooth(QStringLiteral("b")));
    ImprimantesPage* page = ouvrirListe();
    ASSERT_TRUE(charge(page));
    // Keeps the first job open for 150 ms, long enough for the two other attempts to meet it.
    script->delaiEnvoiMs = 150;
    declencher(page, 0, QStringLiteral("imprimante-menu-test"));
    EXPECT_EQ(page->testEnCours(), QStringLiteral("a"));
    // A second test of this page does nothing; a print from elsewhere hears the engine.
    page->imprimerTest(1);
    std::optional<ResultatImpression> ailleurs;
    impression->imprimantes().imprimerTicket(QByteArray("x"), imprimanteBluetooth(QStringLiteral("b")),
                                             QStringLiteral("impression.utiliser"),
                                             [&](const ResultatImpression& r) { ailleurs = r; });
    ASSERT_TRUE(attendre([&] { return ailleurs.has_value(); }));
    // The engine accepts one job for the whole application, so a print from outside the page is
    // refused while the test page is being sent.
    EXPECT_EQ(ailleurs->message, QStringLiteral("Une impression est déjà en cours."));

    ASSERT_TRUE(attendre([&] { return !page->testEnCours(); }));
    EXPECT_EQ(barre(), QStringLiteral("Ticket imprimé avec succès."));
    EXPECT_TRUE(barreSucces());
    // Three prints were asked for and one was sent: the page ignored the second and the engine
    // refused the third.
    ASSERT_EQ(script->envoyes.size(), 1);
    EXPECT_EQ(script->types, QList<TypeConnexionImprimante>{TypeConnexionImprimante::reseau});
    // The test page of that printer: its connection, its width and its cut. The page prints
    // the minute it was made in, which may have turned since: that line is left out of both.
    const auto sansDate = [](QByteArray page) {
        const qsizetype debut = page.indexOf("Date : ");
        if (debut >= 0)
            page.remove(debut, page.indexOf('\n', debut) - debut);
        return page;
    };
    // Checked first, because the comparison below would not notice that the date line is missing.
    ASSERT_TRUE(script->envoyes.at(0).contains("Date : "));
    // The three arguments repeat what was saved for this printer: its network connection, the cut
    // switched on and 80 mm.
    EXPECT_EQ(sansDate(script->envoyes.at(0)),
              sansDate(impression->pageTest().generer(QStringLiteral("Réseau Wi-Fi"), true, 80)));

    // A failed print is shown in red with the engine's message.
    script->connexion = false;
    // Called directly, without the menu. The wait below matters because the bar still holds the
    // earlier success message.
    page->imprimerTest(0);
    ASSERT_TRUE(attendre([&] { return !page->testEnCours(); }));
    EXPECT_EQ(barre(), QStringLiteral("Impossible de se connecter à l’imprimante."));
    EXPECT_FALSE(barreSucces());
}

TEST_F(ImprimantesPagesTest, AnUnreadableListIsShownWithTheWayOut) {
    // JSON cut off in the middle of an object, so it cannot be parsed.
    stocker(cleListe(), QStringLiteral("[{\"id\": "));
    ImprimantesPage* page = ouvrirListe();
    ASSERT_TRUE(charge(page));
    EXPECT_TRUE(page->listeIllisible());
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Erreur);
    EXPECT_EQ(
        page->liste()->labelErreur()->text(),
        QStringLiteral("La liste des imprimantes enregistrée est illisible ; elle n’a pas été modifiée."));
    EXPECT_EQ(page->liste()->boutonReessayer()->text(), QStringLiteral("Repartir d’une liste vide"));
    // No printer can be added while the stored text is unreadable.
    EXPECT_FALSE(page->boutonAjouter()->isEnabled());
    verifierNomsAccessibles(page);

    // The button that usually retries starts over here, which is why a confirmation has to follow.
    QTest::mouseClick(page->liste()->boutonReessayer(), Qt::LeftButton);
    auto* confirmation = dialogue<ConfirmationDialog>(QStringLiteral("imprimantes-repartir-dialog"));
    ASSERT_NE(confirmation, nullptr);
    QTest::mouseClick(confirmation->boutonAnnuler(), Qt::LeftButton);
    laisserTourner(100);
    // Cancelling leaves the unreadable text exactly as it was.
    EXPECT_EQ(stocke(cleListe()), QStringLiteral("[{\"id\": "));

    QTest::mouseClick(page->liste()->boutonReessayer(), Qt::LeftButton);
    confirmation = dialogue<ConfirmationDialog>(QStringLiteral("imprimantes-repartir-dialog"));
    ASSERT_NE(confirmation, nullptr);
    QTest::mouseClick(confirmation->boutonConfirmer(), Qt::LeftButton);
    ASSERT_TRUE(attendre([&] { return !page->chargement() && !page->listeIllisible(); }));
    // Starting over does not lose the old text: it is kept under a separate key while the list
    // itself becomes an empty array.
    EXPECT_EQ(stocke(ListeJsonParametre::cleIllisible(cleListe())), QStringLiteral("[{\"id\": "));
    EXPECT_EQ(stocke(cleListe()), QStringLiteral("[]"));
    EXPECT_EQ(page->liste()->etat(), ModelCardListView::Etat::Vide);
    EXPECT_TRUE(page->boutonAjouter()->isEnabled());
}

TEST_F(ImprimantesPagesTest, ANewPrinterStartsAsTheDefaultOneAndIsSaved) {
    ImprimantesPage* liste = ouvrirListe();
    ASSERT_TRUE(charge(liste));
    QTest::mouseClick(liste->boutonAjouter(), Qt::LeftButton);
    // The cast also checks that the add button opened the form and not some other page.
    auto* page = qobject_cast<ImprimanteFormPage*>(courante());
    ASSERT_NE(page, nullptr);
    // The starting state of a new printer.
    EXPECT_EQ(page->type(), TypeConnexionImprimante::bluetooth);
    EXPECT_EQ(page->champPort()->text(), QStringLiteral("9100"));
    EXPECT_EQ(page->largeur()->valeur().toInt(), 58);
    EXPECT_TRUE(page->interrupteurDefaut()->isChecked());
    EXPECT_FALSE(page->interrupteurCouper()->isChecked());
    EXPECT_FALSE(page->interrupteurTiroir()->isChecked());
    EXPECT_EQ(page->champConnexion()->comboBox()->count(), 3);
    // Index 1 is the network entry, shown with its label and not with its stored name.
    EXPECT_EQ(page->champConnexion()->comboBox()->itemText(1), QStringLiteral("Réseau Wi-Fi"));
    verifierNomsAccessibles(page);

    page->champNom()->setText(QStringLiteral("Comptoir"));
    choisirConnexion(page, TypeConnexionImprimante::reseau);
    // The spaces around the address and the port must be gone once the printer is saved.
    page->champAdresseIp()->setText(QStringLiteral(" 192.168.1.100 "));
    page->champPort()->setText(QStringLiteral(" 9101 "));
    QTest::mouseClick(page->largeur()->chip(80), Qt::LeftButton);
    verifierNomsAccessibles(page);
    QTest::mouseClick(page->boutonEnregistrer(), Qt::LeftButton);
    // Waits for the form to close and for the list below it to finish reloading, since the saved
    // printer is read from the list's model.
    ASSERT_TRUE(attendre([&] { return courante() == liste && !liste->chargement(); }));
    ASSERT_EQ(liste->modele()->rowCount(), 1);
    const ImprimanteConfiguree p = liste->modele()->imprimantes().at(0);
    EXPECT_EQ(p.nom, QStringLiteral("Comptoir"));
    EXPECT_EQ(p.adresseIp, QStringLiteral("192.168.1.100"));
    EXPECT_EQ(p.port, 9101);
    EXPECT_EQ(p.largeurPapierMm, 80);
    EXPECT_TRUE(p.estImprimanteParDefaut);
    // The form has no id to give for a new printer, so one is generated with this prefix.
    EXPECT_TRUE(p.id.startsWith(QStringLiteral("printer-")));
}

TEST_F(ImprimantesPagesTest, FieldRulesStopTheSaveButNotTheTestPrint) {
    ImprimanteFormPage* page = ouvrirFormulaire();
    choisirConnexion(page, TypeConnexionImprimante::reseau);
    page->champPort()->setText(QStringLiteral("quatre-vingt"));
    QTest::mouseClick(page->boutonEnregistrer(), Qt::LeftButton);
    laisserTourner(100);
    // One attempt reports all three faulty fields together; the check does not stop at the first.
    EXPECT_EQ(page->champNom()->erreur(), QStringLiteral("Nom obligatoire."));
    EXPECT_EQ(page->champAdresseIp()->erreur(), QStringLiteral("Adresse IP obligatoire."));
    EXPECT_EQ(page->champPort()->erreur(), QStringLiteral("Le port doit être compris entre 1 et 65535."));
    // An empty optional means that the key was never written, which is stricter than finding an
    // empty list.
    EXPECT_FALSE(stocke(cleListe()));
    // No result means that the form has not closed.
    EXPECT_FALSE(resultat);

    // The test print applies no field rule: the port reads as 9100, nothing is saved.
    page->champNom()->setText(QStringLiteral("Essai"));
    page->champAdresseIp()->setText(QStringLiteral("10.0.0.7"));
    QTest::mouseClick(page->boutonTest(), Qt::LeftButton);
    // Checked right after the click, with no wait: the form is marked busy at once, which also
    // blocks the save while the test prints.
    EXPECT_TRUE(page->occupe());
    EXPECT_FALSE(page->boutonEnregistrer()->isEnabled());
    EXPECT_TRUE(page->progression()->isVisibleTo(page));
    ASSERT_TRUE(attendre([&] { return !page->occupe(); }));
    EXPECT_EQ(barre(), QStringLiteral("Ticket imprimé avec succès."));
    ASSERT_EQ(script->cibles.size(), 1);
    // The port field still holds the text that stopped the save, and the print falls back to 9100.
    EXPECT_EQ(script->cibles.at(0).port, 9100);
    EXPECT_EQ(script->cibles.at(0).adresseIp, QStringLiteral("10.0.0.7"));
    EXPECT_FALSE(stocke(cleListe()));
    EXPECT_FALSE(page->progression()->isVisibleTo(page));

    // A printer that fails validation prints nothing.
    page->champAdresseIp()->setText(QString());
    QTest::mouseClick(page->boutonTest(), Qt::LeftButton);
    // No wait is needed, since the message is set during the click. The unchanged count of targets
    // shows that the connector was not asked again.
    EXPECT_EQ(barre(), QStringLiteral("L’adresse IP est obligatoire."));
    EXPECT_EQ(script->cibles.size(), 1);
}

TEST_F(ImprimantesPagesTest, FoundDevicesAreChosenAndForgottenWithTheirKind) {
    script->appareils = deuxAppareils();
    ImprimanteFormPage* page = ouvrirFormulaire();
    // Typed while Bluetooth is selected, to see at the end whether a port survives two changes of
    // kind.
    page->champPort()->setText(QStringLiteral("9200"));
    EXPECT_EQ(page->boutonRechercher()->text(), QStringLiteral("Rechercher les appareils appairés"));
    QTest::mouseClick(page->boutonRechercher(), Qt::LeftButton);
    // The search flag rises during the click itself and disables the button, so a second search
    // cannot be started over the first.
    EXPECT_TRUE(page->recherche());
    EXPECT_FALSE(page->boutonRechercher()->isEnabled());
    ASSERT_TRUE(attendre([&] { return !page->recherche(); }));
    ASSERT_EQ(page->lignesDetectees().size(), 2);
    EXPECT_EQ(page->lignesDetectees().at(1)->text(), QStringLiteral("POS-58 <b>"));
    // The address goes into the accessible description, so the row's own text stays the bare
    // device name.
    EXPECT_EQ(page->lignesDetectees().at(1)->accessibleDescription(), QStringLiteral("66:22:AA:0F:0E:0D"));
    verifierNomsAccessibles(page);

    // A row fills the blank name; the address comes from the row.
    QTest::mouseClick(page->lignesDetectees().at(1), Qt::LeftButton);
    EXPECT_EQ(page->champNom()->text(), QStringLiteral("POS-58 <b>"));
    EXPECT_TRUE(page->lignesDetectees().at(1)->isChecked());
    // The address is read from the printer the form would save, which proves that choosing the row
    // is enough.
    EXPECT_EQ(page->construireImprimante().adresseBluetooth, QStringLiteral("66:22:AA:0F:0E:0D"));
    // A name already typed stays.
    page->champNom()->setText(QStringLiteral("Mobile"));
    // Choosing another row fills the name only if it is blank, so the typed one is kept.
    QTest::mouseClick(page->lignesDetectees().at(0), Qt::LeftButton);
    EXPECT_EQ(page->champNom()->text(), QStringLiteral("Mobile"));

    // Another kind forgets the rows and the choice, and keeps what was typed.
    page->champAdresseIp()->setText(QStringLiteral("10.0.0.8"));
    // An address found for one kind means nothing for another, so the rows and the choice go,
    // while typed fields stay.
    choisirConnexion(page, TypeConnexionImprimante::usb);
    EXPECT_TRUE(page->detectees().isEmpty());
    EXPECT_FALSE(page->choisie());
    EXPECT_TRUE(page->lignesDetectees().isEmpty());
    EXPECT_EQ(page->boutonRechercher()->text(), QStringLiteral("Rechercher les périphériques USB"));
    choisirConnexion(page, TypeConnexionImprimante::reseau);
    EXPECT_EQ(page->champNom()->text(), QStringLiteral("Mobile"));
    EXPECT_EQ(page->champAdresseIp()->text(), QStringLiteral("10.0.0.8"));
    EXPECT_EQ(page->champPort()->text(), QStringLiteral("9200"));
}

TEST_F(ImprimantesPagesTest, SearchFailuresAndEmptySearchesAreSaid) {
    // One form serves all cases, so each case also shows that the previous search left the form
    // usable.
    ImprimanteFormPage* page = ouvrirFormulaire();
    struct Cas {
        TypeConnexionImprimante type;
        std::optional<QString> echec;
        QString message;
    };
    const std::vector<Cas> cas{
        {TypeConnexionImprimante::bluetooth, std::nullopt, QStringLiteral("Aucune imprimante détectée.")},
        {TypeConnexionImprimante::bluetooth, QStringLiteral("adaptateur absent"),
         QStringLiteral("Permission Bluetooth refusée ou Bluetooth indisponible.")},
        {TypeConnexionImprimante::usb, QStringLiteral("spouleur arrêté"),
         QStringLiteral("Recherche des périphériques impossible.")},
    };
    for (const Cas& c : cas) {
        choisirConnexion(page, c.type);
        // Assigning the empty value also clears a failure left by an earlier case.
        script->echecRecherche = c.echec;
        QTest::mouseClick(page->boutonRechercher(), Qt::LeftButton);
        ASSERT_TRUE(attendre([&] { return !page->recherche(); }));
        // The connector's own failure text is not shown. The message depends on the kind:
        // Bluetooth mentions the permission, USB only says that the search is impossible.
        EXPECT_EQ(barre(), c.message);
        EXPECT_FALSE(barreSucces());
        EXPECT_TRUE(page->boutonRechercher()->isEnabled());
    }
}

TEST_F(ImprimantesPagesTest, UsbIdsComeFromTheChosenRowOrStayAsStored) {
    // The device has a name and a path, but its last two fields, the USB ids, are empty.
    script->appareils = {
        ImprimanteDetectee{QStringLiteral("TM-T20"), QStringLiteral("usb://EPSON/TM-T20"), {}, {}}};
    ImprimanteFormPage* page = ouvrirFormulaire();
    choisirConnexion(page, TypeConnexionImprimante::usb);
    QTest::mouseClick(page->boutonRechercher(), Qt::LeftButton);
    ASSERT_TRUE(attendre([&] { return !page->recherche() && page->lignesDetectees().size() == 1; }));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("imprimante-detectee-detail-0"))->text(),
              QStringLiteral("usb://EPSON/TM-T20"));
    QTest::mouseClick(page->lignesDetectees().at(0), Qt::LeftButton);
    QTest::mouseClick(page->boutonEnregistrer(), Qt::LeftButton);
    laisserTourner(100);
    // Choosing the row is not enough here: it brings no ids, so the save is refused and nothing is
    // stored.
    EXPECT_EQ(barre(), QStringLiteral("Les identifiants USB sont obligatoires."));
    EXPECT_FALSE(stocke(cleListe()));
    // Takes the refused form off before another one is opened.
    navigateur->pop();

    ImprimanteConfiguree usb;
    usb.id = QStringLiteral("u");
    usb.nom = QStringLiteral("TM-T20");
    usb.typeConnexion = TypeConnexionImprimante::usb;
    usb.identifiantUsb = QStringLiteral("usb://EPSON/TM-T20?serial=1");
    usb.vendorIdUsb = QStringLiteral("04b8");
    usb.productIdUsb = QStringLiteral("0e15");
    enregistrer(usb);
    page = ouvrirFormulaire(usb);
    EXPECT_EQ(page->champConnexion()->comboBox()->currentText(), QStringLiteral("USB"));
    // One switch is changed and no device is chosen, so the USB ids can only come from the stored
    // printer.
    page->interrupteurTiroir()->setChecked(true);
    QTest::mouseClick(page->boutonEnregistrer(), Qt::LeftButton);
    ASSERT_TRUE(attendre([&] { return resultat.has_value(); }));
    // The form closes with true when it has saved, which is how its opener learns that there is
    // something new.
    EXPECT_EQ(resultat->toBool(), true);
    // Read back from the service, to compare what was really stored and not what the form holds.
    const ImprimanteConfiguree relue = impression->imprimantes().recupererImprimantes().at(0);
    EXPECT_EQ(relue.vendorIdUsb, QStringLiteral("04b8"));
    EXPECT_EQ(relue.productIdUsb, QStringLiteral("0e15"));
    EXPECT_EQ(relue.identifiantUsb, QStringLiteral("usb://EPSON/TM-T20?serial=1"));
    EXPECT_TRUE(relue.ouvrirTiroirCaisse);
}

TEST_F(ImprimantesPagesTest, AFailedSaveKeepsTheFormOpen) {
    // This right alone lets the form open but does not allow the save, so the refusal comes from
    // the service and not from the field rules.
    connecter({QStringLiteral("impression.configurer")});
    ImprimanteFormPage* page =
        ouvrirFormulaire(imprimanteReseau(QStringLiteral("a"), QStringLiteral("Caisse")));
    EXPECT_EQ(page->champAdresseIp()->text(), QStringLiteral("127.0.0.1"));
    QTest::mouseClick(page->boutonEnregistrer(), Qt::LeftButton);
    ASSERT_TRUE(attendre([&] { return !barre().isEmpty(); }));
    EXPECT_EQ(barre(),
              QStringLiteral("Enregistrement impossible : Vous n’avez pas l’autorisation d’effectuer cette "
                             "action."));
    // The form stays on top with no result and its button enabled again, so the user keeps the
    // typed values and can try once more.
    EXPECT_EQ(courante(), page);
    EXPECT_FALSE(resultat);
    EXPECT_TRUE(page->boutonEnregistrer()->isEnabled());
    EXPECT_FALSE(page->occupe());
}

TEST_F(ImprimantesPagesTest, TheHubCardShowsForThoseWhoConfigurePrinters) {
    auto* hub = new SettingsPage(pagesCourantes());
    navigateur->push(hub);
    QCoreApplication::processEvents();
    ListTileCard* carte = hub->entree(QStringLiteral("settings-entry-printers"));
    // The card pointer is used by each line that follows, so the test stops here if the entry does
    // not exist.
    ASSERT_NE(carte, nullptr);
    EXPECT_TRUE(carte->isVisibleTo(hub));
    EXPECT_EQ(carte->titre(), QStringLiteral("Imprimantes thermiques"));
    EXPECT_EQ(carte->sousTitre(), QStringLiteral("Bluetooth, réseau, USB et page de test"));
    // Sends the card's own signal in place of a click; the new page is then awaited because it may
    // open later.
    emit carte->active();
    ASSERT_TRUE(attendre([&] { return qobject_cast<ImprimantesPage*>(courante()) != nullptr; }));
    // Returns to the hub, so that the change of rights is tested on the page that was already
    // open.
    navigateur->pop();

    connecter({QStringLiteral("parametres.voir"), QStringLiteral("parametres.modifier")});
    // The card is looked up again because the hub may have removed it after the change of rights.
    // Both outcomes are accepted: no card, or a hidden one.
    ListTileCard* cachee = hub->entree(QStringLiteral("settings-entry-printers"));
    EXPECT_TRUE(cachee == nullptr || !cachee->isVisibleTo(hub));
}
