#include "sync_engine/ui/synchronisation_outbox_page.h"

#include "core/zelvan_exception.h"
#include "sync/sync_failure.h"
#include "sync_engine/file_synchronisation.h"
#include "sync_engine/synchronisation_statut.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
const QString actionReessayer = QStringLiteral("reessayer");

// The stored text is "<category>: <message>"; the category is read back so that the user
// gets the sentence of that failure, never the stored text itself.
std::exception_ptr echecStocke(const QString& texte) {
    for (const SyncFailureCategory c :
         {SyncFailureCategory::NetworkTransient, SyncFailureCategory::ServerUnavailable,
          SyncFailureCategory::Timeout, SyncFailureCategory::Authentication,
          SyncFailureCategory::Authorization, SyncFailureCategory::ContractPermanent,
          SyncFailureCategory::BusinessConflict, SyncFailureCategory::CertificateMismatch,
          SyncFailureCategory::DeviceRevoked, SyncFailureCategory::ServerIdentityMismatch}) {
        const QString prefixe = nomSyncFailureCategory(c) + QStringLiteral(":");
        if (texte.startsWith(prefixe))
            return std::make_exception_ptr(SyncFailure(c, texte.mid(prefixe.size()).trimmed()));
    }
    return std::make_exception_ptr(ZelvanException(texte));
}

QString heureLocale(const QString& utc) {
    const QDateTime t = QDateTime::fromString(utc, Qt::ISODateWithMs);
    if (!t.isValid())
        return utc;
    return t.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss.zzz"));
}

QColor couleurStatut(SyncOutboxStatus statut) {
    switch (statut) {
    case SyncOutboxStatus::Synced:
        return QColor::fromRgb(ModuleTheme::success);
    case SyncOutboxStatus::Error:
        return QColor::fromRgb(ModuleTheme::warning);
    case SyncOutboxStatus::DeadLetter:
        return QColor::fromRgb(ModuleTheme::error);
    case SyncOutboxStatus::Pending:
    case SyncOutboxStatus::Processing:
        break;
    }
    return QColor::fromRgb(ModuleTheme::information);
}
} // namespace

void SynchronisationOutboxModele::remplacer(const QList<SyncOutboxEvent>& evenements) {
    beginResetModel();
    m_evenements = evenements;
    m_cartes.clear();
    m_cartes.resize(m_evenements.size());
    endResetModel();
}

void SynchronisationOutboxModele::ajouter(const QList<SyncOutboxEvent>& evenements) {
    if (evenements.isEmpty())
        return;
    const int debut = static_cast<int>(m_evenements.size());
    beginInsertRows({}, debut, debut + static_cast<int>(evenements.size()) - 1);
    m_evenements += evenements;
    m_cartes.resize(m_evenements.size());
    endInsertRows();
}

void SynchronisationOutboxModele::rafraichir() {
    beginResetModel();
    // The texts follow the language: every card is made again.
    m_cartes.clear();
    m_cartes.resize(m_evenements.size());
    endResetModel();
}

int SynchronisationOutboxModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_evenements.size());
}

QString SynchronisationOutboxModele::libelleStatut(SyncOutboxStatus statut) {
    switch (statut) {
    case SyncOutboxStatus::Pending:
        return Page::selon("En attente", "Pending");
    case SyncOutboxStatus::Processing:
        return Page::selon("En cours", "Processing");
    case SyncOutboxStatus::Synced:
        return Page::selon("Synchronisé", "Synchronized");
    case SyncOutboxStatus::Error:
        return Page::selon("Erreur", "Error");
    case SyncOutboxStatus::DeadLetter:
        return Page::selon("Échec définitif", "Permanent failure");
    }
    return {};
}

QString SynchronisationOutboxModele::libelleOperation(SyncOperation operation) {
    switch (operation) {
    case SyncOperation::Create:
        return Page::selon("Création", "Create");
    case SyncOperation::Update:
        return Page::selon("Modification", "Update");
    case SyncOperation::Delete:
        return Page::selon("Suppression", "Delete");
    }
    return {};
}

QString SynchronisationOutboxModele::texteErreur(const QString& erreurStockee) {
    const MessageSynchronisationUx m =
        SynchronisationMessagePresenter::presenterErreur(echecStocke(erreurStockee));
    return m.titre + QStringLiteral(" : ") + m.texte;
}

bool SynchronisationOutboxModele::reessayable(const SyncOutboxEvent& e) {
    if (e.status != SyncOutboxStatus::Error && e.status != SyncOutboxStatus::DeadLetter)
        return false;
    if (!e.lastError || e.lastError->isEmpty())
        return false;
    return SynchronisationMessagePresenter::presenterErreur(echecStocke(*e.lastError)).retry;
}

ContenuCarte SynchronisationOutboxModele::contenu(int ligne) const {
    if (m_cartes.size() != m_evenements.size()) {
        m_cartes.resize(m_evenements.size());
    }
    std::optional<ContenuCarte>& carte = m_cartes[ligne];
    if (!carte) {
        carte = construire(ligne);
    }
    return *carte;
}

ContenuCarte SynchronisationOutboxModele::construire(int ligne) const {
    const SyncOutboxEvent& e = m_evenements.at(ligne);
    ContenuCarte c;
    c.titre = e.entityType + QStringLiteral(" · ") + libelleOperation(e.operation);
    c.badge = BadgeCarte{libelleStatut(e.status), couleurStatut(e.status)};
    const QColor secondaire = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    const auto ligneTexte = [&](const QString& t, const QColor& couleur = {}, int lignes = 1) {
        LigneCarte l;
        SegmentCarte segment;
        segment.texte = t;
        segment.couleur = couleur.isValid() ? couleur : secondaire;
        l.segments << segment;
        l.lignesMax = lignes;
        c.lignes << l;
    };
    ligneTexte(heureLocale(e.createdAtUtc));
    ligneTexte(Page::selon("Statut : ", "Status: ") + libelleStatut(e.status) +
               Page::selon(" · tentatives : ", " · attempts: ") + QString::number(e.attemptCount));
    ligneTexte(Page::selon("Contexte", "Context") + QStringLiteral(": ") + QString::number(e.entrepriseId) +
               QStringLiteral("/") + QString::number(e.etablissementId));
    if (e.lastError && !e.lastError->isEmpty())
        ligneTexte(texteErreur(*e.lastError), QColor::fromRgb(ModuleTheme::error), 3);
    if (reessayable(e)) {
        ActionCarte action;
        action.id = actionReessayer;
        action.icone = Glyphes::icone(G::Actualiser, QColor::fromRgb(ModuleTheme::primary));
        action.libelle = Page::selon("Réessayer", "Retry");
        c.actions << action;
    }
    return c;
}

QList<SyncOutboxStatus> SynchronisationOutboxPage::filtres() {
    return {SyncOutboxStatus::Pending, SyncOutboxStatus::Error, SyncOutboxStatus::DeadLetter,
            SyncOutboxStatus::Synced};
}

SynchronisationOutboxPage::SynchronisationOutboxPage(FileSynchronisation& file, QWidget* parent)
    : Page(parent), m_file(file) {
    setObjectName(QStringLiteral("synchronisation-outbox-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The frame in the page and its body in the frame before anything fills them: each part
    // then joins the styled tree once, instead of the whole tree being restyled when the
    // frame, then the page, takes it in.
    m_cadre = new ZelvanModuleScaffold;
    layout->addWidget(m_cadre);
    auto* corps = new QWidget;
    auto* colonne = new QVBoxLayout(corps);
    colonne->setContentsMargins(0, 0, 0, 8);
    m_cadre->setBody(corps);
    m_rafraichir = m_cadre->addAction(QStringLiteral("synchronisation-outbox-refresh"),
                                      Glyphes::icone(G::Actualiser, Qt::white), QStringLiteral("Actualiser"),
                                      [this] { charger(); });
    m_liste = new ModelCardListView(860);
    m_liste->setObjectName(QStringLiteral("synchronisation-outbox-list"));
    colonne->addWidget(m_liste, 1);
    m_modele = new SynchronisationOutboxModele(this);
    m_liste->setModele(m_modele);
    m_chips = new FilterChips(QStringLiteral("synchronisation-outbox-filtre-"));
    m_liste->ajouterEntete(m_chips);
    connect(m_chips, &FilterChips::valeurChoisie, this,
            [this](const QVariant& v) { choisirFiltre(static_cast<SyncOutboxStatus>(v.toInt())); });
    connect(m_liste, &ModelCardListView::reessayer, this, &SynchronisationOutboxPage::charger);
    connect(m_liste, &ModelCardListView::actionDeclenchee, this, [this](int ligne, const QString& id) {
        if (id == actionReessayer)
            reessayer(ligne);
    });
    m_plus = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_plus->setObjectName(QStringLiteral("synchronisation-outbox-plus"));
    colonne->addWidget(m_plus, 0, Qt::AlignHCenter);
    connect(m_plus, &QPushButton::clicked, this, &SynchronisationOutboxPage::afficherPlus);
    connectRetranslation();
    charger();
}

void SynchronisationOutboxPage::retranslate() {
    m_cadre->setTitle(selon("File de synchronisation", "Synchronization queue"));
    m_rafraichir->setToolTip(selon("Actualiser", "Refresh"));
    m_rafraichir->setAccessibleName(m_rafraichir->toolTip());
    QList<QPair<QString, QVariant>> options{
        {selon("En attente", "Pending"), static_cast<int>(SyncOutboxStatus::Pending)},
        {selon("Erreurs", "Errors"), static_cast<int>(SyncOutboxStatus::Error)},
        {selon("Bloqués", "Blocked"), static_cast<int>(SyncOutboxStatus::DeadLetter)},
        {selon("Synchronisés", "Synchronized"), static_cast<int>(SyncOutboxStatus::Synced)}};
    m_chips->setOptions(options);
    m_chips->setValeur(static_cast<int>(m_filtre));
    m_plus->setText(selon("Afficher plus", "Show more"));
    m_plus->setAccessibleName(m_plus->text());
    m_modele->rafraichir();
    afficher();
}

void SynchronisationOutboxPage::choisirFiltre(SyncOutboxStatus statut) {
    if (statut == m_filtre && m_charge)
        return;
    m_filtre = statut;
    m_chips->setValeur(static_cast<int>(statut));
    // Another status is another list: the old one must not stand for it meanwhile.
    m_modele->remplacer({});
    m_charge = false;
    charger();
}

void SynchronisationOutboxPage::charger() {
    m_chargement = true;
    afficher();
    lancerPage(std::nullopt);
}

void SynchronisationOutboxPage::afficherPlus() {
    if (m_chargement || m_chargementSuite || !m_pageSuivante || m_modele->evenements().isEmpty())
        return;
    m_chargementSuite = true;
    afficher();
    lancerPage(m_modele->evenements().last().id);
}

void SynchronisationOutboxPage::lancerPage(std::optional<qint64> avantId) {
    const int generation = ++m_generation;
    FileSynchronisation& file = m_file;
    const SyncOutboxStatus statut = m_filtre;
    // One more than a page tells whether another page follows, without counting the rest.
    BackgroundTask::lancer<QList<SyncOutboxEvent>>(
        this,
        [&file, statut, avantId] { return file.page(statut, avantId, FileSynchronisation::taillePage + 1); },
        [this, generation, avantId](const QList<SyncOutboxEvent>& lus) {
            if (generation != m_generation)
                return;
            m_pageSuivante = lus.size() > FileSynchronisation::taillePage;
            const QList<SyncOutboxEvent> page = lus.mid(0, FileSynchronisation::taillePage);
            if (avantId)
                m_modele->ajouter(page);
            else
                m_modele->remplacer(page);
            m_erreur = nullptr;
            m_charge = true;
            m_chargement = false;
            m_chargementSuite = false;
            afficher();
        },
        [this, generation](std::exception_ptr erreur) {
            if (generation != m_generation)
                return;
            // The list already shown stays behind the failure.
            m_erreur = std::move(erreur);
            m_chargement = false;
            m_chargementSuite = false;
            afficher();
        });
}

void SynchronisationOutboxPage::reessayer(int ligne) {
    if (ligne < 0 || ligne >= m_modele->evenements().size())
        return;
    const qint64 id = m_modele->evenements().at(ligne).id;
    FileSynchronisation& file = m_file;
    BackgroundTask::lancer<SyncOutboxEvent>(
        this, [&file, id] { return file.reessayer(id); },
        [this](const SyncOutboxEvent&) {
            MessageBar::show(this, selon("Événement remis en attente.", "Event queued again."),
                             MessageBar::Kind::Success);
            charger();
        },
        [this](std::exception_ptr erreur) {
            const MessageSynchronisationUx m = SynchronisationMessagePresenter::presenterErreur(erreur);
            MessageBar::show(this, m.titre + QStringLiteral(" : ") + m.texte, MessageBar::Kind::Error);
        });
}

void SynchronisationOutboxPage::afficher() {
    m_rafraichir->setEnabled(!m_chargement);
    m_liste->setChargementSuite(m_chargementSuite);
    m_plus->setVisible(m_charge && !m_erreur && m_pageSuivante);
    m_plus->setEnabled(!m_chargementSuite);
    if (m_erreur) {
        const MessageSynchronisationUx m = SynchronisationMessagePresenter::presenterErreur(m_erreur);
        m_liste->afficherErreur(m.titre + QStringLiteral("\n") + m.texte, selon("Réessayer", "Retry"));
    } else if (!m_charge) {
        m_liste->afficherChargement();
    } else if (m_modele->evenements().isEmpty()) {
        m_liste->afficherVide(selon("Aucune opération dans la file.", "No operations in the queue."));
    } else {
        m_liste->afficherElements();
    }
}

} // namespace zelvan
