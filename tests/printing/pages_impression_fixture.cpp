/*
 * Puts up a real window with a navigator over printing services whose printer is scripted, and
 * gives tests the means to open pages, read the message bar, reach stored settings and save
 * screenshots. The constructor sets the language and the session before it builds the printing
 * services and the window. The destructor goes the other way: dialogs, then the window, then a
 * turn of the event loop while the services still exist. Helpers that open a page or change the
 * session or language process pending events before they return.
 */
#include "pages_impression_fixture.h"

#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "printing/imprimante_service.h"
#include "printing/ui/imprimante_form_page.h"
#include "printing/ui/imprimantes_page.h"
#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "support/attente.h"
#include "ui/feedback/message_bar.h"
#include "ui/lists/card_list_model.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"

#include <QDir>
#include <QPainter>
#include <QVBoxLayout>

namespace zelvan::test {

PagesImpressionTest::PagesImpressionTest() : racine(services.racine()) {
    // A full minute keeps a message from leaving the bar before a slow test reads it.
    MessageBar::setDisplayDurationMs(60000);
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
    connecter(droitsAdministrateur());
    // The pages never wait for a printer that does not answer: their scripted printer answers
    // or refuses. Long waits keep a reply delayed by a loaded machine from turning into a
    // time-out the test never meant; the pauses stay short so the tests stay quick.
    DelaisImpression delais = delaisCourts();
    delais.connexion = delais.connexionReseau = delais.envoi = delais.deconnexion = 10000;
    // The factory is given the fixture's own script, the one through which a test tells the
    // printer how to answer.
    impression = std::make_unique<ServicesImpression>(racine.socle(), racine.core(),
                                                      std::make_unique<FabriqueScriptee>(script), delais);
    fenetre = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(fenetre.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the stack a child of the window, which deletes it: pile must not be deleted
    // by hand nor used once fenetre is reset.
    pile = new QStackedWidget;
    layout->addWidget(pile);
    navigateur = new Navigator(pile, {}, fenetre.get());
    navigateur->push(new QWidget);
    fenetre->resize(1024, 768);
    fenetre->show();
}

PagesImpressionTest::~PagesImpressionTest() {
    // Visible dialogs are rejected while the window still stands, so whatever listens for their
    // result can still run.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
            d->reject();
        }
    }
    fenetre.reset();
    // Let the pages' last answers and deletions run before the services go.
    laisserTourner(50);
    // The session is emptied only after the window is gone, so none of its pages is left to react
    // to the loss of rights.
    racine.securite().session().setValue(std::nullopt);
    racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
}

QStringList PagesImpressionTest::droitsAdministrateur() {
    return {QStringLiteral("parametres.voir"), QStringLiteral("parametres.modifier"),
            QStringLiteral("impression.configurer"), QStringLiteral("impression.utiliser")};
}

// Replaces the whole session: codes is the complete list of rights, not an addition to the earlier
// ones.
void PagesImpressionTest::connecter(const QStringList& codes) {
    racine.securite().session().setValue(sessionDeTest(1, {1}, codes));
    QCoreApplication::processEvents();
}

void PagesImpressionTest::langue(const QString& code) {
    racine.core().reglages().languageNotifier().setValue(code);
    QCoreApplication::processEvents();
}

// The page may still be loading when it is returned; wait with charge before reading its rows.
ImprimantesPage* PagesImpressionTest::ouvrirListe() {
    auto* page = new ImprimantesPage(*impression, racine.securite().contexteSecurite());
    navigateur->push(page);
    QCoreApplication::processEvents();
    return page;
}

// Without a printer the form opens with none to edit. resultat is emptied before the push, so as
// long as it has no value the page has not given its result; a null QVariant inside it still
// counts as a result.
ImprimanteFormPage* PagesImpressionTest::ouvrirFormulaire(std::optional<ImprimanteConfiguree> imprimante) {
    auto* page = new ImprimanteFormPage(*impression, std::move(imprimante));
    resultat.reset();
    navigateur->push(page, [this](const QVariant& r) { resultat = r; });
    QCoreApplication::processEvents();
    return page;
}

QWidget* PagesImpressionTest::courante() const {
    return navigateur->current();
}

// The false argument goes with a possible null: no bar reads as an empty string, the same as a bar
// with an empty message.
QString PagesImpressionTest::barre() const {
    MessageBar* bar = MessageBar::of(fenetre.get(), false);
    return bar ? bar->message() : QString();
}

bool PagesImpressionTest::barreSucces() const {
    MessageBar* bar = MessageBar::of(fenetre.get(), false);
    return bar && bar->kind() == MessageBar::Kind::Success;
}

std::optional<QString> PagesImpressionTest::stocke(const QString& cle) {
    return racine.core().reglages().lire(cle);
}

// Writes the row in SQL, past the settings service, so a test can plant a value the program itself
// would not write. The modification date is a constant.
void PagesImpressionTest::stocker(const QString& cle, const QString& valeur) {
    racine.database().database()->execute(
        QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, ?, ?)"),
        {cle, valeur, QStringLiteral("2026-01-01T08:00:00.000")});
}

bool PagesImpressionTest::charge(ImprimantesPage* page) {
    return attendre([page] { return !page->chargement(); });
}

// Does nothing unless ZELVAN_CAPTURES names a folder, so ordinary runs pay neither the resizing
// nor the waits.
void PagesImpressionTest::capturer(const QString& nom, QWidget* pardessus) {
    const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES");
    if (dossier.isEmpty()) {
        return;
    }
    QDir().mkpath(dossier);
    const QSize avant = fenetre->size();
    for (const QSize taille : {QSize(1024, 768), QSize(1920, 1080)}) {
        fenetre->resize(taille);
        // Gives the pages time to lay themselves out and repaint at the new size before the grab.
        laisserTourner(250);
        QPixmap image = fenetre->grab();
        if (pardessus && pardessus->isVisible()) {
            // A dialog or a menu is a window of its own: painted over the page where it sits.
            QPainter peintre(&image);
            const QPoint ou = fenetre->mapFromGlobal(pardessus->mapToGlobal(QPoint(0, 0)));
            peintre.fillRect(image.rect(), QColor(0, 0, 0, 60));
            // A position left of or above the window falls back to the centre: a 400x300 dialog
            // over 1024x768 is drawn at (312, 234).
            peintre.drawPixmap(ou.x() < 0 || ou.y() < 0 ? QPoint((taille.width() - pardessus->width()) / 2,
                                                                 (taille.height() - pardessus->height()) / 2)
                                                        : ou,
                               pardessus->grab());
        }
        // The size is part of the name so the two pictures do not overwrite each other: "liste"
        // gives liste-1024x768.png and liste-1920x1080.png.
        image.save(dossier +
                   QStringLiteral("/%1-%2x%3.png").arg(nom).arg(taille.width()).arg(taille.height()));
    }
    // Put back so that the steps after a capture see the window size they had before it.
    fenetre->resize(avant);
    laisserTourner(100);
}

} // namespace zelvan::test
