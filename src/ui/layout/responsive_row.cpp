/*
 * Keeps a list of items and lays them out in one box layout whose direction depends on the width
 * or on an imposed choice. disposer does each rebuild, dividers included, from the item list. The
 * resize handler and the imposed choice call it only when the direction changes, then emit the
 * signal, so listeners already see the new layout.
 */
#include "ui/layout/responsive_row.h"

#include "ui/forms/form_style.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPainter>
#include <QResizeEvent>

namespace zelvan {

namespace {
class Separateur : public QFrame {
public:
    explicit Separateur(QWidget* parent) : QFrame(parent) { setForegroundRole(QPalette::Mid); }
    // Fixes the thickness at one pixel and frees the other axis to stretch; a horizontal line
    // separates stacked items, a vertical one items side by side.
    void orienter(bool horizontal) {
        if (horizontal) {
            setFixedHeight(1);
            setMinimumWidth(0);
            setMaximumWidth(QWIDGETSIZE_MAX);
        } else {
            setFixedWidth(1);
            setMinimumHeight(0);
            setMaximumHeight(QWIDGETSIZE_MAX);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), FormStyle::separateur(FormStyle::palettePour(this)));
    }
};
} // namespace

ResponsiveRow::ResponsiveRow(int pointDeRupture, QWidget* parent)
    : QWidget(parent), m_pointDeRupture(pointDeRupture),
      m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(m_espacement);
    // The row's height follows its layout: one line side by side, the sum when stacked.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void ResponsiveRow::ajouter(QWidget* item) {
    item->setParent(this);
    m_items << item;
    // Uses the current direction rather than measuring again; a later resize corrects it if
    // needed.
    disposer(m_empile);
}

void ResponsiveRow::setSeparateurs(bool separateurs) {
    m_separateurs = separateurs;
    disposer(m_empile);
}

void ResponsiveRow::setEspacement(int espacement) {
    m_espacement = espacement;
    m_layout->setSpacing(espacement);
}

void ResponsiveRow::setDispositionImposee(std::optional<bool> empile) {
    m_imposee = empile;
    // Without an imposed choice the width decides: for a breakpoint of 600, 599 stacks and 600
    // stays side by side.
    const bool voulu = empile.value_or(width() < m_pointDeRupture);
    if (voulu != m_empile) {
        disposer(voulu);
        emit dispositionChangee(voulu);
    }
}

void ResponsiveRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool empile = m_imposee.value_or(event->size().width() < m_pointDeRupture);
    if (empile != m_empile) {
        disposer(empile);
        emit dispositionChangee(empile);
    }
}

void ResponsiveRow::disposer(bool empile) {
    m_empile = empile;
    while (m_layout->count() > 0) {
        // Deletes only the layout's item; the widget it referred to stays alive.
        delete m_layout->takeAt(0);
    }
    // Dividers belong to this row and are made anew on each pass, unlike the items.
    qDeleteAll(m_lignes);
    m_lignes.clear();
    m_layout->setDirection(empile ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    bool premier = true;
    for (const auto& item : m_items) {
        // The guarded pointer is null once its widget has been destroyed. Such an item is skipped
        // before any divider is made, so none is left at the start or doubled.
        if (!item) {
            continue;
        }
        if (!premier && m_separateurs) {
            auto* ligne = new Separateur(this);
            ligne->orienter(empile);
            ligne->show();
            m_lignes << ligne;
            m_layout->addWidget(ligne);
        }
        // Equal stretch shares the width side by side; when stacked, items get no stretch in
        // height.
        m_layout->addWidget(item, empile ? 0 : 1);
        premier = false;
    }
    updateGeometry();
}

} // namespace zelvan
