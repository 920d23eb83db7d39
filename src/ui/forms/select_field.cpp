/*
 * Stacks a label, a combo box and an error line, and reports a choice as the option's value rather
 * than its index. Changes made from code raise m_miseAJour, so the combo's signal is passed on
 * only for a choice made in the widget. The error state lives in a property on the combo, which
 * the style code reads to pick the border colour. Styling waits for the first polish and is then
 * redone on each palette change or error update.
 */
#include "ui/forms/select_field.h"

#include "ui/forms/form_style.h"
#include "ui/theme/styled_label.h"

#include <QComboBox>
#include <QEvent>
#include <QVBoxLayout>

namespace zelvan {

SelectField::SelectField(QWidget* parent)
    : QWidget(parent), m_libelle(new StyledLabel({}, StyledLabel::Role::Secondaire, this)),
      m_combo(new QComboBox(this)), m_erreur(new StyledLabel({}, StyledLabel::Role::Erreur, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_libelle->setBuddy(m_combo);
    FormStyle::appliquerPolice(m_libelle, m_libelle->font().pointSizeF() * 0.95, QFont::DemiBold);
    m_combo->setObjectName(QStringLiteral("choix"));
    m_combo->setMinimumHeight(FormStyle::hauteurControle);
    m_erreur->setObjectName(QStringLiteral("champ-erreur"));
    FormStyle::appliquerPolice(m_erreur, m_erreur->font().pointSizeF() * 0.9);
    m_erreur->hide();
    layout->addWidget(m_libelle);
    layout->addWidget(m_combo);
    layout->addWidget(m_erreur);
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_miseAJour || index < 0) {
            return;
        }
        // A new choice clears the message of the last check before listeners hear of it, so a
        // listener that sets its own error is not overruled.
        setErreur({});
        emit valeurChoisie(m_combo->itemData(index));
    });
    appliquerStyle();
}

void SelectField::setLibelle(const QString& libelle) {
    m_libelle->setText(libelle);
    m_combo->setAccessibleName(libelle);
    m_combo->setPlaceholderText(libelle);
}

QString SelectField::libelle() const {
    return m_libelle->text();
}

void SelectField::setOptions(const QList<QPair<QString, QVariant>>& options) {
    // Read before clear(), which drops the current item and its value with it.
    const QVariant avant = valeur();
    // Clearing and filling the combo move its current index; without the flag each move could be
    // announced as a choice of the user.
    m_miseAJour = true;
    m_combo->clear();
    for (const auto& [texte, valeurOption] : options) {
        m_combo->addItem(texte, valeurOption);
    }
    // findData gives -1 when the former value is no longer offered, which leaves nothing chosen.
    // With "b" chosen and new options "a" and "c", the field ends up empty.
    m_combo->setCurrentIndex(avant.isValid() ? m_combo->findData(avant) : -1);
    m_miseAJour = false;
}

void SelectField::setValeur(const QVariant& valeurChoisieCible) {
    m_miseAJour = true;
    m_combo->setCurrentIndex(valeurChoisieCible.isValid() ? m_combo->findData(valeurChoisieCible) : -1);
    m_miseAJour = false;
}

QVariant SelectField::valeur() const {
    return m_combo->currentIndex() < 0 ? QVariant() : m_combo->currentData();
}

int SelectField::nombreOptions() const {
    return m_combo->count();
}

void SelectField::setMessageObligatoire(const QString& message) {
    m_messageObligatoire = message;
}

bool SelectField::valider() {
    // The test is on the value, not the index: an option that carries an invalid QVariant counts
    // as nothing chosen.
    const bool ok = m_messageObligatoire.isEmpty() || valeur().isValid();
    setErreur(ok ? QString() : m_messageObligatoire);
    return ok;
}

void SelectField::setErreur(const QString& message) {
    m_erreur->setText(message);
    m_erreur->setVisible(!message.isEmpty());
    // Must be set before appliquerStyle, which reads it back. An error set before the first polish
    // is kept here and coloured then.
    m_combo->setProperty("erreur", !message.isEmpty());
    m_combo->setAccessibleDescription(message);
    appliquerStyle();
}

QString SelectField::erreur() const {
    return m_erreur->text();
}

bool SelectField::event(QEvent* event) {
    // The colours follow the page the field sits in, which a field built before its page was
    // put together may not be told of by a palette change: they are first taken when the
    // field is polished, in its place, before its list is. A theme switch replaces the
    // application palette: take them again.
    if (event->type() == QEvent::Polish) {
        // Raised before the call, since appliquerStyle returns at once while it is false.
        m_poli = true;
        appliquerStyle();
    } else if (event->type() == QEvent::ApplicationPaletteChange) {
        // Handing a local PaletteChange to changeEvent makes both kinds of palette change take the
        // same guarded path.
        QEvent changement(QEvent::PaletteChange);
        changeEvent(&changement);
    }
    return QWidget::event(event);
}

void SelectField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_styleEnCours) {
        appliquerStyle();
    }
}

void SelectField::appliquerStyle() {
    if (!m_poli) {
        return;
    }
    // Setting a style sheet can itself cause palette changes; the flag keeps changeEvent from
    // coming back in here meanwhile.
    m_styleEnCours = true;
    const QPalette p = FormStyle::palettePour(this);
    const QColor bord = m_combo->property("erreur").toBool() ? FormStyle::erreur(p) : FormStyle::primaire(p);
    // Border and padding add up to the same inset in both states, 1 + 12 and 2 + 11 pixels, so the
    // text does not shift sideways on focus.
    const QString style =
        QStringLiteral(
            "QComboBox#choix { background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
            " padding: 0 12px; }"
            "QComboBox#choix:focus { border: 2px solid %3; padding: 0 11px; }"
            "QComboBox#choix:disabled { color: %5; border-color: %5; }"
            "QComboBox#choix::drop-down { border: none; width: 28px; }")
            .arg(FormStyle::surface(p).name(QColor::HexArgb), FormStyle::texte(p).name(QColor::HexArgb),
                 bord.name(QColor::HexArgb), QString::number(FormStyle::rayon),
                 FormStyle::desactive(p).name(QColor::HexArgb));
    // The same sheet set again would only polish the list once more: a palette change of any
    // ancestor comes here.
    if (style != m_combo->styleSheet()) {
        m_combo->setStyleSheet(style);
    }
    m_styleEnCours = false;
}

} // namespace zelvan
