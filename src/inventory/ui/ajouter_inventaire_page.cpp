#include "inventory/ui/ajouter_inventaire_page.h"

#include "catalogue/produit_service.h"
#include "catalogue/session_scan_produit_controller.h"
#include "catalogue/ui/barcode_keyboard_listener.h"
#include "catalogue/ui/scan_continu_panel.h"
#include "core/message_erreur_application_service.h"
#include "core/permissions_application.h"
#include "inventory/brouillon_scan_inventaire.h"
#include "inventory/inventaire_exception.h"
#include "inventory/inventaire_scan_continu_controller.h"
#include "inventory/inventaire_service.h"
#include "inventory/ui/cloture_inventaire_page.h"
#include "inventory/ui/dialogues_inventaire.h"
#include "inventory/ui/historique_scans_inventaire.h"
#include "inventory/ui/tableau_bord_inventaire_widget.h"
#include "security/security_context_service.h"
#include "ui/background_task.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/search_field.h"
#include "ui/layout/card.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/lists/status_chip.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {

using G = Glyphes::Glyphe;
constexpr double tolerance = 0.000001;
const QColor grisBleu = QColor(0x45, 0x5A, 0x64);
const QColor rouge700 = QColor(0xD3, 0x2F, 0x2F);

std::pair<QString, QColor> badge(const QString& statut) {
    if (statut == Inventaire::statutBrouillon())
        return {Page::selon("Brouillon", "Draft"), QColor::fromRgb(ModuleTheme::warning)};
    if (statut == Inventaire::statutValide())
        return {Page::selon("Validés", "Validated"), QColor::fromRgb(ModuleTheme::success)};
    return {statut, grisBleu};
}

// How a line's stored difference reads on its card.
std::pair<QString, QColor> presentationEcart(const std::optional<double>& ecart) {
    if (!ecart)
        return {Page::selon("Non compté", "Not counted"), grisBleu};
    if (std::fabs(*ecart) <= tolerance)
        return {Page::selon("Conformes", "Matching"), QColor::fromRgb(ModuleTheme::success)};
    if (*ecart > 0)
        return {Page::selon("Excédent de ", "Surplus of ") + formaterQuantiteInventaire(*ecart),
                QColor::fromRgb(ModuleTheme::success)};
    return {Page::selon("Manquant de ", "Shortage of ") + formaterQuantiteInventaire(-*ecart), rouge700};
}

LigneCarte ligneTexte(const QString& texte, const QColor& couleur, bool gras = false, qreal taille = 10.5,
                      const QColor& fond = {}) {
    LigneCarte l;
    l.segments << SegmentCarte{texte, couleur, gras, false, {}};
    l.taillePoints = taille;
    l.fond = fond;
    return l;
}

// Whether a line read again shows as the one on screen: every field its card shows.
bool memeLigne(const DetailInventaire& a, const DetailInventaire& b) {
    return a.id == b.id && a.produitId == b.produitId && a.inventaireId == b.inventaireId &&
           a.stockTheorique == b.stockTheorique && a.stockPhysique == b.stockPhysique && a.ecart == b.ecart &&
           a.produitNom == b.produitNom && a.unite == b.unite && a.observation == b.observation &&
           a.dateModification == b.dateModification && a.dateCreation == b.dateCreation;
}

} // namespace

std::optional<QList<qsizetype>> lignesChangees(const QList<DetailInventaire>& avant,
                                               const QList<DetailInventaire>& apres) {
    if (avant.size() != apres.size())
        return std::nullopt;
    QList<qsizetype> changees;
    for (qsizetype i = 0; i < apres.size(); ++i) {
        const DetailInventaire& a = avant.at(i);
        const DetailInventaire& b = apres.at(i);
        if (a.id != b.id)
            return std::nullopt;
        if (!memeLigne(a, b))
            changees << i;
    }
    return changees;
}

namespace {} // namespace

struct AjouterInventairePage::Lecture {
    std::optional<Inventaire> inventaire;
    QList<DetailInventaire> lignes;
    // The active products and their unit costs, sorted out on the worker: 100 000 rows
    // are not for the window's thread.
    std::optional<QList<Produit>> produits;
    QHash<qint64, double> couts;
    // A read after an operation compares, on the worker too, the lines read with those shown
    // when it left (`affichees`): the ranks of the changed ones, none when lines came, went
    // or moved; and works out the dashboard of the lines read with the costs and the right
    // to values of that moment.
    QList<DetailInventaire> affichees;
    std::optional<QList<qsizetype>> changees;
    std::optional<TableauBordInventaire> tableau;
    QHash<qint64, double> coutsTableau;
    bool valeurs = false;
};

bool ligneVisible(const DetailInventaire& l, FiltreInventaireTempsReel filtre, const QString& cle,
                  std::optional<qint64> misEnEvidence) {
    if (misEnEvidence && l.produitId == *misEnEvidence)
        return true;
    if (!garde(filtre, l))
        return false;
    return cle.isEmpty() || l.produitNom.toLower().contains(cle);
}

QList<DetailInventaire> lignesVisibles(const QList<DetailInventaire>& lignes,
                                       FiltreInventaireTempsReel filtre, const QString& recherche,
                                       std::optional<qint64> misEnEvidence) {
    const QString cle = recherche.trimmed().toLower();
    // Nothing filtered: the list shown is the page's own, shared rather than copied line by line.
    if (filtre == FiltreInventaireTempsReel::tous && cle.isEmpty())
        return lignes;
    QList<DetailInventaire> visibles;
    visibles.reserve(lignes.size());
    for (const DetailInventaire& l : lignes) {
        if (ligneVisible(l, filtre, cle, misEnEvidence))
            visibles << l;
    }
    return visibles;
}

bool LignesComptageModele::remplacerLigne(const DetailInventaire& ligne, bool visible) {
    qsizetype rang = -1;
    for (qsizetype i = 0; rang < 0 && i < m_lignes.size(); ++i) {
        if (m_lignes.at(i).produitId == ligne.produitId)
            rang = i;
    }
    if (rang < 0)
        return !visible;
    if (!visible)
        return false;
    m_lignes[rang] = ligne;
    emit dataChanged(index(static_cast<int>(rang)), index(static_cast<int>(rang)));
    return true;
}

bool LignesComptageModele::afficher(QList<DetailInventaire> lignes, bool modifiable, bool occupe,
                                    std::optional<qint64> misEnEvidence) {
    // The same lines in the same order (a count, the busy flag): the cards are redrawn in
    // place, so that the list keeps its scroll position and its current card.
    bool memes = lignes.size() == m_lignes.size();
    for (qsizetype i = 0; memes && i < lignes.size(); ++i)
        memes = lignes[i].id == m_lignes[i].id;
    if (memes) {
        m_lignes = std::move(lignes);
        m_modifiable = modifiable;
        m_occupe = occupe;
        m_misEnEvidence = misEnEvidence;
        if (!m_lignes.isEmpty())
            emit dataChanged(index(0), index(static_cast<int>(m_lignes.size()) - 1));
        return false;
    }
    beginResetModel();
    m_lignes = std::move(lignes);
    m_modifiable = modifiable;
    m_occupe = occupe;
    m_misEnEvidence = misEnEvidence;
    endResetModel();
    return true;
}

void LignesComptageModele::reprendre(QList<DetailInventaire> lignes, const QList<qsizetype>& changees) {
    m_lignes = std::move(lignes);
    for (const qsizetype rang : changees)
        emit dataChanged(index(static_cast<int>(rang)), index(static_cast<int>(rang)));
}

bool LignesComptageModele::memeEtat(bool modifiable, bool occupe, std::optional<qint64> misEnEvidence) const {
    return m_modifiable == modifiable && m_occupe == occupe && m_misEnEvidence == misEnEvidence;
}

int LignesComptageModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_lignes.size());
}

ContenuCarte LignesComptageModele::contenu(int ligne) const {
    ContenuCarte c;
    if (ligne < 0 || ligne >= m_lignes.size())
        return c;
    const DetailInventaire& d = m_lignes.at(ligne);
    const bool enEvidence = m_misEnEvidence && d.produitId == *m_misEnEvidence;
    const QColor fond = enEvidence ? QColor(0xDB, 0xE6, 0xFB) : QColor();
    const QColor secondaire = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    c.titre = d.produitNom;
    c.bordure = enEvidence ? QColor::fromRgb(ModuleTheme::primary) : QColor::fromRgb(ModuleTheme::divider);
    // Every card has the same three lines, so that the list measures one card for all: a
    // 5 000-line draft is laid out at once after each count.
    const QString unite = d.unite.value_or(QString()).trimmed();
    QString stocks =
        unite.isEmpty() ? QString() : Page::selon("Unité : ", "Unit: ") + unite + QStringLiteral("  ·  ");
    stocks += Page::selon("Stock théorique", "Theoretical stock") + QStringLiteral(" : ") +
              formaterQuantiteInventaire(d.stockTheorique) + QStringLiteral("  ·  ") +
              Page::selon("Stock compté", "Counted stock") + QStringLiteral(" : ") +
              (d.stockPhysique ? formaterQuantiteInventaire(*d.stockPhysique)
                               : Page::selon("Non compté", "Not counted"));
    c.lignes << ligneTexte(stocks, secondaire, false, 10.5, fond);
    const auto [texteEcart, couleurEcart] = presentationEcart(d.ecart);
    c.lignes << ligneTexte(texteEcart, couleurEcart, true, 10.5, fond);
    QString pied = Page::selon("Dernière modification : ", "Last modified: ") +
                   d.dateModification.toString(QStringLiteral("dd/MM/yyyy"));
    const QString observation = d.observation.value_or(QString()).trimmed();
    if (!observation.isEmpty())
        pied += QStringLiteral("  ·  ") + Page::selon("Observation : ", "Observation: ") + observation;
    c.lignes << ligneTexte(pied, QColor::fromRgb(ModuleTheme::hint), false, 9, fond);
    if (m_modifiable) {
        c.actions << ActionCarte{
            actionCompter(), Glyphes::icone(G::Crayon, QColor::fromRgb(ModuleTheme::primary)),
            d.estCompte() ? Page::selon("Modifier", "Edit") : Page::selon("Saisir", "Enter"), !m_occupe};
        c.actions << ActionCarte{actionSupprimer(),
                                 Glyphes::icone(G::Corbeille, QColor::fromRgb(ModuleTheme::error)),
                                 Page::selon("Supprimer la ligne", "Delete line"), !m_occupe};
        c.activable = true;
    }
    return c;
}

AjouterInventairePage::AjouterInventairePage(qint64 inventaireId, ServicesPagesInventaire services,
                                             QWidget* parent)
    : Page(parent), m_inventaireId(inventaireId), m_services(services),
      m_dateInventaire(QDateTime::currentDateTime()), m_scan(services.scan) {
    setObjectName(QStringLiteral("ajouter-inventaire-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_cadre->setBackHandler([this] { quitter(); });
    // The frame, the list and its header are put in place while they are still empty: a
    // widget moved under a new parent has its whole tree's style worked out again, which for
    // the filled header and dashboard cost the opening tens of milliseconds per move.
    if (m_scan) {
        // The wedge reader hears the whole page, while a session runs and nothing is applied.
        QPointer<AjouterInventairePage> page(this);
        m_lecteur = new BarcodeKeyboardListener(
            m_cadre,
            [page](const QString& code) {
                if (page)
                    page->traiterCodeScanne(code, SourceScanProduit::hid);
            },
            false, std::chrono::milliseconds(90), m_scan->monotone);
        layout->addWidget(m_lecteur);
    } else {
        layout->addWidget(m_cadre);
    }
    m_occupe = new QLabel;
    m_occupe->setObjectName(QStringLiteral("inventory-count-busy"));
    m_occupe->setPixmap(Glyphes::pixmap(G::Sablier, Qt::white, 18));
    m_occupe->hide();
    m_cadre->addActionWidget(m_occupe);
    m_cadre->addAction(QStringLiteral("inventory-count-reload"), Glyphes::icone(G::Actualiser, Qt::white),
                       selon("Actualiser", "Refresh"), [this] { charger(true); });

    m_liste = new ModelCardListView(960);
    m_liste->setObjectName(QStringLiteral("inventory-count-lines"));
    m_modele = new LignesComptageModele(this);
    m_liste->setModele(m_modele);
    m_liste->setIconeVide(G::Boite, QColor(0x90, 0xA4, 0xAE), 48);
    m_cadre->setBody(m_liste);

    m_entetes = new QWidget;
    auto* ve = new QVBoxLayout(m_entetes);
    ve->setContentsMargins(0, 0, 0, 0);
    ve->setSpacing(12);
    m_entetes->hide();
    m_liste->ajouterEntete(m_entetes);

    m_barreBas = new QWidget;
    m_barreBas->setObjectName(QStringLiteral("inventory-count-actions"));
    auto* hb = new QHBoxLayout(m_barreBas);
    hb->setContentsMargins(16, 8, 16, 8);
    hb->setSpacing(12);
    m_barreBas->hide();
    m_cadre->setBottomBar(m_barreBas);
    hb->addStretch(1);
    m_enregistrer = new OutlinedButton;
    m_enregistrer->setObjectName(QStringLiteral("inventory-count-save"));
    hb->addWidget(m_enregistrer);
    m_valider = new PrimaryButton;
    m_valider->setObjectName(QStringLiteral("inventory-count-validate"));
    hb->addWidget(m_valider);
    m_ajouter = new QPushButton;
    m_ajouter->setObjectName(QStringLiteral("inventory-count-add"));
    m_ajouter->setIcon(Glyphes::icone(G::Plus, Qt::white));
    m_ajouter->setIconSize(QSize(24, 24));
    // The label first: the frame sizes an extended button after it.
    m_ajouter->setText(selon("Ajouter le produit", "Add product"));
    m_cadre->setFloatingActionButton(m_ajouter);
    m_ajouter->hide();
    construireScan();

    connect(m_liste, &ModelCardListView::reessayer, this, [this] { charger(true); });
    connect(m_liste, &ModelCardListView::carteActivee, this, &AjouterInventairePage::saisirComptage);
    connect(m_liste, &ModelCardListView::actionDeclenchee, this, [this](int ligne, const QString& id) {
        if (id == LignesComptageModele::actionSupprimer())
            supprimerLigne(ligne);
        else
            saisirComptage(ligne);
    });
    connect(m_enregistrer, &QPushButton::clicked, this, &AjouterInventairePage::enregistrerBrouillon);
    connect(m_valider, &QPushButton::clicked, this, &AjouterInventairePage::validerInventaire);
    connect(m_ajouter, &QPushButton::clicked, this, &AjouterInventairePage::ajouterProduit);
    connectRetranslation();
    charger(true);
    // The header, the dashboard and the scanning's panel wait under the progress until the
    // draft is read: they are built over the next turns of the event loop, one part a turn,
    // so that opening the page never holds the window for all of them at once.
    planifierConstruction();
}

void AjouterInventairePage::planifierConstruction() {
    QPointer<AjouterInventairePage> page(this);
    // A timer of 1 ms, not 0: a zero timer is a posted call, and the calls each part posts for
    // the next would all run in one pass of the event loop, holding the window for all of them;
    // behind a timer, the paints and input that came meanwhile go between two parts.
    QTimer::singleShot(1, Qt::PreciseTimer, this, [page] {
        if (page && page->construireEtape())
            page->planifierConstruction();
    });
}

bool AjouterInventairePage::construireEtape() {
    if (!m_haut) {
        construireEntete();
        return true;
    }
    if (!m_tableauBord) {
        // Made apart from the page, then put in its place in the turn after: made inside the
        // page's tree, its many styled labels cost more than the two turns together.
        m_tableauBord = new TableauBordInventaireWidget(false);
        return true;
    }
    if (!m_tableauBord->parentWidget()) {
        placerTableauBord();
        return m_scan != nullptr;
    }
    if (m_scan && !m_zoneScan)
        construireZoneScan();
    return false;
}

void AjouterInventairePage::assurerConstruction() const {
    // The parts not built yet are built now, for a caller that needs them before their turn.
    auto* page = const_cast<AjouterInventairePage*>(this);
    while (page->construireEtape()) {
    }
}

void AjouterInventairePage::construireEntete() {
    // The band, its scroll area and the search are put in place while still empty: the
    // header's few widgets then join a tree that is styled once.
    auto* ve = static_cast<QVBoxLayout*>(m_entetes->layout());
    // The header and the dashboard scroll in a band of at most half the page, so that the
    // lines keep their room on a short screen.
    m_defilementHaut = new QScrollArea(m_entetes);
    m_defilementHaut->setObjectName(QStringLiteral("inventory-count-top"));
    m_defilementHaut->setFrameShape(QFrame::NoFrame);
    m_defilementHaut->setWidgetResizable(true);
    m_defilementHaut->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_defilementHaut->viewport()->setAutoFillBackground(false);
    ve->addWidget(m_defilementHaut);
    m_haut = new QWidget;
    auto* vh = new QVBoxLayout(m_haut);
    vh->setContentsMargins(0, 0, 0, 0);
    vh->setSpacing(12);
    m_defilementHaut->setWidget(m_haut);
    // After setWidget, which fills the widget's background.
    m_haut->setAutoFillBackground(false);
    // The scanning's panel comes first, where the counter looks while scanning; its history
    // follows the dashboard. Both scroll with the header, within its band.
    m_placeScan = new QWidget(m_haut);
    m_placeScan->setObjectName(QStringLiteral("inventory-count-scanning"));
    m_placeScan->hide();
    vh->addWidget(m_placeScan);
    m_carteEntete = new Card(m_haut);
    m_carteEntete->setObjectName(QStringLiteral("inventory-count-header"));
    m_carteEntete->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    m_carteEntete->contenu()->setContentsMargins(16, 14, 16, 14);
    m_carteEntete->contenu()->setSpacing(10);
    vh->addWidget(m_carteEntete);
    auto* ligneTitre = new QHBoxLayout;
    m_carteEntete->contenu()->addLayout(ligneTitre);
    m_reference = new StyledLabel;
    m_reference->setObjectName(QStringLiteral("inventory-count-reference"));
    m_reference->setTaille(16, QFont::Bold);
    m_reference->setTextFormat(Qt::PlainText);
    ligneTitre->addWidget(m_reference, 1);
    m_statut = new StatusChip;
    m_statut->setObjectName(QStringLiteral("inventory-count-status"));
    m_statut->setTextFormat(Qt::PlainText);
    ligneTitre->addWidget(m_statut, 0, Qt::AlignVCenter);
    m_date = new ChampDate(false);
    m_date->setObjectName(QStringLiteral("inventory-count-date"));
    m_carteEntete->contenu()->addWidget(m_date);
    m_observation = new ChampMultiligne(3);
    m_observation->setObjectName(QStringLiteral("inventory-count-observation"));
    m_carteEntete->contenu()->addWidget(m_observation);
    m_recherche = new SearchField(m_entetes);
    m_recherche->setObjectName(QStringLiteral("inventory-count-search"));
    ve->addWidget(m_recherche);

    connect(m_date, &ChampDate::dateChoisie, this, &AjouterInventairePage::setDateInventaire);
    connect(m_observation->editeur(), &QPlainTextEdit::textChanged, this, [this] {
        if (!m_majChamps)
            m_informationsModifiees = true;
    });
    connect(m_recherche, &SearchField::texteModifie, this, [this] { majListe(); });
    retraduireEntete();
    // Styled now, while hidden, rather than in the turn that shows the draft.
    m_entetes->ensurePolished();
}

void AjouterInventairePage::placerTableauBord() {
    static_cast<QVBoxLayout*>(m_haut->layout())->insertWidget(2, m_tableauBord);
    connect(m_tableauBord, &TableauBordInventaireWidget::filtreChoisi, this,
            &AjouterInventairePage::setFiltre);
    m_tableauBord->afficher(m_tableau, m_tableau.valeursVisibles, m_filtre);
    m_tableauBord->ensurePolished();
}

AjouterInventairePage::~AjouterInventairePage() {
    // Made but not yet put in its place, the dashboard has no parent to take it.
    if (m_tableauBord && !m_tableauBord->parentWidget())
        delete m_tableauBord;
    if (m_scanContinu)
        disconnect(m_scanContinu.get(), nullptr, this, nullptr);
    if (m_sessionScan)
        m_sessionScan->dispose();
}

ComptageDialog* AjouterInventairePage::dialogueComptage() const {
    return m_comptage;
}
SelectionProduitDialog* AjouterInventairePage::dialogueSelection() const {
    return m_selection;
}
ConfirmationDialog* AjouterInventairePage::confirmation() const {
    return m_confirmation;
}

void AjouterInventairePage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    majHauteurHaut();
}

void AjouterInventairePage::majHauteurHaut() {
    if (!m_haut)
        return;
    // Measured for the viewport's width from its layout's hints: the scroll area sizes the
    // widget itself, so resizing it to its hint first would lay all of it out twice.
    const int largeur = qMax(1, m_defilementHaut->viewport()->width());
    const int contenu =
        m_haut->hasHeightForWidth() ? m_haut->heightForWidth(largeur) : m_haut->sizeHint().height();
    m_defilementHaut->setFixedHeight(qMax(0, qMin(contenu, height() / 2)));
}

void AjouterInventairePage::planifierHauteurHaut() {
    // Measuring the top area lays out all of it, wrapped texts included: once for all the
    // changes of one turn rather than after each.
    if (m_hauteurPrevue)
        return;
    m_hauteurPrevue = true;
    QTimer::singleShot(0, this, [this] {
        m_hauteurPrevue = false;
        majHauteurHaut();
    });
}

void AjouterInventairePage::retraduireEntete() {
    m_date->setLibelle(selon("Date de l’inventaire", "Inventory date"));
    m_date->activerCalendrier(selon("Date de l’inventaire", "Inventory date"));
    m_date->retraduire();
    m_observation->setLibelle(selon("Observation générale", "General observation"));
    m_recherche->setIndication(selon("Rechercher dans les lignes ajoutées", "Search added lines"));
}

void AjouterInventairePage::retranslate() {
    m_cadre->setTitle(selon("Brouillon d’inventaire", "Inventory draft"));
    if (m_haut)
        retraduireEntete();
    m_valider->setText(selon("Valider l’inventaire", "Validate inventory"));
    m_valider->setAccessibleName(m_valider->text());
    m_ajouter->setText(selon("Ajouter le produit", "Add product"));
    m_ajouter->setAccessibleName(m_ajouter->text());
    m_ajouter->setMinimumWidth(m_ajouter->sizeHint().width() + 8);
    m_ajouter->adjustSize();
    m_occupe->setAccessibleName(selon("Opération en cours", "Operation in progress"));
    if (m_tableauBord)
        m_tableauBord->retraduire();
    retraduireScan();
    afficher();
}

void AjouterInventairePage::charger(bool avecProduits) {
    m_chargement = true;
    m_chargementComplet = avecProduits;
    m_erreur.reset();
    // A read after an operation changes nothing on screen until it answers.
    if (avecProduits || !m_inventaire)
        afficher();
    else
        m_occupe->setVisible(m_operation);
    InventaireService& inventaires = m_services.inventaires;
    ProduitService& produits = m_services.produits;
    const qint64 id = m_inventaireId;
    // Shared with the page, not copied: the worker only reads them.
    Lecture depart;
    depart.valeurs = valeursVisibles();
    if (!avecProduits && m_inventaire) {
        depart.affichees = m_lignes;
        depart.coutsTableau = m_couts;
    }
    BackgroundTask::lancer<Lecture>(
        this,
        [&inventaires, &produits, id, avecProduits, depart] {
            Lecture l = depart;
            auto lu = inventaires.recupererInventaireAvecDetails(id);
            if (!lu)
                throw InventaireException(Page::selon("Inventaire introuvable.", "Inventory not found."));
            l.inventaire = std::move(lu->inventaire);
            l.lignes = std::move(lu->lignes);
            if (!avecProduits && l.inventaire) {
                l.changees = lignesChangees(l.affichees, l.lignes);
                l.tableau = TableauBordInventaireService::calculer(l.coutsTableau, l.valeurs, l.lignes);
            }
            if (avecProduits) {
                QList<Produit> actifs;
                for (Produit& p : produits.recupererProduits()) {
                    if (!p.actif)
                        continue;
                    if (p.id)
                        l.couts.insert(*p.id, p.prixAchat);
                    actifs << std::move(p);
                }
                l.produits = std::move(actifs);
                // The dashboard of the opening too is worked out here, over the costs just read.
                l.coutsTableau = l.couts;
                l.tableau = TableauBordInventaireService::calculer(l.coutsTableau, l.valeurs, l.lignes);
            }
            return l;
        },
        [this](const Lecture& l) { appliquer(l); },
        [this](std::exception_ptr e) {
            m_chargement = false;
            m_erreur = MessageErreurApplicationService::pourUtilisateur(e);
            afficher();
        });
}

void AjouterInventairePage::appliquer(const Lecture& l) {
    assurerConstruction();
    // A read after an operation finds the draft on screen: a count changes one line of
    // thousands, which alone is redrawn.
    const bool dejaAffiche = m_inventaire.has_value() && !l.produits;
    m_inventaire = l.inventaire;
    ++m_lectures;
    if (l.produits) {
        ++m_lecturesProduits;
        m_produits = *l.produits;
        m_couts = l.couts;
        m_candidats.reset();
        if (m_brouillonScan)
            m_brouillonScan->setProduitsActifs(m_produits);
    }
    // A reload keeps the date and the observation being edited.
    if (!m_informationsModifiees) {
        m_dateInventaire = m_inventaire->dateInventaire;
        const QString observation = m_inventaire->observation.value_or(QString());
        // The same text set again would lay the editor's document out again.
        if (observation != m_observation->text()) {
            m_majChamps = true;
            m_observation->setText(observation);
            m_majChamps = false;
        }
        m_informationsModifiees = false;
    }
    m_chargement = false;
    // The worker's comparison holds while the page's lines are still those it compared with.
    std::optional<QList<qsizetype>> changees;
    if (dejaAffiche)
        changees = l.changees && l.affichees.isSharedWith(m_lignes) ? l.changees
                                                                    : lignesChangees(m_lignes, l.lignes);
    const bool enPlace = changees && reprendreLignesEnPlace(l.lignes, *changees);
    if (!enPlace)
        m_lignes = l.lignes;
    if (m_brouillonScan)
        m_brouillonScan->setLignes(m_lignes);
    if (l.tableau && l.coutsTableau.isSharedWith(m_couts) && l.valeurs == valeursVisibles()) {
        m_tableau = *l.tableau;
        m_tableau.scans = compteursScan();
        m_tableauBord->afficher(m_tableau, m_tableau.valeursVisibles, m_filtre);
    } else {
        majTableau();
    }
    if (enPlace) {
        afficherEntete();
    } else if (dejaAffiche) {
        afficher();
    } else if (afficherEntete()) {
        // A whole read (the opening, "Actualiser") shows the header and the dashboard in this
        // turn, laid out before they are painted, and the lines in the next: the first paint of
        // the filled page then never holds the window for all of it at once.
        arrangerMaintenant();
        QPointer<AjouterInventairePage> page(this);
        BackgroundTask::poursuivre(this, [page] {
            if (page) {
                page->majListe();
                page->arrangerMaintenant();
            }
            return false;
        });
    } else {
        majListe();
    }
    rafraichirSessionScan();
}

void AjouterInventairePage::arrangerMaintenant() {
    // The layouts the changes of this turn asked for, settled before the paint. Each pass lays
    // out one level of the tree (the header's band asks its column, which asks the list, ...):
    // left to the event loop, the last levels come after the first paint and have the whole
    // page painted a second time.
    for (int passe = 0; passe < 8; ++passe)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

bool AjouterInventairePage::reprendreLignesEnPlace(const QList<DetailInventaire>& lues,
                                                   const QList<qsizetype>& changees) {
    if (!m_modele->memeEtat(modifiable(), m_operation, m_misEnEvidence))
        return false;
    const QString cle = m_recherche->text().trimmed().toLower();
    // Unfiltered, the list shows the page's own lines: it takes the new ones whole, and
    // redraws the changed cards alone.
    if (m_filtre == FiltreInventaireTempsReel::tous && cle.isEmpty() &&
        m_modele->lignes().isSharedWith(m_lignes)) {
        m_lignes = lues;
        m_modele->reprendre(m_lignes, changees);
        return true;
    }
    m_lignes = lues;
    bool reconstruire = false;
    for (const qsizetype i : std::as_const(changees)) {
        const DetailInventaire& ligne = m_lignes.at(i);
        if (!m_modele->remplacerLigne(ligne, ligneVisible(ligne, m_filtre, cle, m_misEnEvidence)))
            reconstruire = true;
    }
    // A line that enters or leaves the filter builds the list again.
    if (reconstruire)
        majListe();
    return true;
}

bool AjouterInventairePage::valeursVisibles() const {
    return m_services.securite.peut(PermissionsApplication::financesValeurStock) &&
           m_services.securite.peut(PermissionsApplication::financesPrixAchat);
}

CompteursScanInventaire AjouterInventairePage::compteursScan() const {
    if (!m_scanContinu)
        return {};
    const SessionInventaireScan& session = m_scanContinu->session();
    return {session.nombreScansReussis, session.nombreProduitsDistincts, session.nombreCodesInconnus,
            session.nombreDoublonsIgnores};
}

void AjouterInventairePage::majTableau() {
    assurerConstruction();
    m_tableau = TableauBordInventaireService::calculer(m_couts, valeursVisibles(), m_lignes, compteursScan());
    m_tableauBord->afficher(m_tableau, m_tableau.valeursVisibles, m_filtre);
}

void AjouterInventairePage::majListe() {
    const QString recherche = m_recherche ? m_recherche->text() : QString();
    const bool refaite = m_modele->afficher(lignesVisibles(m_lignes, m_filtre, recherche, m_misEnEvidence),
                                            modifiable(), m_operation, m_misEnEvidence);
    if (m_chargement || m_erreur || !m_inventaire)
        return;
    if (m_modele->rowCount() == 0) {
        m_liste->afficherVide(selon("Aucun produit dans ce brouillon.", "No product in this draft."));
        return;
    }
    m_liste->afficherElements();
    // Rows laid out now rather than at the view's first paint, where the scroll bar they bring
    // would lay the page out, and paint it, once more.
    if (refaite)
        m_liste->vueListe()->doItemsLayout();
}

void AjouterInventairePage::afficher() {
    if (afficherEntete())
        majListe();
}

bool AjouterInventairePage::afficherEntete() {
    m_occupe->setVisible(m_operation);
    // The opening and "Actualiser" show the progress alone: a read after an operation
    // answers behind the lines, so that the place in the list and the focus stay where they were.
    if (m_chargement && (m_chargementComplet || !m_inventaire)) {
        m_entetes->hide();
        m_barreBas->hide();
        m_ajouter->hide();
        m_liste->afficherChargement();
        return false;
    }
    if (!m_chargement && (m_erreur || !m_inventaire)) {
        m_entetes->hide();
        m_barreBas->hide();
        m_ajouter->hide();
        m_liste->afficherErreur(m_erreur.value_or(selon("Inventaire introuvable.", "Inventory not found.")),
                                selon("Réessayer", "Retry"));
        return false;
    }
    if (!m_inventaire)
        return false;
    assurerConstruction();
    const Inventaire& i = *m_inventaire;
    const bool brouillon = modifiable();
    m_reference->setText(i.reference);
    const auto [texte, couleur] = badge(i.statut);
    m_statut->setText(texte);
    m_statut->setCouleur(couleur);
    m_date->setPlage(QDate(2000, 1, 1), QDate::currentDate().addDays(365));
    m_date->setDate(m_dateInventaire.date());
    m_date->setEnabled(brouillon);
    m_observation->editeur()->setReadOnly(!brouillon);
    m_observation->setEnabled(brouillon);
    m_enregistrer->setText(m_enregistrement ? selon("Enregistrement...", "Saving...")
                                            : selon("Enregistrer le brouillon", "Save draft"));
    m_enregistrer->setAccessibleName(m_enregistrer->text());
    m_enregistrer->setEnabled(!m_enregistrement);
    m_valider->setEnabled(!m_operation);
    m_ajouter->setEnabled(!m_operation);
    m_barreBas->setVisible(brouillon);
    m_ajouter->setVisible(brouillon);
    m_entetes->show();
    if (m_scan) {
        m_placeScan->setVisible(scanDisponible());
        if (m_lecteur)
            m_lecteur->setActif(lecteurClavierActif());
    }
    majHauteurHaut();
    return true;
}

void AjouterInventairePage::setFiltre(FiltreInventaireTempsReel filtre) {
    assurerConstruction();
    m_filtre = filtre;
    m_tableauBord->afficher(m_tableau, m_tableau.valeursVisibles, m_filtre);
    majListe();
}

void AjouterInventairePage::setDateInventaire(const QDate& date) {
    if (!modifiable() || !date.isValid())
        return;
    assurerConstruction();
    m_dateInventaire = QDateTime(date, m_dateInventaire.time(), m_dateInventaire.timeSpec());
    m_informationsModifiees = true;
    m_date->setDate(date);
}

void AjouterInventairePage::message(const QString& texte, bool succes) {
    MessageBar::show(this, texte, succes ? MessageBar::Kind::Success : MessageBar::Kind::Error);
}

void AjouterInventairePage::operation(std::function<void()> travail, std::function<void()> succes) {
    m_operation = true;
    afficher();
    BackgroundTask::lancer(
        this, std::move(travail),
        [this, succes] {
            m_operation = false;
            if (succes)
                succes();
            // Only the draft is read again: the products do not change with a line.
            charger(false);
        },
        [this](std::exception_ptr e) {
            m_operation = false;
            message(MessageErreurApplicationService::pourUtilisateur(e), false);
            afficher();
        });
}

void AjouterInventairePage::saisirComptage(int ligne) {
    if (!modifiable() || m_operation || m_comptage || ligne < 0 || ligne >= m_modele->rowCount())
        return;
    const DetailInventaire d = m_modele->lignes().at(ligne);
    if (!d.id)
        return;
    m_comptage = new ComptageDialog(d, this);
    m_comptage->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_comptage, &QDialog::accepted, this, [this, dialogue = m_comptage, ligneId = *d.id, d] {
        if (!dialogue || !dialogue->resultat() || m_operation)
            return;
        const ComptageSaisi saisi = *dialogue->resultat();
        InventaireService& service = m_services.inventaires;
        // While a session runs the count is its correction, journaled and undoable with it.
        if (m_scanContinu && m_scanContinu->session().actif) {
            InventaireScanContinuController* controleur = m_scanContinu.get();
            etapeSession(
                [controleur, produitId = d.produitId, saisi] {
                    controleur->corrigerQuantite(saisi.observation, produitId, saisi.quantite);
                },
                {});
            return;
        }
        operation([&service, ligneId, saisi] {
            service.modifierComptage(ligneId, saisi.quantite, saisi.observation);
        });
    });
    m_comptage->open();
}

void AjouterInventairePage::supprimerLigne(int ligne) {
    if (!modifiable() || m_operation || ligne < 0 || ligne >= m_modele->rowCount())
        return;
    const DetailInventaire d = m_modele->lignes().at(ligne);
    if (!d.id)
        return;
    QPointer<AjouterInventairePage> page(this);
    m_confirmation = ConfirmationDialog::demander(
        this, selon("Supprimer cette ligne ?", "Delete this line?"), d.produitNom,
        selon("Supprimer", "Delete"), selon("Annuler", "Cancel"),
        [page, ligneId = *d.id, id = m_inventaireId](bool oui) {
            if (!oui || !page || page->m_operation)
                return;
            InventaireService& service = page->m_services.inventaires;
            page->operation([&service, ligneId, id] { service.supprimerProduit(ligneId, id); });
        });
    m_confirmation->setObjectName(QStringLiteral("inventory-line-delete-confirmation"));
}

void AjouterInventairePage::ajouterProduit() {
    if (!modifiable() || m_operation || m_selection)
        return;
    // The candidates are built per opening: the draft's lines change between two.
    m_candidats = std::make_unique<CandidatsSelectionProduit>(m_produits, m_lignes);
    const int hauteur = window() ? static_cast<int>(window()->height() * 0.72) : 560;
    m_selection = new SelectionProduitDialog(*m_candidats, hauteur, this);
    m_selection->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_selection, &QDialog::accepted, this, [this, dialogue = m_selection] {
        if (!dialogue || !dialogue->choisi() || m_operation)
            return;
        const Produit produit = *dialogue->choisi();
        InventaireService& service = m_services.inventaires;
        operation([&service, produit, id = m_inventaireId] { service.ajouterProduit(id, produit); });
    });
    m_selection->open();
}

void AjouterInventairePage::enregistrerBrouillon() {
    if (!modifiable() || m_enregistrement)
        return;
    m_enregistrement = true;
    afficher();
    InventaireService& service = m_services.inventaires;
    const QDateTime date = m_dateInventaire;
    const QString texte = m_observation->text();
    BackgroundTask::lancer(
        this,
        [&service, id = m_inventaireId, date, texte] {
            service.modifierInformationsInventaire(id, date, texte);
        },
        [this] {
            m_enregistrement = false;
            m_informationsModifiees = false;
            message(selon("Brouillon enregistré.", "Draft saved."), true);
            terminer(true);
        },
        [this](std::exception_ptr e) {
            m_enregistrement = false;
            message(MessageErreurApplicationService::pourUtilisateur(e), false);
            afficher();
        });
}

void AjouterInventairePage::validerInventaire() {
    if (!modifiable() || m_operation)
        return;
    if (m_informationsModifiees) {
        message(selon("Enregistrez d’abord les informations générales du brouillon.",
                      "Save the draft's general information first."),
                false);
        return;
    }
    if (m_scanContinu && m_scanContinu->session().actif) {
        QPointer<AjouterInventairePage> page(this);
        terminerSessionScan(false, [page](bool fini) {
            if (page && fini)
                page->validerInventaire();
        });
        return;
    }
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur)
        return;
    QPointer<AjouterInventairePage> page(this);
    navigateur->push(new ClotureInventairePage(m_inventaireId, m_services.clotures, m_services.rapports,
                                               m_services.securite),
                     [page](const QVariant& resultat) {
                         if (!page || !resultat.toBool())
                             return;
                         // Validated: the draft is no more, so its counting page closes; the list
                         // below reads again and shows the inventory among the validated ones.
                         // Nothing counted before the validation can be undone after it.
                         if (page->m_scanContinu)
                             page->m_scanContinu->invaliderAnnulations();
                         page->m_dernierScanUnique.reset();
                         page->terminer(true);
                     });
}

void AjouterInventairePage::quitter() {
    if (m_scanContinu && m_scanContinu->session().actif) {
        QPointer<AjouterInventairePage> page(this);
        terminerSessionScan(false, [page](bool fini) {
            if (page && fini)
                page->quitter();
        });
        return;
    }
    if (!m_informationsModifiees) {
        terminer();
        return;
    }
    QPointer<AjouterInventairePage> page(this);
    m_confirmation = ConfirmationDialog::demander(
        this, selon("Quitter sans enregistrer ?", "Leave without saving?"),
        selon("Les comptages sont déjà sauvegardés, mais les modifications générales seront perdues.",
              "Counts are already saved, but general changes will be lost."),
        selon("Quitter", "Leave"), selon("Rester", "Stay"), [page](bool oui) {
            if (!oui || !page)
                return;
            page->m_informationsModifiees = false;
            page->terminer();
        });
    m_confirmation->setObjectName(QStringLiteral("inventory-leave-confirmation"));
}

} // namespace zelvan
