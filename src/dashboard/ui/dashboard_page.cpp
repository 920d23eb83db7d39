/*
 * Lays out the home page: a title bar, a docked navigation panel and a scrolling column of
 * sections. A change first updates fields such as m_chargement, m_erreur or m_stats, then calls
 * reconstruireContenu, which compares each section's signature with the one it was built from and
 * replaces those that differ, a step at a time. The figures are read in a background task, under
 * the rights and scope captured when the load starts. Pages opened from the drawer or the cards go
 * through ouvrirPage, which reads the context again on return. A value added to a section must
 * also enter its signature, or the section goes stale.
 */
#include "dashboard/ui/dashboard_page.h"

#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/services_core.h"
#include "core/ui/enterprise_context_selector.h"
#include "dashboard/chargeur_statistiques_dashboard.h"
#include "dashboard/services_dashboard.h"
#include "dashboard/ui/confirmation_deconnexion_drawer.h"
#include "dashboard/ui/dashboard_stat_card.h"
#include "security/authentification_service.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "security/ui/entree_gardee.h"
#include "security/ui/permission_builder.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/bouton_elide.h"
#include "ui/forms/libelle_elide.h"
#include "ui/layout/responsive_grid.h"
#include "ui/module_entries.h"
#include "ui/navigator.h"
#include "ui/theme/couleurs_pages.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QAbstractButton>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvan {

namespace {

// These are built before main runs, which a QColor allows; a QPixmap or QIcon made here would come
// before the application object exists.
const QColor navy = CouleursPages::couleur(CouleursPages::marine);
const QColor rouge = CouleursPages::couleur(CouleursPages::rougeAlerte);
const QColor orange = CouleursPages::couleur(CouleursPages::orangeAlerte);
const QColor vert = CouleursPages::couleur(CouleursPages::vert);
const QColor fondDrawer = CouleursPages::couleur(CouleursPages::nuit);
const QColor texteSecondaire = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
const QColor texteCorps = QColor::fromRgb(ModuleTheme::onSurface);

// Plain text is forced because a QLabel otherwise guesses the format: a product or customer name
// containing tags would be rendered as markup instead of being shown as typed.
QLabel* texte(const QString& contenu, const QString& style, QWidget* parent = nullptr) {
    auto* l = new QLabel(contenu, parent);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(style);
    return l;
}

// The style is built from the object name, so a caller that renames the card must set the style
// again with the new name, as the lists and the alerts do.
QFrame* carteBlanche() {
    auto* f = new QFrame;
    f->setObjectName(QStringLiteral("dashboard-white-card"));
    f->setStyleSheet(StylesPages::accueilCarteBlanche(f->objectName()));
    return f;
}

} // namespace

// The order matters: the widgets come first, then the connections, then the first layout, and last
// the reload of the rights, whose callbacks touch all of them.
DashboardPage::DashboardPage(PageServices& services, Ouvertures ouvertures, QWidget* parent)
    : Page(parent), m_services(services), m_ouvertures(std::move(ouvertures)) {
    setObjectName(QStringLiteral("dashboard-page"));
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);

    // Title bar across the whole window.
    auto* barre = new QFrame;
    barre->setObjectName(QStringLiteral("dashboard-title-bar"));
    barre->setFixedHeight(60);
    barre->setStyleSheet(StylesPages::bandeau(barre->objectName(), QStringLiteral("bottom")));
    auto* ligneBarre = new QHBoxLayout(barre);
    ligneBarre->setContentsMargins(16, 4, 12, 4);
    ligneBarre->addSpacing(44);
    auto* titre = new QVBoxLayout;
    titre->setSpacing(0);
    m_nomApplication = texte(QStringLiteral("ZelVan Rozududu"), StylesPages::texte(18, 700, navy));
    m_nomApplication->setAlignment(Qt::AlignCenter);
    m_etablissement = new BoutonElide;
    m_etablissement->setObjectName(QStringLiteral("dashboard-establishment"));
    m_etablissement->setFlat(true);
    m_etablissement->setCursor(Qt::PointingHandCursor);
    m_etablissement->setStyleSheet(StylesPages::accueilBoutonEtablissement());
    connect(m_etablissement, &QPushButton::clicked, this, [this] { changerEtablissement(); });
    titre->addWidget(m_nomApplication);
    titre->addWidget(m_etablissement, 0, Qt::AlignHCenter);
    ligneBarre->addLayout(titre, 1);
    // The hook may be missing, and it may also return null; in both cases neither the chip nor its
    // spacing is added.
    if (m_ouvertures.indicateurSynchronisation) {
        if (QWidget* chip = m_ouvertures.indicateurSynchronisation()) {
            ligneBarre->addWidget(chip, 0, Qt::AlignVCenter);
            ligneBarre->addSpacing(8);
        }
    }
    m_actualiser = new QToolButton;
    m_actualiser->setObjectName(QStringLiteral("dashboard-refresh"));
    m_actualiser->setIcon(Glyphes::icone(Glyphes::Glyphe::Actualiser, navy));
    m_actualiser->setIconSize(QSize(24, 24));
    m_actualiser->setAutoRaise(true);
    connect(m_actualiser, &QToolButton::clicked, this, [this] { chargerStatistiques(); });
    ligneBarre->addWidget(m_actualiser);
    racine->addWidget(barre);

    auto* corps = new QHBoxLayout;
    corps->setSpacing(0);
    racine->addLayout(corps, 1);

    // The navigation panel, docked at a fixed width.
    auto* drawer = new QFrame;
    drawer->setObjectName(QStringLiteral("dashboard-drawer"));
    drawer->setFixedWidth(292);
    drawer->setStyleSheet(StylesPages::carte(drawer->objectName(), fondDrawer, 0));
    auto* panneau = new QVBoxLayout(drawer);
    panneau->setContentsMargins(0, 0, 0, 12);
    construireDrawer(panneau);
    corps->addWidget(drawer);

    // The scrolling column.
    auto* defilement = new QScrollArea;
    defilement->setObjectName(QStringLiteral("dashboard-content"));
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* colonne = new QWidget;
    colonne->setObjectName(QStringLiteral("dashboard-column"));
    colonne->setStyleSheet(
        StylesPages::carte(colonne->objectName(), QColor::fromRgb(ModuleTheme::pageBackground), 0));
    m_colonne = new QVBoxLayout(colonne);
    m_colonne->setContentsMargins(22, 20, 22, 24);
    m_colonne->setSpacing(18);
    // The sections have a layout of their own, whose trailing stretch keeps them at the top.
    // Sections are inserted by index among those already placed, so the stretch stays last.
    auto* contenu = new QWidget;
    m_sectionsColonne = new QVBoxLayout(contenu);
    m_sectionsColonne->setContentsMargins(0, 0, 0, 0);
    m_sectionsColonne->setSpacing(18);
    m_sectionsColonne->addStretch();
    m_colonne->addWidget(contenu);
    defilement->setWidget(colonne);
    corps->addWidget(defilement, 1);

    connect(&m_services.core.contexte().contexte(), &EnterpriseContextNotifier::changed, this,
            [this] { contexteModifie(); });
    // Queued, so this runs after the slots called directly by the same signal, at a moment when
    // the drawer's guarded entries can already have been made anew. Laying the tab order at once
    // could chain buttons about to be replaced.
    connect(
        &m_services.securite.session(), &AuthSessionNotifier::changed, this,
        [this] {
            ordonnerTabulation();
            reconstruireContenu();
        },
        Qt::QueuedConnection);
    // Placed after the whole layout because retranslate dereferences the refresh button, the
    // sign-out button and both establishment labels.
    connectRetranslation();

    // The figures wait for the rights to be current; without them the first load waits for
    // a refresh, a context change or a return from a module page.
    reconstruireContenu();
    // The background work captures the service and not the page, so it touches no widget. The
    // service must outlive the task.
    SecurityContextService* securite = &m_services.securite.contexteSecurite();
    BackgroundTask::lancer(
        this, [securite] { securite->recharger(); },
        [this] {
            m_droitsRecharges = true;
            reconstruireContenu();
            chargerStatistiques();
        },
        [this](std::exception_ptr erreur) {
            // Rethrowing is the way to read an exception_ptr. The empty catch-all keeps an
            // exception of another type from escaping the callback; such a failure leaves no log
            // line.
            try {
                std::rethrow_exception(erreur);
            } catch (const std::exception& e) {
                qWarning().noquote() << "[tableau de bord] Rechargement des droits impossible :" << e.what();
            } catch (...) {
            }
            m_droitsRecharges = true;
            reconstruireContenu();
        });
}

// Fills the panel from top to bottom: header, scrolling entries, sign-out. It ends by laying the
// tab order, which starts from the refresh button, so m_actualiser must exist before this is
// called.
void DashboardPage::construireDrawer(QVBoxLayout* panneau) {
    auto* entete = new QFrame;
    entete->setObjectName(QStringLiteral("dashboard-drawer-header"));
    entete->setFixedHeight(176);
    entete->setStyleSheet(StylesPages::accueilEnteteTiroir());
    auto* colonne = new QVBoxLayout(entete);
    colonne->setContentsMargins(16, 12, 16, 12);
    auto* logo = new QLabel;
    logo->setAlignment(Qt::AlignCenter);
    // A missing resource gives a null pixmap rather than an error, and the shop glyph then takes
    // the logo's place.
    const QPixmap image(QStringLiteral(":/assets/images/logo_zelvan_commerce.png"));
    if (!image.isNull())
        logo->setPixmap(image.scaled(198, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        logo->setPixmap(Glyphes::pixmap(Glyphes::Glyphe::Magasin, navy, 72));
    colonne->addWidget(logo, 1);
    m_enteteDrawer = new LibelleElide;
    m_enteteDrawer->setStyleSheet(StylesPages::texte(14, 700, navy));
    m_enteteDrawer->setObjectName(QStringLiteral("dashboard-drawer-establishment"));
    m_enteteDrawer->setAlignment(Qt::AlignCenter);
    colonne->addWidget(m_enteteDrawer);
    panneau->addWidget(entete);

    auto* defilement = new QScrollArea;
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    defilement->setStyleSheet(StylesPages::defilementTransparent());
    auto* liste = new QWidget;
    liste->setObjectName(QStringLiteral("dashboard-drawer-list"));
    liste->setStyleSheet(StylesPages::carte(liste->objectName(), fondDrawer, 0));
    m_entreesDrawer = new QVBoxLayout(liste);
    m_entreesDrawer->setContentsMargins(10, 10, 10, 10);
    m_entreesDrawer->setSpacing(2);
    // The registered destinations, in their order. The dashboard's own sit below 100; the
    // modules from 100 on, ten apart in the drawer's order (products 130, lots 150, stock
    // movements 160, sales 190, register 210); the tools from 800 on (settings 900). A
    // divider opens the modules and another the tools.
    bool separationOutils = false;
    // Each flag lets its divider appear once. With positions 10, 20, 130, 190 and 900, the first
    // divider falls before 130 and the second before 900. This relies on the entries arriving in
    // ascending position.
    bool apresPropres = false;
    if (m_services.modules) {
        for (const EntreeModule& entree : m_services.modules->navigation()) {
            if (entree.position >= 100 && !apresPropres) {
                apresPropres = true;
                auto* trait = new QFrame;
                trait->setObjectName(QStringLiteral("dashboard-drawer-divider"));
                trait->setFixedHeight(1);
                trait->setStyleSheet(StylesPages::fond(CouleursPages::couleur(CouleursPages::blancTrait)));
                m_entreesDrawer->addWidget(trait);
            }
            if (entree.position >= 800 && !separationOutils) {
                separationOutils = true;
                auto* trait = new QFrame;
                trait->setObjectName(QStringLiteral("dashboard-drawer-divider"));
                trait->setFixedHeight(1);
                trait->setStyleSheet(StylesPages::fond(CouleursPages::couleur(CouleursPages::blancTrait)));
                m_entreesDrawer->addWidget(trait);
            }
            m_entreesDrawer->addWidget(entreeDrawer(entree));
        }
    }
    // Keeps a short list at the top of the panel. ordonnerTabulation meets this stretch as an item
    // without a widget and skips it.
    m_entreesDrawer->addStretch();
    defilement->setWidget(liste);
    panneau->addWidget(defilement, 1);

    // Added to the panel and not to the scrolling list, so it stays visible however many entries
    // there are.
    m_deconnexion = new QPushButton(Glyphes::icone(Glyphes::Glyphe::Deconnexion, Qt::white), QString());
    m_deconnexion->setObjectName(QStringLiteral("dashboard-sign-out"));
    m_deconnexion->setFixedHeight(47);
    m_deconnexion->setCursor(Qt::PointingHandCursor);
    m_deconnexion->setStyleSheet(StylesPages::accueilBoutonDeconnexion());
    connect(m_deconnexion, &QPushButton::clicked, this, [this] { demanderDeconnexion(); });
    panneau->addWidget(m_deconnexion);
    ordonnerTabulation();
}

// A guarded entry is made anew whenever the rights are published, which puts it at the end
// of the window's focus chain: Tab then reached the sign-out before the modules. The chain
// is laid again in the drawer's visual order after every such change.
void DashboardPage::ordonnerTabulation() {
    // setTabOrder links two widgets at a time, so the loop carries the last linked button along:
    // refresh to the first entry, that one to the next, and the last to the sign-out.
    QWidget* precedent = m_actualiser;
    for (int i = 0; i < m_entreesDrawer->count(); ++i) {
        QWidget* w = m_entreesDrawer->itemAt(i)->widget();
        if (!w)
            continue;
        // An item is either the button itself or a wrapper holding it. A wrapper without a button
        // at this moment is skipped and precedent is kept, so the chain passes over it without a
        // break.
        auto* bouton = qobject_cast<QAbstractButton*>(w);
        if (!bouton)
            bouton = w->findChild<QAbstractButton*>();
        if (!bouton)
            continue;
        QWidget::setTabOrder(precedent, bouton);
        precedent = bouton;
    }
    QWidget::setTabOrder(precedent, m_deconnexion);
}

// The guard receives a factory instead of a finished button, since it makes the button again when
// the rights change. The entry is captured by value because the factory outlives the loop that
// supplied it, and a null result is returned if the page is gone.
QWidget* DashboardPage::entreeDrawer(const EntreeModule& entree) {
    QPointer<DashboardPage> pageVivante(this);
    return EntreeGardee::construire(
        entree, m_services.securite.contexteSecurite(), [pageVivante, entree](QWidget* parent) -> QWidget* {
            return pageVivante ? pageVivante->boutonEntree(entree, parent) : nullptr;
        });
}

// Makes one drawer button for the guard and records it for retranslation. Selection is decided by
// the identifier alone: the page is the dashboard, so its own entry is always the highlighted one.
QWidget* DashboardPage::boutonEntree(const EntreeModule& entree, QWidget* parent) {
    const bool selectionnee = entree.identifiant == QStringLiteral("nav-dashboard");
    const QString titre = selon(entree.titreFr, entree.titreEn);
    // A button reads "&" as the mark of its shortcut letter: "Sauvegarde & Restauration" keeps
    // its ampersand only doubled.
    auto* bouton = new QPushButton(Glyphes::icone(entree.glyphe, Qt::white),
                                   QString(titre).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    bouton->setObjectName(entree.identifiant);
    bouton->setAccessibleName(titre);
    bouton->setIconSize(QSize(22, 22));
    bouton->setCursor(Qt::PointingHandCursor);
    bouton->setStyleSheet(StylesPages::accueilEntreeTiroir(selectionnee));
    // The entry is kept beside the button because both of its titles are needed when the language
    // changes. The pointer is weak: the guard may destroy the button at any rights change, and
    // this list is not told.
    m_boutonsEntrees.append({QPointer<QPushButton>(bouton), entree});
    // Only the opening callback is copied, not the whole entry. It may be empty, and it may return
    // null when it has acted by itself or has nothing to open, as the dashboard's own two entries
    // do.
    connect(bouton, &QPushButton::clicked, this, [this, ouvrir = entree.ouvrir] {
        if (!ouvrir)
            return;
        if (QWidget* page = ouvrir(m_services, this))
            ouvrirPage(page);
    });
    return bouton;
}

void DashboardPage::retranslate() {
    m_actualiser->setToolTip(selon(QStringLiteral("Actualiser"), QStringLiteral("Refresh")));
    m_actualiser->setAccessibleName(m_actualiser->toolTip());
    m_deconnexion->setText(selon(QStringLiteral("Déconnexion"), QStringLiteral("Log out")));
    m_deconnexion->setAccessibleName(m_deconnexion->text());
    // Buttons destroyed since the last pass are null by now. They must be dropped first, because
    // the loop below dereferences each pointer.
    m_boutonsEntrees.removeIf([](const auto& b) { return b.first.isNull(); });
    for (const auto& [bouton, entree] : std::as_const(m_boutonsEntrees)) {
        bouton->setText(selon(entree.titreFr, entree.titreEn));
        bouton->setAccessibleName(bouton->text());
    }
    majTitre();
    // The language opens every non-empty signature, so this call renews each visible section
    // without a separate reset.
    reconstruireContenu();
}

void DashboardPage::majTitre() {
    // The active context can be absent. The title button then shows the generic word for an
    // establishment and the drawer header the application's name.
    const std::optional<EnterpriseContext> actif = m_services.core.contexte().contexte().value();
    const QString label =
        dashboardEstablishmentLabel(actif ? std::optional<QString>(actif->etablissement.nom) : std::nullopt,
                                    actif ? std::optional<QString>(actif->etablissement.code) : std::nullopt);
    // A long name ends with an ellipsis; the whole of it is the tooltip and what a screen
    // reader says.
    m_etablissement->setTexteComplet(label);
    m_enteteDrawer->setTexteComplet(actif ? actif->etablissement.nom : QStringLiteral("ZelVan Rozududu"));
}

// The titles change at once, while the sales, purchases and alerts keep the previous values until
// the new load ends. A load still running for the former context is overtaken by the one started
// here.
void DashboardPage::contexteModifie() {
    majTitre();
    chargerStatistiques();
}

// The one entry point for loading figures: first start, refresh, retry, context change and return
// from a page all pass here. Clearing the error first lets the loading bar take the place of the
// error card.
void DashboardPage::chargerStatistiques() {
    m_chargement = true;
    m_erreur.reset();
    // The rights and the scope are copied before the work starts, so the background function never
    // reads the security context, which may change during the load.
    const DroitsStatistiques droits = DroitsStatistiques::depuis(m_services.securite.contexteSecurite());
    const PorteeSession portee = PorteeSession::depuis(m_services.securite.contexteSecurite());
    // Called between raising the flag and starting the work, so that the refresh button is
    // disabled and the loading bar can appear before any figure is read.
    reconstruireContenu();
    SourcesStatistiquesDashboard* sources = &m_services.dashboard.statistiques();
    // A load overtaken by a newer one never shows its figures.
    m_chargementStatistiques.lancer<StatistiquesDashboard>(
        this,
        [sources, droits, portee] {
            // The loader lives for the length of this one call and borrows the sources, which
            // belong to the dashboard services.
            ChargeurStatistiquesDashboard chargeur(*sources);
            return chargeur.charger(droits, portee);
        },
        [this](const StatistiquesDashboard& stats) {
            // The fields must be settled before reconstruireContenu, since the signatures are
            // computed from them. The snapshot is replaced as a whole, so figures of two loads are
            // never mixed.
            m_stats = stats;
            m_chargement = false;
            // The counter is part of the figures' signature. Going from 3 to 4 forces a new layout
            // even if the loading bar was never placed in between, which happens when other
            // pending steps took the turns.
            ++m_chargementsTermines;
            reconstruireContenu();
        },
        [this](std::exception_ptr erreur) {
            try {
                std::rethrow_exception(erreur);
            } catch (const std::exception& e) {
                qWarning().noquote() << "[tableau de bord] Chargement impossible :" << e.what();
            } catch (...) {
            }
            // The same French text in both languages, then the reason; the previous lists stay.
            m_erreur = avecRaison(QStringLiteral("Impossible de charger les statistiques."),
                                  BackgroundTask::message(erreur));
            m_chargement = false;
            ++m_chargementsTermines;
            reconstruireContenu();
        });
}

void DashboardPage::ouvrirPage(QWidget* page) {
    Navigator* navigateur = Navigator::of(this);
    // The caller gives the page away. Without a navigator nobody would take it over, so it is
    // deleted here.
    if (!navigateur) {
        delete page;
        return;
    }
    // Remembered before leaving, because on return the context service holds only the current
    // value.
    const std::optional<EnterpriseContext> avant = m_services.core.contexte().contexte().value();
    QPointer<DashboardPage> pageVivante(this);
    // When the page is left, the context is read again in the background and compared with the one
    // kept. If both identifiers match, for instance establishment 3 before and after, the figures
    // are reloaded here, as the visited page may have changed them. If 3 became 5, contexteModifie
    // has done it and a second load would be wasted. Without a context beforehand nothing is
    // loaded from here. The page's result value is not used.
    navigateur->push(page, [pageVivante, avant](const QVariant&) {
        if (!pageVivante)
            return;
        EnterpriseContextService* contexte = &pageVivante->m_services.core.contexte();
        DashboardPage* tableau = pageVivante;
        BackgroundTask::lancer<EnterpriseContext>(
            tableau, [contexte] { return contexte->charger(); },
            [tableau, avant](const EnterpriseContext& apres) {
                // A changed context has already reached the listener, which reloaded the figures.
                if (avant && avant->entrepriseId() == apres.entrepriseId() &&
                    avant->etablissementId() == apres.etablissementId())
                    tableau->chargerStatistiques();
            },
            [](std::exception_ptr erreur) {
                try {
                    std::rethrow_exception(erreur);
                } catch (const std::exception& e) {
                    qWarning().noquote() << "[tableau de bord] Contexte illisible :" << e.what();
                } catch (...) {
                }
            });
    });
}

// Shared by the title bar button and the drawer entry. The callback given here carries failures
// only; the page follows a successful switch through the context notifier connected in the
// constructor.
void DashboardPage::changerEtablissement() {
    EnterpriseContextSelector::afficherSelecteurEtablissement(
        this, m_services.core.contexte(), m_services.core.entreprises(), m_services.core.etablissements(), {},
        [this](const QString& erreur) {
            MessageBar::show(this,
                             selon(QStringLiteral("Impossible de changer d’établissement : "),
                                   QStringLiteral("Unable to switch establishment: ")) +
                                 erreur,
                             MessageBar::Kind::Error);
        });
}

// No cancel callback is given, since the page has nothing to undo. A refusal still arrives as
// false and is dropped.
void DashboardPage::demanderDeconnexion() {
    QPointer<DashboardPage> pageVivante(this);
    ConfirmationDeconnexionDrawer::demander(this, {}, [pageVivante](bool confirme) {
        if (confirme && pageVivante)
            pageVivante->deconnecter();
    });
}

// No success callback is passed: the page reacts to the session's own change signal. Only a
// failure is reported from here, and the page then stays as it was.
void DashboardPage::deconnecter() {
    AuthentificationService* auth = &m_services.securite.authentification();
    BackgroundTask::lancer(
        this, [auth] { auth->deconnecter(); }, {},
        [this](std::exception_ptr erreur) {
            MessageBar::showFailure(
                this,
                selon(QStringLiteral("Déconnexion impossible : "), QStringLiteral("Unable to sign out: ")),
                erreur);
        });
}

// ---- The column ----

void DashboardPage::reconstruireContenu() {
    // Prevents a second load from the button while one is running. A context change can still
    // start another, which is why overtaken loads are discarded.
    m_actualiser->setEnabled(!m_chargement);
    // The first part that changed is laid out at once (the loading bar shows as the load
    // starts), the others one a turn: building the whole column in one turn held the window
    // for several frames.
    if (!construireSectionChangee() || m_suitePrevue)
        return;
    // One chain of turns runs at a time. A call that arrives while it is pending does a single
    // step and leaves the rest to the chain; since signatures are computed afresh at each step,
    // the chain picks up the newest state without being restarted.
    m_suitePrevue = true;
    BackgroundTask::poursuivre(this, [this] {
        if (construireSectionChangee())
            return true;
        // Lowered just as the chain ends, so the next change can start a new one.
        m_suitePrevue = false;
        return false;
    });
}

// Does at most one piece of work and returns whether there was any, which is what lets the caller
// spread a rebuild over several turns. Card groups still waiting come before any comparison of
// sections.
bool DashboardPage::construireSectionChangee() {
    if (!m_groupesEnAttente.isEmpty()) {
        // The group is removed from the queue before it runs. It writes into the statistics widget
        // through a raw pointer, which holds because that widget is not replaced while groups
        // remain in the queue.
        m_groupesEnAttente.takeFirst()();
        return true;
    }
    // Counts the sections before this one that have a widget, which gives the layout index for an
    // insertion. With the greeting shown and the figures absent, the sales go in at index 1, not
    // 2.
    int position = 0;
    for (int n = 0; n < nombreSections; ++n) {
        PartieColonne& partie = m_sections.at(n);
        const auto section = static_cast<Section>(n);
        QString signature = signatureSection(section);
        if (signature == partie.signature) {
            position += partie.widget ? 1 : 0;
            continue;
        }
        // The groups awaited belong to the figures being replaced.
        if (section == Section::etat)
            m_groupesEnAttente.clear();
        // An empty signature means the section must not be shown. A section that was never built
        // also has an empty one, so a missing right costs nothing here.
        QWidget* nouveau = signature.isEmpty() ? nullptr : construireSection(section);
        QWidget* ancien = partie.widget;
        if (ancien && nouveau) {
            // replaceWidget hands back the old layout item, which the caller must delete. This
            // frees the item alone; the old widget is dealt with below.
            delete m_sectionsColonne->replaceWidget(ancien, nouveau);
        } else if (ancien) {
            m_sectionsColonne->removeWidget(ancien);
        } else if (nouveau) {
            m_sectionsColonne->insertWidget(position, nouveau);
        }
        // Hidden at once, so that old and new are not seen together, but deleted later: the change
        // may come from a button inside the old widget. Retry does this, replacing its error card
        // while its own click is still being handled.
        if (ancien) {
            ancien->hide();
            ancien->deleteLater();
        }
        // The signature kept is the one computed before building, so anything that changed during
        // the build is noticed at the next step.
        partie = {nouveau, std::move(signature)};
        return true;
    }
    return false;
}

// Condenses into one string what a section shows: language, rights and texts. An unchanged string
// leaves the widget alone, which spares the user a needless redraw. Anything new that a section
// displays has to be added here too, and an empty result removes the section.
QString DashboardPage::signatureSection(Section section) const {
    SecurityContextService& securite = m_services.securite.contexteSecurite();
    const QString langue = selon(QStringLiteral("fr"), QStringLiteral("en"));
    // Handled before the rights check, so a user without dashboard.voir still gets the greeting.
    // The role's label is included because it appears in the title.
    if (section == Section::salut) {
        const auto courant = securite.courant();
        return langue + QLatin1Char('|') +
               dashboardRoleLabel(courant ? std::optional<Role>(courant->role) : std::nullopt);
    }
    // Without this right the remaining four sections are all empty, the loading bar and the error
    // card included.
    if (!securite.peut(QStringLiteral("dashboard.voir")))
        return {};
    // A control character that ordinary text does not contain. It keeps neighbouring fields apart:
    // "ab" then "c" would otherwise give the same string as "a" then "bc".
    const QChar sep(0x1f);
    switch (section) {
    case Section::salut:
        break;
    case Section::etat: {
        // Only the figures follow the loading flag and the error; the lists keep the last values.
        if (m_chargement)
            return langue + QStringLiteral("|chargement");
        if (m_erreur)
            return langue + QStringLiteral("|erreur|") + *m_erreur;
        // Each finished load lays the figures out again, under the rights of the moment.
        QString droits;
        // One digit per right, in this order: a user with just produits.voir and ventes.voir gives
        // 1010000. The list must name the same rights that construireStatistiques tests, or a
        // granted right would not bring its card before the next load.
        for (const char* code : {"produits.voir", "achats.voir", "ventes.voir", "finances.valeur_stock",
                                 "finances.benefices", "dettes_fournisseurs.voir", "peremptions.voir"})
            droits += securite.peut(QLatin1String(code)) ? QLatin1Char('1') : QLatin1Char('0');
        return langue + QStringLiteral("|chiffres|") + QString::number(m_chargementsTermines) +
               QLatin1Char('|') + droits;
    }
    case Section::ventes:
    case Section::achats: {
        const bool ventes = section == Section::ventes;
        if (!securite.peut(ventes ? QStringLiteral("ventes.voir") : QStringLiteral("achats.voir")))
            return {};
        // The texts the rows show, the day of their dates included.
        QString signature = langue + QLatin1Char('|') + m_stats.devise;
        // The current day counts because a row of today shows the hour alone. After midnight the
        // same row gains its date, the signature changes, and the next rebuild lays the list out
        // again.
        const QDateTime maintenant = m_services.horloge.maintenant();
        for (const ActiviteRecente& a : ventes ? m_stats.ventesRecentes : m_stats.achatsRecents) {
            // Seventeen significant digits tell any two different doubles apart, so even a tiny
            // change of an amount is seen.
            signature += sep + a.resume + sep + dateActivite(a.date, maintenant) + sep +
                         QString::number(a.nombreArticles, 'g', 17) + sep +
                         a.contrepartie.value_or(QString()) + sep + QString::number(a.montant, 'g', 17);
        }
        return signature;
    }
    case Section::alertes: {
        // Whether the assistant can be opened decides if the card ends with its link, so it
        // belongs to the signature.
        QString signature = langue + (m_ouvertures.assistant ? QStringLiteral("|voir") : QStringLiteral("|"));
        // Limited to the alerts the card displays; a change further down the list causes no
        // rebuild.
        for (const AssistantZelvanInsight& i : m_stats.insights.mid(0, alertesMax))
            signature += sep + QString::number(static_cast<int>(i.type)) + sep + i.titre + sep + i.message;
        return signature;
    }
    }
    return {};
}

// Called for a section whose signature is not empty. It has to follow the same choices as
// signatureSection, as what is built here is filed under the string made there.
QWidget* DashboardPage::construireSection(Section section) {
    switch (section) {
    case Section::salut:
        return construireSalut();
    case Section::etat:
        if (m_chargement) {
            auto* attente = new QProgressBar;
            attente->setObjectName(QStringLiteral("dashboard-loading"));
            // An equal minimum and maximum of zero puts the bar in its busy mode, since the loader
            // reports no progress.
            attente->setRange(0, 0);
            attente->setTextVisible(false);
            attente->setFixedHeight(6);
            attente->setAccessibleName(selon(QStringLiteral("Chargement"), QStringLiteral("Loading")));
            return attente;
        }
        // Loading comes before an error and an error before the figures, in the same order as in
        // the signature.
        return m_erreur ? construireErreur() : construireStatistiques();
    case Section::ventes:
        return construireListeActivites(
            selon(QStringLiteral("Dernières ventes"), QStringLiteral("Recent sales")), m_stats.ventesRecentes,
            selon(QStringLiteral("Aucune vente récente"), QStringLiteral("No recent sales")), vert, true);
    case Section::achats:
        return construireListeActivites(
            selon(QStringLiteral("Derniers achats"), QStringLiteral("Latest purchase")),
            m_stats.achatsRecents,
            selon(QStringLiteral("Aucun achat récent"), QStringLiteral("No recent purchases")), rouge, false);
    case Section::alertes:
        return construireAlertes();
    }
    return nullptr;
}

QWidget* DashboardPage::construireSalut() {
    auto* salut = carteBlanche();
    salut->setObjectName(QStringLiteral("dashboard-greeting"));
    salut->setStyleSheet(StylesPages::accueilSalut());
    salut->setMinimumHeight(108);
    auto* ligneSalut = new QHBoxLayout(salut);
    ligneSalut->setContentsMargins(18, 12, 18, 12);
    auto* logo = new QLabel;
    const QPixmap image(QStringLiteral(":/assets/images/logo_zelvan_commerce.png"));
    // The same fallback as in the drawer header. The fixed size below keeps the texts in place
    // whichever image is used.
    logo->setPixmap(image.isNull() ? Glyphes::pixmap(Glyphes::Glyphe::Magasin, navy, 72)
                                   : image.scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setFixedSize(72, 72);
    ligneSalut->addWidget(logo);
    auto* textes = new QVBoxLayout;
    const auto courant = m_services.securite.contexteSecurite().courant();
    // Computed as in the signature, so the greeting is renewed whenever this label changes.
    const QString role = dashboardRoleLabel(courant ? std::optional<Role>(courant->role) : std::nullopt);
    auto* bonjour = texte(selon(QStringLiteral("Bonjour, %1 ! 👋"), QStringLiteral("Hello %1! 👋")).arg(role),
                          StylesPages::texte(20, 700, navy));
    bonjour->setObjectName(QStringLiteral("dashboard-greeting-title"));
    bonjour->setWordWrap(true);
    textes->addWidget(bonjour);
    textes->addWidget(texte(selon(QStringLiteral("Vue générale de votre activité"),
                                  QStringLiteral("Overview of your business activity")),
                            StylesPages::texte(14, 0, texteSecondaire)));
    ligneSalut->addLayout(textes, 1);
    return salut;
}

QWidget* DashboardPage::construireAlertes() {
    // The title and the card, spaced as the column spaces its parts.
    auto* bloc = new QWidget;
    auto* colonne = new QVBoxLayout(bloc);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(18);
    colonne->addWidget(titreSection(
        selon(QStringLiteral("Alertes Assistant ZelVan"), QStringLiteral("ZelVan Assistant alerts"))));
    // Left empty when the assistant cannot be opened, and carteAlertes then leaves out the link.
    std::function<void()> voirAnalyse;
    if (m_ouvertures.assistant)
        voirAnalyse = [this] { ouvrirPage(m_ouvertures.assistant()); };
    colonne->addWidget(carteAlertes(m_stats.insights, voirAnalyse));
    return bloc;
}

QWidget* DashboardPage::titreSection(const QString& contenu) {
    auto* l = texte(contenu, StylesPages::texte(18, 700, texteCorps));
    l->setObjectName(QStringLiteral("dashboard-section-title"));
    return l;
}

// Prepares the groups of cards from m_stats and the current rights, but lays out only the first.
// The returned widget is therefore incomplete: the remaining groups wait in m_groupesEnAttente and
// fill it during the following steps.
QWidget* DashboardPage::construireStatistiques() {
    auto* zone = new QWidget;
    zone->setObjectName(QStringLiteral("dashboard-statistics"));
    auto* colonne = new QVBoxLayout(zone);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(14);
    SecurityContextService& s = m_services.securite.contexteSecurite();
    const auto montant = [this](double v) { return formaterMontant(v, m_stats.devise); };
    // Both titles are kept, and the choice between them is made when the card is created. An empty
    // action is a card that opens nothing.
    struct Carte {
        QString fr, en, valeur;
        QIcon icone;
        QColor accent;
        std::function<void()> action;
    };
    // Each group is laid out in a turn of its own, the first at once: the fifteen cards of the
    // three groups made in one turn held the window for several frames. The others follow in the
    // turns that lay out the parts, one step at a time.
    QList<std::function<void()>> groupes;
    // Queues a group without creating any widget. Capturing by reference is possible here because
    // this outer function is called before the method returns.
    const auto groupe = [&](const QString& nom, const QString& titre, Glyphes::Glyphe glyphe,
                            const QList<Carte>& cartes, QList<ResponsiveGrid::Palier> paliers, int hauteur) {
        // A group whose cards are all refused by the rights leaves no trace, not even its title.
        if (cartes.isEmpty())
            return;
        // Everything is captured by value because this body may run several turns later, when the
        // local variables are gone. The column is a raw pointer that lives as long as the
        // statistics widget.
        groupes.append([this, colonne, nom, titre, glyphe, cartes, paliers, hauteur]() mutable {
            // The group's icon in a small tile tinted with the navy, then its title.
            auto* entete = new QHBoxLayout;
            entete->setSpacing(10);
            auto* tuile = new QLabel;
            tuile->setObjectName(nom + QStringLiteral("-icon"));
            tuile->setFixedSize(32, 32);
            tuile->setAlignment(Qt::AlignCenter);
            tuile->setPixmap(Glyphes::pixmap(glyphe, navy, 18));
            tuile->setStyleSheet(StylesPages::accueilTuileActivite(navy));
            entete->addWidget(tuile);
            QWidget* libelle = titreSection(titre);
            entete->addWidget(libelle, 1);
            colonne->addLayout(entete);
            // The tiers are moved out of the closure, so each closure can serve once. The queue
            // ensures that by removing it as it runs.
            auto* grille = new ResponsiveGrid(std::move(paliers), hauteur, 11);
            grille->setObjectName(nom);
            for (const Carte& c : cartes)
                grille->ajouter(
                    new DashboardStatCard(selon(c.fr, c.en), c.valeur, c.icone, c.accent, c.action));
            colonne->addWidget(grille);
            // Shown in this turn, not by the layout's queued call in the next one.
            for (QWidget* w : {static_cast<QWidget*>(tuile), libelle, static_cast<QWidget*>(grille)})
                w->show();
        });
    };
    const auto icone = [](Glyphes::Glyphe i) { return Glyphes::icone(i, Qt::white); };
    const auto glyphe = [](Glyphes::Glyphe g) { return Glyphes::icone(g, Qt::white); };

    // Cards appear in the order they are appended. Each stands behind its own right, so the group
    // shrinks without leaving gaps.
    QList<Carte> activite;
    if (s.peut(QStringLiteral("produits.voir")))
        activite << Carte{QStringLiteral("Produits"),
                          QStringLiteral("Products"),
                          QString::number(m_stats.nombreProduits),
                          icone(Glyphes::Glyphe::Magasin),
                          navy,
                          {}};
    if (s.peut(QStringLiteral("achats.voir")))
        activite << Carte{QStringLiteral("Achats"),
                          QStringLiteral("Purchases"),
                          QString::number(m_stats.nombreAchats),
                          glyphe(Glyphes::Glyphe::Plus),
                          rouge,
                          {}};
    if (s.peut(QStringLiteral("ventes.voir")))
        activite << Carte{QStringLiteral("Ventes"),
                          QStringLiteral("Sales"),
                          QString::number(m_stats.nombreVentes),
                          icone(Glyphes::Glyphe::Eclair),
                          navy,
                          {}};
    if (s.peut(QStringLiteral("finances.valeur_stock"))) {
        // The action is set only if the page can be opened. The page itself is created at the
        // click and handed to ouvrirPage, which takes charge of it.
        std::function<void()> ouvrirValorisation;
        if (m_ouvertures.valorisationStock)
            ouvrirValorisation = [this] { ouvrirPage(m_ouvertures.valorisationStock()); };
        activite << Carte{QStringLiteral("Valeur du stock"),
                          QStringLiteral("Inventory value"),
                          montant(m_stats.valeurStock),
                          glyphe(Glyphes::Glyphe::Devise),
                          navy,
                          ouvrirValorisation};
    }
    // The second card granted by produits.voir. It is tested apart from the first so that it comes
    // last, after the stock value.
    if (s.peut(QStringLiteral("produits.voir")))
        activite << Carte{QStringLiteral("Stock faible"),
                          QStringLiteral("Low stock"),
                          QString::number(m_stats.nombreStockFaible),
                          icone(Glyphes::Glyphe::Erreur),
                          orange,
                          {}};
    groupe(QStringLiteral("dashboard-group-activity"), selon("Activité principale", "Main activity"),
           Glyphes::Glyphe::TableauDeBord, activite, {{1040, 5}, {690, 3}, {420, 2}}, 110);

    QList<Carte> finances;
    // One right opens four cards together, the customer receivables among them; those have no
    // right of their own here.
    if (s.peut(QStringLiteral("finances.benefices"))) {
        const StatistiquesFinancieres& f = m_stats.statistiquesFinancieres;
        std::function<void()> ouvrirCreances;
        if (m_ouvertures.creancesClients)
            ouvrirCreances = [this] { ouvrirPage(m_ouvertures.creancesClients()); };
        finances << Carte{QStringLiteral("Chiffre d’affaires"),
                          QStringLiteral("Revenue"),
                          montant(f.chiffreAffaires),
                          glyphe(Glyphes::Glyphe::Devise),
                          navy,
                          {}}
                 << Carte{QStringLiteral("Coût marchandises vendues"),
                          QStringLiteral("Cost of goods"),
                          montant(f.coutAchats),
                          icone(Glyphes::Glyphe::Magasin),
                          orange,
                          {}}
                 << Carte{QStringLiteral("Dépenses"),
                          QStringLiteral("Expenses"),
                          montant(f.totalDepenses),
                          glyphe(Glyphes::Glyphe::Effacer),
                          rouge,
                          {}}
                 << Carte{QStringLiteral("Créances clients"),
                          QStringLiteral("Customer receivables"),
                          montant(m_stats.montantCreancesClients),
                          icone(Glyphes::Glyphe::Document),
                          orange,
                          ouvrirCreances};
    }
    // Independent of the profit right: a user with this one alone gets a financial group of a
    // single card, and one with both gets five.
    if (s.peut(QStringLiteral("dettes_fournisseurs.voir"))) {
        std::function<void()> ouvrirDettes;
        if (m_ouvertures.dettesFournisseurs)
            ouvrirDettes = [this] { ouvrirPage(m_ouvertures.dettesFournisseurs()); };
        finances << Carte{QStringLiteral("Dettes fournisseurs"),
                          QStringLiteral("Supplier payables"),
                          montant(m_stats.montantDettesFournisseurs),
                          glyphe(Glyphes::Glyphe::Entreprise),
                          rouge,
                          ouvrirDettes};
    }
    groupe(QStringLiteral("dashboard-group-finance"), selon("Synthèse financière", "Financial summary"),
           Glyphes::Glyphe::Portefeuille, finances, {{860, 4}, {560, 3}, {380, 2}}, 100);

    QList<Carte> pilotage;
    if (s.peut(QStringLiteral("peremptions.voir"))) {
        std::function<void()> ouvrirAlertes;
        if (m_ouvertures.alertesPeremption)
            ouvrirAlertes = [this] { ouvrirPage(m_ouvertures.alertesPeremption()); };
        // Three counts share one card: 2 expired lots, 5 under seven days and 9 under thirty read
        // as "2 / 5 / 9". A single expired lot is enough to turn the accent from orange to red.
        pilotage << Carte{QStringLiteral("Péremptions : expirés / 7 j / 30 j"),
                          QStringLiteral("Expirations"),
                          QStringLiteral("%1 / %2 / %3")
                              .arg(m_stats.lotsExpires)
                              .arg(m_stats.lotsSous7Jours)
                              .arg(m_stats.lotsSous30Jours),
                          glyphe(Glyphes::Glyphe::Historique),
                          m_stats.lotsExpires > 0 ? rouge : orange,
                          ouvrirAlertes};
    }
    groupe(QStringLiteral("dashboard-group-steering"), selon("Pilotage", "Management"),
           Glyphes::Glyphe::Graphique, pilotage, {{620, 2}}, 100);
    // The first group that has cards is laid out now. With all rights that is the activity,
    // leaving two in the queue; with peremptions.voir alone it is the steering group, leaving
    // none. With no card at all the widget stays empty.
    if (!groupes.isEmpty())
        groupes.takeFirst()();
    // Stored after the first group has run, so reconstruireContenu finds only what is left to do.
    m_groupesEnAttente = std::move(groupes);
    return zone;
}

QWidget* DashboardPage::construireErreur() {
    auto* carte = new QFrame;
    carte->setObjectName(QStringLiteral("dashboard-error"));
    carte->setStyleSheet(
        StylesPages::carte(carte->objectName(), CouleursPages::couleur(CouleursPages::roseErreur), 14));
    auto* colonne = new QVBoxLayout(carte);
    colonne->setContentsMargins(18, 16, 18, 16);
    auto* icone = new QLabel;
    icone->setPixmap(Glyphes::pixmap(Glyphes::Glyphe::Erreur, rouge, 36));
    colonne->addWidget(icone, 0, Qt::AlignHCenter);
    // The error is dereferenced without a test: this method must be called only while m_erreur
    // holds a value, which construireSection checks.
    auto* message =
        texte(*m_erreur, StylesPages::texte(15, 600, CouleursPages::couleur(CouleursPages::rougeFonce)));
    message->setObjectName(QStringLiteral("dashboard-error-message"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    colonne->addWidget(message);
    auto* reessayer = new QPushButton(Glyphes::icone(Glyphes::Glyphe::Actualiser, Qt::white),
                                      selon(QStringLiteral("Réessayer"), QStringLiteral("Retry")));
    reessayer->setObjectName(QStringLiteral("dashboard-retry"));
    reessayer->setAccessibleName(reessayer->text());
    reessayer->setStyleSheet(StylesPages::boutonRougeAlerte());
    // Starts a full load, whose first step replaces this very card; the deferred deletion in
    // construireSectionChangee makes that possible.
    connect(reessayer, &QPushButton::clicked, this, [this] { chargerStatistiques(); });
    colonne->addWidget(reessayer, 0, Qt::AlignHCenter);
    return carte;
}

// Serves both the sales and the purchases. montante picks the arrow and the object name: up for
// sales, down for purchases. The caller supplies the colour and the texts.
QWidget* DashboardPage::construireListeActivites(const QString& titre, const QList<ActiviteRecente>& lignes,
                                                 const QString& vide, const QColor& accent, bool montante) {
    auto* carte = carteBlanche();
    carte->setObjectName(montante ? QStringLiteral("dashboard-recent-sales")
                                  : QStringLiteral("dashboard-recent-purchases"));
    carte->setStyleSheet(StylesPages::accueilCarteBlanche(carte->objectName()));
    auto* colonne = new QVBoxLayout(carte);
    colonne->setContentsMargins(16, 12, 16, 12);
    colonne->setSpacing(8);
    const QString fleche = montante ? QStringLiteral("↑") : QStringLiteral("↓");
    colonne->addWidget(texte(fleche + QStringLiteral("  ") + titre, StylesPages::texte(16, 700, accent)));
    // An empty list keeps its card and title, with a line saying so, and stops here.
    if (lignes.isEmpty()) {
        auto* l = texte(vide, StylesPages::texte(14, 0, QColor::fromRgb(ModuleTheme::hint)));
        l->setObjectName(QStringLiteral("dashboard-activity-empty"));
        colonne->addWidget(l);
        return carte;
    }
    // Read once for the whole list, so that all rows are compared with the same day even if
    // midnight passes meanwhile.
    const QDateTime maintenant = m_services.horloge.maintenant();
    for (const ActiviteRecente& a : lignes) {
        auto* ligne = new QHBoxLayout;
        auto* tuile = texte(fleche, StylesPages::accueilTuileActivite(accent));
        tuile->setFixedSize(38, 38);
        tuile->setAlignment(Qt::AlignCenter);
        ligne->addWidget(tuile);
        auto* textes = new QVBoxLayout;
        textes->setSpacing(2);
        auto* resume = texte(a.resume, StylesPages::texte(14, 700, texteCorps));
        resume->setObjectName(QStringLiteral("dashboard-activity-summary"));
        resume->setMinimumWidth(60);
        // The summary's own width is ignored by the layout, down to the 60 pixels set above. A
        // long one is clipped instead of widening the column, which has no horizontal scroll bar.
        resume->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        textes->addWidget(resume);
        QString detail = dateActivite(a.date, maintenant) + QStringLiteral(" · ") +
                         DisplayFormats::quantite(a.nombreArticles) + Page::selon(" article(s)", " item(s)");
        // A counterpart made of spaces is treated as absent, so the line does not end with a lone
        // separator.
        if (a.contrepartie && !a.contrepartie->trimmed().isEmpty())
            detail += QStringLiteral(" · ") + a.contrepartie->trimmed();
        auto* sous = texte(detail, StylesPages::texte(12, 0, texteSecondaire));
        sous->setObjectName(QStringLiteral("dashboard-activity-detail"));
        sous->setWordWrap(true);
        textes->addWidget(sous);
        ligne->addLayout(textes, 1);
        auto* montant =
            texte(formaterMontant(a.montant, m_stats.devise),
                  QStringLiteral("font-weight: 700; font-size: 14px; color: %1;").arg(accent.name()));
        montant->setMaximumWidth(108);
        montant->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ligne->addWidget(montant);
        colonne->addLayout(ligne);
    }
    return carte;
}

// No default branch, so that a compiler can point out an area added to the enumeration and not
// handled. A value outside the list falls through to the information icon.
Glyphes::Glyphe DashboardPage::iconeAlerte(AssistantZelvanInsightType type) {
    using T = AssistantZelvanInsightType;
    switch (type) {
    case T::stock:
        return Glyphes::Glyphe::Boite;
    case T::inventaire:
        return Glyphes::Glyphe::ListeCochee;
    case T::creances:
        return Glyphes::Glyphe::Recu;
    case T::fournisseurs:
        return Glyphes::Glyphe::Camion;
    case T::achats:
        return Glyphes::Glyphe::Chariot;
    case T::ventes:
    case T::performance:
        return Glyphes::Glyphe::Tendance;
    case T::clients:
        return Glyphes::Glyphe::Personne;
    case T::caisse:
        return Glyphes::Glyphe::Portefeuille;
    case T::produits:
        return Glyphes::Glyphe::Sablier;
    }
    return Glyphes::Glyphe::Information;
}

// Colours by family: red for stock and inventory, orange for receivables, suppliers and purchases,
// green for sales, performance and customers, navy for the rest. An area added to iconeAlerte
// needs its place here as well.
QColor DashboardPage::couleurAlerte(AssistantZelvanInsightType type) {
    using T = AssistantZelvanInsightType;
    switch (type) {
    case T::stock:
    case T::inventaire:
        return rouge;
    case T::creances:
    case T::fournisseurs:
    case T::achats:
        return orange;
    case T::ventes:
    case T::performance:
    case T::clients:
        return vert;
    case T::caisse:
    case T::produits:
        return navy;
    }
    return navy;
}

// Works from its arguments and reads no figure from the page. voirAnalyse may be empty, which
// removes the link at the bottom.
QFrame* DashboardPage::carteAlertes(const QList<AssistantZelvanInsight>& insights,
                                    const std::function<void()>& voirAnalyse) {
    // Returns before the link is added, so an empty list shows the reassuring message alone, even
    // when the assistant can be opened.
    if (insights.isEmpty()) {
        auto* boite = new QFrame;
        boite->setObjectName(QStringLiteral("dashboard-alerts-empty"));
        boite->setStyleSheet(
            StylesPages::carte(boite->objectName(), QColor(vert.red(), vert.green(), vert.blue(), 20), 14));
        auto* colonne = new QVBoxLayout(boite);
        colonne->setContentsMargins(16, 14, 16, 14);
        auto* icone = new QLabel;
        icone->setPixmap(Glyphes::pixmap(Glyphes::Glyphe::Valider, vert, 30));
        colonne->addWidget(icone, 0, Qt::AlignHCenter);
        auto* l = texte(selon(QStringLiteral("Aucune alerte importante pour le moment"),
                              QStringLiteral("No important alerts at the moment")),
                        StylesPages::texte(14, 0, texteCorps));
        l->setAlignment(Qt::AlignCenter);
        colonne->addWidget(l);
        return boite;
    }
    auto* carte = carteBlanche();
    carte->setObjectName(QStringLiteral("dashboard-alerts"));
    carte->setStyleSheet(StylesPages::accueilCarteBlanche(carte->objectName()));
    auto* colonne = new QVBoxLayout(carte);
    colonne->setContentsMargins(16, 10, 16, 10);
    colonne->setSpacing(10);
    // Extra alerts are dropped from the end, so the order given by the analysis decides which are
    // seen.
    const qsizetype nombre = qMin<qsizetype>(insights.size(), alertesMax);
    for (qsizetype n = 0; n < nombre; ++n) {
        const AssistantZelvanInsight& i = insights.at(n);
        // Dividers go between rows: three alerts have two of them. The link below adds its own.
        if (n > 0) {
            auto* trait = new QFrame;
            trait->setObjectName(QStringLiteral("dashboard-alert-divider"));
            trait->setFixedHeight(1);
            trait->setStyleSheet(StylesPages::fond(QColor::fromRgb(ModuleTheme::divider)));
            colonne->addWidget(trait);
        }
        auto* ligne = new QWidget;
        ligne->setObjectName(QStringLiteral("dashboard-alert"));
        auto* rangee = new QHBoxLayout(ligne);
        rangee->setContentsMargins(0, 0, 0, 0);
        rangee->setSpacing(12);
        // The area's badge: its icon in its colour on a round tint of that colour.
        auto* badge = new QLabel;
        badge->setObjectName(QStringLiteral("dashboard-alert-badge"));
        badge->setFixedSize(40, 40);
        badge->setPixmap(Glyphes::pastilleTeintee(iconeAlerte(i.type), couleurAlerte(i.type), 40));
        rangee->addWidget(badge, 0, Qt::AlignTop);
        auto* textes = new QVBoxLayout;
        textes->setSpacing(2);
        auto* titre = texte(i.titre, StylesPages::texte(14, 700, texteCorps));
        titre->setObjectName(QStringLiteral("dashboard-alert-title"));
        titre->setWordWrap(true);
        textes->addWidget(titre);
        auto* message = texte(i.message, StylesPages::texte(13, 0, texteSecondaire));
        message->setObjectName(QStringLiteral("dashboard-alert-message"));
        message->setWordWrap(true);
        // Room for three lines and a small margin: with a line spacing of 17 pixels, 3 × 17 + 4 =
        // 55. Longer messages are cut at that height, which keeps one alert from filling the card.
        message->setMaximumHeight(3 * message->fontMetrics().lineSpacing() + 4);
        textes->addWidget(message);
        rangee->addLayout(textes, 1);
        colonne->addWidget(ligne);
    }
    if (voirAnalyse) {
        // The rows only tell; the whole analysis, with the reasons and the pages to act on,
        // is the assistant's.
        auto* trait = new QFrame;
        trait->setObjectName(QStringLiteral("dashboard-alert-divider"));
        trait->setFixedHeight(1);
        trait->setStyleSheet(StylesPages::fond(QColor::fromRgb(ModuleTheme::divider)));
        colonne->addWidget(trait);
        // The same French words in both languages: the assistant's own name for its analysis.
        auto* voir =
            new QPushButton(Glyphes::icone(Glyphes::Glyphe::Eclair, navy), QStringLiteral("Voir l’analyse"));
        voir->setObjectName(QStringLiteral("dashboard-alerts-open-assistant"));
        voir->setAccessibleName(voir->text());
        voir->setCursor(Qt::PointingHandCursor);
        voir->setFlat(true);
        voir->setStyleSheet(StylesPages::boutonLienMarine());
        // The button is its own context and the callback is copied, so the connection ends with
        // the button and does not depend on the caller's variable.
        QObject::connect(voir, &QPushButton::clicked, voir, [voirAnalyse] { voirAnalyse(); });
        colonne->addWidget(voir, 0, Qt::AlignRight);
    }
    return carte;
}

// ---- Texts ----

QString DashboardPage::formaterMontant(double montant, const QString& devise) {
    // Nearest integer, halves away from zero, grouped by three with a space.
    const qint64 entier = static_cast<qint64>(std::llround(montant));
    // The sign is set aside so that only digits are counted when grouping; it returns at the end.
    // For example -1234.5 rounds to -1235 and gives "-1 235" before the currency.
    QString chiffres = QString::number(entier < 0 ? -entier : entier);
    // Goes from right to left, so an inserted space does not shift the positions still to come.
    // 1234567 has seven digits: a space at 4 gives "1234 567", then one at 1 gives "1 234 567".
    // With three digits or fewer the index starts at zero or below and nothing is inserted.
    for (qsizetype i = chiffres.size() - 3; i > 0; i -= 3)
        chiffres.insert(i, QLatin1Char(' '));
    if (entier < 0)
        chiffres.prepend(QLatin1Char('-'));
    return chiffres + QLatin1Char(' ') + devise;
}

// Gives the hour alone for today and day, month and hour otherwise: "14:05" or "03/06 · 14:05".
// The year is not shown. A missing or invalid date gives the same French words in both languages.
QString DashboardPage::dateActivite(const std::optional<QDateTime>& date, const QDateTime& maintenant) {
    if (!date || !date->isValid())
        return QStringLiteral("Date inconnue");
    // Both moments are brought to local time before their days are compared. A date stored in UTC
    // could otherwise fall on the wrong side of midnight.
    const QDateTime local = date->toLocalTime();
    const QString heure = local.toString(QStringLiteral("HH:mm"));
    if (local.date() == maintenant.toLocalTime().date())
        return heure;
    return local.toString(QStringLiteral("dd/MM")) + QStringLiteral(" · ") + heure;
}

// Chooses the label in steps: no role or a blank name gives the generic word, a custom role its
// own name, a system role the translation of its code.
QString DashboardPage::dashboardRoleLabel(const std::optional<Role>& role) {
    if (!role || role->nom.trimmed().isEmpty())
        return selon(QStringLiteral("Utilisateur"), QStringLiteral("User"));
    // A name typed by the shop has no translation, so it is shown as it is, without the
    // surrounding spaces.
    if (!role->systeme)
        return role->nom.trimmed();
    // Built at the first call and kept, as this runs again for each signature of the greeting.
    // Both languages are stored, so the choice can follow the current one.
    static const QMap<QString, QPair<QString, QString>> libelles{
        {QStringLiteral("super_admin"),
         {QStringLiteral("Super administrateur"), QStringLiteral("Super administrator")}},
        {QStringLiteral("administrateur"),
         {QStringLiteral("Administrateur"), QStringLiteral("Administrator")}},
        {QStringLiteral("gerant"), {QStringLiteral("Gérant"), QStringLiteral("Manager")}},
        {QStringLiteral("caissier"), {QStringLiteral("Caissier"), QStringLiteral("Cashier")}},
        {QStringLiteral("magasinier"), {QStringLiteral("Magasinier"), QStringLiteral("Storekeeper")}},
        {QStringLiteral("comptable"), {QStringLiteral("Comptable"), QStringLiteral("Accountant")}},
        {QStringLiteral("lecture_seule"), {QStringLiteral("Lecture seule"), QStringLiteral("Read-only")}},
    };
    // A system role whose code is not in the table falls back to its own name instead of an empty
    // greeting.
    const auto it = libelles.constFind(role->code);
    return it == libelles.constEnd() ? role->nom.trimmed() : selon(it->first, it->second);
}

// A missing or empty name gives the generic word; any other is returned untouched, apart from the
// one default name translated below.
QString DashboardPage::dashboardEstablishmentLabel(const std::optional<QString>& nom,
                                                   const std::optional<QString>& code) {
    if (!nom || nom->isEmpty())
        return selon(QStringLiteral("Établissement"), QStringLiteral("Establishment"));
    // Both name and code must match. An establishment carrying this name under another code, or
    // without a code, keeps it as entered.
    if (*nom == QStringLiteral("Entreprise principale") && code == QStringLiteral("PRINCIPAL"))
        return selon(QStringLiteral("Entreprise principale"), QStringLiteral("Main company"));
    return *nom;
}

} // namespace zelvan
