/*
 * Builds a card with current, new and confirmation password fields, and runs the change on a
 * background task. Submitting the last field or pressing the button enters changer(), which
 * validates, freezes the form and hands copies of the three texts to the authentication service.
 * The outcome comes back through one of two handlers: success goes to the callback given at
 * construction, failure to the error label. One flag, m_enregistrementEnCours, records that a
 * change is under way; majEtat() turns it into enabled or busy widgets, so it has to run after
 * each change of the flag.
 */
#include "security/ui/changer_mot_de_passe_obligatoire_page.h"

#include "security/authentification_service.h"
#include "security/password_policy.h"
#include "ui/background_task.h"
#include "ui/forms/password_field.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/text_field.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/icon_view.h"
#include "ui/theme/styled_label.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

// Builds the widgets without wording: titles, labels and rules are set in retranslate(), so that a
// language switch goes through the same code. connectRetranslation() therefore stays at the end,
// when each widget that retranslate() touches exists.
ChangerMotDePasseObligatoirePage::ChangerMotDePasseObligatoirePage(AuthentificationService& auth,
                                                                   SuccesChangement surSucces,
                                                                   QWidget* parent)
    : Page(parent), m_auth(auth), m_surSucces(std::move(surSucces)) {
    setObjectName(QStringLiteral("forced-password-change-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    // No way back is offered: the arrow is hidden and the handler behind it does nothing.
    m_cadre->setBackVisible(false);
    m_cadre->setBackHandler([] {});
    layout->addWidget(m_cadre);

    auto* colonne = new CenteredScrollColumn(480);
    colonne->setMarges(24, 28);
    auto* carte = new Card;
    carte->setObjectName(QStringLiteral("forced-password-card"));
    auto* c = carte->contenu();
    c->setContentsMargins(28, 28, 28, 28);
    c->setSpacing(14);

    auto* icone = new IconView(Glyphes::Glyphe::MotDePasse, 64);
    c->addWidget(icone, 0, Qt::AlignHCenter);
    m_titre = new StyledLabel;
    m_titre->setObjectName(QStringLiteral("forced-password-title"));
    m_titre->setTaille(20, QFont::Bold);
    m_titre->setAlignment(Qt::AlignCenter);
    c->addWidget(m_titre);
    m_explication = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_explication->setAlignment(Qt::AlignCenter);
    m_explication->setTaille(11.5);
    c->addWidget(m_explication);
    c->addSpacing(4);

    // The local keeps the PasswordField type because the member is a plain TextField pointer and
    // entrainer() is called through the local further down.
    auto* actuel = new PasswordField;
    m_actuel = actuel;
    m_actuel->setObjectName(QStringLiteral("forced-password-current"));
    m_nouveau = new TextField;
    m_nouveau->setObjectName(QStringLiteral("forced-password-new"));
    m_confirmation = new TextField;
    m_confirmation->setObjectName(QStringLiteral("forced-password-confirm"));
    for (TextField* champ : {m_actuel, m_nouveau, m_confirmation}) {
        champ->setIconeDebut(Glyphes::Glyphe::Cadenas);
        champ->setMotDePasse(true);
        // QLineEdit cuts typed or pasted text at this length, so a longer password never reaches
        // the service from this page.
        champ->lineEdit()->setMaxLength(PasswordPolicy::longueurMaximale);
        c->addWidget(champ);
    }
    actuel->entrainer(m_nouveau);
    actuel->entrainer(m_confirmation);

    m_erreur = new StyledLabel({}, StyledLabel::Role::Erreur);
    m_erreur->setObjectName(QStringLiteral("forced-password-error"));
    m_erreur->setAlignment(Qt::AlignCenter);
    m_erreur->setTaille(11.5, QFont::Medium);
    // Hidden until there is a message, since a visible empty label would still take its place and
    // spacing in the card.
    m_erreur->hide();
    c->addWidget(m_erreur);

    m_enregistrer = new PrimaryButton;
    m_enregistrer->setObjectName(QStringLiteral("forced-password-submit"));
    m_enregistrer->setIcone(Glyphes::Glyphe::Valider);
    m_enregistrer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_enregistrer->setMinimumHeight(52);
    c->addWidget(m_enregistrer);
    colonne->colonne()->addWidget(carte);
    m_cadre->setBody(colonne);

    // Submitting a field leads to the next one; the confirmation field and the button both end in
    // changer(), which copes with being called twice.
    connect(m_actuel, &TextField::soumis, this, [this] { m_nouveau->lineEdit()->setFocus(); });
    connect(m_nouveau, &TextField::soumis, this, [this] { m_confirmation->lineEdit()->setFocus(); });
    connect(m_confirmation, &TextField::soumis, this, &ChangerMotDePasseObligatoirePage::changer);
    connect(m_enregistrer, &QPushButton::clicked, this, &ChangerMotDePasseObligatoirePage::changer);
    connectRetranslation();
}

void ChangerMotDePasseObligatoirePage::retranslate() {
    m_cadre->setTitle(selon(QStringLiteral("Changer le mot de passe"), QStringLiteral("Change password")));
    m_titre->setText(selon(QStringLiteral("Changement obligatoire"), QStringLiteral("Mandatory change")));
    m_explication->setText(selon(
        QStringLiteral("Pour sécuriser votre compte, définissez un nouveau mot de passe avant de continuer."),
        QStringLiteral("To secure your account, set a new password before continuing.")));
    m_actuel->setLibelle(selon(QStringLiteral("Mot de passe actuel"), QStringLiteral("Current password")));
    m_nouveau->setLibelle(selon(QStringLiteral("Nouveau mot de passe"), QStringLiteral("New password")));
    m_confirmation->setLibelle(
        selon(QStringLiteral("Confirmer le nouveau mot de passe"), QStringLiteral("Confirm new password")));
    // The rule picks its language when it runs, but a message already on display keeps its old
    // wording. Fields showing an error are therefore validated again; the others are left alone,
    // so that a language switch does not mark an untouched empty field as wrong.
    for (TextField* champ : {m_actuel, m_nouveau, m_confirmation}) {
        champ->setRegle([](const QString& texte) {
            return texte.isEmpty()
                       ? selon(QStringLiteral("Champ obligatoire."), QStringLiteral("Required field."))
                       : QString();
        });
        if (!champ->erreur().isEmpty()) {
            champ->valider();
        }
    }
    m_enregistrer->setText(
        selon(QStringLiteral("Enregistrer et continuer"), QStringLiteral("Save and continue")));
}

void ChangerMotDePasseObligatoirePage::changer() {
    // A second submission during a running change is dropped, so one change is in progress at a
    // time.
    if (m_enregistrementEnCours) {
        return;
    }
    bool valide = true;
    for (TextField* champ : {m_actuel, m_nouveau, m_confirmation}) {
        // valider() stands on the left of && so that it runs for each field even after a failure.
        // With the first two fields empty, both show their message at once; the other way round,
        // the second would stay unmarked.
        valide = champ->valider() && valide;
    }
    if (!valide) {
        return;
    }
    m_enregistrementEnCours = true;
    // The message of an earlier attempt goes away before the new one starts.
    setMessageErreur(std::nullopt);
    majEtat();
    AuthentificationService* auth = &m_auth;
    // The texts are copied here because widgets may be read on the GUI thread only, and the work
    // below runs on a background task.
    const QString confirmation = m_confirmation->text();
    const QString actuel = m_actuel->text();
    const QString nouveau = m_nouveau->text();
    QPointer<ChangerMotDePasseObligatoirePage> pageVivante(this);
    BackgroundTask::lancer<AuthResult>(
        this,
        [auth, confirmation, actuel, nouveau] {
            // Confirmation comes first, then the current and the new password. All three are
            // QString, so the compiler would not notice two of them swapped.
            return auth->changerMotDePasse(confirmation, actuel, nouveau);
        },
        [pageVivante](const AuthResult& resultat) {
            // The form is made usable again before the result is handed on. The test is needed
            // because calling an empty std::function throws.
            pageVivante->m_enregistrementEnCours = false;
            pageVivante->majEtat();
            if (pageVivante->m_surSucces) {
                pageVivante->m_surSucces(resultat);
            }
        },
        [pageVivante](std::exception_ptr erreur) {
            // The typed texts stay in place after a failure, so the user can correct one field and
            // submit again.
            pageVivante->m_enregistrementEnCours = false;
            // The service's own French message, as raised.
            pageVivante->setMessageErreur(BackgroundTask::message(erreur));
            pageVivante->majEtat();
        });
}

// Keeps the stored message and the label in step: a value shows the label, nullopt empties and
// hides it.
void ChangerMotDePasseObligatoirePage::setMessageErreur(const std::optional<QString>& message) {
    m_messageErreur = message;
    m_erreur->setText(message.value_or(QString()));
    m_erreur->setVisible(message.has_value());
}

// Derives the widgets from m_enregistrementEnCours alone, so calling it again without a change of
// the flag has no further effect.
void ChangerMotDePasseObligatoirePage::majEtat() {
    for (TextField* champ : {m_actuel, m_nouveau, m_confirmation}) {
        champ->setEnabled(!m_enregistrementEnCours);
    }
    m_enregistrer->setEnabled(!m_enregistrementEnCours);
    m_enregistrer->setOccupe(m_enregistrementEnCours);
}

} // namespace zelvan
