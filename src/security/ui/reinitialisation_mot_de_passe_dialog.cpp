#include "security/ui/reinitialisation_mot_de_passe_dialog.h"

#include "security/password_policy.h"
#include "ui/forms/form_style.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/text_field.h"
#include "ui/page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zelvan {

ReinitialisationMotDePasseDialog::ReinitialisationMotDePasseDialog(const QString& nomComplet, QWidget* parent)
    : QDialog(parent), m_motDePasse(new TextField), m_confirmation(new TextField), m_doitChanger(new QCheckBox),
      m_reinitialiser(new PrimaryButton), m_annuler(new OutlinedButton) {
    setObjectName(QStringLiteral("password-reset-dialog"));
    setModal(true);
    setMinimumWidth(440);
    const QString titre = Page::selonLangue(QStringLiteral("Réinitialiser le mot de passe"), QStringLiteral("Reset password"));
    setWindowTitle(titre);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(12);
    auto* labelTitre = new QLabel(titre);
    labelTitre->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(labelTitre, 16, QFont::Bold);
    layout->addWidget(labelTitre);
    auto* nom = new QLabel(nomComplet);
    nom->setTextFormat(Qt::PlainText);
    nom->setObjectName(QStringLiteral("password-reset-user"));
    FormStyle::appliquerPolice(nom, 12, QFont::DemiBold);
    layout->addWidget(nom);

    m_motDePasse->setObjectName(QStringLiteral("password-reset-password"));
    m_motDePasse->setLibelle(Page::selonLangue(QStringLiteral("Mot de passe temporaire"), QStringLiteral("Temporary password")));
    m_motDePasse->setMotDePasse(true);
    m_motDePasse->setRegle([](const QString& t) {
        return t.size() < PasswordPolicy::longueurMinimale
                   ? Page::selonLangue(QStringLiteral("Au moins %1 caractères."), QStringLiteral("At least %1 characters."))
                         .arg(PasswordPolicy::longueurMinimale)
                            : QString();
    });
    m_confirmation->setObjectName(QStringLiteral("password-reset-confirmation"));
    m_confirmation->setLibelle(QStringLiteral("Confirmation"));
    m_confirmation->setMotDePasse(true);
    m_motDePasse->lineEdit()->setMaxLength(PasswordPolicy::longueurMaximale);
    m_confirmation->lineEdit()->setMaxLength(PasswordPolicy::longueurMaximale);
    m_confirmation->setRegle([this](const QString& t) {
        return t != m_motDePasse->text()
                   ? Page::selonLangue(QStringLiteral("Les mots de passe sont différents."), QStringLiteral("Passwords do not match."))
                   : QString();
    });
    m_doitChanger->setObjectName(QStringLiteral("password-reset-must-change"));
    m_doitChanger->setText(Page::selonLangue(QStringLiteral("Changement obligatoire à la connexion"),
                                     QStringLiteral("Require password change at next sign-in")));
    m_doitChanger->setChecked(true);
    layout->addWidget(m_motDePasse);
    layout->addWidget(m_confirmation);
    layout->addWidget(m_doitChanger);

    auto* boutons = new QHBoxLayout;
    boutons->setSpacing(12);
    boutons->addStretch(1);
    m_annuler->setText(Page::selonLangue(QStringLiteral("Annuler"), QStringLiteral("Cancel")));
    m_annuler->setObjectName(QStringLiteral("password-reset-cancel"));
    m_reinitialiser->setText(Page::selonLangue(QStringLiteral("Réinitialiser"), QStringLiteral("Reset")));
    m_reinitialiser->setObjectName(QStringLiteral("password-reset-confirm"));
    elargirPourLibelle(m_annuler);
    elargirPourLibelle(m_reinitialiser);
    boutons->addWidget(m_annuler);
    boutons->addWidget(m_reinitialiser);
    layout->addLayout(boutons);
    connect(m_annuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_reinitialiser, &QPushButton::clicked, this, &ReinitialisationMotDePasseDialog::valider);
    connect(m_confirmation, &TextField::soumis, this, &ReinitialisationMotDePasseDialog::valider);
}

ReinitialisationMotDePasseDialog::MotDePasseTemporaire ReinitialisationMotDePasseDialog::resultat() const {
    return {m_motDePasse->text(), m_confirmation->text(), m_doitChanger->isChecked()};
}

void ReinitialisationMotDePasseDialog::valider() {
    const bool premier = m_motDePasse->valider();
    const bool second = m_confirmation->valider();
    if (premier && second) {
        accept();
    }
}

} // namespace zelvan
