/*
 * Stacks a label, a plain text editor and an error line, and checks the text on request. valider()
 * runs the rule on the current text and passes its message to setErreur, where an empty message
 * means valid and hides the line. Typing triggers no check, so a message stays until the next
 * valider() or setErreur().
 */
#include "ui/forms/champ_multiligne.h"

#include "ui/forms/form_style.h"
#include "ui/theme/styled_label.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace zelvan {

ChampMultiligne::ChampMultiligne(int lignes, QWidget* parent)
    : QWidget(parent), m_libelle(new StyledLabel({}, StyledLabel::Role::Secondaire, this)),
      m_edit(new QPlainTextEdit(this)), m_erreur(new StyledLabel({}, StyledLabel::Role::Erreur, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    FormStyle::appliquerPolice(m_libelle, m_libelle->font().pointSizeF() * 0.95, QFont::DemiBold);
    m_libelle->setBuddy(m_edit);
    m_edit->setObjectName(QStringLiteral("champ"));
    m_edit->setTabChangesFocus(true);
    // The height is fixed from the font at construction: 3 lines with a spacing of 16 give 48 + 22
    // = 70 pixels; longer text scrolls.
    m_edit->setFixedHeight(QFontMetrics(m_edit->font()).lineSpacing() * lignes + 22);
    m_erreur->setObjectName(QStringLiteral("champ-erreur"));
    m_erreur->setWordWrap(true);
    FormStyle::appliquerPolice(m_erreur, m_erreur->font().pointSizeF() * 0.9);
    m_erreur->hide();
    layout->addWidget(m_libelle);
    layout->addWidget(m_edit);
    layout->addWidget(m_erreur);
}

void ChampMultiligne::setLibelle(const QString& libelle) {
    m_libelle->setText(libelle);
    m_edit->setAccessibleName(libelle);
}

QString ChampMultiligne::libelle() const {
    return m_libelle->text();
}

void ChampMultiligne::setRegle(Regle regle) {
    m_regle = std::move(regle);
}

bool ChampMultiligne::valider() {
    // Without a rule the text passes, and a message set earlier through setErreur is cleared too.
    const QString message = m_regle ? m_regle(text()) : QString();
    setErreur(message);
    return message.isEmpty();
}

void ChampMultiligne::setErreur(const QString& message) {
    m_erreur->setText(message);
    m_erreur->setVisible(!message.isEmpty());
    // Gives assistive tools the message on the editor itself, where the focus is, and empties it
    // again once the error has gone.
    m_edit->setAccessibleDescription(message);
}

QString ChampMultiligne::erreur() const {
    return m_erreur->text();
}

QString ChampMultiligne::text() const {
    return m_edit->toPlainText();
}

void ChampMultiligne::setText(const QString& texte) {
    m_edit->setPlainText(texte);
}

} // namespace zelvan
