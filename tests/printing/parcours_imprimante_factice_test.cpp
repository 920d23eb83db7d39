/*
 * Drives the settings, list and form pages with clicks and key presses, over a real TCP connection
 * and with two child processes: a listener that stands in for the printer and writes what it
 * receives to a file, and sqlite3, which reads the database from outside. Results arrive through
 * the event loop, so attendre polls for them before they are checked. The order matters: the
 * listener must be up before the form prints, and it is stopped only at the end, when the saved
 * printer is used again to provoke a failed connection.
 */
#include "app/application_services.h"
#include "core/app_settings_service.h"
#include "core/database_helper.h"
#include "core/services_core.h"
#include "core/ui/settings_page.h"
#include "printing/ui/imprimante_form_page.h"
#include "printing/ui/imprimantes_modele.h"
#include "printing/ui/imprimantes_page.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/attente.h"
#include "support/pages_de_test.h"
#include "support/parcours_de_test.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/select_field.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/list_tile_card.h"
#include "ui/navigator.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// Turns a list of numbers into raw bytes, zeros and values above 0x7F included.
QByteArray octets(std::initializer_list<int> valeurs) {
    QByteArray b;
    for (const int v : valeurs) {
        b.append(static_cast<char>(v));
    }
    return b;
}

} // namespace

// The whole road with the program's own services and connectors: an administrator opens the
// printers from the settings hub, adds a network printer on the test listener (80 mm, cut
// on), prints the test page from the form and saves it; the listener's capture and the
// stored setting are read back as a person would, with the file and with sqlite3.
TEST(ParcoursImprimanteFactice, TestPageReachesTheListenerAndThePrinterIsStored) {
    // Declared first and so destroyed last, after the window and the navigator that use these
    // services.
    ServicesDeTest services;
    ApplicationServices& racine = services.racine();
    MessageBar::setDisplayDurationMs(60000);
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    racine.securite().session().setValue(
        sessionDeTest(1, {1},
                      {QStringLiteral("parametres.voir"), QStringLiteral("parametres.modifier"),
                       QStringLiteral("impression.configurer")}));

    // Declared before the listener process, so the folder is still there when that process is
    // destroyed.
    QTemporaryDir dossier;
    const QString capture = dossier.filePath(QStringLiteral("capture.bin"));
    // Chosen at run time and used in three places that must agree: the listener's argument, the
    // form's port field and the expected stored setting.
    const quint16 port = test::portLibre();
    QProcess ecoute;
    ecoute.start(QStringLiteral(ZELVAN_IMPRIMANTE_FACTICE), {QString::number(port), capture});
    // The listener's first output is taken as the sign that it is ready; printing earlier could
    // find nobody on the port.
    ASSERT_TRUE(ecoute.waitForReadyRead(10000)) << ecoute.readAllStandardError().toStdString();

    QWidget fenetre;
    auto* layout = new QVBoxLayout(&fenetre);
    auto* pile = new QStackedWidget;
    layout->addWidget(pile);
    Navigator navigateur(pile);
    fenetre.resize(1024, 768);
    fenetre.show();
    auto* hub = new SettingsPage(racine.pages());
    navigateur.push(hub);
    QCoreApplication::processEvents();
    // The entry's signal is emitted directly instead of clicking it, so its place on the screen
    // does not matter.
    emit hub->entree(QStringLiteral("settings-entry-printers"))->active();
    ImprimantesPage* liste = nullptr;
    // The condition also fills liste, so once the wait succeeds the pointer is the page on screen.
    ASSERT_TRUE(
        attendre([&] { return (liste = qobject_cast<ImprimantesPage*>(navigateur.current())) != nullptr; }));
    ASSERT_TRUE(attendre([&] { return !liste->chargement(); }));
    QTest::mouseClick(liste->boutonAjouter(), Qt::LeftButton);
    // No wait here: the form is expected to be the current page as soon as the click returns.
    auto* form = qobject_cast<ImprimanteFormPage*>(navigateur.current());
    ASSERT_NE(form, nullptr);

    // Typed as a person would (the test keyboard types ASCII only: the accent is inserted).
    QTest::keyClicks(form->champNom()->lineEdit(), QStringLiteral("Caisse r"));
    form->champNom()->lineEdit()->insert(QStringLiteral("é"));
    QTest::keyClicks(form->champNom()->lineEdit(), QStringLiteral("seau"));
    QComboBox* combo = form->champConnexion()->comboBox();
    combo->setCurrentIndex(combo->findText(QStringLiteral("Réseau Wi-Fi")));
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user, so the signal is sent by hand.
    emit combo->activated(combo->currentIndex());
    QTest::keyClicks(form->champAdresseIp()->lineEdit(), QStringLiteral("127.0.0.1"));
    // Key presses add to what the field already holds, so any port present is removed first.
    form->champPort()->lineEdit()->clear();
    QTest::keyClicks(form->champPort()->lineEdit(), QString::number(port));
    QTest::mouseClick(form->largeur()->chip(80), Qt::LeftButton);
    // A click flips the switch, so the check after it also proves that it started off.
    form->interrupteurCouper()->interrupteur()->click();
    ASSERT_TRUE(form->interrupteurCouper()->isChecked());

    MessageBar* barre = MessageBar::of(&fenetre);
    QTest::mouseClick(form->boutonTest(), Qt::LeftButton);
    // The form stays busy until the print attempt is over; only then does the bar hold its
    // outcome.
    ASSERT_TRUE(attendre([&] { return !form->occupe(); }, 20000));
    EXPECT_EQ(barre->message(), QStringLiteral("Ticket imprimé avec succès."));

    QTest::mouseClick(form->boutonEnregistrer(), Qt::LeftButton);
    // Both conditions are needed: the form has closed onto the same list page, and that list has
    // finished loading, since its model is read further down.
    ASSERT_TRUE(attendre([&] { return navigateur.current() == liste && !liste->chargement(); }));

    // What the listener wrote, as xxd shows it.
    QByteArray recus;
    // A success message on the sending side does not mean the listener has written everything to
    // disk. The file is read whole at each try until it ends with the cut command, the page's last
    // bytes; a file that cannot be opened yet counts as empty.
    ASSERT_TRUE(attendre([&] {
        QFile f(capture);
        recus = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        return recus.endsWith(octets({0x1D, 0x56, 0x30}));
    }));
    EXPECT_TRUE(recus.startsWith(octets({0x1B, 0x40, 0x1B, 0x74, 0x02})));
    EXPECT_TRUE(recus.contains(QByteArray("Accents : ") +
                               octets({0x90, 0x20, 0xD4, 0x20, 0xD2, 0x20, 0xB7, 0x20, 0x80, 0x20, 0xEB, 0x20,
                                       0xEA, 0x20, 0xE2, 0x20}) +
                               "oe - l'appareil"));
    EXPECT_TRUE(recus.contains(octets({0x1D, 0x28, 0x6B})));
    // The feed, five line feeds and the cut come last because the cut switch was turned on in the
    // form.
    EXPECT_TRUE(
        recus.endsWith(octets({0x1B, 0x64, 0x03}) + QByteArray(5, '\n') + octets({0x1D, 0x56, 0x30})));

    // The stored list, read with sqlite3 from the database file.
    QProcess sqlite;
    // A separate process sees only what has been committed to the database, not what the program
    // merely holds in memory.
    sqlite.start(
        QStringLiteral("sqlite3"),
        {racine.database().cheminBase(),
         QStringLiteral("SELECT cle, valeur FROM parametres WHERE cle LIKE 'impression.thermique.%'")});
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    const QString lignes = QString::fromUtf8(sqlite.readAllStandardOutput());
    // The adjacent literals join into a single line. sqlite3 puts "|" between the two columns; %1
    // takes the printer's generated id and %2 the port.
    const QString attendu = QStringLiteral(
        R"(impression.thermique.1.1.liste|[{"id":"printer-%1","nom":"Caisse réseau","typeConnexion":"reseau",)"
        R"("adresseBluetooth":null,"adresseIp":"127.0.0.1","port":%2,"identifiantUsb":null,"vendorIdUsb":null,)"
        R"("productIdUsb":null,"largeurPapierMm":80,"estImprimanteParDefaut":true,"couperPapier":true,)"
        R"("ouvrirTiroirCaisse":false}])");
    // "printer-" is 8 characters and is already spelled out in the expected text, so only the rest
    // of the id is kept. value(0) on an empty list gives a default printer, and the comparison
    // then fails instead of the test crashing.
    const QString id = liste->modele()->imprimantes().value(0).id.mid(8);
    // The whole output is compared, so a second key under the same prefix would fail the test too.
    EXPECT_EQ(lignes.trimmed(), attendu.arg(id).arg(port)) << lignes.toStdString();

    // The listener stopped, the test page from the list cannot connect.
    ecoute.kill();
    // Waiting for the process to end makes sure its port is closed before the next attempt to
    // connect.
    ecoute.waitForFinished(5000);
    // Prints from the list this time, with the saved printer at index 0 rather than the form's
    // fields.
    liste->imprimerTest(0);
    ASSERT_TRUE(attendre([&] { return !liste->testEnCours(); }, 20000));
    EXPECT_EQ(barre->message(), QStringLiteral("Impossible de se connecter à l’imprimante."));
    racine.securite().session().setValue(std::nullopt);
}
