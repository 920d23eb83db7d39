/*
 * Creates or edits a user account with one form; the presence of m_utilisateur decides the mode,
 * and with it the password fields, the required permission, the title and the service call. The
 * constructor builds and fills the fields, then charger() fetches the roles to offer and ends the
 * loading state. enregistrer() validates the fields, builds the record from them and hands the
 * service call to m_sauvegarde. The role that gets saved is m_roleChoisi, which may be one the
 * select field does not offer.
 */
#include "security/ui/utilisateur_form_page.h"
#include "core/message_erreur_application_service.h"

#include "core/permission_refusee_exception.h"
#include "security/password_policy.h"
#include "security/role_service.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "security/utilisateur.h"
#include "security/utilisateur_service.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/password_field.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/module_theme.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

namespace {
// An empty result means the text is accepted, as with the other field rules here. Text made of
// spaces alone counts as missing.
QString obligatoire(const QString& texte) {
    return texte.trimmed().isEmpty()
               ? Page::selon(QStringLiteral("Champ obligatoire."), QStringLiteral("Required field."))
               : QString();
}
// The service's own refusal (length, control or invisible characters), shown under the field.
QString regleNomComplet(const QString& texte) {
    // The required check runs first, so an empty field reads "Required field." and not a refusal
    // about its length.
    const QString vide = obligatoire(texte);
    return vide.isEmpty() ? Utilisateur::erreurNomComplet(texte).value_or(QString()) : vide;
}
QString regleNomUtilisateur(const QString& texte) {
    const QString vide = obligatoire(texte);
    return vide.isEmpty() ? Utilisateur::erreurNomUtilisateur(texte).value_or(QString()) : vide;
}
} // namespace

UtilisateurFormPage::UtilisateurFormPage(UtilisateurService& utilisateurs, RoleService& roles,
                                         SecurityContextService& securite,
                                         const std::optional<Utilisateur>& utilisateur, QWidget* parent)
    : Page(parent), m_utilisateur(utilisateur), m_utilisateurs(utilisateurs), m_roles(roles),
      m_securite(securite) {
    setObjectName(QStringLiteral("utilisateur-form-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* f = m_squelette.colonne()->colonne();
    f->setSpacing(14);

    m_nomComplet = new TextField;
    m_nomComplet->setObjectName(QStringLiteral("user-form-full-name"));
    m_nomComplet->setRegle(regleNomComplet);
    m_nomComplet->lineEdit()->setMaxLength(Utilisateur::longueurMaxNomComplet);
    m_nomUtilisateur = new TextField;
    m_nomUtilisateur->setObjectName(QStringLiteral("user-form-username"));
    m_nomUtilisateur->setRegle(regleNomUtilisateur);
    m_nomUtilisateur->lineEdit()->setMaxLength(Utilisateur::longueurMaxNomUtilisateur);
    m_role = new SelectField;
    m_role->setObjectName(QStringLiteral("user-form-role"));
    f->addWidget(m_nomComplet);
    f->addWidget(m_nomUtilisateur);
    f->addWidget(m_role);
    // Both password fields are created together, for a new account only. The other methods test
    // m_motDePasse alone before using either one, so neither may exist without the other.
    if (!m_utilisateur) {
        m_motDePasse = new PasswordField;
        m_motDePasse->setObjectName(QStringLiteral("user-form-password"));
        m_motDePasse->setRegle([](const QString& t) {
            // A password of exactly longueurMinimale passes. The number is inserted after selon()
            // has chosen the language, so both texts need the %1.
            return t.size() < PasswordPolicy::longueurMinimale
                       ? selon(QStringLiteral("Au moins %1 caractères."),
                               QStringLiteral("At least %1 characters."))
                             .arg(PasswordPolicy::longueurMinimale)
                       : QString();
        });
        m_confirmation = new TextField;
        m_confirmation->setObjectName(QStringLiteral("user-form-confirmation"));
        m_confirmation->setMotDePasse(true);
        // Compares with the password as it stands when the rule runs. Editing the password
        // afterwards can make an earlier answer stale, which is why enregistrer() validates this
        // field again.
        m_confirmation->setRegle([this](const QString& t) {
            return t != m_motDePasse->text() ? selon(QStringLiteral("Les mots de passe sont différents."),
                                                     QStringLiteral("Passwords do not match."))
                                             : QString();
        });
        m_motDePasse->lineEdit()->setMaxLength(PasswordPolicy::longueurMaximale);
        m_confirmation->lineEdit()->setMaxLength(PasswordPolicy::longueurMaximale);
        f->addWidget(m_motDePasse);
        f->addWidget(m_confirmation);
    }
    auto* carte = new Card;
    carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    carte->contenu()->setContentsMargins(16, 8, 16, 8);
    carte->contenu()->setSpacing(4);
    m_actif = new SwitchRow;
    m_actif->setObjectName(QStringLiteral("user-form-active"));
    m_doitChanger = new SwitchRow;
    m_doitChanger->setObjectName(QStringLiteral("user-form-must-change"));
    carte->contenu()->addWidget(m_actif);
    carte->contenu()->addWidget(m_doitChanger);
    f->addWidget(carte);
    m_enregistrer = new PrimaryButton;
    m_enregistrer->setObjectName(QStringLiteral("user-form-save"));
    f->addWidget(m_enregistrer);
    f->addStretch(1);
    m_squelette.afficherChargement(true);

    if (m_utilisateur) {
        m_nomComplet->setText(m_utilisateur->nomComplet);
        m_nomUtilisateur->setText(m_utilisateur->nomUtilisateur);
        // The username of an existing account is shown but cannot be edited, and enregistrer()
        // does not copy it back into the record.
        m_nomUtilisateur->lineEdit()->setReadOnly(true);
        m_nomUtilisateur->setEnabled(false);
        // Kept before the roles arrive, so charger() finds a choice already made and does not
        // replace it with the first offered role.
        m_roleChoisi = m_utilisateur->roleId;
        m_actif->setChecked(m_utilisateur->actif);
        m_doitChanger->setChecked(m_utilisateur->doitChangerMotDePasse);
    } else {
        m_actif->setChecked(true);
        m_doitChanger->setChecked(true);
    }
    // An invalid value clears the choice, and enregistrer() then refuses to save until a role is
    // picked.
    connect(m_role, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        m_roleChoisi = v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
    });
    // Needs the button to exist, since it takes a reference to it. It is given retranslate() as
    // its callback because that method chooses between the "Save" and "Saving…" labels.
    m_sauvegarde =
        std::make_unique<EnregistrementFormulaire>(*this, *m_enregistrer, [this] { retranslate(); });
    connect(m_enregistrer, &QPushButton::clicked, this, &UtilisateurFormPage::enregistrer);

    // The guard asks for the permission that fits the mode: modifying for an existing account,
    // creating for a new one.
    layout->addWidget(new PermissionGuard(m_utilisateur ? QStringLiteral("utilisateurs.modifier")
                                                        : QStringLiteral("utilisateurs.creer"),
                                          m_squelette.cadre(), m_securite));
    connectRetranslation();
    charger();
}

UtilisateurFormPage::~UtilisateurFormPage() = default;

// The null test lets retranslate() ask this even before m_sauvegarde has been created.
bool UtilisateurFormPage::enregistrement() const {
    return m_sauvegarde && m_sauvegarde->enCours();
}

void UtilisateurFormPage::retranslate() {
    m_squelette.cadre()->setTitle(
        m_utilisateur ? selon(QStringLiteral("Modifier l’utilisateur"), QStringLiteral("Edit user"))
                      : selon(QStringLiteral("Nouvel utilisateur"), QStringLiteral("New user")));
    m_nomComplet->setLibelle(selon(QStringLiteral("Nom complet"), QStringLiteral("Full name")));
    m_nomUtilisateur->setLibelle(
        selon(QStringLiteral("Identifiant de connexion"), QStringLiteral("Username")));
    m_role->setLibelle(selon(QStringLiteral("Rôle"), QStringLiteral("Role")));
    m_role->setMessageObligatoire(
        selon(QStringLiteral("Sélectionnez un rôle."), QStringLiteral("Select a role.")));
    if (m_motDePasse) {
        m_motDePasse->setLibelle(
            selon(QStringLiteral("Mot de passe temporaire"), QStringLiteral("Temporary password")));
        m_confirmation->setLibelle(QStringLiteral("Confirmation"));
    }
    m_actif->setTitre(selon(QStringLiteral("Compte actif"), QStringLiteral("Active account")));
    m_doitChanger->setTitre(selon(QStringLiteral("Changement de mot de passe obligatoire"),
                                  QStringLiteral("Mandatory password change")));
    m_enregistrer->setText(enregistrement()
                               ? selon(QStringLiteral("Enregistrement…"), QStringLiteral("Saving…"))
                               : selon(QStringLiteral("Enregistrer"), QStringLiteral("Save")));
}

void UtilisateurFormPage::charger() {
    // Shared by both outcomes of the read, so the form leaves its loading state even when the
    // roles could not be fetched. It captures only the page pointer, and the callbacks hold copies
    // of it because this local is gone once charger() returns.
    const auto afficherRoles = [this] {
        QList<QPair<QString, QVariant>> options;
        for (const Role& role : m_offerts) {
            options << qMakePair(role.nom, QVariant(role.id.value_or(0)));
        }
        m_role->setOptions(options);
        // A stored role that is not offered (inactive, the super administrator) stays chosen,
        // unshown, unless another one is picked.
        m_role->setValeur(m_roleChoisi ? QVariant(*m_roleChoisi) : QVariant());
        m_chargement = false;
        m_squelette.afficherChargement(false);
    };
    BackgroundTask::lancer<QList<Role>>(
        this, [&roles = m_roles] { return roles.listerRolesDisponibles(); },
        [this, afficherRoles](const QList<Role>& roles) {
            m_offerts.clear();
            for (const Role& role : roles) {
                // Inactive roles and the "super_admin" role are never offered. An account that
                // already has one keeps it through m_roleChoisi.
                if (role.actif && role.code != QLatin1String("super_admin")) {
                    m_offerts << role;
                }
            }
            // Preselects the first offered role for a new account. If none is offered the choice
            // stays empty, and saving stops at the role check.
            if (!m_roleChoisi && !m_offerts.isEmpty()) {
                m_roleChoisi = m_offerts.first().id;
            }
            afficherRoles();
        },
        [this, afficherRoles](std::exception_ptr erreur) {
            // After a failed read m_offerts stays as it was. An existing account can still be
            // saved with its stored role, while a new one without a choice is stopped by the role
            // check.
            MessageBar::showFailure(
                this, selon(QStringLiteral("Chargement impossible : "), QStringLiteral("Unable to load: ")),
                erreur);
            afficherRoles();
        });
}

void UtilisateurFormPage::enregistrer() {
    // Ignores a further click while a save is still running, so one form does not send the same
    // record twice.
    if (enregistrement()) {
        return;
    }
    bool valide = m_nomComplet->valider();
    // valider() stands before && on purpose: with the operands swapped, an invalid full name would
    // skip this check, and the user would see the errors one at a time.
    valide = m_nomUtilisateur->valider() && valide;
    // The role is judged by m_roleChoisi and not by what the field displays, because a stored role
    // that is not offered still counts as chosen.
    const bool roleValide = m_roleChoisi.has_value();
    m_role->setErreur(roleValide
                          ? QString()
                          : selon(QStringLiteral("Sélectionnez un rôle."), QStringLiteral("Select a role.")));
    valide = roleValide && valide;
    if (m_motDePasse) {
        valide = m_motDePasse->valider() && valide;
        valide = m_confirmation->valider() && valide;
    }
    if (!valide) {
        return;
    }
    // The record is read from the fields here; only the service call goes to the worker.
    std::function<bool()> travail;
    if (!m_utilisateur) {
        // A new account takes its enterprise and establishment from the current session. Without a
        // session there is nothing to attach it to, so a permission failure is shown and no task
        // starts.
        const std::optional<AuthResult> courant = m_securite.courant();
        if (!courant) {
            MessageBar::showFailure(this, {}, PermissionRefuseeException());
            return;
        }
        Utilisateur nouveau;
        nouveau.entrepriseId = courant->entreprise.id.value_or(0);
        nouveau.etablissementId = courant->etablissementActif.id;
        nouveau.nomComplet = m_nomComplet->text().trimmed();
        nouveau.nomUtilisateur = m_nomUtilisateur->text().trimmed();
        // The choice has a value here, as the role check above returns otherwise.
        nouveau.roleId = *m_roleChoisi;
        nouveau.actif = m_actif->isChecked();
        nouveau.doitChangerMotDePasse = m_doitChanger->isChecked();
        // The service stamps the creation date.
        QList<qint64> etablissements;
        // An active establishment without an id leaves the list empty instead of adding a
        // placeholder id.
        if (courant->etablissementActif.id) {
            etablissements << *courant->etablissementActif.id;
        }
        // The password is read while the lambda is being created, so the worker never touches the
        // field. It is passed exactly as typed, whereas the two names are trimmed.
        travail = [&utilisateurs = m_utilisateurs, etablissements, motDePasse = m_motDePasse->text(),
                   nouveau] {
            utilisateurs.ajouterUtilisateur(etablissements, motDePasse, nouveau);
            return true;
        };
    } else {
        // Starts from the stored record, so whatever the form does not edit, such as the username,
        // goes back unchanged.
        Utilisateur modifie = *m_utilisateur;
        modifie.nomComplet = m_nomComplet->text().trimmed();
        modifie.roleId = *m_roleChoisi;
        modifie.actif = m_actif->isChecked();
        modifie.doitChangerMotDePasse = m_doitChanger->isChecked();
        travail = [&utilisateurs = m_utilisateurs, modifie] {
            utilisateurs.modifierUtilisateur(modifie);
            return true;
        };
    }
    // The work returns true whenever the service call comes back, so only an exception marks a
    // failed save. On success the outcome handed over is a QVariant holding true.
    m_sauvegarde->lancerEnTache<bool>(
        std::move(travail), [](const bool&) -> EnregistrementFormulaire::Issue { return QVariant(true); });
}

} // namespace zelvan
