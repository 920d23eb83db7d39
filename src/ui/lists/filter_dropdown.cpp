/*
 * Shows a labelled combo box whose entries are rebuilt by remplir from three stored parts: the
 * text of the first entry, the choices and the filter's value. The setters for these parts store
 * theirs and rebuild, so they can be called in any order. A selection in the combo box takes the
 * other path: it updates m_valeur and emits valeurChoisie.
 */
#include "ui/lists/filter_dropdown.h"

#include "ui/forms/form_style.h"
#include "ui/theme/styled_label.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace zelvan {

FilterDropdown::FilterDropdown(QWidget* parent)
    : QWidget(parent), m_libelle(new StyledLabel({}, StyledLabel::Role::Secondaire, this)),
      m_combo(new QComboBox(this)), m_tous(QStringLiteral("Tous")) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    FormStyle::appliquerPolice(m_libelle, m_libelle->font().pointSizeF() * 0.9, QFont::DemiBold);
    m_libelle->setBuddy(m_combo);
    m_combo->setObjectName(QStringLiteral("filtre"));
    m_combo->setMinimumHeight(40);
    // Without a rule of its own, the arrow's button is drawn by the platform style over the
    // field's rounded border, which then shows a square notch on its right side.
    m_combo->setStyleSheet(QStringLiteral("QComboBox#filtre::drop-down { border: none; width: 28px; }"));
    layout->addWidget(m_libelle);
    layout->addWidget(m_combo);
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Rebuilding moves the current index too, and the flag keeps that from being reported or
        // from overwriting m_valeur. A negative index means that no entry is current.
        if (m_miseAJour || index < 0) {
            return;
        }
        m_valeur = m_combo->itemData(index);
        emit valeurChoisie(m_valeur);
    });
    remplir();
}

void FilterDropdown::setLibelle(const QString& libelle) {
    m_libelle->setText(libelle);
    m_combo->setAccessibleName(libelle);
}

QString FilterDropdown::libelle() const {
    return m_libelle->text();
}

void FilterDropdown::setLibelleTous(const QString& libelle) {
    m_tous = libelle;
    remplir();
}

void FilterDropdown::setChoix(const QList<QPair<QString, QVariant>>& choix) {
    m_choix = choix;
    remplir();
}

void FilterDropdown::setValeur(const QVariant& valeur) {
    m_valeur = valeur;
    remplir();
}

QVariant FilterDropdown::valeurAffichee() const {
    return m_combo->currentData();
}

void FilterDropdown::choisir(const QVariant& valeur) {
    // An invalid value means the first entry. A value that isn't among the choices gives -1, and
    // nothing changes or is emitted.
    const int index = valeur.isValid() ? m_combo->findData(valeur) : 0;
    if (index >= 0) {
        // Setting the index it already has emits no signal, so the choice is stored and told by
        // hand. Otherwise the currentIndexChanged handler does both.
        if (index == m_combo->currentIndex()) {
            m_valeur = m_combo->itemData(index);
            emit valeurChoisie(m_valeur);
        } else {
            m_combo->setCurrentIndex(index);
        }
    }
}

void FilterDropdown::remplir() {
    m_miseAJour = true;
    m_combo->clear();
    m_combo->addItem(m_tous, QVariant());
    for (const auto& [texte, valeur] : m_choix) {
        m_combo->addItem(texte, valeur);
    }
    const int index = m_valeur.isValid() ? m_combo->findData(m_valeur) : 0;
    // Only the display falls back: with value 7 and choices 1 and 2 the first entry is shown, but
    // m_valeur stays 7 and is selected once setChoix brings a 7.
    m_combo->setCurrentIndex(index < 0 ? 0 : index);
    m_miseAJour = false;
}

} // namespace zelvan
