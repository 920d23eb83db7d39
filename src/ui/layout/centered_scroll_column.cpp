/*
 * Nests two layouts in a scroll area: an outer vertical one with a spacer above and below, and
 * between them a horizontal row that holds the width-limited column between two side spacers.
 * Callers fill the column's own layout; the setters adjust only the outer one.
 */
#include "ui/layout/centered_scroll_column.h"

#include "ui/forms/form_style.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zelvan {

CenteredScrollColumn::CenteredScrollColumn(int largeurMax, QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    auto* interieur = new QWidget;
    interieur->setAutoFillBackground(false);
    m_externe = new QVBoxLayout(interieur);
    m_externe->setContentsMargins(24, 24, 24, 24);
    auto* ligne = new QHBoxLayout;
    ligne->setContentsMargins(0, 0, 0, 0);
    m_colonneWidget = new QWidget;
    m_colonneWidget->setMaximumWidth(largeurMax);
    m_colonneWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_colonne = new QVBoxLayout(m_colonneWidget);
    m_colonne->setContentsMargins(0, 0, 0, 0);
    m_colonne->setSpacing(FormStyle::espacement);
    // The side spacers have no stretch, so the column grows first and they share only what it
    // leaves past its maximum: 952 pixels for a maximum of 600 gives 176 on each side.
    ligne->addStretch(0);
    ligne->addWidget(m_colonneWidget, 1);
    ligne->addStretch(0);
    m_externe->addStretch(1);
    m_externe->addLayout(ligne);
    m_externe->addStretch(1);
    // setWidget takes ownership and turns the widget's background filling on, so it has to be
    // turned off again afterwards.
    setWidget(interieur);
    // The page behind shows through (a decorated background, a brand colour).
    interieur->setAutoFillBackground(false);
}

void CenteredScrollColumn::setMarges(int horizontale, int verticale) {
    m_externe->setContentsMargins(horizontale, verticale, horizontale, verticale);
}

// Items 0 and 2 of the outer layout are the spacers, item 1 the row; with no stretch above, all
// the spare height goes below.
void CenteredScrollColumn::setCentrageVertical(bool centrer) {
    m_externe->setStretch(0, centrer ? 1 : 0);
    m_externe->setStretch(2, 1);
}

} // namespace zelvan
