/*
 * Shows the list of settings entries behind a permission guard and carries out the two actions
 * that affect the whole session: signing out and resetting the commercial data. Each starts with a
 * confirmation dialog whose answer arrives later in a callback, then runs its slow part on a
 * worker and reports back to the UI. The reset adds a password dialog between the two, and it
 * swaps the list for a progress view while it runs. Because the page can disappear between these
 * steps, the callbacks that follow a dialog hold it through a QPointer and test it first.
 */
#include "core/ui/settings_page.h"

#include "core/app_settings_service.h"
#include "core/ui/carte_entree_module.h"
#include "core/ui/reauthentification_reinitialisation_dialog.h"
#include "maintenance/reinitialisation_donnees_commerciales_service.h"
#include "maintenance/services_maintenance.h"
#include "security/authentification_service.h"
#include "security/services_securite.h"
#include "security/ui/permission_guard.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/list_tile_card.h"
#include "ui/module_entries.h"
#include "ui/navigator.h"
#include "ui/theme/module_theme.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <memory>

namespace zelvan {

SettingsPage::SettingsPage(PageServices& services, QWidget* parent) : Page(parent), m_services(services) {
    setObjectName(QStringLiteral("settings-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* contenu = new QWidget;
    m_pile = new QStackedLayout(contenu);
    m_cadre = new ZelvanModuleScaffold;
    m_cadre->setBody(construireListe());
    // This becomes index 0 of the stack, and the waiting view added below becomes index 1.
    // setOccupe selects by these numbers, so the two addWidget calls must keep their order.
    m_pile->addWidget(m_cadre);
    auto* attente = new QWidget;
    auto* va = new QVBoxLayout(attente);
    m_progression = new CircularProgress(48);
    m_progression->setObjectName(QStringLiteral("settings-busy"));
    va->addWidget(m_progression, 0, Qt::AlignCenter);
    m_pile->addWidget(attente);
    // The guard wraps the whole stack, so the permission covers the waiting view as well as the
    // list.
    layout->addWidget(new PermissionGuard(QStringLiteral("parametres.voir"), contenu,
                                          services.securite.contexteSecurite()));
    connectRetranslation();
}

// Called once, from the constructor, so entries registered later do not appear on a page that
// already exists.
QWidget* SettingsPage::construireListe() {
    auto* zone = new QScrollArea;
    zone->setWidgetResizable(true);
    zone->setFrameShape(QFrame::NoFrame);
    auto* fond = new QWidget;
    auto* centre = new QHBoxLayout(fond);
    centre->setContentsMargins(16, 16, 16, 24);
    auto* colonne = new QWidget;
    colonne->setMaximumWidth(760);
    auto* v = new QVBoxLayout(colonne);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    // Every subsystem registers its own entries; the hub lists them in their order.
    if (m_services.modules) {
        for (const EntreeModule& entree : m_services.modules->reglages()) {
            v->addWidget(construireCarteEntreeModule(entree, m_services, this, colonne));
        }
    }
    v->addStretch(1);
    centre->addWidget(colonne, 1);
    zone->setWidget(fond);
    return zone;
}

// Searches the whole widget tree below the page and gives null when no card has that name.
ListTileCard* SettingsPage::entree(const QString& nom) const {
    return findChild<ListTileCard*>(nom);
}

void SettingsPage::retranslate() {
    m_cadre->setTitle(selon(QStringLiteral("Paramètres"), QStringLiteral("Settings")));
}

void SettingsPage::setOccupe(bool occupe) {
    m_occupe = occupe;
    m_pile->setCurrentIndex(occupe ? 1 : 0);
}

void SettingsPage::confirmerDeconnexion() {
    // The answer comes when the user closes the dialog, possibly after the page is gone; the
    // QPointer then reads null and the callback does nothing.
    QPointer<SettingsPage> pageVivante(this);
    auto* dialogue = ConfirmationDialog::demander(
        this, selon(QStringLiteral("Se déconnecter ?"), QStringLiteral("Sign out?")),
        selon(
            QStringLiteral(
                "Vous devrez saisir votre nom d’utilisateur et votre mot de passe pour accéder de nouveau à "
                "l’application."),
            QStringLiteral(
                "You will need to enter your username and password to access the application again.")),
        selon(QStringLiteral("Se déconnecter"), QStringLiteral("Sign out")),
        selon(QStringLiteral("Annuler"), QStringLiteral("Cancel")), [pageVivante](bool confirme) {
            if (!confirme || !pageVivante) {
                return;
            }
            SettingsPage* page = pageVivante;
            // The stack is unwound only after the sign-out has succeeded; if it throws, the pages
            // stay in place and the error is shown.
            BackgroundTask::lancer(
                page,
                [&authentification = page->m_services.securite.authentification()] {
                    authentification.deconnecter();
                },
                [page] {
                    // The navigator is looked up once, before the first pop, so the loop does not
                    // need the page any more.
                    if (Navigator* navigateur = Navigator::of(page)) {
                        while (navigateur->canPop()) {
                            navigateur->pop();
                        }
                    }
                },
                [page](std::exception_ptr erreur) {
                    MessageBar::showFailure(page,
                                            selon(QStringLiteral("Déconnexion impossible : "),
                                                  QStringLiteral("Unable to sign out: ")),
                                            erreur);
                });
        });
    elargirPourLibelle(dialogue->boutonConfirmer());
    elargirPourLibelle(dialogue->boutonAnnuler());
}

// First of three steps: a yes leads to demanderMotDePasse, and a confirmed password leads to
// reinitialiser. Nothing is deleted before the last one.
void SettingsPage::confirmerReinitialisation() {
    QPointer<SettingsPage> pageVivante(this);
    QString message = selon(
        QStringLiteral(
            "Cette opération supprimera définitivement toutes les données commerciales de cet appareil."),
        QStringLiteral("This operation will permanently delete all commercial data from this device."));
    // The principal device's server keeps its own copy of what was synchronised.
    if (m_services.maintenance.appareilPrincipal()) {
        message +=
            QStringLiteral("\n\n") +
            selon(QStringLiteral("Les données déjà synchronisées restent dans la base du serveur de cet "
                                 "appareil principal et seront proposées de nouveau aux appareils "
                                 "associés."),
                  QStringLiteral("Data already synchronised stays in this principal device's server "
                                 "database and will be offered again to paired devices."));
    }
    auto* dialogue = ConfirmationDialog::demander(
        this,
        selon(QStringLiteral("Réinitialiser les données commerciales"),
              QStringLiteral("Reset commercial data")),
        message, selon(QStringLiteral("Réinitialiser"), QStringLiteral("Reset")),
        selon(QStringLiteral("Annuler"), QStringLiteral("Cancel")), [pageVivante](bool confirme) {
            if (confirme && pageVivante) {
                pageVivante->demanderMotDePasse();
            }
        });
    dialogue->setObjectName(QStringLiteral("reset-confirmation-dialog"));
    dialogue->boutonConfirmer()->setCouleurs(QColor::fromRgb(ModuleTheme::error), Qt::white);
    elargirPourLibelle(dialogue->boutonConfirmer());
    elargirPourLibelle(dialogue->boutonAnnuler());
}

void SettingsPage::demanderMotDePasse() {
    auto* dialogue =
        new ReauthentificationReinitialisationDialog(m_services.securite.authentification(), this);
    // open() returns at once, so no caller is left to delete the dialog; it deletes itself when it
    // closes.
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<SettingsPage> pageVivante(this);
    // finished is emitted for a cancel as well as for a success; only Accepted, which the dialog
    // gives after a confirmed password, starts the reset.
    connect(dialogue, &QDialog::finished, this, [pageVivante](int code) {
        if (code == QDialog::Accepted && pageVivante) {
            pageVivante->reinitialiser();
        }
    });
    dialogue->open();
}

// Shows the waiting view, then runs the reset on a worker and passes it retirer, the step that
// takes this page off the stack. On success the window shows the message, as the page may be gone
// by then.
void SettingsPage::reinitialiser() {
    setOccupe(true);
    QPointer<SettingsPage> pageVivante(this);
    // The hub leaves the stack before the sign-in is dropped; the window, which outlives the
    // hub's route, receives the outcome.
    QWidget* fenetre = window();
    // Shared by the copies of retirer and the failure callback. A plain bool captured by value
    // would be copied, and the callback would not see it change.
    auto retiree = std::make_shared<bool>(false);
    const auto retirer = [pageVivante, retiree] {
        if (!pageVivante) {
            return;
        }
        Navigator* navigateur = Navigator::of(pageVivante);
        // Pops this page alone, and only from above the root: with another page on top, or with
        // the hub alone on the stack, nothing is removed and the flag stays false.
        if (navigateur && navigateur->depth() > 1 && navigateur->pages().last() == pageVivante) {
            *retiree = true;
            // The flag is raised before the pop, so it is already set whatever happens to the page
            // during it.
            navigateur->pop();
        }
    };
    BackgroundTask::lancer(
        fenetre,
        [&reinitialisation = m_services.maintenance.reinitialisation(), retirer] {
            // The reset calls back from the worker; the navigator is the UI thread's, which
            // runs the step while the worker waits for it.
            reinitialisation.reinitialiser([retirer] {
                // A blocking call waits for the target's thread, so making it from the UI thread
                // itself would deadlock; the reset has to call back from the worker. The
                // application object is the target because it lives in the main thread and does
                // not depend on the page.
                QMetaObject::invokeMethod(QCoreApplication::instance(), retirer,
                                          Qt::BlockingQueuedConnection);
            });
        },
        [fenetre] {
            MessageBar::show(fenetre,
                             selon(QStringLiteral("Les données commerciales ont été réinitialisées."),
                                   QStringLiteral("Commercial data has been reset.")),
                             MessageBar::Kind::Success);
        },
        [pageVivante, retiree](std::exception_ptr) {
            // The list comes back only on a page that still exists and was not popped.
            if (pageVivante && !*retiree) {
                pageVivante->setOccupe(false);
                MessageBar::show(
                    pageVivante,
                    selon(QStringLiteral("La réinitialisation a échoué. Aucune suppression partielle n’a été "
                                         "conservée."),
                          QStringLiteral("The reset failed. No partial deletion was retained.")),
                    MessageBar::Kind::Error);
            }
        });
}

} // namespace zelvan
