#include "core/ui/settings_page.h"

#include "core/app_settings_service.h"
#include "core/ui/apparence_settings_page.h"
#include "core/ui/boutique_settings_page.h"
#include "core/ui/devise_settings_page.h"
#include "core/ui/entreprises_page.h"
#include "core/ui/language_settings_page.h"
#include "core/ui/notifications_settings_page.h"
#include "core/ui/reauthentification_reinitialisation_dialog.h"
#include "maintenance/reinitialisation_donnees_commerciales_service.h"
#include "security/authentification_service.h"
#include "security/ui/journal_audit_page.h"
#include "security/ui/permission_builder.h"
#include "security/ui/permission_guard.h"
#include "security/ui/roles_permissions_page.h"
#include "security/ui/utilisateurs_page.h"
#include "ui/circular_progress.h"
#include "ui/confirmation_dialog.h"
#include "ui/largeur_bouton.h"
#include "ui/list_tile_card.h"
#include "ui/message_bar.h"
#include "ui/module_theme.h"
#include "ui/navigator.h"
#include "ui/zelvan_button.h"
#include "ui/zelvan_module_scaffold.h"

#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zelvan {

using G = GlyphesListe::Glyphe;

SettingsPage::SettingsPage(PageServices& services, QWidget* parent) : Page(parent), m_services(services) {
    setObjectName(QStringLiteral("settings-page"));
    // The pages of later subsystems (receipts, sales documents, printers, product codes,
    // electronic payments, synchronisation, about) join this list when they exist.
    m_entrees = {
        {QStringLiteral("settings-entry-users"), QStringLiteral("utilisateurs.voir"), QStringLiteral("Utilisateurs"),
         QStringLiteral("Users"), QStringLiteral("Comptes, rôles et accès"), QStringLiteral("Accounts, roles and access"),
         G::Utilisateurs, true, false, [this] { ouvrir(new UtilisateursPage(m_services.utilisateurs, m_services.roles, m_services.securite)); }},
        {QStringLiteral("settings-entry-audit"), QStringLiteral("audit.consulter"), QStringLiteral("Journal d’audit"),
         QStringLiteral("Audit log"), QStringLiteral("Historique sécurisé des actions sensibles"),
         QStringLiteral("Secure history of sensitive actions"), G::Historique, true, false,
         [this] { ouvrir(new JournalAuditPage(m_services.journal, m_services.securite)); }},
        {QStringLiteral("settings-entry-roles"), QStringLiteral("utilisateurs.voir"),
         QStringLiteral("Rôles et permissions"), QStringLiteral("Roles and permissions"),
         QStringLiteral("Consulter les autorisations attribuées"), QStringLiteral("Review assigned permissions"),
         G::Administrateur, true, false, [this] { ouvrir(new RolesPermissionsPage(m_services.roles, m_services.permissions, m_services.securite)); }},
        {QStringLiteral("settings-entry-enterprises"), QString(), QStringLiteral("Entreprises et établissements"),
         QStringLiteral("Companies and establishments"), QStringLiteral("Organisation et établissement actif"),
         QStringLiteral("Organization and active establishment"), G::Entreprise, true, false,
         [this] { ouvrir(new EntreprisesPage(m_services.contexte, m_services.entreprises, m_services.etablissements)); }},
        {QStringLiteral("settings-entry-store"), QString(), QStringLiteral("Informations de la boutique"),
         QStringLiteral("Store information"), QStringLiteral("Identité, contacts, adresse et logo"),
         QStringLiteral("Identity, contact details, address and logo"), G::Boutique, true, false,
         [this] { ouvrir(new BoutiqueSettingsPage(m_services.reglages, m_services.securite)); }},
        {QStringLiteral("settings-entry-currency"), QString(), QStringLiteral("Devise"), QStringLiteral("Currency"),
         QStringLiteral("Devise utilisée pour afficher les montants"), QStringLiteral("Currency used to display amounts"),
         G::Devise, true, false, [this] { ouvrir(new DeviseSettingsPage(m_services.reglages)); }},
        {QStringLiteral("settings-entry-notifications"), QString(), QStringLiteral("Notifications"),
         QStringLiteral("Notifications"), QStringLiteral("Alertes de stock et notifications internes"),
         QStringLiteral("Stock alerts and in-app notifications"), G::Cloche, true, false,
         [this] { ouvrir(new NotificationsSettingsPage(m_services.reglages)); }},
        {QStringLiteral("settings-entry-appearance"), QString(), QStringLiteral("Apparence"), QStringLiteral("Appearance"),
         QStringLiteral("Thème système, clair ou sombre"), QStringLiteral("System, light or dark theme"), G::Information,
         true, false, [this] { ouvrir(new ApparenceSettingsPage(m_services.reglages)); }},
        {QStringLiteral("settings-entry-language"), QString(), QStringLiteral("Langue"), QStringLiteral("Language"),
         QStringLiteral("Langue de l’interface"), QStringLiteral("Interface language"), G::Information, true, false,
         [this] { ouvrir(new LanguageSettingsPage(m_services.reglages)); }},
        {QStringLiteral("settings-entry-reset"), QStringLiteral("parametres.modifier"),
         QStringLiteral("Réinitialiser les données commerciales"), QStringLiteral("Reset commercial data"),
         QStringLiteral("Effacer les produits, stocks, ventes, achats et autres données métier de cet appareil"),
         QStringLiteral("Delete products, stock, sales, purchases and other business data from this device"),
         G::Effacer, false, true, [this] { confirmerReinitialisation(); }},
        {QStringLiteral("settings-entry-sign-out"), QString(), QStringLiteral("Se déconnecter"),
         QStringLiteral("Sign out"), QStringLiteral("Fermer la session locale actuelle"),
         QStringLiteral("Close the current local session"), G::Cle, false, false, [this] { confirmerDeconnexion(); }},
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* contenu = new QWidget;
    m_pile = new QStackedLayout(contenu);
    m_cadre = new ZelvanModuleScaffold;
    m_cadre->setBody(construireListe());
    m_pile->addWidget(m_cadre);
    auto* attente = new QWidget;
    auto* va = new QVBoxLayout(attente);
    m_progression = new CircularProgress(48);
    m_progression->setObjectName(QStringLiteral("settings-busy"));
    va->addWidget(m_progression, 0, Qt::AlignCenter);
    m_pile->addWidget(attente);
    layout->addWidget(new PermissionGuard(QStringLiteral("parametres.voir"), contenu, services.securite));
    connectRetranslation();
}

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
    for (const Entree& entree : m_entrees) {
        if (entree.permission.isEmpty()) {
            v->addWidget(construireCarte(entree, colonne));
        } else {
            auto* garde = new PermissionBuilder(
                entree.permission, [this, entree](QWidget* parent) { return construireCarte(entree, parent); },
                m_services.securite);
            garde->setObjectName(entree.nom + QStringLiteral("-guard"));
            v->addWidget(garde);
        }
    }
    v->addStretch(1);
    centre->addWidget(colonne, 1);
    zone->setWidget(fond);
    return zone;
}

ListTileCard* SettingsPage::construireCarte(const Entree& entree, QWidget* parent) {
    auto* carte = new ListTileCard(parent);
    carte->setObjectName(entree.nom);
    const QColor accent = entree.rouge ? QColor::fromRgb(ModuleTheme::error) : QColor::fromRgb(ModuleTheme::primary);
    carte->setGlyphe(entree.glyphe);
    carte->setCouleurAccent(accent);
    if (entree.rouge) {
        carte->setCouleurTitre(accent);
    }
    carte->setTitre(tr2(entree.titreFr, entree.titreEn));
    carte->setSousTitre(tr2(entree.sousTitreFr, entree.sousTitreEn));
    carte->setChevron(entree.fleche);
    carte->setActivable(true);
    connect(carte, &ListTileCard::active, this, [action = entree.action] { action(); });
    return carte;
}

ListTileCard* SettingsPage::entree(const QString& nom) const { return findChild<ListTileCard*>(nom); }

void SettingsPage::retranslate() {
    m_cadre->setTitle(tr2(QStringLiteral("Paramètres"), QStringLiteral("Settings")));
    for (const Entree& e : m_entrees) {
        if (auto* carte = entree(e.nom)) {
            carte->setTitre(tr2(e.titreFr, e.titreEn));
            carte->setSousTitre(tr2(e.sousTitreFr, e.sousTitreEn));
        }
    }
}

void SettingsPage::ouvrir(QWidget* page) {
    if (Navigator* navigateur = Navigator::of(this)) {
        navigateur->push(page);
    } else {
        delete page;
    }
}

void SettingsPage::setOccupe(bool occupe) {
    m_occupe = occupe;
    m_pile->setCurrentIndex(occupe ? 1 : 0);
}

void SettingsPage::confirmerDeconnexion() {
    QPointer<SettingsPage> moi(this);
    auto* dialogue = ConfirmationDialog::demander(
        this, tr2(QStringLiteral("Se déconnecter ?"), QStringLiteral("Sign out?")),
        tr2(QStringLiteral("Vous devrez saisir votre nom d’utilisateur et votre mot de passe pour accéder de nouveau à "
                           "l’application."),
            QStringLiteral("You will need to enter your username and password to access the application again.")),
        tr2(QStringLiteral("Se déconnecter"), QStringLiteral("Sign out")),
        tr2(QStringLiteral("Annuler"), QStringLiteral("Cancel")), [moi](bool confirme) {
            if (!confirme || !moi) {
                return;
            }
            try {
                moi->m_services.authentification.deconnecter();
                if (moi) {
                    if (Navigator* navigateur = Navigator::of(moi)) {
                        while (navigateur->canPop()) {
                            navigateur->pop();
                        }
                    }
                }
            } catch (const std::exception& erreur) {
                if (moi) {
                    MessageBar::showFailure(
                        moi, tr2(QStringLiteral("Déconnexion impossible : "), QStringLiteral("Unable to sign out: ")),
                        erreur);
                }
            }
        });
    elargirPourLibelle(dialogue->boutonConfirmer());
    elargirPourLibelle(dialogue->boutonAnnuler());
}

void SettingsPage::confirmerReinitialisation() {
    QPointer<SettingsPage> moi(this);
    auto* dialogue = ConfirmationDialog::demander(
        this, tr2(QStringLiteral("Réinitialiser les données commerciales"), QStringLiteral("Reset commercial data")),
        tr2(QStringLiteral("Cette opération supprimera définitivement toutes les données commerciales de cet appareil."),
            QStringLiteral("This operation will permanently delete all commercial data from this device.")),
        tr2(QStringLiteral("Réinitialiser"), QStringLiteral("Reset")), tr2(QStringLiteral("Annuler"), QStringLiteral("Cancel")),
        [moi](bool confirme) {
            if (confirme && moi) {
                moi->demanderMotDePasse();
            }
        });
    dialogue->setObjectName(QStringLiteral("reset-confirmation-dialog"));
    dialogue->boutonConfirmer()->setCouleurs(QColor::fromRgb(ModuleTheme::error), Qt::white);
    elargirPourLibelle(dialogue->boutonConfirmer());
    elargirPourLibelle(dialogue->boutonAnnuler());
}

void SettingsPage::demanderMotDePasse() {
    auto* dialogue = new ReauthentificationReinitialisationDialog(m_services.authentification, this);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<SettingsPage> moi(this);
    connect(dialogue, &QDialog::finished, this, [moi](int code) {
        if (code == QDialog::Accepted && moi) {
            moi->reinitialiser();
        }
    });
    dialogue->open();
}

void SettingsPage::reinitialiser() {
    setOccupe(true);
    QPointer<SettingsPage> moi(this);
    // The message bar belongs to the window, which outlives the hub's route.
    QPointer<QWidget> fenetre(window());
    bool retiree = false;
    try {
        m_services.reinitialisation.reinitialiser([moi, &retiree] {
            if (!moi) {
                return;
            }
            Navigator* navigateur = Navigator::of(moi);
            if (navigateur && navigateur->depth() > 1 && navigateur->pages().last() == moi) {
                retiree = true;
                navigateur->pop();
            }
        });
        if (fenetre) {
            MessageBar::show(fenetre,
                             tr2(QStringLiteral("Les données commerciales ont été réinitialisées."),
                                 QStringLiteral("Commercial data has been reset.")),
                             MessageBar::Kind::Success);
        }
    } catch (const std::exception&) {
        if (moi && !retiree) {
            moi->setOccupe(false);
            MessageBar::show(moi,
                             tr2(QStringLiteral("La réinitialisation a échoué. Aucune suppression partielle n’a été "
                                                "conservée."),
                                 QStringLiteral("The reset failed. No partial deletion was retained.")),
                             MessageBar::Kind::Error);
        }
    }
}

} // namespace zelvan
