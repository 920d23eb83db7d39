/*
 * Places a currency label inside the line edit of a text field and leaves the conversion between
 * text and number to DisplayFormats.
 */
#include "ui/forms/amount_field.h"

#include "ui/forms/form_style.h"
#include "ui/theme/display_formats.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace zelvan {

AmountField::AmountField(QWidget* parent) : TextField(parent), m_suffixe(new QLabel(lineEdit())) {
    // A hint for on-screen keyboards that filters nothing typed or pasted, so lire() still has to
    // reject bad text.
    lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_suffixe->setObjectName(QStringLiteral("amount-suffix"));
    m_suffixe->setTextFormat(Qt::PlainText);
    m_suffixe->setForegroundRole(QPalette::PlaceholderText);
    // Lets a click on the suffix reach the line edit and place the cursor.
    m_suffixe->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* interieur = new QHBoxLayout(lineEdit());
    interieur->setContentsMargins(0, 0, 14, 0);
    interieur->addStretch(1);
    interieur->addWidget(m_suffixe);
    m_suffixe->hide();
}

std::optional<double> AmountField::lire(const QString& texte) {
    return DisplayFormats::lireNombre(texte);
}

void AmountField::setValeur(double valeur) {
    setText(DisplayFormats::saisie(valeur));
}

void AmountField::setSuffixe(const QString& suffixe) {
    m_suffixe->setText(suffixe);
    m_suffixe->setVisible(!suffixe.isEmpty());
    QMargins marges = lineEdit()->textMargins();
    // Computed after setText because the hint follows the new text: a suffix 30 wide gives a
    // margin of 38.
    marges.setRight(suffixe.isEmpty() ? 0 : m_suffixe->sizeHint().width() + 8);
    lineEdit()->setTextMargins(marges);
}

QString AmountField::suffixe() const {
    return m_suffixe->text();
}

} // namespace zelvan
