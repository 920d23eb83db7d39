#include "sync_engine/ui/synchronisation_page.h"

#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "sync_engine/file_synchronisation.h"
#include "sync_engine/synchronisation_service.h"
#include "sync_engine/ui/synchronisation_outbox_page.h"
#include "sync_engine/ui/synchronisation_status_indicator.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;

Card* carte(const QString& nom) {
    auto* c = new Card;
    c->setObjectName(nom);
    c->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    c->contenu()->setContentsMargins(18, 16, 18, 16);
    c->contenu()->setSpacing(8);
    return c;
}

StyledLabel* texte(const QString& nom, const QString& contenu, bool gras = false,
                   StyledLabel::Role role = StyledLabel::Role::Normal) {
    auto* l = new StyledLabel(contenu, role);
    l->setObjectName(nom);
    // Every text of the page is the system's own or a plain value: never read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (gras)
        l->setTaille(l->font().pointSizeF(), QFont::Bold);
    return l;
}

ZelvanButton* bouton(const QString& nom, ZelvanButton::Genre genre, const QString& libelle,
                     std::optional<G> icone = std::nullopt) {
    auto* b = new ZelvanButton(genre, libelle);
    b->setObjectName(nom);
    b->setAccessibleName(libelle);
    if (icone)
        b->setIcone(*icone);
    return b;
}

int rang(ModeSynchronisation mode) {
    switch (mode) {
    case ModeSynchronisation::Local:
        return 0;
    case ModeSynchronisation::Hybride:
        return 1;
    case ModeSynchronisation::Online:
        return 2;
    }
    return 0;
}

QString texteResume(ModeSynchronisation mode, bool moteur) {
    switch (mode) {
    case ModeSynchronisation::Online:
        return Page::selon("Le mode En ligne sera finalisé dans SYNC4.",
                           "Online mode will be finalized in SYNC4.");
    case ModeSynchronisation::Hybride:
        return moteur
                   ? Page::selon("Synchronisation hybride activée.", "Hybrid synchronization enabled.")
                   : Page::selon("Mode hybride sélectionné. Configurez un serveur ZelVan pour synchroniser.",
                                 "Hybrid mode selected. Configure a ZelVan server to synchronize.");
    case ModeSynchronisation::Local:
        break;
    }
    return Page::selon("Mode local : aucun échange réseau.", "Local mode: no network exchange.");
}

QString messageErreur(const std::exception_ptr& erreur) {
    const MessageSynchronisationUx m = SynchronisationMessagePresenter::presenterErreur(erreur);
    return m.titre + QStringLiteral(" : ") + m.texte;
}
} // namespace

SynchronisationPage::SynchronisationPage(Dependances dependances, QWidget* parent)
    : Page(parent), m_dep(std::move(dependances)) {
    setObjectName(QStringLiteral("synchronisation-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    layout->addWidget(m_cadre);
    connect(&m_dep.service, &SynchronisationService::runTermine, this, &SynchronisationPage::runTermine);
    if (m_dep.projection) {
        connect(m_dep.projection, &SynchronisationUxProjectionLive::change, this,
                &SynchronisationPage::etatUxModifie);
    }
    connectRetranslation();
    charger();
}

bool SynchronisationPage::administrateur() const {
    return m_dep.autorisations.peut(PermissionsApplication::parametresModifier);
}

void SynchronisationPage::retranslate() {
    m_cadre->setTitle(selon("Synchronisation", "Synchronization"));
    afficher();
}

void SynchronisationPage::charger() {
    const int generation = ++m_generation;
    SynchronisationService& service = m_dep.service;
    BackgroundTask::lancer<EtatSynchronisation>(
        this, [&service] { return service.etatActuel(); },
        [this, generation](const EtatSynchronisation& etat) {
            if (generation != m_generation)
                return;
            m_etat = etat;
            m_erreur = nullptr;
            m_chargement = false;
            afficher();
        },
        [this, generation](std::exception_ptr erreur) {
            if (generation != m_generation)
                return;
            // The last good state is kept behind the message until a load succeeds.
            m_erreur = std::move(erreur);
            m_chargement = false;
            afficher();
        });
}

void SynchronisationPage::etatUxModifie(const EtatSynchronisationUx&) {
    afficher();
    charger();
}

void SynchronisationPage::connexionChangee(LanSyncConnectivityState etat) {
    m_connexion = etat;
    afficher();
}

void SynchronisationPage::selectionner(ModeSynchronisation mode) {
    if (!m_etat || m_chargement || m_etat->mode == mode)
        return;
    QPointer<SynchronisationPage> page(this);
    auto appliquer = [page, mode] {
        if (!page)
            return;
        page->m_chargement = true;
        page->afficher();
        const int generation = ++page->m_generation;
        SynchronisationService& service = page->m_dep.service;
        BackgroundTask::lancer<EtatSynchronisation>(
            page, [&service, mode] { return service.changerMode(mode); },
            [page, generation](const EtatSynchronisation& etat) {
                if (generation != page->m_generation)
                    return;
                page->m_etat = etat;
                page->m_erreur = nullptr;
                page->m_chargement = false;
                page->afficher();
            },
            [page, generation](std::exception_ptr erreur) {
                if (generation != page->m_generation)
                    return;
                page->m_erreur = std::move(erreur);
                page->m_chargement = false;
                page->afficher();
            });
    };
    if (rang(mode) <= rang(m_etat->mode)) {
        appliquer();
        return;
    }
    ConfirmationDialog::demander(
        this, selon("Changer le mode de fonctionnement ?", "Change operating mode?"),
        selon("Le mode sélectionné modifiera la façon dont vos données seront gérées lorsque la "
              "synchronisation "
              "cloud sera activée. Aucun transfert n’est effectué dans cette version.",
              "The selected mode will change how your data is managed when cloud synchronization is enabled. "
              "No "
              "transfer is performed in this version."),
        selon("Confirmer", "Confirm"), selon("Annuler", "Cancel"), [appliquer](bool oui) {
            if (oui)
                appliquer();
        });
}

void SynchronisationPage::synchroniser() {
    if (m_synchronisationEnCours || m_bootstrapEnCours || m_rapprochementEnCours)
        return;
    m_synchronisationEnCours = true;
    afficher();
    try {
        // Only posts the request to the sync thread: the answer is `runTermine`.
        m_dep.service.synchroniserMaintenant();
    } catch (...) {
        const std::exception_ptr erreur = std::current_exception();
        m_synchronisationEnCours = false;
        afficher();
        MessageBar::show(this, messageErreur(erreur), MessageBar::Kind::Error);
    }
}

void SynchronisationPage::runTermine(const IssueSynchronisationMaintenant& issue) {
    // Runs the scheduler starts by itself reach the page through the projection, not here.
    if (!m_synchronisationEnCours)
        return;
    m_synchronisationEnCours = false;
    if (issue.resultat) {
        charger();
        MessageBar::show(this, messageTermine(*issue.resultat), MessageBar::Kind::Success);
    } else {
        if (issue.serveurContientDonnees)
            m_rapprochementPropose = true;
        if (!issue.message.isEmpty())
            qWarning().noquote() << QStringLiteral("[ZELVAN_SYNC_REAL_ERROR] type=run error=") +
                                        issue.message;
        MessageBar::show(
            this, issue.message.isEmpty() ? SynchronisationService::messageDejaEnCours() : issue.message,
            MessageBar::Kind::Error);
    }
    afficher();
}

void SynchronisationPage::initialiserServeur() {
    if (!m_dep.initialiserServeur || m_synchronisationEnCours || m_bootstrapEnCours || m_rapprochementEnCours)
        return;
    QPointer<SynchronisationPage> page(this);
    ConfirmationDialog::demander(
        this, selon("Initialiser le serveur ?", "Initialize the server?"),
        selon(
            "Cette opération envoie le snapshot local des produits et clients vers un serveur vide. Elle est "
            "réservée au premier passage de Local vers Hybride. Si le serveur contient déjà des données, "
            "l’initialisation sera refusée sans fusion silencieuse.",
            "This operation sends the local product and customer snapshot to an empty server. It is reserved "
            "for the first switch from Local to Hybrid. If the server already contains data, initialization "
            "will be refused without silently merging it."),
        selon("Initialiser", "Initialize"), selon("Annuler", "Cancel"), [page](bool oui) {
            if (!oui || !page)
                return;
            page->m_bootstrapEnCours = true;
            page->afficher();
            page->m_dep.initialiserServeur([page](IssueInitialisation issue) {
                if (!page)
                    return;
                page->m_bootstrapEnCours = false;
                if (issue.serveurContientDonnees) {
                    page->m_rapprochementPropose = true;
                    MessageBar::show(
                        page,
                        selon("Le serveur contient déjà des données : rapprochez cet appareil pour "
                              "envoyer puis recevoir les données.",
                              "The server already holds data: reconcile this device to upload "
                              "then receive the data."),
                        MessageBar::Kind::Warning);
                } else if (issue.erreur) {
                    MessageBar::show(page, messageErreur(issue.erreur), MessageBar::Kind::Error);
                } else {
                    MessageBar::show(
                        page,
                        selon("Initialisation du serveur terminée.", "Server initialization completed."),
                        MessageBar::Kind::Success);
                }
                page->afficher();
            });
        });
}

void SynchronisationPage::rapprocher() {
    if (!m_dep.rapprocher || m_synchronisationEnCours || m_bootstrapEnCours || m_rapprochementEnCours)
        return;
    m_rapprochementEnCours = true;
    afficher();
    QPointer<SynchronisationPage> page(this);
    m_dep.rapprocher([page](std::exception_ptr erreur) {
        if (!page)
            return;
        page->m_rapprochementEnCours = false;
        if (erreur) {
            MessageBar::show(page, messageErreur(erreur), MessageBar::Kind::Error);
        } else {
            page->m_rapprochementPropose = false;
            MessageBar::show(page, selon("Rapprochement terminé.", "Reconciliation completed."),
                             MessageBar::Kind::Success);
            page->charger();
        }
        page->afficher();
    });
}

void SynchronisationPage::ouvrirFile() {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur || !m_dep.file)
        return;
    navigateur->push(new SynchronisationOutboxPage(*m_dep.file));
}

void SynchronisationPage::ouvrirConflits() {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur || !m_dep.pageConflits)
        return;
    QPointer<SynchronisationPage> page(this);
    navigateur->push(m_dep.pageConflits(), [page](const QVariant&) {
        if (page)
            page->charger();
    });
}

void SynchronisationPage::ouvrirReseauLocal() {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur || !m_dep.pageReseauLocal)
        return;
    QPointer<SynchronisationPage> page(this);
    navigateur->push(m_dep.pageReseauLocal(), [page](const QVariant&) {
        if (page)
            page->charger();
    });
}

void SynchronisationPage::afficher() {
    // The content is small and rebuilt whole: what shows depends on the role, the mode and
    // the flags together.
    QWidget* nouveau = contenu();
    m_cadre->setBody(nouveau);
    m_corps = nouveau;
}

QWidget* SynchronisationPage::contenu() {
    if (m_chargement || (!m_etat && !m_erreur)) {
        auto* attente = new QWidget;
        attente->setObjectName(QStringLiteral("synchronisation-chargement"));
        auto* l = new QVBoxLayout(attente);
        l->addStretch();
        l->addWidget(new CircularProgress(40), 0, Qt::AlignHCenter);
        l->addStretch();
        return attente;
    }
    if (m_erreur) {
        const MessageSynchronisationUx m = SynchronisationMessagePresenter::presenterErreur(m_erreur);
        auto* boite = new QWidget;
        boite->setObjectName(QStringLiteral("synchronisation-erreur"));
        auto* l = new QVBoxLayout(boite);
        l->addStretch();
        auto* titre = texte(QStringLiteral("synchronisation-erreur-titre"), m.titre, true);
        titre->setAlignment(Qt::AlignHCenter);
        auto* corps = texte(QStringLiteral("synchronisation-erreur-texte"), m.texte, false,
                            StyledLabel::Role::Secondaire);
        corps->setAlignment(Qt::AlignHCenter);
        l->addWidget(titre);
        l->addWidget(corps);
        auto* recharger = bouton(QStringLiteral("synchronisation-recharger"), ZelvanButton::Genre::Contour,
                                 selon("Réessayer", "Retry"), G::Actualiser);
        connect(recharger, &QPushButton::clicked, this, [this] {
            m_chargement = true;
            afficher();
            charger();
        });
        l->addWidget(recharger, 0, Qt::AlignHCenter);
        l->addStretch();
        return boite;
    }

    const EtatSynchronisation& e = *m_etat;
    const bool admin = administrateur();
    const bool moteur = static_cast<bool>(m_dep.initialiserServeur) || static_cast<bool>(m_dep.pageConflits);
    auto* colonne = new CenteredScrollColumn(820);
    colonne->setObjectName(QStringLiteral("synchronisation-contenu"));
    colonne->setMarges(ModuleTheme::pagePadding, ModuleTheme::pagePadding);
    QVBoxLayout* c = colonne->colonne();
    c->setSpacing(14);

    if (admin) {
        auto* resume = carte(QStringLiteral("synchronisation-resume-mode"));
        resume->contenu()->addWidget(
            texte(QStringLiteral("synchronisation-resume-texte"), texteResume(e.mode, moteur), true));
        c->addWidget(resume);
        if (m_dep.pageReseauLocal)
            c->addWidget(carteReseauLocal());
        c->addWidget(choixModes());
    }
    c->addWidget(carteEtatUx());
    c->addWidget(carteEtat());

    auto* actions = new QVBoxLayout;
    actions->setSpacing(10);
    const bool occupe = m_synchronisationEnCours || m_bootstrapEnCours || m_rapprochementEnCours;
    if (m_dep.file) {
        auto* file = bouton(QStringLiteral("synchronisation-file"), ZelvanButton::Genre::Contour,
                            selon("Voir la file d’attente", "View queue"), G::ListeCochee);
        connect(file, &QPushButton::clicked, this, &SynchronisationPage::ouvrirFile);
        actions->addWidget(file);
    }
    if (e.mode == ModeSynchronisation::Hybride) {
        const bool reessai =
            e.evenementsEnErreur > 0 || e.etatConnexion == EtatConnexionSynchronisation::Indisponible;
        auto* run = bouton(QStringLiteral("synchronisation-synchroniser"), ZelvanButton::Genre::Plein,
                           reessai ? selon("Réessayer maintenant", "Retry now")
                                   : selon("Synchroniser maintenant", "Synchronize now"),
                           G::Actualiser);
        run->setOccupe(m_synchronisationEnCours);
        run->setEnabled(!occupe);
        connect(run, &QPushButton::clicked, this, &SynchronisationPage::synchroniser);
        actions->addWidget(run);
        if (admin && m_dep.initialiserServeur) {
            auto* init = bouton(
                QStringLiteral("synchronisation-bootstrap"), ZelvanButton::Genre::Contour,
                selon("Initialiser le serveur depuis cet appareil", "Initialize the server from this device"),
                G::FlecheSortie);
            init->setOccupe(m_bootstrapEnCours);
            init->setEnabled(!occupe);
            connect(init, &QPushButton::clicked, this, &SynchronisationPage::initialiserServeur);
            actions->addWidget(init);
        }
        if (admin && m_dep.rapprocher && m_rapprochementPropose) {
            auto* rap = bouton(QStringLiteral("synchronisation-rapprocher"), ZelvanButton::Genre::Plein,
                               selon("Rapprocher", "Reconcile"), G::FlecheDouble);
            rap->setSousTitre(selon("Envoyer les données de cet appareil puis recevoir celles du serveur.",
                                    "Upload this device's data, then receive the server's."));
            rap->setOccupe(m_rapprochementEnCours);
            rap->setEnabled(!occupe);
            connect(rap, &QPushButton::clicked, this, &SynchronisationPage::rapprocher);
            actions->addWidget(rap);
        }
    }
    if (m_dep.pageConflits) {
        auto* conflits = bouton(QStringLiteral("synchronisation-conflits"), ZelvanButton::Genre::Contour,
                                selon("Conflits (", "Conflicts (") + QString::number(e.conflitsOuverts) +
                                    QStringLiteral(")"),
                                G::Avertissement);
        connect(conflits, &QPushButton::clicked, this, &SynchronisationPage::ouvrirConflits);
        actions->addWidget(conflits);
    }
    c->addLayout(actions);
    c->addStretch();
    return colonne;
}

QWidget* SynchronisationPage::carteReseauLocal() {
    auto* reseau = carte(QStringLiteral("synchronisation-reseau-local"));
    reseau->contenu()->addWidget(texte(QStringLiteral("synchronisation-reseau-local-titre"),
                                       selon("Réseau local", "Local network"), true));
    auto* ouvrir =
        bouton(QStringLiteral("synchronisation-reseau-local-ouvrir"), ZelvanButton::Genre::Contour,
               m_dep.appareilPrincipal ? selon("Configurer le serveur LAN", "Configure LAN server")
                                       : selon("Rejoindre un serveur ZelVan", "Join a ZelVan server"),
               m_dep.appareilPrincipal ? G::Parametres : G::Connexion);
    connect(ouvrir, &QPushButton::clicked, this, &SynchronisationPage::ouvrirReseauLocal);
    reseau->contenu()->addWidget(ouvrir, 0, Qt::AlignLeft);
    return reseau;
}

QWidget* SynchronisationPage::choixModes() {
    auto* boite = new QWidget;
    boite->setObjectName(QStringLiteral("synchronisation-modes"));
    auto* l = new QVBoxLayout(boite);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    l->addWidget(texte(QStringLiteral("synchronisation-modes-titre"),
                       selon("Mode de fonctionnement", "Operating mode"), true));
    for (const ModeSynchronisation mode :
         {ModeSynchronisation::Local, ModeSynchronisation::Hybride, ModeSynchronisation::Online}) {
        const bool choisi = m_etat && m_etat->mode == mode;
        auto* option = bouton(QStringLiteral("synchronisation-mode-") + ModeSynchronisationLibelle::nom(mode),
                              choisi ? ZelvanButton::Genre::Plein : ZelvanButton::Genre::Contour,
                              libelleMode(mode), choisi ? G::ValiderCercle : G::PauseCercle);
        option->setSousTitre(sousTitreMode(mode));
        option->setCheckable(true);
        option->setChecked(choisi);
        connect(option, &QPushButton::clicked, this, [this, mode] { selectionner(mode); });
        l->addWidget(option);
    }
    return boite;
}

QWidget* SynchronisationPage::carteEtatUx() {
    auto* ux = carte(QStringLiteral("synchronisation-ux-card"));
    if (!m_dep.projection) {
        ux->contenu()->addWidget(
            texte(QStringLiteral("synchronisation-connexion"), texteConnexion(m_connexion)));
        return ux;
    }
    const EtatSynchronisationUx& v = m_dep.projection->valeur();
    auto* chip = new SynchronisationStatusIndicator(v, false);
    ux->contenu()->addWidget(chip, 0, Qt::AlignLeft);
    ux->contenu()->addWidget(texte(QStringLiteral("synchronisation-ux-description"),
                                   chip->presentation().description, false, StyledLabel::Role::Secondaire));
    if (v.enAttente > 0) {
        ux->contenu()->addWidget(
            texte(QStringLiteral("synchronisation-ux-attente"),
                  QString::number(v.enAttente) + (v.enAttente == 1
                                                      ? selon(" élément en attente", " pending item")
                                                      : selon(" éléments en attente", " pending items"))));
    }
    if (v.bloques > 0 && !v.detail.isEmpty()) {
        auto* bloques = texte(QStringLiteral("synchronisation-ux-bloques"), v.detail);
        bloques->setCouleurFixe(QColor::fromRgb(ModuleTheme::error));
        ux->contenu()->addWidget(bloques);
    }
    if (v.dernierSucces) {
        ux->contenu()->addWidget(
            texte(QStringLiteral("synchronisation-ux-dernier-succes"),
                  selon("Dernière synchronisation : ", "Last synchronization: ") +
                      synchronisationRelativeTime(v.dernierSucces, m_dep.horloge.maintenant())));
    }
    return ux;
}

QWidget* SynchronisationPage::carteEtat() {
    const EtatSynchronisation& e = *m_etat;
    auto* card = carte(QStringLiteral("synchronisation-etat-card"));
    const QDateTime maintenant = m_dep.horloge.maintenant();
    QString connexion;
    switch (e.etatConnexion) {
    case EtatConnexionSynchronisation::Disponible:
        connexion = selon("Serveur accessible", "Server available");
        break;
    case EtatConnexionSynchronisation::Indisponible:
        connexion = selon("Serveur indisponible", "Server unavailable");
        break;
    case EtatConnexionSynchronisation::Inconnue:
        connexion = selon("Inconnue", "Unknown");
        break;
    }
    const QList<QPair<QString, QString>> lignes{
        {selon("Appareil", "Device"), e.appareilId},
        {selon("Entreprise", "Business"), QString::number(e.entrepriseId)},
        {selon("Établissement", "Establishment"), QString::number(e.etablissementId)},
        {selon("En attente", "Pending"), QString::number(e.evenementsEnAttente)},
        {selon("Erreurs", "Errors"), QString::number(e.evenementsEnErreur)},
        {selon("Conflits", "Conflicts"), QString::number(e.conflitsOuverts)},
        {selon("En cours", "In progress"),
         e.synchronisationEnCours ? selon("1 ou plus", "1 or more") : QStringLiteral("0")},
        {selon("Connexion", "Connection"), connexion},
        {selon("Dernière synchronisation", "Last synchronization"),
         synchronisationRelativeTime(e.derniereSynchronisation, maintenant)},
        {selon("Dernier succès", "Last success"), synchronisationRelativeTime(e.dernierSucces, maintenant)},
        {selon("Prochaine tentative", "Next attempt"),
         e.prochaineTentative ? synchronisationRelativeTime(e.prochaineTentative, maintenant)
                              : selon("Aucune", "None")},
    };
    int n = 0;
    for (const auto& [libelle, valeur] : lignes) {
        auto* l = texte(QStringLiteral("synchronisation-info-libelle-%1").arg(n), libelle, true);
        auto* v = texte(QStringLiteral("synchronisation-info-%1").arg(n), valeur);
        v->setWordWrap(false);
        card->contenu()->addWidget(l);
        card->contenu()->addWidget(v);
        if (n == 4 && e.evenementsBloques > 0)
            v->setCouleurFixe(QColor::fromRgb(ModuleTheme::error));
        ++n;
    }
    return card;
}

QString SynchronisationPage::texteConnexion(std::optional<LanSyncConnectivityState> etat) {
    if (etat) {
        switch (*etat) {
        case LanSyncConnectivityState::AuthenticationRequired:
            return selon("Authentification LAN refusée : vérifiez l’association avant de réessayer.",
                         "LAN authentication refused: check pairing before trying again.");
        case LanSyncConnectivityState::CertificateChanged:
            return selon("Identité ou certificat du serveur différent : connexion bloquée.",
                         "The server identity or certificate changed: connection blocked.");
        case LanSyncConnectivityState::Reconnecting:
            return selon("Recherche du serveur LAN associé…", "Searching for the paired LAN server…");
        case LanSyncConnectivityState::ServerAbsent:
            return selon("Serveur LAN indisponible. Nouvelle tentative automatique différée.",
                         "LAN server unavailable. Automatic retry postponed.");
        case LanSyncConnectivityState::Synchronizing:
            return selon("Synchronisation LAN en cours…", "LAN synchronization in progress…");
        case LanSyncConnectivityState::Synchronized:
            return selon("Dernier cycle LAN terminé.", "Last LAN cycle completed.");
        case LanSyncConnectivityState::Conflict:
            return selon("Conflit métier à examiner.", "Business conflict requires review.");
        default:
            break;
        }
    }
    return selon("Moteur LAN en attente.", "LAN engine waiting.");
}

QString SynchronisationPage::messageTermine(const SynchronisationRunResult& r) {
    // Every event that left this device counts as sent, whatever the server answered.
    const qint64 envoyes = r.acceptedCount + r.rejectedCount + r.conflictCount;
    return francais() ? QStringLiteral("Synchronisation terminée : %1 envoyé(s), %2 reçu(s), %3 conflit(s).")
                            .arg(envoyes)
                            .arg(r.receivedCount)
                            .arg(r.conflictCount)
                      : QStringLiteral("Synchronization completed: %1 sent, %2 received, %3 conflict(s).")
                            .arg(envoyes)
                            .arg(r.receivedCount)
                            .arg(r.conflictCount);
}

QString SynchronisationPage::libelleMode(ModeSynchronisation mode) {
    switch (mode) {
    case ModeSynchronisation::Hybride:
        return selon("Hybride", "Hybrid");
    case ModeSynchronisation::Online:
        return selon("En ligne", "Online");
    case ModeSynchronisation::Local:
        break;
    }
    return QStringLiteral("Local");
}

QString SynchronisationPage::sousTitreMode(ModeSynchronisation mode) {
    switch (mode) {
    case ModeSynchronisation::Hybride:
        return selon(
            "Les données restent disponibles hors ligne et sont synchronisées avec le serveur ZelVan "
            "configuré.",
            "Data remains available offline and is synchronized with the configured ZelVan server.");
    case ModeSynchronisation::Online:
        return selon("Les données seront centralisées sur ZelVan Cloud.\nFinalisation prévue dans SYNC4.",
                     "Data will be centralized in ZelVan Cloud.\nFinalization planned in SYNC4.");
    case ModeSynchronisation::Local:
        break;
    }
    return selon("Les données restent sur cet appareil.", "Data stays on this device.");
}

} // namespace zelvan
