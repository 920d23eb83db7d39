/*
 * Walks the printer list and the printer form through their states and takes a named capture of
 * each. It runs only on request, through an environment variable, and is skipped otherwise. The
 * steps form one sequence on shared pages and storage, so each capture depends on what the earlier
 * steps saved, closed or left open.
 */
#include "pages_impression_fixture.h"
#include "printing/imprimante_service.h"
#include "printing/ui/imprimante_form_page.h"
#include "printing/ui/imprimantes_page.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/navigator.h"

#include <QComboBox>
#include <QMenu>
#include <QRadioButton>

using namespace zelvan;
using namespace zelvan::test;

namespace {

class ScreenCaptures : public PagesImpressionTest {
protected:
    void SetUp() override {
        // A skip raised in SetUp also keeps the test body from running, so an ordinary run opens
        // no page here.
        if (qEnvironmentVariable("ZELVAN_CAPTURES").isEmpty()) {
            GTEST_SKIP() << "set ZELVAN_CAPTURES to a folder to take the captures";
        }
    }
    void choisirConnexion(ImprimanteFormPage* page, TypeConnexionImprimante type) {
        QComboBox* combo = page->champConnexion()->comboBox();
        combo->setCurrentIndex(combo->findData(TypesConnexionImprimante::nom(type)));
        // Setting the index from code does not emit activated, which Qt keeps for a user's choice.
        // It is emitted by hand so that whatever listens for that choice reacts, and the events
        // are processed before the caller touches the fields.
        emit combo->activated(combo->currentIndex());
        QCoreApplication::processEvents();
    }
};

} // namespace

// The printer pages in their states, at the two reference window sizes.
TEST_F(ScreenCaptures, PrinterPages) {
    ImprimantesPage* page = ouvrirListe();
    ASSERT_TRUE(charge(page));
    capturer(QStringLiteral("printers-01-empty"));

    ImprimanteConfiguree a = imprimanteReseau(QStringLiteral("a"), QStringLiteral("Caisse principale"));
    a.largeurPapierMm = 80;
    impression->imprimantes().enregistrerImprimante(a);
    impression->imprimantes().enregistrerImprimante(imprimanteBluetooth(QStringLiteral("b")));
    page->charger();
    ASSERT_TRUE(charge(page));
    capturer(QStringLiteral("printers-02-two-with-default"));

    QMenu* menu = page->ouvrirMenu(1);
    laisserTourner(100);
    capturer(QStringLiteral("printers-03-menu"), menu);
    menu->close();

    // The dialog is rejected after its capture, so the deletion is asked for but not confirmed.
    page->demanderSuppression(0);
    auto* confirmation = dialogue<ConfirmationDialog>(QStringLiteral("imprimante-suppression-dialog"));
    ASSERT_NE(confirmation, nullptr);
    capturer(QStringLiteral("printers-04-delete-dialog"), confirmation);
    confirmation->reject();

    ImprimanteFormPage* reseau = ouvrirFormulaire();
    reseau->champNom()->setText(QStringLiteral("Comptoir"));
    choisirConnexion(reseau, TypeConnexionImprimante::reseau);
    reseau->champAdresseIp()->setText(QStringLiteral("192.168.1.100"));
    capturer(QStringLiteral("printers-05-network-form"));
    navigateur->pop();

    // The scripted devices are set before the search button is clicked, so that the search can
    // find them.
    script->appareils = {
        ImprimanteDetectee{QStringLiteral("MTP-II"), QStringLiteral("66:22:AA:01:02:03"), {}, {}},
        ImprimanteDetectee{QStringLiteral("POS-58"), QStringLiteral("66:22:AA:0F:0E:0D"), {}, {}}};
    ImprimanteFormPage* bluetooth = ouvrirFormulaire();
    QTest::mouseClick(bluetooth->boutonRechercher(), Qt::LeftButton);
    // The search ends asynchronously; reading row 0 before that could index an empty list.
    ASSERT_TRUE(attendre([&] { return !bluetooth->recherche(); }));
    QTest::mouseClick(bluetooth->lignesDetectees().at(0), Qt::LeftButton);
    capturer(QStringLiteral("printers-06-bluetooth-form"));
    // The language changes while the form is open, so the capture shows the live page
    // retranslated. French is restored for the last capture.
    langue(QStringLiteral("en"));
    capturer(QStringLiteral("printers-07-bluetooth-form-en"));
    langue(QStringLiteral("fr"));
    navigateur->pop();

    // The stored text is deliberately not valid JSON. The page must still finish loading, and the
    // capture shows how it reports the list.
    stocker(cleListe(), QStringLiteral("{corrompu"));
    page->charger();
    ASSERT_TRUE(charge(page));
    capturer(QStringLiteral("printers-08-unreadable-list"));
}
