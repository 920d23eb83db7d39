#include "ui/lists/model_card_list_view.h"

#include "ui/feedback/circular_progress.h"
#include "ui/forms/form_style.h"
#include "ui/forms/outlined_button.h"
#include "ui/lists/card_item_delegate.h"
#include "ui/lists/card_list_model.h"
#include "ui/theme/module_theme.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvan {

namespace {

// The list itself: Enter or Space activates the current card, the menu key lists its
// actions.
class VueCartes : public QListView {
public:
    explicit VueCartes(ModelCardListView* liste) : m_liste(liste) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QModelIndex courant = currentIndex();
        if (courant.isValid()) {
            const bool activer = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                                 event->key() == Qt::Key_Space;
            const bool menu = event->key() == Qt::Key_Menu ||
                              (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
            if (activer) {
                if (const auto* m = qobject_cast<const CardListModel*>(model());
                    m && m->contenu(courant.row()).activable) {
                    emit m_liste->carteActivee(courant.row());
                }
                event->accept();
                return;
            }
            if (menu) {
                m_liste->ouvrirMenuActions(courant.row(), visualRect(courant).center());
                event->accept();
                return;
            }
        }
        QListView::keyPressEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid()) {
            m_liste->ouvrirMenuActions(index.row(), event->pos());
        }
    }

private:
    ModelCardListView* m_liste;
};

} // namespace

ModelCardListView::ModelCardListView(int largeurMax, QWidget* parent)
    : QWidget(parent), m_entetes(new QVBoxLayout), m_etats(new QStackedWidget),
      m_progression(new CircularProgress(40)), m_erreur(new QLabel), m_reessayer(new OutlinedButton),
      m_vide(new QLabel), m_vue(new VueCartes(this)), m_delegue(nullptr), m_suite(new CircularProgress(24)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header sits in the same centred column as the cards.
    auto* bandeau = new QWidget;
    auto* centre = new QHBoxLayout(bandeau);
    centre->setContentsMargins(16, 16, 16, 6);
    auto* colonne = new QWidget;
    colonne->setMaximumWidth(largeurMax);
    m_entetes->setContentsMargins(0, 0, 0, 0);
    m_entetes->setSpacing(12);
    colonne->setLayout(m_entetes);
    centre->addWidget(colonne, 1);
    layout->addWidget(bandeau);

    auto* pageChargement = new QWidget;
    auto* vc = new QVBoxLayout(pageChargement);
    vc->setContentsMargins(0, 32, 0, 32);
    m_progression->setObjectName(QStringLiteral("list-loading"));
    vc->addWidget(m_progression, 0, Qt::AlignHCenter | Qt::AlignTop);
    vc->addStretch(1);

    auto* pageErreur = new QWidget;
    auto* ve = new QVBoxLayout(pageErreur);
    ve->setContentsMargins(16, 32, 16, 32);
    ve->setSpacing(14);
    m_erreur->setObjectName(QStringLiteral("list-error"));
    m_erreur->setAlignment(Qt::AlignCenter);
    m_erreur->setWordWrap(true);
    m_erreur->setTextFormat(Qt::PlainText);
    FormStyle::appliquerCouleurTexte(m_erreur, QColor::fromRgb(ModuleTheme::error));
    m_reessayer->setObjectName(QStringLiteral("list-retry"));
    ve->addWidget(m_erreur);
    ve->addWidget(m_reessayer, 0, Qt::AlignHCenter);
    ve->addStretch(1);
    connect(m_reessayer, &QPushButton::clicked, this, &ModelCardListView::reessayer);

    auto* pageVide = new QWidget;
    auto* vv = new QVBoxLayout(pageVide);
    vv->setContentsMargins(16, 32, 16, 32);
    m_vide->setObjectName(QStringLiteral("list-empty"));
    m_vide->setAlignment(Qt::AlignCenter);
    m_vide->setWordWrap(true);
    m_vide->setTextFormat(Qt::PlainText);
    FormStyle::appliquerCouleurTexte(m_vide, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    vv->addWidget(m_vide);
    vv->addStretch(1);

    auto* pageListe = new QWidget;
    auto* vl = new QVBoxLayout(pageListe);
    vl->setContentsMargins(0, 0, 0, 0);
    vl->setSpacing(0);
    m_vue->setObjectName(QStringLiteral("card-list"));
    m_vue->setFrameShape(QFrame::NoFrame);
    m_vue->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_vue->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_vue->verticalScrollBar()->setSingleStep(24);
    m_vue->setResizeMode(QListView::Adjust);
    m_vue->setSelectionMode(QAbstractItemView::SingleSelection);
    m_vue->setMouseTracking(true);
    m_vue->setAutoFillBackground(false);
    m_vue->viewport()->setAutoFillBackground(false);
    m_vue->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    m_delegue = new CardItemDelegate(m_vue->viewport(), largeurMax, this);
    m_vue->setItemDelegate(m_delegue);
    vl->addWidget(m_vue, 1);
    m_suite->setObjectName(QStringLiteral("list-loading-more"));
    m_suite->hide();
    vl->addWidget(m_suite, 0, Qt::AlignHCenter);

    m_etats->addWidget(pageChargement);
    m_etats->addWidget(pageErreur);
    m_etats->addWidget(pageVide);
    m_etats->addWidget(pageListe);
    layout->addWidget(m_etats, 1);

    connect(m_delegue, &CardItemDelegate::carteActivee, this,
            [this](const QModelIndex& index) { emit carteActivee(index.row()); });
    connect(m_delegue, &CardItemDelegate::actionDeclenchee, this,
            [this](const QModelIndex& index, const QString& id) { emit actionDeclenchee(index.row(), id); });
    connect(m_vue->verticalScrollBar(), &QScrollBar::valueChanged, this, &ModelCardListView::verifierFin);
    connect(m_vue->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ModelCardListView::verifierFin);
    afficherChargement();
}

ModelCardListView::~ModelCardListView() = default;

void ModelCardListView::ajouterEntete(QWidget* widget) {
    m_entetes->addWidget(widget);
}

void ModelCardListView::setModele(CardListModel* modele) {
    if (m_modele) {
        disconnect(m_modele, nullptr, this, nullptr);
    }
    m_modele = modele;
    m_vue->setModel(modele);
    if (modele) {
        m_vue->setUniformItemSizes(modele->hauteursUniformes());
        // A page added or a filter applied may leave the list shorter than the screen.
        connect(modele, &QAbstractItemModel::modelReset, this, &ModelCardListView::verifierFin);
        connect(modele, &QAbstractItemModel::rowsInserted, this, &ModelCardListView::verifierFin);
    }
}

void ModelCardListView::afficherChargement() {
    m_etat = Etat::Chargement;
    m_etats->setCurrentIndex(0);
}

void ModelCardListView::afficherErreur(const QString& message, const QString& libelleReessayer) {
    m_etat = Etat::Erreur;
    m_erreur->setText(message);
    m_reessayer->setText(libelleReessayer);
    m_reessayer->setAccessibleName(libelleReessayer);
    m_reessayer->setVisible(!libelleReessayer.isEmpty());
    m_etats->setCurrentIndex(1);
}

void ModelCardListView::afficherVide(const QString& message) {
    m_etat = Etat::Vide;
    m_vide->setText(message);
    m_etats->setCurrentIndex(2);
}

void ModelCardListView::afficherElements() {
    m_etat = Etat::Elements;
    m_etats->setCurrentIndex(3);
    verifierFin();
}

void ModelCardListView::setChargementSuite(bool enCours) {
    m_suite->setVisible(enCours);
}

QRect ModelCardListView::rectCarte(int ligne) const {
    if (!m_modele || ligne < 0 || ligne >= m_modele->rowCount()) {
        return {};
    }
    return m_delegue->rectCarte(m_vue->visualRect(m_modele->index(ligne)));
}

QRect ModelCardListView::rectAction(int ligne, const QString& id) const {
    if (!m_modele || ligne < 0 || ligne >= m_modele->rowCount()) {
        return {};
    }
    return m_delegue->rectAction(m_vue->visualRect(m_modele->index(ligne)), m_modele->contenu(ligne), id);
}

void ModelCardListView::ouvrirMenuActions(int ligne, const QPoint& ouLocal) {
    if (!m_modele || ligne < 0 || ligne >= m_modele->rowCount()) {
        return;
    }
    const ContenuCarte contenu = m_modele->contenu(ligne);
    if (contenu.actions.isEmpty()) {
        return;
    }
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("card-actions-menu"));
    menu->setAccessibleName(contenu.titre);
    for (const ActionCarte& action : contenu.actions) {
        QAction* a = menu->addAction(action.icone, action.libelle);
        a->setObjectName(action.id);
        const QString id = action.id;
        // The row is told by its record through the model's order at the time of the choice.
        connect(a, &QAction::triggered, this, [this, ligne, id] { emit actionDeclenchee(ligne, id); });
    }
    menu->popup(m_vue->viewport()->mapToGlobal(ouLocal));
}

void ModelCardListView::verifierFin() {
    if (m_verificationPrevue) {
        return;
    }
    // After the layout has settled, so that the range reflects the new rows.
    m_verificationPrevue = true;
    QTimer::singleShot(0, this, [this] {
        m_verificationPrevue = false;
        if (m_etat != Etat::Elements || !m_modele || m_modele->rowCount() == 0) {
            return;
        }
        const QScrollBar* barre = m_vue->verticalScrollBar();
        if (barre->value() >= barre->maximum() - m_vue->viewport()->height()) {
            emit finApprochee();
        }
    });
}

} // namespace zelvan
