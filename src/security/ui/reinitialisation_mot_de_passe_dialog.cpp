/*
 * Asks for a temporary password twice and whether it must be changed at the next sign-in. The
 * constructor builds the fields and gives each a rule that returns an error text, or an empty
 * string when the input passes. valider runs both rules and accepts the dialog only if both pass;
 * the caller then reads the entries through resultat.
 */
#include "security/ui/reinitialisation_mot_de_passe_dialog.h"

#include "security/password_policy.h"
#include "ui/forms/form_style.h"
#include "ui/forms/text_field.h"
#include "ui/page.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zelvan {

ReinitialisationMotDePasseDialog::ReinitialisationMotDePasseDialog(const QString& nomComplet, QWidget* parent)
    : FormDialog(
          QStringLiteral("password-reset-dialog"),
          Page::selon(QStringLiteral("Réinitialiser le mot de passe"), QStringLiteral("Reset password")), 440,
          parent),
      m_motDePasse(new TextField), m_confirmation(new TextField), m_doitChanger(new QCheckBox) {
    QVBoxLayout* layout = corps();
    auto* nom = new QLabel(nomComplet);
    // Keeps a name containing markup characters from being rendered as rich text.
    nom->setTextFormat(Qt::PlainText);
    nom->setObjectName(QStringLiteral("password-reset-user"));
    FormStyle::appliquerPolice(nom, 12, QFont::DemiBold);
    layout->addWidget(nom);

    m_motDePasse->setObjectName(QStringLiteral("password-reset-password"));
    m_motDePasse->setLibelle(
        Page::selon(QStringLiteral("Mot de passe temporaire"), QStringLiteral("Temporary password")));
    m_motDePasse->setMotDePasse(true);
    // The bound is inclusive: with a minimum of 8, seven characters give the message and eight
    // pass.
    m_motDePasse->setRegle([](const QString& t) {
        return t.size() < PasswordPolicy::longueurMinimale
                   ? Page::selon(QStringLiteral("Au moins %1 caractères."),
                                 QStringLiteral("At least %1 characters."))
                         .arg(PasswordPolicy::longueurMinimale)
                   : QString();
    });
    m_confirmation->setObjectName(QStringLiteral("password-reset-confirmation"));
    m_confirmation->setLibelle(QStringLiteral("Confirmation"));
    m_confirmation->setMotDePasse(true);
    // Both fields share one limit; if only one were capped, a long password could be cut there and
    // never match.
    m_motDePasse->lineEdit()->setMaxLength(PasswordPolicy::longueurMaximale);
    m_confirmation->lineEdit()->setMaxLength(PasswordPolicy::longueurMaximale);
    // Reads the first field each time the rule runs, so it compares with the current text. Two
    // empty fields count as a match here, which leaves the length rule to reject them.
    m_confirmation->setRegle([this](const QString& t) {
        return t != m_motDePasse->text() ? Page::selon(QStringLiteral("Les mots de passe sont différents."),
                                                       QStringLiteral("Passwords do not match."))
                                         : QString();
    });
    m_doitChanger->setObjectName(QStringLiteral("password-reset-must-change"));
    m_doitChanger->setText(Page::selon(QStringLiteral("Changement obligatoire à la connexion"),
                                       QStringLiteral("Require password change at next sign-in")));
    m_doitChanger->setChecked(true);
    layout->addWidget(m_motDePasse);
    layout->addWidget(m_confirmation);
    layout->addWidget(m_doitChanger);

    setBoutons(QStringLiteral("password-reset-cancel"),
               Page::selon(QStringLiteral("Annuler"), QStringLiteral("Cancel")),
               QStringLiteral("password-reset-confirm"),
               Page::selon(QStringLiteral("Réinitialiser"), QStringLiteral("Reset")));
    validerSurEntree(m_confirmation);
}

// Returns whatever the fields hold now, without checking them, so the values are known to satisfy
// the rules only after valider has accepted.
ReinitialisationMotDePasseDialog::MotDePasseTemporaire ReinitialisationMotDePasseDialog::resultat() const {
    return {m_motDePasse->text(), m_confirmation->text(), m_doitChanger->isChecked()};
}

void ReinitialisationMotDePasseDialog::valider() {
    // Each result is stored before the test, because joining the calls with && would leave the
    // confirmation unchecked whenever the first field fails.
    const bool premier = m_motDePasse->valider();
    const bool second = m_confirmation->valider();
    if (premier && second) {
        accept();
    }
}

} // namespace zelvan
