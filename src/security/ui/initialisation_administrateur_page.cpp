/*
 * Shows the form that creates the first administrator, after reading on a background task which
 * active companies and establishments exist. chargerStructure() fills the lists and picks what can
 * be picked without asking; changerEntreprise() reads the establishments again when the user picks
 * another company; creer() validates and sends the account to the authentication service. Each of
 * them changes the page's members first and then calls majAffichage(), which derives the visible
 * and enabled widgets from them. Two flags steer the page: m_chargement while the structure is
 * read and m_creation while the account is created.
 */
#include "security/ui/initialisation_administrateur_page.h"
#include "core/message_erreur_application_service.h"

#include "core/entreprise_service.h"
#include "core/etablissement_service.h"
#include "security/authentification_service.h"
#include "security/password_policy.h"
#include "security/utilisateur.h"
#include "ui/background_task.h"
#include "ui/feedback/linear_progress_bar.h"
#include "ui/forms/fixed_value_field.h"
#include "ui/forms/form_style.h"
#include "ui/forms/password_field.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/image_view.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

namespace {

// What the page reads on the worker before it shows the structure.
struct StructureLue {
    // Active companies only; inactive ones are dropped during the read.
    QList<Entreprise> entreprises;
    // Stays empty when there are several companies, none imposed and none picked yet; the list of
    // establishments is then empty too.
    std::optional<qint64> entrepriseChoisie;
    QList<Etablissement> etablissements;
};

// Shared by the full read and by the change of company, so both offer the same establishments. It
// calls the service, so it is run inside the background work and not from the page's own code.
QList<Etablissement> etablissementsActifs(EtablissementService& service, qint64 entrepriseId) {
    QList<Etablissement> actifs;
    for (const Etablissement& e : service.recupererEtablissements(entrepriseId)) {
        if (e.actif) {
            actifs << e;
        }
    }
    return actifs;
}

} // namespace

// Creates all the widgets once, including those that exclude each other; majAffichage() later
// decides which are visible. Wording is left to retranslate(), as for the other pages, and the
// first read of the structure starts at the end.
InitialisationAdministrateurPage::InitialisationAdministrateurPage(
    AuthentificationService& auth, EntrepriseService& entreprises, EtablissementService& etablissements,
    SuccesCreation surSucces, std::optional<qint64> entrepriseId, QWidget* parent)
    : Page(parent), m_auth(auth), m_surSucces(std::move(surSucces)), m_entrepriseDonnee(entrepriseId),
      m_entrepriseService(entreprises), m_etablissementService(etablissements) {
    setObjectName(QStringLiteral("first-admin-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_cadre->setBackVisible(false);
    m_cadre->setBackHandler([] {});
    m_cadre->setResizeToAvoidBottomInset(true);
    layout->addWidget(m_cadre);

    auto* colonne = new CenteredScrollColumn(560);
    colonne->setMarges(24, 24);
    auto* carte = new Card;
    carte->setObjectName(QStringLiteral("first-admin-card"));
    auto* c = carte->contenu();
    c->setContentsMargins(28, 24, 28, 28);
    c->setSpacing(14);

    auto* logo = new ImageView(QStringLiteral(":/assets/images/logo_zelvan_commerce.png"));
    logo->setObjectName(QStringLiteral("first-admin-logo"));
    logo->setTailleFixe(QSize(142, 112));
    c->addWidget(logo, 0, Qt::AlignHCenter);
    m_titre = new StyledLabel;
    m_titre->setObjectName(QStringLiteral("first-admin-title"));
    m_titre->setTaille(20, QFont::Bold);
    m_titre->setAlignment(Qt::AlignCenter);
    c->addWidget(m_titre);
    m_texte = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_texte->setAlignment(Qt::AlignCenter);
    m_texte->setTaille(11.5);
    c->addWidget(m_texte);

    m_progression = new LinearProgressBar;
    m_progression->setObjectName(QStringLiteral("first-admin-loading"));
    c->addWidget(m_progression);

    m_structureManquante = new Card;
    m_structureManquante->setObjectName(QStringLiteral("first-admin-missing-structure"));
    // A copy of the error colour at 8 % opacity for the background, while the second colour passed
    // keeps its full strength.
    QColor fondErreur = QColor::fromRgba(ModuleTheme::error);
    fondErreur.setAlphaF(0.08);
    m_structureManquante->setCouleurs(fondErreur, QColor::fromRgba(ModuleTheme::error));
    m_structureManquante->contenu()->setContentsMargins(16, 14, 16, 14);
    m_texteStructure = new StyledLabel({}, StyledLabel::Role::Erreur);
    m_texteStructure->setTaille(11.5, QFont::Medium);
    m_structureManquante->contenu()->addWidget(m_texteStructure);
    c->addWidget(m_structureManquante);

    // Company and establishment each have two widgets, a fixed value and a selector. At most one
    // of each pair is visible at a time, depending on whether there is something to choose.
    m_entrepriseFixe = new FixedValueField;
    m_entrepriseFixe->setObjectName(QStringLiteral("first-admin-enterprise-fixed"));
    c->addWidget(m_entrepriseFixe);
    m_entrepriseChoix = new SelectField;
    m_entrepriseChoix->setObjectName(QStringLiteral("first-admin-enterprise"));
    c->addWidget(m_entrepriseChoix);
    m_etablissementFixe = new FixedValueField;
    m_etablissementFixe->setObjectName(QStringLiteral("first-admin-establishment-fixed"));
    m_etablissementFixe->setIcone(Glyphes::Glyphe::Magasin);
    c->addWidget(m_etablissementFixe);
    m_etablissementChoix = new SelectField;
    m_etablissementChoix->setObjectName(QStringLiteral("first-admin-establishment"));
    c->addWidget(m_etablissementChoix);

    m_nomComplet = new TextField;
    m_nomComplet->setObjectName(QStringLiteral("first-admin-full-name"));
    m_nomComplet->setIconeDebut(Glyphes::Glyphe::Personne);
    m_nomComplet->lineEdit()->setInputMethodHints(Qt::ImhNone);
    m_nomUtilisateur = new TextField;
    m_nomUtilisateur->setObjectName(QStringLiteral("first-admin-username"));
    m_nomUtilisateur->setIconeDebut(Glyphes::Glyphe::Personne);
    // These hints address input methods such as on-screen keyboards: no automatic capital and no
    // word prediction in a user name. They do not restrict what can be typed.
    m_nomUtilisateur->lineEdit()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    // The local keeps the PasswordField type, as entrainer() is called through it while the member
    // is a TextField pointer.
    auto* motDePasse = new PasswordField;
    m_motDePasse = motDePasse;
    m_motDePasse->setObjectName(QStringLiteral("first-admin-password"));
    m_motDePasse->setIconeDebut(Glyphes::Glyphe::Cadenas);
    m_confirmation = new TextField;
    m_confirmation->setObjectName(QStringLiteral("first-admin-confirm"));
    m_confirmation->setIconeDebut(Glyphes::Glyphe::Cadenas);
    motDePasse->entrainer(m_confirmation);
    // The limits come from the same classes that hold the rules for names and passwords, so the
    // fields stop at the lengths declared there.
    m_nomComplet->lineEdit()->setMaxLength(Utilisateur::longueurMaxNomComplet);
    m_nomUtilisateur->lineEdit()->setMaxLength(Utilisateur::longueurMaxNomUtilisateur);
    m_motDePasse->lineEdit()->setMaxLength(PasswordPolicy::longueurMaximale);
    m_confirmation->lineEdit()->setMaxLength(PasswordPolicy::longueurMaximale);
    for (TextField* champ : {m_nomComplet, m_nomUtilisateur, m_motDePasse, m_confirmation}) {
        c->addWidget(champ);
    }

    m_erreur = new StyledLabel({}, StyledLabel::Role::Erreur);
    m_erreur->setObjectName(QStringLiteral("first-admin-error"));
    m_erreur->setAlignment(Qt::AlignCenter);
    m_erreur->setTaille(11.5, QFont::Medium);
    c->addWidget(m_erreur);

    m_creer = new PrimaryButton;
    m_creer->setObjectName(QStringLiteral("first-admin-create"));
    m_creer->setIcone(Glyphes::Glyphe::Bouclier);
    m_creer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_creer->setMinimumHeight(52);
    c->addWidget(m_creer);
    m_recharger = new ZelvanButton(ZelvanButton::Genre::Texte);
    m_recharger->setObjectName(QStringLiteral("first-admin-reload"));
    m_recharger->setIcone(Glyphes::Glyphe::Actualiser);
    c->addWidget(m_recharger, 0, Qt::AlignHCenter);
    colonne->colonne()->addWidget(carte);
    m_cadre->setBody(colonne);

    // An invalid QVariant means that nothing is chosen. It must be tested before the conversion,
    // because toLongLong() would turn it into 0, which would pass for an id.
    connect(m_entrepriseChoix, &SelectField::valeurChoisie, this, [this](const QVariant& valeur) {
        changerEntreprise(valeur.isValid() ? std::optional<qint64>(valeur.toLongLong()) : std::nullopt);
    });
    // Choosing an establishment needs no further read, so the id is simply kept for creer().
    connect(m_etablissementChoix, &SelectField::valeurChoisie, this, [this](const QVariant& valeur) {
        m_etablissementChoisi = valeur.isValid() ? std::optional<qint64>(valeur.toLongLong()) : std::nullopt;
    });
    connect(m_nomComplet, &TextField::soumis, this, [this] { m_nomUtilisateur->lineEdit()->setFocus(); });
    connect(m_nomUtilisateur, &TextField::soumis, this, [this] { m_motDePasse->lineEdit()->setFocus(); });
    connect(m_motDePasse, &TextField::soumis, this, [this] { m_confirmation->lineEdit()->setFocus(); });
    connect(m_confirmation, &TextField::soumis, this, &InitialisationAdministrateurPage::creer);
    connect(m_creer, &QPushButton::clicked, this, &InitialisationAdministrateurPage::creer);
    connect(m_recharger, &QPushButton::clicked, this, &InitialisationAdministrateurPage::chargerStructure);

    // Comes after all the widgets exist, since retranslate() writes to most of them and ends in
    // majAffichage(). The read comes last because it also refreshes the display straight away.
    connectRetranslation();
    chargerStructure();
}

InitialisationAdministrateurPage::~InitialisationAdministrateurPage() = default;

// Gives the company handed to the constructor, provided it is among the active companies read.
// Before the first read, or when that company is inactive, the result is empty and the page
// behaves as if none had been given.
std::optional<Entreprise> InitialisationAdministrateurPage::entrepriseImposee() const {
    if (!m_entrepriseDonnee) {
        return std::nullopt;
    }
    for (const Entreprise& e : m_entreprises) {
        // Both sides are optional, and the right one holds a value here, so a company without an
        // id does not match.
        if (e.id == m_entrepriseDonnee) {
            return e;
        }
    }
    return std::nullopt;
}

// True when there is no active company, or when the chosen company has no active establishment.
// Several companies with none chosen yet is not a missing structure: the user still has to pick.
// During a read the answer is false, because the lists may be empty just for the moment.
bool InitialisationAdministrateurPage::structureManquante() const {
    return !m_chargement && (m_entreprises.isEmpty() || (m_entrepriseChoisie && m_etablissements.isEmpty()));
}

// The language is picked at each call, which is why both wordings are stored rather than the
// finished text.
std::optional<QString> InitialisationAdministrateurPage::messageErreur() const {
    if (!m_messageErreur) {
        return std::nullopt;
    }
    return selon(m_messageErreur->first, m_messageErreur->second);
}

// Used for the first read and by the reload button. It takes copies of the given and the chosen
// company, so the background work does not touch the page's members; the two services are reached
// by pointer and must outlive the work.
void InitialisationAdministrateurPage::chargerStructure() {
    m_chargement = true;
    majAffichage();
    EntrepriseService* entreprises = &m_entrepriseService;
    EtablissementService* etablissements = &m_etablissementService;
    const std::optional<qint64> donnee = m_entrepriseDonnee;
    const std::optional<qint64> dejaChoisie = m_entrepriseChoisie;
    m_lecture.lancer<StructureLue>(
        this,
        [entreprises, etablissements, donnee, dejaChoisie] {
            StructureLue lue;
            for (const Entreprise& e : entreprises->recupererEntreprises()) {
                if (e.actif) {
                    lue.entreprises << e;
                }
            }
            // A choice made before a reload is the starting point and survives unless one of the
            // two cases below replaces it.
            lue.entrepriseChoisie = dejaChoisie;
            bool donneeActive = false;
            for (const Entreprise& e : lue.entreprises) {
                donneeActive = donneeActive || (donnee && e.id == donnee);
            }
            // The given company goes first, then a sole active one. Given 7 with 3 and 7 active, 7
            // is chosen; given 9 with only 3 active, 3 is chosen; given 9 with 3 and 7 active, the
            // earlier choice stands, or none.
            if (donneeActive) {
                lue.entrepriseChoisie = donnee;
            } else if (lue.entreprises.size() == 1) {
                lue.entrepriseChoisie = lue.entreprises.first().id;
            }
            if (lue.entrepriseChoisie) {
                lue.etablissements = etablissementsActifs(*etablissements, *lue.entrepriseChoisie);
            }
            return lue;
        },
        [this](const StructureLue& lue) {
            m_entreprises = lue.entreprises;
            m_entrepriseChoisie = lue.entrepriseChoisie;
            m_etablissements = lue.etablissements;
            // A single establishment is taken without asking, since its selector stays hidden.
            // With several, an earlier choice is dropped and the user picks again.
            m_etablissementChoisi = m_etablissements.size() == 1 ? m_etablissements.first().id : std::nullopt;
            // Must be cleared before majAffichage(), which would otherwise keep the progress bar
            // visible and the create button disabled.
            m_chargement = false;
            setMessageErreur(std::nullopt);
            majAffichage();
        },
        [this](std::exception_ptr erreur) {
            // The lists keep what they held. After a failed first read they are empty, so
            // structureManquante() becomes true and the reload button appears next to the error.
            m_chargement = false;
            const QString detail = BackgroundTask::message(erreur);
            setMessageErreur(Texte(QStringLiteral("Impossible de charger la structure : ") + detail,
                                   QStringLiteral("Unable to load the structure: ") + detail));
            majAffichage();
        });
}

// Makes a company the current one and reads its establishments; nullopt clears the choice.
void InitialisationAdministrateurPage::changerEntreprise(std::optional<qint64> id) {
    m_entrepriseChoisie = id;
    // The old establishments belong to the previous company. Dropping them at once prevents an
    // account from combining the new company with an establishment of the old one.
    m_etablissementChoisi.reset();
    m_etablissements.clear();
    // Set before the refresh: a chosen company with an empty list would otherwise be shown as a
    // missing structure while the read is still running.
    m_chargement = true;
    majAffichage();
    EtablissementService* etablissements = &m_etablissementService;
    // The newest choice wins over a structure read or a choice still under way.
    m_lecture.lancer<QList<Etablissement>>(
        this,
        [etablissements, id] {
            // Without a company there is nothing to read, and the empty list takes the same path
            // back as a real result.
            return id ? etablissementsActifs(*etablissements, *id) : QList<Etablissement>{};
        },
        [this](const QList<Etablissement>& lus) {
            m_etablissements = lus;
            m_etablissementChoisi = lus.size() == 1 ? lus.first().id : std::nullopt;
            m_chargement = false;
            majAffichage();
        },
        [this](std::exception_ptr erreur) {
            // The company stays chosen with no establishments, which counts as a missing
            // structure. The reload button is thus offered, and a reload starts from this same
            // company.
            m_chargement = false;
            const QString detail = BackgroundTask::message(erreur);
            setMessageErreur(Texte(QStringLiteral("Impossible de charger les établissements : ") + detail,
                                   QStringLiteral("Unable to load the establishments: ") + detail));
            majAffichage();
        });
}

// Checks the form, then creates the account on a background task. The order matters: state first,
// then the fields, then the two ids, and only then the busy flag, so that each early return leaves
// the page usable.
void InitialisationAdministrateurPage::creer() {
    // Repeats the conditions that disable the button, because submitting the confirmation field
    // also gets here and that field stays enabled during a read.
    if (m_creation || m_chargement || structureManquante()) {
        return;
    }
    bool valide = true;
    // A selector is validated only when it is on display. With an imposed company or a single one
    // it is hidden, and an error on it could not be seen.
    if (!entrepriseImposee() && m_entreprises.size() > 1) {
        valide = m_entrepriseChoix->valider() && valide;
    }
    if (m_etablissements.size() > 1) {
        valide = m_etablissementChoix->valider() && valide;
    }
    // valider() is called before && so that each field shows its own error in one pass, not just
    // the first that fails.
    valide = m_nomComplet->valider() && valide;
    valide = m_nomUtilisateur->valider() && valide;
    if (!valide) {
        return;
    }
    // The ids are dereferenced below, so both must be present. The selectors do not cover every
    // case: a single establishment is not validated above, and its id is itself optional.
    if (!m_entrepriseChoisie || !m_etablissementChoisi) {
        const QString message = QStringLiteral("Sélectionnez une entreprise et un établissement principal.");
        setMessageErreur(Texte(message, message));
        return;
    }
    m_creation = true;
    setMessageErreur(std::nullopt);
    majAffichage();
    AuthentificationService* auth = &m_auth;
    // The inputs are copied on the GUI thread, since widgets must not be read from the background
    // work.
    const QString confirmation = m_confirmation->text();
    const qint64 entrepriseId = *m_entrepriseChoisie;
    const qint64 etablissementId = *m_etablissementChoisi;
    const QString motDePasse = m_motDePasse->text();
    const QString nomComplet = m_nomComplet->text();
    const QString nomUtilisateur = m_nomUtilisateur->text();
    QPointer<InitialisationAdministrateurPage> pageVivante(this);
    BackgroundTask::lancer<AuthResult>(
        this,
        [=] {
            // Company and establishment are both qint64 and the four texts are all QString, so the
            // compiler would accept arguments in the wrong order; keep them as the service
            // declares them.
            return auth->creerPremierAdministrateur(confirmation, entrepriseId, etablissementId, motDePasse,
                                                    nomComplet, nomUtilisateur);
        },
        [pageVivante](const AuthResult& resultat) {
            // A desktop has no autofill context to close: nothing offers to keep the password.
            pageVivante->m_creation = false;
            pageVivante->majAffichage();
            // The flag and the display are settled before the result is passed on. An empty
            // callback is skipped, as calling it would throw.
            if (pageVivante->m_surSucces) {
                pageVivante->m_surSucces(resultat);
            }
        },
        [pageVivante](std::exception_ptr erreur) {
            pageVivante->m_creation = false;
            // The exception yields one text, so the same wording is stored for both languages and
            // a language switch leaves it unchanged.
            const QString texte = BackgroundTask::message(erreur);
            pageVivante->setMessageErreur(Texte(texte, texte));
            pageVivante->majAffichage();
        });
}

// The member is assigned first because messageErreur() reads it to choose the language. nullopt
// empties and hides the label.
void InitialisationAdministrateurPage::setMessageErreur(const std::optional<Texte>& message) {
    m_messageErreur = message;
    m_erreur->setText(messageErreur().value_or(QString()));
    m_erreur->setVisible(message.has_value());
}

// Sets every text that depends on the language, and the validation rules with them. It also runs
// while the page is in use, so it keeps the entered values and refreshes the messages already
// shown.
void InitialisationAdministrateurPage::retranslate() {
    m_cadre->setTitle(QStringLiteral("Premier administrateur"));
    m_titre->setText(
        selon(QStringLiteral("Initialisation sécurisée"), QStringLiteral("Secure initialization")));
    m_texte->setText(
        selon(QStringLiteral("Créez le premier administrateur de votre entreprise. Aucun mot de passe par "
                             "défaut n’est utilisé."),
              QStringLiteral("Create the first administrator for your company. No default password is "
                             "used.")));
    m_texteStructure->setText(selon(
        QStringLiteral("Une entreprise active et au moins un établissement actif sont nécessaires. Créez-les "
                       "depuis la gestion de la structure, puis réessayez."),
        QStringLiteral("An active company and at least one active establishment are required. Create them in "
                       "structure management, then try again.")));
    m_entrepriseChoix->setLibelle(selon(QStringLiteral("Entreprise"), QStringLiteral("Company")));
    m_entrepriseChoix->setMessageObligatoire(
        selon(QStringLiteral("Entreprise obligatoire."), QStringLiteral("Company is required.")));
    m_etablissementChoix->setLibelle(
        selon(QStringLiteral("Établissement principal"), QStringLiteral("Main establishment")));
    m_etablissementChoix->setMessageObligatoire(
        selon(QStringLiteral("Établissement obligatoire."), QStringLiteral("Establishment is required.")));
    m_etablissementFixe->setLegende(
        selon(QStringLiteral("Établissement principal"), QStringLiteral("Main establishment")));
    m_nomComplet->setLibelle(selon(QStringLiteral("Nom complet"), QStringLiteral("Full name")));
    // A blank name, spaces included, gets the "required" message; other input goes to the rule in
    // Utilisateur. An empty string means that the text is accepted, hence the fallback when that
    // rule returns nothing.
    m_nomComplet->setRegle([](const QString& texte) {
        return texte.trimmed().isEmpty() ? selon(QStringLiteral("Le nom complet est obligatoire."),
                                                 QStringLiteral("Full name is required."))
                                         : Utilisateur::erreurNomComplet(texte).value_or(QString());
    });
    m_nomUtilisateur->setLibelle(selon(QStringLiteral("Nom d’utilisateur"), QStringLiteral("Username")));
    // Same order as for the full name: blank first, then the user name's own rule.
    m_nomUtilisateur->setRegle([](const QString& texte) {
        return texte.trimmed().isEmpty() ? selon(QStringLiteral("Le nom d’utilisateur est obligatoire."),
                                                 QStringLiteral("Username is required."))
                                         : Utilisateur::erreurNomUtilisateur(texte).value_or(QString());
    });
    m_motDePasse->setLibelle(selon(QStringLiteral("Mot de passe"), QStringLiteral("Password")));
    // The translation is picked before %1 is filled in, so both wordings take the minimum length
    // from PasswordPolicy and cannot drift from it.
    m_motDePasse->setAide(selon(QStringLiteral("%1 caractères minimum, lettre et chiffre"),
                                QStringLiteral("At least %1 characters, including a letter and a number"))
                              .arg(PasswordPolicy::longueurMinimale));
    m_confirmation->setLibelle(
        selon(QStringLiteral("Confirmer le mot de passe"), QStringLiteral("Confirm password")));
    // Only fields already showing an error are validated again, to put the message into the new
    // language without marking fields the user has not reached.
    for (TextField* champ : {m_nomComplet, m_nomUtilisateur}) {
        if (!champ->erreur().isEmpty()) {
            champ->valider();
        }
    }
    m_creer->setText(selon(QStringLiteral("Créer l’administrateur"), QStringLiteral("Create administrator")));
    m_recharger->setText(selon(QStringLiteral("Recharger la structure"), QStringLiteral("Reload structure")));
    m_erreur->setText(messageErreur().value_or(QString()));
    // The captions of the fixed company field depend on both the language and the structure, and
    // are written there.
    majAffichage();
}

// Brings the widgets in line with the members and changes none of the page's own state, so it can
// follow any change. Callers update flags and lists first.
void InitialisationAdministrateurPage::majAffichage() {
    const bool manquante = structureManquante();
    m_progression->setVisible(m_chargement);
    m_structureManquante->setVisible(manquante);
    m_recharger->setVisible(manquante);

    const std::optional<Entreprise> imposee = entrepriseImposee();
    // No company shows neither widget, one shows the fixed value, and several show the selector,
    // unless one is imposed: with three companies and one of them imposed, the fixed value appears
    // with that company's name.
    m_entrepriseFixe->setVisible(imposee.has_value() || (!imposee && m_entreprises.size() == 1));
    m_entrepriseChoix->setVisible(!imposee && m_entreprises.size() > 1);
    if (imposee) {
        m_entrepriseFixe->setLegende(
            selon(QStringLiteral("Entreprise à initialiser"), QStringLiteral("Company to initialize")));
        m_entrepriseFixe->setValeur(imposee->nomAffiche());
    } else if (m_entreprises.size() == 1) {
        m_entrepriseFixe->setLegende(
            selon(QStringLiteral("Entreprise sélectionnée"), QStringLiteral("Selected company")));
        m_entrepriseFixe->setValeur(m_entreprises.first().nomAffiche());
    }
    QList<QPair<QString, QVariant>> entreprises;
    for (const Entreprise& e : m_entreprises) {
        // A company without an id becomes an invalid QVariant, which the selection handler reads
        // as no choice.
        entreprises << qMakePair(e.nomAffiche(), e.id ? QVariant(*e.id) : QVariant());
    }
    // The options are replaced before the value is set, so that the value refers to the new list.
    // It comes from the member, which keeps the choice across a refresh.
    m_entrepriseChoix->setOptions(entreprises);
    m_entrepriseChoix->setValeur(m_entrepriseChoisie ? QVariant(*m_entrepriseChoisie) : QVariant());

    // With no establishment both widgets are hidden; either a read is running, no company is
    // chosen, or the missing-structure card explains it.
    m_etablissementFixe->setVisible(m_etablissements.size() == 1);
    m_etablissementChoix->setVisible(m_etablissements.size() > 1);
    if (m_etablissements.size() == 1) {
        m_etablissementFixe->setValeur(m_etablissements.first().nom);
    }
    QList<QPair<QString, QVariant>> etablissements;
    for (const Etablissement& e : m_etablissements) {
        etablissements << qMakePair(e.nom, e.id ? QVariant(*e.id) : QVariant());
    }
    m_etablissementChoix->setOptions(etablissements);
    m_etablissementChoix->setValeur(m_etablissementChoisi ? QVariant(*m_etablissementChoisi) : QVariant());

    // Inputs are frozen during creation only. While the structure loads, the user can already fill
    // in names and passwords.
    m_entrepriseChoix->setEnabled(!m_creation);
    m_etablissementChoix->setEnabled(!m_creation);
    for (TextField* champ : {m_nomComplet, m_nomUtilisateur, m_motDePasse, m_confirmation}) {
        champ->setEnabled(!m_creation);
    }
    // Same three conditions as the test at the top of creer(); a change to one belongs in the
    // other too.
    m_creer->setEnabled(!m_creation && !m_chargement && !manquante);
    m_creer->setOccupe(m_creation);
}

} // namespace zelvan
