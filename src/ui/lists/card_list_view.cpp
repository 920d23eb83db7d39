/*
 * Builds a scrolling column with the headers on top and a stack of states below, one page of which
 * holds the cards. Display calls are forwarded to the stack; showing new cards or the empty text
 * first discards the old cards, while loading and error leave them in place. Scrolling near the
 * bottom emits finApprochee, which the owner can answer with ajouterElements. The footer is kept
 * apart from m_elements, so clearing the cards doesn't remove it.
 */
#include "ui/lists/card_list_view.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zelvan {

CardListView::CardListView(int largeurMax, QWidget* parent)
    : QScrollArea(parent), m_colonne(new QWidget), m_layout(new QVBoxLayout), m_entetes(new QVBoxLayout),
      m_pageElements(new QWidget), m_layoutElements(new QVBoxLayout(m_pageElements)),
      m_etats(new EtatsListe(m_pageElements, {})) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* fond = new QWidget;
    fond->setObjectName(QStringLiteral("card-list-content"));
    auto* centre = new QHBoxLayout(fond);
    centre->setContentsMargins(16, 16, 16, 24);
    m_colonne->setMaximumWidth(largeurMax);
    centre->addWidget(m_colonne, 1);
    m_colonne->setLayout(m_layout);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    m_entetes->setSpacing(12);
    m_layout->addLayout(m_entetes);

    m_layoutElements->setContentsMargins(0, 0, 0, 0);
    m_layoutElements->setSpacing(10);
    // The stack is as tall as its tallest page (the error with its retry button): the cards
    // keep to the top rather than a single one stretching to that height.
    m_layoutElements->setAlignment(Qt::AlignTop);
    connect(m_etats, &EtatsListe::reessayer, this, &CardListView::reessayer);

    m_layout->addWidget(m_etats);
    m_layout->addStretch(1);
    setWidget(fond);

    // With a maximum of 2000 and a viewport 600 high, the signal starts at 1400. It's sent again
    // at each move inside that zone, so a receiver has to ignore repeats while a page is loading.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int valeur) {
        if (etat() == Etat::Elements && valeur >= verticalScrollBar()->maximum() - viewport()->height()) {
            emit finApprochee();
        }
    });
}

void CardListView::ajouterEntete(QWidget* widget) {
    m_entetes->addWidget(widget);
}

void CardListView::afficherChargement() {
    m_etats->afficherChargement();
}

void CardListView::afficherErreur(const QString& message, const QString& libelleReessayer) {
    m_etats->afficherErreur(message, libelleReessayer);
}

void CardListView::afficherVide(const QString& message) {
    viderElements();
    m_etats->afficherVide(message);
}

// The old cards are scheduled for deletion first, so a widget already shown must not be passed
// again.
void CardListView::afficherElements(const QList<QWidget*>& elements) {
    viderElements();
    ajouterElements(elements);
    m_etats->afficherElements();
}

void CardListView::ajouterElements(const QList<QWidget*>& elements) {
    for (QWidget* element : elements) {
        // The footer stays last: with three cards and a footer the count is 4, and the new card
        // goes in at 3, just before it.
        m_layoutElements->insertWidget(m_pied ? m_layoutElements->count() - 1 : m_layoutElements->count(),
                                       element);
        m_elements << element;
    }
}

void CardListView::setPied(QWidget* pied) {
    // Deleting the old footer also takes it out of the layout, and with null the view simply has
    // none.
    delete m_pied;
    m_pied = pied;
    if (pied) {
        m_layoutElements->addWidget(pied);
    }
}

void CardListView::viderElements() {
    for (QWidget* element : m_elements) {
        // Deletion waits for the event loop, so the card is hidden at once to leave no gap or
        // leftover beside the new ones.
        element->hide();
        element->deleteLater();
    }
    m_elements.clear();
}

} // namespace zelvan
