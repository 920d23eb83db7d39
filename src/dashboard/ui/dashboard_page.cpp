#include "dashboard/ui/dashboard_page.h"

#include "core/ui/carte_entree_module.h"
#include "core/ui/enterprise_context_selector.h"
#include "core/ui/settings_page.h"
#include "security/authentification_service.h"
#include "security/security_context_service.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/form_style.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/module_entries.h"
#include "ui/navigator.h"
#include "ui/theme/icon_view.h"
#include "ui/theme/styled_label.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

DashboardPage::DashboardPage(PageServices& services, QWidget* parent) : Page(parent), m_services(services) {
    setObjectName(QStringLiteral("dashboard-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_cadre->setBackVisible(false);
    layout->addWidget(m_cadre);

    auto* colonne = new CenteredScrollColumn(960);
    colonne->setCentrageVertical(false);
    colonne->setMarges(24, 28);
    auto* carte = new Card;
    carte->setObjectName(QStringLiteral("dashboard-welcome"));
    auto* ligne = new QHBoxLayout;
    ligne->setSpacing(18);
    auto* icone = new IconView(Icones::Icone::Magasin, 48);
    ligne->addWidget(icone, 0, Qt::AlignTop);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(6);
    m_bienvenue = new StyledLabel;
    m_bienvenue->setObjectName(QStringLiteral("dashboard-welcome-title"));
    m_bienvenue->setTaille(20, QFont::Bold);
    m_identite = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_identite->setObjectName(QStringLiteral("dashboard-user"));
    m_identite->setTaille(12);
    m_contexte = new StyledLabel({}, StyledLabel::Role::Primaire);
    m_contexte->setObjectName(QStringLiteral("dashboard-context"));
    m_contexte->setTaille(12, QFont::DemiBold);
    textes->addWidget(m_bienvenue);
    textes->addWidget(m_identite);
    textes->addWidget(m_contexte);
    ligne->addLayout(textes, 1);
    carte->contenu()->addLayout(ligne);
    colonne->colonne()->addWidget(carte);
    // The destinations every subsystem registered, in their order, each under its rights.
    if (m_services.modules) {
        for (const EntreeModule& entree : m_services.modules->navigation()) {
            colonne->colonne()->addWidget(construireCarteEntreeModule(entree, m_services, this));
        }
    }
    m_cadre->setBody(colonne);

    m_cadre->addAction(QStringLiteral("dashboard-change-establishment"), Icones::icone(Icones::Icone::Magasin, Qt::white),
                       QString(), [this] { changerEtablissement(); });
    m_cadre->addAction(QStringLiteral("dashboard-settings"), Icones::icone(Icones::Icone::Parametres, Qt::white),
                       QString(), [this] { ouvrirParametres(); });
    QToolButton* sortie = m_cadre->addAction(QStringLiteral("dashboard-sign-out"),
                                             Icones::icone(Icones::Icone::Deconnexion, Qt::white), QString(),
                                             [this] { demanderDeconnexion(); });
    sortie->setIconSize(QSize(24, 24));

    // The statistics wait for the rights to be current.
    try {
        m_services.securite.recharger();
    } catch (const std::exception& erreur) {
        qWarning().noquote() << "[tableau de bord] Rechargement des droits impossible :" << erreur.what();
    }
    m_droitsRecharges = true;
    connect(&m_services.securite.session(), &AuthSessionNotifier::changed, this,
            [this] { majIdentite(); }, Qt::QueuedConnection);
    connectRetranslation();
}

void DashboardPage::retranslate() {
    m_cadre->setTitle(selonLangue(QStringLiteral("Tableau de bord"), QStringLiteral("Dashboard")));
    const QList<QPair<QString, QString>> infobulles = {
        {QStringLiteral("dashboard-sign-out"), selonLangue(QStringLiteral("Déconnexion"), QStringLiteral("Sign out"))},
        {QStringLiteral("dashboard-settings"), selonLangue(QStringLiteral("Paramètres"), QStringLiteral("Settings"))},
        {QStringLiteral("dashboard-change-establishment"),
         selonLangue(QStringLiteral("Changer d’établissement"), QStringLiteral("Change establishment"))}};
    for (const auto& [nom, texte] : infobulles) {
        if (auto* bouton = m_cadre->findChild<QToolButton*>(nom)) {
            bouton->setToolTip(texte);
            bouton->setAccessibleName(texte);
        }
    }
    majIdentite();
}

void DashboardPage::majIdentite() {
    const std::optional<AuthResult> courant = m_services.securite.courant();
    const QString nom = courant ? courant->utilisateur.nomComplet : QString();
    m_bienvenue->setText(nom.isEmpty() ? selonLangue(QStringLiteral("Bienvenue"), QStringLiteral("Welcome"))
                                       : selonLangue(QStringLiteral("Bienvenue, %1"), QStringLiteral("Welcome, %1")).arg(nom));
    m_identite->setText(courant ? QStringLiteral("%1 · %2").arg(courant->utilisateur.nomUtilisateur, courant->role.nom)
                                : QString());
    m_contexte->setText(courant ? QStringLiteral("%1 — %2").arg(courant->entreprise.nomAffiche(),
                                                              courant->etablissementActif.nom)
                                : QString());
}

void DashboardPage::ouvrirParametres() {
    if (Navigator* navigateur = Navigator::of(this)) {
        navigateur->push(new SettingsPage(m_services));
    }
}

void DashboardPage::changerEtablissement() {
    EnterpriseContextSelector::afficherSelecteurEtablissement(
        this, m_services.contexte, m_services.entreprises, m_services.etablissements, {}, [this](const QString& erreur) {
        MessageBar::show(this,
                         selonLangue(QStringLiteral("Impossible de changer d’établissement : "),
                             QStringLiteral("Unable to switch establishment: ")) +
                             erreur,
                         MessageBar::Kind::Error);
    });
}

void DashboardPage::demanderDeconnexion() {
    ConfirmationDialog::demander(
        this, selonLangue(QStringLiteral("Déconnexion"), QStringLiteral("Sign out")),
        selonLangue(QStringLiteral("Voulez-vous vraiment vous déconnecter ?"),
            QStringLiteral("Do you really want to sign out?")),
        selonLangue(QStringLiteral("Se déconnecter"), QStringLiteral("Sign out")),
        selonLangue(QStringLiteral("Annuler"), QStringLiteral("Cancel")), [pageVivante = QPointer<DashboardPage>(this)](bool confirme) {
            if (confirme && pageVivante) {
                pageVivante->deconnecter();
            }
        });
}

void DashboardPage::deconnecter() {
    try {
        m_services.authentification.deconnecter();
    } catch (const std::exception& erreur) {
        MessageBar::showFailure(
            this, selonLangue(QStringLiteral("Déconnexion impossible : "), QStringLiteral("Unable to sign out: ")), erreur);
    }
}

} // namespace zelvan
