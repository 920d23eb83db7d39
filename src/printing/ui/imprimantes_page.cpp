/*
 * Shows the printers as cards and carries out what is asked of them. charger() reads the list on a
 * worker, fills the model and sets the state flags; afficher() then derives from those flags which
 * single state the list shows. Changes to the stored list go through modifierPuisRecharger(),
 * which ends in a new load, so the cards are never edited in place. Row numbers are turned into a
 * printer by imprimante() at the start of each action, and callbacks that may outlive the page
 * hold it through a QPointer.
 */
#include "printing/ui/imprimantes_page.h"

#include "core/liste_parametre_illisible_exception.h"
#include "printing/imprimante_service.h"
#include "printing/page_test_imprimante.h"
#include "printing/services_impression.h"
#include "printing/ui/imprimante_form_page.h"
#include "printing/ui/imprimantes_modele.h"
#include "security/ui/permission_guard.h"
#include "ui/background_task.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QAction>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
// Used twice: the guard asks for it to show the page, and the test print passes it on with the
// ticket.
const QString kConfigurer = QStringLiteral("impression.configurer");
} // namespace

ImprimantesPage::ImprimantesPage(ServicesImpression& impression, SecurityContextService& securite,
                                 QWidget* parent)
    : Page(parent), m_impression(impression) {
    setObjectName(QStringLiteral("imprimantes-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_liste = new ModelCardListView;
    m_liste->setObjectName(QStringLiteral("imprimantes-list"));
    m_modele = new ImprimantesModele(this);
    m_liste->setModele(m_modele);
    m_cadre->setBody(m_liste);
    // The pull-down of a touch list, as a title-bar action.
    m_actualiser = m_cadre->addAction(
        QStringLiteral("imprimantes-refresh"),
        Glyphes::icone(Glyphes::Glyphe::Actualiser, QColor::fromRgb(ModuleTheme::onTitleBar)), QString(),
        [this] { charger(); });

    m_ajouter = new QPushButton;
    m_ajouter->setObjectName(QStringLiteral("imprimantes-add"));
    m_ajouter->setIcon(Glyphes::icone(Glyphes::Glyphe::Plus, Qt::white));
    m_ajouter->setIconSize(QSize(20, 20));
    m_cadre->setFloatingActionButton(m_ajouter);
    m_ajouter->setFixedSize(230, 52);
    connect(m_ajouter, &QPushButton::clicked, this, &ImprimantesPage::ajouter);

    // The error state has one button with two meanings. For an unreadable list it offers to start
    // over, through a confirmation; for another failure it simply loads again.
    connect(m_liste, &ModelCardListView::reessayer, this, [this] {
        if (m_illisible) {
            demanderRepartirDeListeVide();
        } else {
            charger();
        }
    });
    connect(m_liste, &ModelCardListView::carteActivee, this, &ImprimantesPage::modifier);
    // The action's identifier is ignored because a card carries a single action, the one that
    // opens the menu.
    connect(m_liste, &ModelCardListView::actionDeclenchee, this,
            [this](int ligne, const QString&) { ouvrirMenu(ligne); });

    // The guard wraps the whole scaffold, so the title bar and the add button are behind the
    // permission as well as the list. retranslate() uses the buttons, the model and the list,
    // which is why they are all created before connectRetranslation().
    m_garde = new PermissionGuard(kConfigurer, m_cadre, securite);
    layout->addWidget(m_garde);
    connectRetranslation();
    // Without the right, the refusal shows and nothing is read; the list loads once the
    // page is shown to someone who holds it.
    if (m_garde->accesAccorde()) {
        charger();
    }
}

// Covers the case where the right was missing at construction and is held by the time the page is
// shown. Once a load has been started, showing the page again does not start another; the refresh
// action does that.
void ImprimantesPage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    if (!m_chargeUneFois && m_garde->accesAccorde()) {
        charger();
    }
}

// The model rebuilds its own card texts, but the empty and error messages were handed to the list
// as finished strings, so afficher() has to run again to replace them.
void ImprimantesPage::retranslate() {
    m_cadre->setTitle(selon(QStringLiteral("Imprimantes thermiques"), QStringLiteral("Thermal printers")));
    const QString ajouter = selon(QStringLiteral("Ajouter une imprimante"), QStringLiteral("Add printer"));
    m_ajouter->setText(ajouter);
    m_ajouter->setAccessibleName(ajouter);
    const QString actualiser = selon(QStringLiteral("Actualiser"), QStringLiteral("Refresh"));
    m_actualiser->setToolTip(actualiser);
    m_actualiser->setAccessibleName(actualiser);
    m_modele->rafraichir();
    afficher();
}

void ImprimantesPage::charger() {
    // Set when the load starts, not when it ends, so that a show event during the load does not
    // start a second one.
    m_chargeUneFois = true;
    m_chargement = true;
    // The result of the previous load is cleared before afficher(), otherwise the add button would
    // stay disabled during a reload that follows an unreadable list.
    m_erreur.reset();
    m_illisible = false;
    afficher();
    // The worker gets the service pointer and not the page: widgets and the model belong to the
    // GUI thread, and are touched only in the two callbacks below.
    ImprimanteService* service = &m_impression.imprimantes();
    BackgroundTask::lancer<QList<ImprimanteConfiguree>>(
        this, [service] { return service->recupererImprimantes(); },
        [this](const QList<ImprimanteConfiguree>& imprimantes) {
            // The model is filled before afficher(), which reads rowCount() to choose between the
            // empty message and the cards.
            m_modele->remplacer(imprimantes);
            m_chargement = false;
            afficher();
        },
        [this](std::exception_ptr erreur) {
            m_chargement = false;
            // Rethrowing is the way to sort an exception_ptr by type. An unreadable list gets its
            // own flag because it leads to a different way out; whatever else is thrown ends in
            // m_erreur.
            try {
                std::rethrow_exception(erreur);
            } catch (const ListeParametreIllisibleException&) {
                m_illisible = true;
            } catch (...) {
                m_erreur = BackgroundTask::message(std::current_exception());
            }
            // A failed load also drops the old cards. From then on imprimante() finds no row, so
            // no action can start from outdated data.
            m_modele->remplacer({});
            afficher();
        });
}

// The order of the tests matters. Loading comes first because the model still holds the previous
// rows during a reload, and the failures come before the empty test because a failed load leaves
// zero rows too: tested last, it would pass for a list with no printer.
void ImprimantesPage::afficher() {
    if (m_chargement) {
        m_liste->afficherChargement();
    } else if (m_illisible) {
        m_liste->afficherErreur(
            selon(ImprimanteService::messageListeIllisible(),
                  QStringLiteral("The saved printer list is unreadable; it has not been changed.")),
            selon(QStringLiteral("Repartir d’une liste vide"), QStringLiteral("Start from an empty list")));
    } else if (m_erreur) {
        m_liste->afficherErreur(selon(QStringLiteral("Impossible de charger les imprimantes."),
                                      QStringLiteral("Unable to load printers.")),
                                selon(QStringLiteral("Réessayer"), QStringLiteral("Retry")));
    } else if (m_modele->rowCount() == 0) {
        m_liste->afficherVide(selon(QStringLiteral("Aucune imprimante thermique configurée."),
                                    QStringLiteral("No thermal printer configured.")));
    } else {
        m_liste->afficherElements();
    }
    // A list that cannot be read takes no new printer until it is started over.
    m_ajouter->setEnabled(!m_illisible);
}

// Gives a copy, which stays valid when a reload resets the model. With 3 printers, rows 0 to 2
// give one, while -1 and 3 give nullopt; callers treat that as nothing to do.
std::optional<ImprimanteConfiguree> ImprimantesPage::imprimante(int ligne) const {
    if (ligne < 0 || ligne >= m_modele->rowCount()) {
        return std::nullopt;
    }
    return m_modele->imprimantes().at(ligne);
}

// The unreadable state is tested here as well as on the button, because this method is public and
// can be called without a click.
void ImprimantesPage::ajouter() {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur || m_illisible) {
        return;
    }
    // The form reports back when it closes, perhaps after this page is gone, hence the QPointer.
    // Only a result that converts to true reloads the list; an invalid QVariant converts to false,
    // so leaving the form without a result changes nothing.
    QPointer<ImprimantesPage> page(this);
    navigateur->push(new ImprimanteFormPage(m_impression, std::nullopt), [page](const QVariant& resultat) {
        if (page && resultat.toBool()) {
            page->charger();
        }
    });
}

// Differs from ajouter() in handing the form a copy of the printer, which the form edits in place
// of describing a new one.
void ImprimantesPage::modifier(int ligne) {
    const auto choisie = imprimante(ligne);
    Navigator* navigateur = Navigator::of(this);
    if (!choisie || !navigateur) {
        return;
    }
    QPointer<ImprimantesPage> page(this);
    navigateur->push(new ImprimanteFormPage(m_impression, choisie), [page](const QVariant& resultat) {
        if (page && resultat.toBool()) {
            page->charger();
        }
    });
}

// Returns nullptr when the row holds no printer; otherwise returns the menu already shown, since
// popup() does not wait for a choice.
QMenu* ImprimantesPage::ouvrirMenu(int ligne) {
    const auto choisie = imprimante(ligne);
    if (!choisie) {
        return nullptr;
    }
    // At most one menu is kept: one still open is closed before m_menu is pointed at the new one.
    if (m_menu) {
        m_menu->close();
    }
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("imprimante-menu"));
    // The menu destroys itself after closing, and m_menu, being a QPointer, then becomes null by
    // itself. A pointer from ouvrirMenu() must not be kept beyond that.
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setAccessibleName(
        selon(QStringLiteral("Actions de l’imprimante"), QStringLiteral("Printer actions")));
    QAction* test = m_menu->addAction(
        Glyphes::icone(Glyphes::Glyphe::Imprimante, QColor::fromRgb(ModuleTheme::onSurface)),
        selon(QStringLiteral("Imprimer une page de test"), QStringLiteral("Print test page")));
    test->setObjectName(QStringLiteral("imprimante-menu-test"));
    connect(test, &QAction::triggered, this, [this, ligne] { imprimerTest(ligne); });
    // The default printer gets two entries, the others three: making it the default again would
    // change nothing.
    if (!choisie->estImprimanteParDefaut) {
        QAction* defaut = m_menu->addAction(
            Glyphes::icone(Glyphes::Glyphe::Etoile, QColor::fromRgb(ModuleTheme::onSurface)),
            selon(QStringLiteral("Définir par défaut"), QStringLiteral("Set as default")));
        defaut->setObjectName(QStringLiteral("imprimante-menu-default"));
        connect(defaut, &QAction::triggered, this, [this, ligne] { definirParDefaut(ligne); });
    }
    QAction* supprimer =
        m_menu->addAction(Glyphes::icone(Glyphes::Glyphe::Corbeille, QColor::fromRgb(ModuleTheme::error)),
                          selon(QStringLiteral("Supprimer"), QStringLiteral("Delete")));
    supprimer->setObjectName(QStringLiteral("imprimante-menu-delete"));
    connect(supprimer, &QAction::triggered, this, [this, ligne] { demanderSuppression(ligne); });
    // Under its button, right edges aligned, so that it opens towards the card.
    const QRect zone = m_liste->rectAction(ligne, ImprimantesModele::actionMenu());
    // popup() takes the menu's top left corner, so its width is subtracted from the button's right
    // edge. With a bottom right corner at (599, 139) and a menu 200 wide, the menu starts at (399,
    // 139) and ends under the button. When the button has no valid rectangle, the centre of the
    // card is used.
    const QPoint ou = zone.isValid() ? zone.bottomRight() - QPoint(m_menu->sizeHint().width(), 0)
                                     : m_liste->rectCarte(ligne).center();
    // The rectangles are relative to the list's viewport, whereas popup() expects screen
    // coordinates.
    m_menu->popup(m_liste->vueListe()->viewport()->mapToGlobal(ou));
    return m_menu;
}

// One test runs at a time for the whole page, whichever printer it is for: further requests are
// dropped while m_testEnCours holds an identifier.
void ImprimantesPage::imprimerTest(int ligne) {
    const auto choisie = imprimante(ligne);
    if (!choisie || m_testEnCours) {
        return;
    }
    m_testEnCours = choisie->id;
    QByteArray octets;
    // Building the page can throw before anything is sent. No print callback will come in that
    // case, so the catch has to release m_testEnCours itself, or later tests would be refused.
    try {
        octets = m_impression.pageTest().generer(TypesConnexionImprimante::libelle(choisie->typeConnexion),
                                                 choisie->couperPapier, choisie->largeurPapierMm);
    } catch (const std::exception& erreur) {
        m_testEnCours.reset();
        MessageBar::showFailure(this, {}, erreur);
        return;
    }
    QPointer<ImprimantesPage> page(this);
    m_impression.imprimantes().imprimerTicket(
        octets, *choisie, kConfigurer, [page](const ResultatImpression& r) {
            // If the page closed during the print, there is neither a flag to release nor a place
            // to show the message.
            if (!page) {
                return;
            }
            page->m_testEnCours.reset();
            MessageBar::show(page, r.message,
                             r.reussi() ? MessageBar::Kind::Success : MessageBar::Kind::Error);
        });
}

// Both callbacks end in charger(). After a failure this brings the cards back to what is stored
// now, which may differ from what was on screen when the action was chosen.
void ImprimantesPage::modifierPuisRecharger(std::function<void()> modification) {
    BackgroundTask::lancer<bool>(
        this,
        [modification = std::move(modification)] {
            modification();
            // The value carries no information; it only satisfies the bool result type, and the
            // success callback ignores it.
            return true;
        },
        [this](const bool&) { charger(); },
        [this](std::exception_ptr erreur) {
            MessageBar::showFailure(this, {}, erreur);
            charger();
        });
}

void ImprimantesPage::definirParDefaut(int ligne) {
    const auto choisie = imprimante(ligne);
    if (!choisie) {
        return;
    }
    ImprimanteService* service = &m_impression.imprimantes();
    // The identifier is captured, not the row, because the change runs later on a worker and a row
    // number means nothing outside the current model.
    const QString id = choisie->id;
    modifierPuisRecharger([service, id] { service->definirImprimanteParDefaut(id); });
}

void ImprimantesPage::demanderSuppression(int ligne) {
    const auto choisie = imprimante(ligne);
    if (!choisie) {
        return;
    }
    ImprimanteService* service = &m_impression.imprimantes();
    // Copied before the dialog opens: if the list is reloaded while the question is on screen, the
    // answer still applies to the printer named in it.
    const QString id = choisie->id;
    QPointer<ImprimantesPage> page(this);
    auto* dialogue = ConfirmationDialog::demander(
        this, selon(QStringLiteral("Supprimer l’imprimante ?"), QStringLiteral("Delete printer?")),
        selon(QStringLiteral("La configuration « ") + choisie->nom + QStringLiteral(" » sera supprimée."),
              QStringLiteral("The “") + choisie->nom + QStringLiteral("” configuration will be deleted.")),
        selon(QStringLiteral("Supprimer"), QStringLiteral("Delete")),
        selon(QStringLiteral("Annuler"), QStringLiteral("Cancel")), [page, service, id](bool confirme) {
            // Declining leaves everything as it is. The page is tested too, since the change runs
            // through one of its methods.
            if (confirme && page) {
                page->modifierPuisRecharger([service, id] { service->supprimerImprimante(id); });
            }
        });
    dialogue->setObjectName(QStringLiteral("imprimante-suppression-dialog"));
}

// Reached from the error button when the list is unreadable. Once confirmed, the reload that
// follows clears m_illisible, which enables the add button again unless the stored list still
// cannot be read.
void ImprimantesPage::demanderRepartirDeListeVide() {
    ImprimanteService* service = &m_impression.imprimantes();
    QPointer<ImprimantesPage> page(this);
    auto* dialogue = ConfirmationDialog::demander(
        this,
        selon(QStringLiteral("Repartir d’une liste vide ?"), QStringLiteral("Start from an empty list?")),
        selon(QStringLiteral("Le texte illisible sera conservé à part, puis la liste des imprimantes "
                             "repartira vide."),
              QStringLiteral("The unreadable text will be kept aside, then the printer list will start "
                             "empty.")),
        selon(QStringLiteral("Repartir d’une liste vide"), QStringLiteral("Start from an empty list")),
        selon(QStringLiteral("Annuler"), QStringLiteral("Cancel")), [page, service](bool confirme) {
            if (confirme && page) {
                page->modifierPuisRecharger([service] { service->repartirDeListeVide(); });
            }
        });
    dialogue->setObjectName(QStringLiteral("imprimantes-repartir-dialog"));
}

} // namespace zelvan
