/*
 * Builds the password prompt and runs its check away from the UI thread. The confirm button and
 * the field's soumis signal both lead to verifier, which refuses an empty entry, locks the
 * controls through setVerification and sends the password to a worker. Three outcomes come back: a
 * confirmed password closes the dialog, while a refusal or a failure unlocks the controls and puts
 * a message on the field. m_verification is the state these steps share, and it keeps a second
 * check from starting during the first.
 */
#include "core/ui/reauthentification_reinitialisation_dialog.h"

#include "security/authentification_service.h"
#include "ui/background_task.h"
#include "ui/forms/form_style.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/password_field.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/text_field.h"
#include "ui/page.h"
#include "ui/theme/module_theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

// The texts are chosen once, in the language active when the dialog is built.
ReauthentificationReinitialisationDialog::ReauthentificationReinitialisationDialog(
    AuthentificationService& authentification, QWidget* parent)
    : QDialog(parent), m_auth(authentification), m_champ(new PasswordField),
      m_reinitialiser(new PrimaryButton), m_annuler(new OutlinedButton) {
    setObjectName(QStringLiteral("reauthentication-dialog"));
    setModal(true);
    setMinimumWidth(440);
    const QString titre =
        Page::selon(QStringLiteral("Confirmer votre identité"), QStringLiteral("Confirm your identity"));
    setWindowTitle(titre);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(14);
    auto* labelTitre = new QLabel(titre);
    labelTitre->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(labelTitre, 16, QFont::Bold);
    layout->addWidget(labelTitre);

    m_champ->setObjectName(QStringLiteral("reauthentication-password"));
    m_champ->setLibelle(Page::selon(QStringLiteral("Mot de passe"), QStringLiteral("Password")));
    m_champ->setAide(Page::selon(QStringLiteral("Saisissez le mot de passe du compte actuellement connecté."),
                                 QStringLiteral("Enter the password for the currently signed-in account.")));
    layout->addWidget(m_champ);
    connect(m_champ, &TextField::soumis, this, &ReauthentificationReinitialisationDialog::verifier);

    auto* boutons = new QHBoxLayout;
    boutons->setSpacing(12);
    boutons->addStretch(1);
    m_annuler->setText(Page::selon(QStringLiteral("Annuler"), QStringLiteral("Cancel")));
    m_annuler->setObjectName(QStringLiteral("reauthentication-cancel"));
    m_reinitialiser->setText(Page::selon(QStringLiteral("Réinitialiser"), QStringLiteral("Reset")));
    m_reinitialiser->setObjectName(QStringLiteral("reauthentication-confirm"));
    m_reinitialiser->setCouleurs(QColor::fromRgb(ModuleTheme::error), Qt::white);
    elargirPourLibelle(m_annuler);
    elargirPourLibelle(m_reinitialiser);
    boutons->addWidget(m_annuler);
    boutons->addWidget(m_reinitialiser);
    layout->addLayout(boutons);
    connect(m_annuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_reinitialiser, &QPushButton::clicked, this,
            &ReauthentificationReinitialisationDialog::verifier);
    m_champ->lineEdit()->setFocus();
}

// Changes the flag and the controls together, so that m_verification agrees with what the user can
// press. An accepted check leaves the form locked, since the dialog closes at that point.
void ReauthentificationReinitialisationDialog::setVerification(bool verification) {
    m_verification = verification;
    m_champ->setEnabled(!verification);
    // The field is held as a TextField, whose masking toggle may be null, hence the test.
    if (m_champ->basculeMasquage()) {
        m_champ->basculeMasquage()->setEnabled(!verification);
    }
    m_annuler->setEnabled(!verification);
    m_reinitialiser->setEnabled(!verification);
    m_reinitialiser->setOccupe(verification, true);
}

void ReauthentificationReinitialisationDialog::verifier() {
    // The disabled controls already hold back input; this test also covers a direct call, since
    // verifier is public. Without it two checks could run at once and one wrong password could be
    // submitted twice.
    if (m_verification) {
        return;
    }
    // Checked exactly as typed: a trailing space is part of the password.
    const QString motDePasse = m_champ->text();
    // An empty entry stops here and does not reach the service.
    if (motDePasse.isEmpty()) {
        m_champ->setErreur(Page::selon(QStringLiteral("Le mot de passe est obligatoire."),
                                       QStringLiteral("Password is required.")));
        return;
    }
    setVerification(true);
    // Removes the message of the previous attempt, which would otherwise stay visible during the
    // new check.
    m_champ->setErreur({});
    // The worker gets the service's address and its own copy of the password, so it reads neither
    // the widgets nor the dialog's members.
    AuthentificationService* auth = &m_auth;
    BackgroundTask::lancer<bool>(
        this, [auth, motDePasse] { return auth->reauthentifierUtilisateurCourant(motDePasse); },
        [this](const bool& confirme) {
            if (confirme) {
                accept();
                return;
            }
            setVerification(false);
            m_champ->setErreur(Page::selon(QStringLiteral("Mot de passe incorrect."),
                                           QStringLiteral("Incorrect password.")));
        },
        [this](std::exception_ptr erreur) {
            // A failure instead of an answer (the lock-out, a database error): the dialog
            // becomes usable again with the failure's text, so the user can retry or cancel.
            setVerification(false);
            m_champ->setErreur(BackgroundTask::message(erreur));
        });
}

} // namespace zelvan
