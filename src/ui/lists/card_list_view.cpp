#include "ui/lists/card_list_view.h"

#include "ui/feedback/circular_progress.h"
#include "ui/forms/form_style.h"
#include "ui/forms/outlined_button.h"
#include "ui/theme/module_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelvan {

CardListView::CardListView(int largeurMax, QWidget* parent)
    : QScrollArea(parent), m_colonne(new QWidget), m_layout(new QVBoxLayout), m_entetes(new QVBoxLayout),
      m_etats(new QStackedWidget), m_progression(new CircularProgress(40)), m_pageErreur(new QWidget),
      m_erreur(new QLabel), m_reessayer(new OutlinedButton), m_vide(new QLabel), m_pageElements(new QWidget),
      m_layoutElements(new QVBoxLayout(m_pageElements)) {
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

    auto* pageChargement = new QWidget;
    auto* vc = new QVBoxLayout(pageChargement);
    vc->setContentsMargins(0, 32, 0, 32);
    m_progression->setObjectName(QStringLiteral("list-loading"));
    vc->addWidget(m_progression, 0, Qt::AlignHCenter | Qt::AlignTop);

    auto* ve = new QVBoxLayout(m_pageErreur);
    ve->setContentsMargins(0, 32, 0, 32);
    ve->setSpacing(14);
    m_erreur->setObjectName(QStringLiteral("list-error"));
    m_erreur->setTextFormat(Qt::PlainText);
    m_erreur->setAlignment(Qt::AlignCenter);
    m_erreur->setWordWrap(true);
    m_erreur->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FormStyle::appliquerCouleurTexte(m_erreur, QColor::fromRgb(ModuleTheme::error));
    m_reessayer->setObjectName(QStringLiteral("list-retry"));
    ve->addWidget(m_erreur);
    ve->addWidget(m_reessayer, 0, Qt::AlignHCenter);
    connect(m_reessayer, &QPushButton::clicked, this, &CardListView::reessayer);

    auto* pageVide = new QWidget;
    auto* vv = new QVBoxLayout(pageVide);
    vv->setContentsMargins(0, 32, 0, 32);
    m_vide->setObjectName(QStringLiteral("list-empty"));
    m_vide->setTextFormat(Qt::PlainText);
    m_vide->setAlignment(Qt::AlignCenter);
    m_vide->setWordWrap(true);
    FormStyle::appliquerCouleurTexte(m_vide, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    vv->addWidget(m_vide);

    m_layoutElements->setContentsMargins(0, 0, 0, 0);
    m_layoutElements->setSpacing(10);
    // The stack is as tall as its tallest page (the error with its retry button): the cards
    // keep to the top rather than a single one stretching to that height.
    m_layoutElements->setAlignment(Qt::AlignTop);

    m_etats->addWidget(pageChargement);
    m_etats->addWidget(m_pageErreur);
    m_etats->addWidget(pageVide);
    m_etats->addWidget(m_pageElements);
    m_layout->addWidget(m_etats);
    m_layout->addStretch(1);
    setWidget(fond);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int valeur) {
        if (m_etat == Etat::Elements && valeur >= verticalScrollBar()->maximum() - viewport()->height()) {
            emit finApprochee();
        }
    });
    afficherChargement();
}

void CardListView::ajouterEntete(QWidget* widget) {
    m_entetes->addWidget(widget);
}

void CardListView::afficherChargement() {
    m_etat = Etat::Chargement;
    m_etats->setCurrentIndex(0);
}

void CardListView::afficherErreur(const QString& message, const QString& libelleReessayer) {
    m_etat = Etat::Erreur;
    m_erreur->setText(message);
    m_reessayer->setText(libelleReessayer);
    m_reessayer->setAccessibleName(libelleReessayer);
    m_reessayer->setVisible(!libelleReessayer.isEmpty());
    m_etats->setCurrentIndex(1);
}

void CardListView::afficherVide(const QString& message) {
    m_etat = Etat::Vide;
    m_vide->setText(message);
    viderElements();
    m_etats->setCurrentIndex(2);
}

void CardListView::afficherElements(const QList<QWidget*>& elements) {
    viderElements();
    ajouterElements(elements);
    m_etat = Etat::Elements;
    m_etats->setCurrentIndex(3);
}

void CardListView::ajouterElements(const QList<QWidget*>& elements) {
    for (QWidget* element : elements) {
        m_layoutElements->insertWidget(m_pied ? m_layoutElements->count() - 1 : m_layoutElements->count(),
                                       element);
        m_elements << element;
    }
}

void CardListView::setPied(QWidget* pied) {
    delete m_pied;
    m_pied = pied;
    if (pied) {
        m_layoutElements->addWidget(pied);
    }
}

void CardListView::viderElements() {
    for (QWidget* element : m_elements) {
        element->hide();
        element->deleteLater();
    }
    m_elements.clear();
}

} // namespace zelvan
