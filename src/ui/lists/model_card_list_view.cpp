/*
 * Shows a header above a list whose loading, error, empty and filled states are switched by a
 * shared state widget, with the cards painted as rows of a model. The inner list handles the keys
 * and the delegate reports presses on cards and actions; both leave as signals carrying a row
 * number. Scrolling, a new scroll range, inserted rows and a model reset all lead to one deferred
 * check, which asks for more rows near the end. Giving a model does not choose a state: the caller
 * does so through suivre() or one of the afficher methods.
 */
#include "ui/lists/model_card_list_view.h"

#include "ui/feedback/circular_progress.h"
#include "ui/lists/card_item_delegate.h"
#include "ui/lists/card_list_model.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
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
            // Enter and Space are consumed even on a card that is not activable, so they do not go
            // on to the list's own handling or to a parent widget.
            if (activer) {
                if (const auto* m = qobject_cast<const CardListModel*>(model());
                    m && m->contenu(courant.row()).activable) {
                    emit m_liste->carteActivee(courant.row());
                }
                event->accept();
                return;
            }
            if (menu) {
                // visualRect() and the position of a context menu event are both in viewport
                // coordinates, which is what ouvrirMenuActions() maps to the screen.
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
    : QWidget(parent), m_entetes(new QVBoxLayout), m_vue(new VueCartes(this)), m_delegue(nullptr),
      m_suite(new CircularProgress(24)) {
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

    auto* pageListe = new QWidget;
    auto* vl = new QVBoxLayout(pageListe);
    vl->setContentsMargins(0, 0, 0, 0);
    vl->setSpacing(0);
    m_vue->setObjectName(QStringLiteral("card-list"));
    m_vue->setFrameShape(QFrame::NoFrame);
    m_vue->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Besides scrolling smoothly, this makes the bar count in pixels. verifierFin() compares its
    // value with the viewport's height, which would mean nothing if the bar counted rows.
    m_vue->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_vue->verticalScrollBar()->setSingleStep(24);
    // Without Adjust, the rows would keep the layout made for the old width after a resize.
    m_vue->setResizeMode(QListView::Adjust);
    m_vue->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without tracking, the view hears of mouse moves only while a button is held, so nothing
    // could follow the pointer over the cards.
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

    m_etats = new EtatsListe(pageListe, {.margeLaterale = 16, .enHaut = true});
    connect(m_etats, &EtatsListe::reessayer, this, &ModelCardListView::reessayer);
    layout->addWidget(m_etats, 1);

    connect(m_delegue, &CardItemDelegate::carteActivee, this,
            [this](const QModelIndex& index) { emit carteActivee(index.row()); });
    connect(m_delegue, &CardItemDelegate::actionDeclenchee, this,
            [this](const QModelIndex& index, const QString& id) { emit actionDeclenchee(index.row(), id); });
    connect(m_vue->verticalScrollBar(), &QScrollBar::valueChanged, this, &ModelCardListView::verifierFin);
    // A new range matters as much as a scroll: removed rows or a taller window can bring the end
    // nearer while the bar's value stays the same.
    connect(m_vue->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ModelCardListView::verifierFin);
}

ModelCardListView::~ModelCardListView() = default;

void ModelCardListView::ajouterEntete(QWidget* widget) {
    m_entetes->addWidget(widget);
}

void ModelCardListView::setModele(CardListModel* modele) {
    if (m_modele) {
        // Cuts every connection from the old model to this object, so its later changes no longer
        // schedule checks. The QPointer reads null if that model has been destroyed, and there is
        // then nothing to cut.
        disconnect(m_modele, nullptr, this, nullptr);
    }
    m_modele = modele;
    m_vue->setModel(modele);
    if (modele) {
        // With uniform sizes the view measures one row and uses it for all, which is quick on long
        // lists but lays them out wrongly if heights differ; the model therefore decides.
        m_vue->setUniformItemSizes(modele->hauteursUniformes());
        // A page added or a filter applied may leave the list shorter than the screen.
        connect(modele, &QAbstractItemModel::modelReset, this, &ModelCardListView::verifierFin);
        connect(modele, &QAbstractItemModel::rowsInserted, this, &ModelCardListView::verifierFin);
    }
}

void ModelCardListView::afficherChargement() {
    m_etats->afficherChargement();
}

void ModelCardListView::afficherErreur(const QString& message, const QString& libelleReessayer) {
    m_etats->afficherErreur(message, libelleReessayer);
}

void ModelCardListView::afficherVide(const QString& message) {
    m_etats->afficherVide(message);
}

void ModelCardListView::afficherElements() {
    m_etats->afficherElements();
    // A check that runs in another state ends without a signal, so the end is looked at again once
    // the rows are shown.
    verifierFin();
}

void ModelCardListView::suivre(const std::optional<QString>& erreur, bool chargement,
                               const QString& texteVide, const QString& reessayer) {
    // The order sets the priority: an error wins over a load in progress, and a load wins over the
    // row count, so the empty message does not appear before the first rows have had a chance to
    // arrive.
    if (erreur)
        afficherErreur(*erreur, reessayer);
    else if (chargement)
        afficherChargement();
    else if (!m_modele || m_modele->rowCount() == 0)
        afficherVide(texteVide);
    else
        afficherElements();
}

void ModelCardListView::setChargementSuite(bool enCours) {
    m_suite->setVisible(enCours);
}

QRect ModelCardListView::rectCarte(int ligne) const {
    // With no model, or a row outside 0 to rowCount() - 1, the answer is an empty rectangle.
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
    // popup() returns at once, so the menu outlives this call and has to free itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("card-actions-menu"));
    menu->setAccessibleName(contenu.titre);
    for (const ActionCarte& action : contenu.actions) {
        QAction* a = menu->addAction(action.icone, action.libelle);
        a->setObjectName(action.id);
        a->setEnabled(action.actif);
        // Captured by value, since `action` belongs to the local copy of the card's content, which
        // is gone by the time the user chooses.
        const QString id = action.id;
        // The row is told by its record through the model's order at the time of the choice.
        connect(a, &QAction::triggered, this, [this, ligne, id] { emit actionDeclenchee(ligne, id); });
    }
    menu->popup(m_vue->viewport()->mapToGlobal(ouLocal));
}

void ModelCardListView::verifierFin() {
    // One check is enough for a burst of scroll, range and row signals, so the requests that
    // follow are dropped while one is waiting.
    if (m_verificationPrevue) {
        return;
    }
    // After the layout has settled, so that the range reflects the new rows.
    m_verificationPrevue = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal below, so that rows a listener adds at once can schedule the
        // next check.
        m_verificationPrevue = false;
        if (etat() != Etat::Elements || !m_modele || m_modele->rowCount() == 0) {
            return;
        }
        const QScrollBar* barre = m_vue->verticalScrollBar();
        // With a maximum of 5000 and a viewport 600 high, the signal goes out from 4400 on. A list
        // shorter than the screen has value and maximum at 0, and 0 >= -600 holds too. Nothing
        // records that the signal was sent, so it can come again for the same end.
        if (barre->value() >= barre->maximum() - m_vue->viewport()->height()) {
            emit finApprochee();
        }
    });
}

} // namespace zelvan
