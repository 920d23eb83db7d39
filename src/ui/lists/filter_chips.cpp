/*
 * Keeps a row of checkable buttons in step with one current value and reports the user's choices.
 * A choice arrives through toggled or clicked, is stored in m_valeur, and majSelection then aligns
 * the buttons before valeurChoisie is emitted. Two flags keep the signals apart: one silences
 * changes made by the row itself, the other stops a single click from being told twice. setValeur
 * goes through the same alignment but emits nothing.
 */
#include "ui/lists/filter_chips.h"

#include "ui/forms/form_style.h"
#include "ui/theme/module_theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace zelvan {

FilterChips::FilterChips(const QString& prefixeObjet, QWidget* parent)
    : QWidget(parent), m_prefixe(prefixeObjet), m_layout(new QHBoxLayout(this)),
      m_groupe(new QButtonGroup(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    // This stretch stays the last item and packs the chips to the left. Chips go in at count() -
    // 1: the first at 0, the second at 1.
    m_layout->addStretch(1);
    m_groupe->setExclusive(true);
}

void FilterChips::setOptions(const QList<QPair<QString, QVariant>>& options) {
    for (auto& [bouton, valeur] : m_chips) {
        m_groupe->removeButton(bouton);
        delete bouton;
    }
    m_chips.clear();
    for (const auto& [libelle, valeur] : options) {
        auto* bouton = new QPushButton(libelle, this);
        bouton->setCheckable(true);
        bouton->setCursor(Qt::PointingHandCursor);
        bouton->setObjectName(m_prefixe + valeur.toString());
        bouton->setAccessibleName(libelle);
        bouton->setMinimumHeight(34);
        bouton->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 17px; padding: 4px 14px;"
                           " background: %2; color: %3; }"
                           "QPushButton:checked { background: %4; color: %5; border-color: %4; }")
                .arg(ModuleTheme::css(ModuleTheme::divider), ModuleTheme::css(ModuleTheme::surface),
                     ModuleTheme::css(ModuleTheme::onSurface), ModuleTheme::css(ModuleTheme::primary),
                     ModuleTheme::css(ModuleTheme::onTitleBar)));
        m_groupe->addButton(bouton);
        m_layout->insertWidget(m_layout->count() - 1, bouton);
        const QVariant v = valeur;
        // A chip can be chosen without a click: an assistive technology toggles it. The choice
        // is told when the chip becomes checked, and a click tells it again only on the chip
        // already selected (a tap that asks for the same list again).
        connect(bouton, &QPushButton::pressed, this, [this] { m_basculeDansClic = false; });
        connect(bouton, &QPushButton::toggled, this, [this, v](bool coche) {
            // Choosing a chip also unchecks the previous one, whose toggled(false) is no choice.
            if (!coche || m_majEnCours)
                return;
            m_basculeDansClic = true;
            m_valeur = v;
            majSelection();
            emit valeurChoisie(v);
        });
        connect(bouton, &QPushButton::clicked, this, [this, v] {
            // On a new chip, pressed clears the flag, toggled emits and sets it, and clicked then
            // stays silent. On the chip already selected the exclusive group keeps it checked,
            // toggled doesn't fire, and the value is told here.
            const bool dejaDit = m_basculeDansClic;
            m_basculeDansClic = false;
            if (dejaDit)
                return;
            m_valeur = v;
            majSelection();
            emit valeurChoisie(v);
        });
        m_chips << qMakePair(bouton, valeur);
    }
    // The new buttons start unchecked, so the one matching the retained value has to be checked
    // again.
    majSelection();
}

void FilterChips::setLibelles(const QStringList& libelles) {
    // Stops at the shorter list: two labels for three chips leave the third unchanged. Values and
    // object names aren't touched.
    for (int i = 0; i < m_chips.size() && i < libelles.size(); ++i) {
        m_chips[i].first->setText(libelles[i]);
        m_chips[i].first->setAccessibleName(libelles[i]);
    }
}

void FilterChips::setValeur(const QVariant& valeur) {
    m_valeur = valeur;
    majSelection();
}

QPushButton* FilterChips::chip(const QVariant& valeur) const {
    for (const auto& [bouton, v] : m_chips) {
        if (v == valeur) {
            return bouton;
        }
    }
    return nullptr;
}

// setChecked fires toggled, which the flag keeps from being taken for a choice. The group refuses
// to uncheck its checked chip directly; moving from the first chip to the third takes effect when
// the third is checked.
void FilterChips::majSelection() {
    m_majEnCours = true;
    for (const auto& [bouton, v] : m_chips) {
        bouton->setChecked(v == m_valeur);
    }
    m_majEnCours = false;
}

} // namespace zelvan
