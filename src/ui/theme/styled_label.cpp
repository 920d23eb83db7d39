#include "ui/theme/styled_label.h"

#include "ui/forms/form_style.h"

#include <QEvent>

namespace zelvan {

StyledLabel::StyledLabel(const QString& texte, Role role, QWidget* parent)
    : QLabel(texte, parent), m_role(role) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    appliquer();
}

void StyledLabel::setRole(Role role) {
    m_role = role;
    appliquer();
}

void StyledLabel::setCouleurFixe(const QColor& couleur) {
    m_fixe = couleur;
    m_role = Role::Fixe;
    appliquer();
}

void StyledLabel::setTaille(qreal points, QFont::Weight poids) {
    FormStyle::appliquerPolice(this, points, poids);
}

QColor StyledLabel::couleur() const {
    // The palette as inherited, not as the label's own sheet rewrote it.
    const QPalette p = FormStyle::palettePour(this);
    switch (m_role) {
    case Role::Normal:
        return FormStyle::texte(p);
    case Role::Secondaire:
        return FormStyle::texteSecondaire(p);
    case Role::Primaire:
        return FormStyle::primaire(p);
    case Role::Erreur:
        return FormStyle::erreur(p);
    case Role::Fixe:
        return m_fixe;
    }
    return FormStyle::texte(p);
}

void StyledLabel::appliquer() {
    m_enCours = true;
    // Setting a style sheet polishes the label again even when it is the same text, and every
    // move to another parent or palette change of an ancestor comes here.
    const QString style =
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(couleur().name(QColor::HexArgb));
    if (style != styleSheet()) {
        setStyleSheet(style);
    }
    m_enCours = false;
}

bool StyledLabel::event(QEvent* event) {
    // A theme switch replaces the application palette: take the colours again.
    if (event->type() == QEvent::ApplicationPaletteChange) {
        QEvent changement(QEvent::PaletteChange);
        changeEvent(&changement);
    }
    return QLabel::event(event);
}

void StyledLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (!m_enCours && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)) {
        appliquer();
    }
}

} // namespace zelvan
