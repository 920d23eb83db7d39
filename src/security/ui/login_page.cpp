/*
 * Draws the sign-in form and leads the user either to a session or to the creation of an
 * enterprise's first administrator. The active enterprises are loaded first; a single one is
 * selected at once, while several are offered in a dropdown. A selection starts a check for a
 * missing administrator, and `connecter` repeats that check in its own task before it signs in.
 * The results leave the page through the callbacks `m_surSucces` and `m_surInitialisation`.
 * `majEtat` derives what is enabled from the two progress flags, so it has to be called after
 * either changes.
 */
#include "security/ui/login_page.h"

#include "core/entreprise_service.h"
#include "security/authentification_exception.h"
#include "security/authentification_service.h"
#include "security/password_policy.h"
#include "security/utilisateur.h"
#include "ui/background_task.h"
#include "ui/feedback/linear_progress_bar.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/fixed_value_field.h"
#include "ui/forms/form_style.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/password_field.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/responsive_row.h"
#include "ui/theme/couleurs_pages.h"
#include "ui/theme/icon_view.h"
#include "ui/theme/image_view.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"
#include "ui/vol_unique.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

namespace {

// The line is the widget's own background, one pixel high. Without `setAutoFillBackground` the
// colour of the palette would not be painted.
QFrame* trait() {
    auto* ligne = new QFrame;
    ligne->setFixedHeight(1);
    ligne->setAutoFillBackground(true);
    QPalette p = ligne->palette();
    p.setColor(QPalette::Window, QColor::fromRgba(ModuleTheme::divider));
    ligne->setPalette(p);
    return ligne;
}

// The decorative background: a blue shape in the top left corner, a red one in the
// bottom right corner and faint concentric arcs on the right edge, over a light colour.
void peindreFond(QPainter& p, const QRect& zone) {
    // The pen, the brush and the antialiasing set below are undone by `restore`, so the caller
    // gets its painter back as it was.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(zone, CouleursPages::couleur(CouleursPages::fondConnexion));
    // The two corner shapes are placed in fractions of the width and height, so they stretch with
    // the window.
    const qreal w = zone.width();
    const qreal h = zone.height();

    QPainterPath bleu;
    // The outline runs along the top edge, then back to the left edge in two curves that meet at
    // one point. In an area of 1000 by 800 it goes from (460, 0) through (100, 240) to (0, 336),
    // and closing it returns to the corner.
    bleu.moveTo(0, 0);
    bleu.lineTo(w * 0.46, 0);
    bleu.cubicTo(w * 0.36, h * 0.10, w * 0.22, h * 0.16, w * 0.10, h * 0.30);
    bleu.cubicTo(w * 0.05, h * 0.35, w * 0.02, h * 0.38, 0, h * 0.42);
    bleu.closeSubpath();
    // The colour fades from the corner towards the inside. Past the second point the gradient
    // keeps its last colour, so the far end of the shape stays faint.
    QLinearGradient gBleu(QPointF(0, 0), QPointF(w * 0.40, h * 0.36));
    gBleu.setColorAt(0, CouleursPages::couleur(CouleursPages::haloBleuFort));
    gBleu.setColorAt(1, CouleursPages::couleur(CouleursPages::haloBleuFaible));
    p.setPen(Qt::NoPen);
    p.setBrush(gBleu);
    p.drawPath(bleu);

    QPainterPath rouge;
    // The counterpart in the opposite corner: in 1000 by 800 it leaves the bottom edge at (620,
    // 800), passes (930, 592) and reaches the right edge at (1000, 496).
    rouge.moveTo(w, h);
    rouge.lineTo(w * 0.62, h);
    rouge.cubicTo(w * 0.72, h * 0.92, w * 0.84, h * 0.86, w * 0.93, h * 0.74);
    rouge.cubicTo(w * 0.96, h * 0.70, w * 0.98, h * 0.66, w, h * 0.62);
    rouge.closeSubpath();
    QLinearGradient gRouge(QPointF(w, h), QPointF(w * 0.66, h * 0.68));
    gRouge.setColorAt(0, CouleursPages::couleur(CouleursPages::haloRougeFort));
    gRouge.setColorAt(1, CouleursPages::couleur(CouleursPages::haloRougeFaible));
    p.setBrush(gRouge);
    p.drawPath(rouge);

    // Without this the circles would be filled with the red gradient that is still set as the
    // brush.
    p.setBrush(Qt::NoBrush);
    // The centre lies outside the right edge, so the left parts of the circles are what shows.
    // Sizes depend on the height alone, which keeps them round: for 800 the centre is 40 beyond
    // the edge and the radii are 112, 176, 240, 304 and 368.
    const QPointF centre(w + h * 0.05, h * 0.42);
    for (int i = 0; i < 5; ++i) {
        p.setPen(QPen(CouleursPages::couleur(CouleursPages::grilleConnexion), 1.5));
        const qreal r = h * (0.14 + 0.08 * i);
        p.drawEllipse(centre, r, r);
    }
    p.restore();
}

} // namespace

// Builds all the widgets, then connects them, then starts loading the enterprises. Either callback
// may be empty; each is tested before it is called.
LoginPage::LoginPage(AuthentificationService& auth, EntrepriseService& entreprises, SuccesConnexion surSucces,
                     InitialisationEntreprise surInitialisation, QWidget* parent)
    : Page(parent), m_auth(auth), m_surSucces(std::move(surSucces)),
      m_surInitialisation(std::move(surInitialisation)), m_entrepriseService(entreprises) {
    setObjectName(QStringLiteral("login-page"));
    // The sign-in keeps the brand's light look in every theme mode.
    setPalette(ModuleTheme::palette());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* colonne = new CenteredScrollColumn(520);
    colonne->setMarges(24, 24);
    layout->addWidget(colonne);
    auto* c = colonne->colonne();
    c->setSpacing(18);

    m_logo = new ImageView(QStringLiteral(":/assets/images/logo_zelvan_commerce.png"));
    m_logo->setObjectName(QStringLiteral("login-logo"));
    m_logo->setTailleFixe(QSize(150, 118));
    c->addWidget(m_logo, 0, Qt::AlignHCenter);

    m_carte = new Card;
    m_carte->setObjectName(QStringLiteral("login-card"));
    m_carte->setCouleurs(Qt::white, QColor::fromRgba(ModuleTheme::divider));
    m_carte->setRayon(22);
    m_carte->setOmbre(true);
    auto* k = m_carte->contenu();
    k->setContentsMargins(28, 26, 28, 30);
    k->setSpacing(14);
    m_titre = new StyledLabel;
    m_titre->setObjectName(QStringLiteral("login-title"));
    m_titre->setTaille(22, QFont::Bold);
    m_titre->setAlignment(Qt::AlignCenter);
    m_sousTitre = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_sousTitre->setAlignment(Qt::AlignCenter);
    m_sousTitre->setTaille(12);
    k->addWidget(m_titre);
    k->addWidget(m_sousTitre);
    k->addSpacing(4);

    // The progress bar, the fixed value and the dropdown share this place in the form. Both fields
    // start hidden, and `majChampEntreprise` shows the one that suits the number of enterprises.
    m_chargement = new LinearProgressBar;
    m_chargement->setObjectName(QStringLiteral("login-enterprises-loading"));
    k->addWidget(m_chargement);
    m_entrepriseUnique = new FixedValueField;
    m_entrepriseUnique->setObjectName(QStringLiteral("login-enterprise-fixed"));
    m_entrepriseUnique->hide();
    k->addWidget(m_entrepriseUnique);
    m_entrepriseChoix = new SelectField;
    m_entrepriseChoix->setObjectName(QStringLiteral("login-enterprise"));
    m_entrepriseChoix->hide();
    k->addWidget(m_entrepriseChoix);

    m_utilisateur = new TextField;
    m_utilisateur->setObjectName(QStringLiteral("login-username"));
    m_utilisateur->setIconeDebut(Glyphes::Glyphe::Personne);
    // User names are not sentences: an on-screen keyboard should neither capitalise the first
    // letter nor suggest words.
    m_utilisateur->lineEdit()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    k->addWidget(m_utilisateur);
    m_motDePasse = new PasswordField;
    m_motDePasse->setObjectName(QStringLiteral("login-password"));
    m_motDePasse->setIconeDebut(Glyphes::Glyphe::Cadenas);
    // The limits come from the user and password classes, so the form follows them when they
    // change. Typing stops at the limit.
    m_utilisateur->lineEdit()->setMaxLength(Utilisateur::longueurMaxNomUtilisateur);
    m_motDePasse->lineEdit()->setMaxLength(PasswordPolicy::longueurMaximale);
    k->addWidget(m_motDePasse);

    // A plain `QBoxLayout` is used because `adapterDisposition` turns the row into a column on a
    // narrow page.
    m_options = new QBoxLayout(QBoxLayout::LeftToRight);
    m_options->setSpacing(8);
    m_souvenir = new QCheckBox;
    m_souvenir->setObjectName(QStringLiteral("login-remember"));
    // The sign-in is always kept, so the box only says so.
    m_souvenir->setChecked(true);
    m_souvenir->setEnabled(false);
    m_oublie = new ZelvanButton(ZelvanButton::Genre::Texte);
    m_oublie->setObjectName(QStringLiteral("login-forgot-password"));
    m_options->addWidget(m_souvenir);
    m_options->addStretch(1);
    m_options->addWidget(m_oublie);
    k->addLayout(m_options);

    m_erreur = new StyledLabel({}, StyledLabel::Role::Erreur);
    m_erreur->setObjectName(QStringLiteral("login-error"));
    m_erreur->setAlignment(Qt::AlignCenter);
    m_erreur->setTaille(11.5, QFont::Medium);
    m_erreur->hide();
    k->addWidget(m_erreur);

    m_connexion = new PrimaryButton;
    m_connexion->setObjectName(QStringLiteral("login-submit"));
    m_connexion->setIcone(Glyphes::Glyphe::Connexion);
    m_connexion->setMinimumHeight(52);
    m_connexion->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    k->addWidget(m_connexion);

    auto* separation = new QHBoxLayout;
    separation->setSpacing(12);
    m_ou = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_ou->setTaille(10.5, QFont::DemiBold);
    m_ou->setWordWrap(false);
    separation->addWidget(trait(), 1);
    separation->addWidget(m_ou, 0, Qt::AlignCenter);
    separation->addWidget(trait(), 1);
    k->addLayout(separation);

    m_horsConnexion = new OutlinedButton;
    m_horsConnexion->setObjectName(QStringLiteral("login-offline"));
    m_horsConnexion->setIcone(Glyphes::Glyphe::Eclair);
    m_horsConnexion->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    k->addWidget(m_horsConnexion);
    c->addWidget(m_carte);

    auto* carteAvantages = new Card;
    carteAvantages->setObjectName(QStringLiteral("login-advantages"));
    carteAvantages->setCouleurs(CouleursPages::couleur(CouleursPages::blancCarte),
                                QColor::fromRgba(ModuleTheme::divider));
    carteAvantages->contenu()->setContentsMargins(16, 16, 16, 16);
    m_avantages = new ResponsiveRow(430);
    m_avantages->setSeparateurs(true);
    // The order of construction matters: `retranslate` fills the texts by position.
    for (int i = 0; i < 3; ++i) {
        m_avantages->ajouter(construireAvantage(i));
    }
    carteAvantages->contenu()->addWidget(m_avantages);
    c->addWidget(carteAvantages);

    m_version = new StyledLabel(QStringLiteral("Version 1.0.0"), StyledLabel::Role::Secondaire);
    m_version->setObjectName(QStringLiteral("login-version"));
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setTaille(10);
    c->addWidget(m_version);

    // Enter in the user name moves on to the password, and Enter in the password submits. This
    // second path does not pass through the button, so `connecter` has to make its own checks even
    // while the button is disabled.
    connect(m_utilisateur, &TextField::soumis, this, [this] { m_motDePasse->lineEdit()->setFocus(); });
    connect(m_motDePasse, &TextField::soumis, this, &LoginPage::connecter);
    // An invalid variant clears the selection; it must not be converted, as that would give the id
    // 0.
    connect(m_entrepriseChoix, &SelectField::valeurChoisie, this, [this](const QVariant& valeur) {
        selectionnerEntreprise(valeur.isValid() ? std::optional<qint64>(valeur.toLongLong()) : std::nullopt);
    });
    connect(m_connexion, &QPushButton::clicked, this, &LoginPage::connecter);
    connect(m_oublie, &QPushButton::clicked, this, &LoginPage::motDePasseOublie);
    connect(m_horsConnexion, &QPushButton::clicked, this, &LoginPage::accederHorsConnexion);

    // These calls come last because they use the widgets created above, and the enterprises'
    // callbacks also fill the fields.
    connectRetranslation();
    majEtat();
    chargerEntreprises();
}

LoginPage::~LoginPage() = default;

// Builds one advantage with empty texts and records its two labels for `retranslate`. The index
// must lie between 0 and 2, as it picks from an array of three icons without a check.
QWidget* LoginPage::construireAvantage(int index) {
    auto* item = new QWidget;
    auto* v = new QVBoxLayout(item);
    v->setContentsMargins(6, 4, 6, 4);
    v->setSpacing(4);
    const Glyphes::Glyphe icones[] = {Glyphes::Glyphe::Bouclier, Glyphes::Glyphe::HorsLigne,
                                      Glyphes::Glyphe::Vitesse};
    auto* icone = new IconView(icones[index], 28);
    // The middle advantage takes the red of the brand, the two around it the blue.
    icone->setCouleur(index == 1 ? FormStyle::rougeMarque() : FormStyle::bleuMarque());
    auto* titre = new StyledLabel;
    titre->setTaille(11.5, QFont::Bold);
    titre->setAlignment(Qt::AlignCenter);
    auto* ligne = new StyledLabel({}, StyledLabel::Role::Secondaire);
    ligne->setTaille(9.5);
    ligne->setAlignment(Qt::AlignCenter);
    v->addWidget(icone, 0, Qt::AlignHCenter);
    v->addWidget(titre);
    v->addWidget(ligne);
    m_textesAvantages << qMakePair(titre, ligne);
    return item;
}

void LoginPage::retranslate() {
    m_titre->setText(selon(QStringLiteral("Bienvenue !"), QStringLiteral("Welcome!")));
    m_sousTitre->setText(
        selon(QStringLiteral("Connectez-vous pour continuer"), QStringLiteral("Sign in to continue")));
    const QString entreprise = selon(QStringLiteral("Entreprise"), QStringLiteral("Company"));
    m_entrepriseUnique->setLegende(entreprise);
    m_entrepriseChoix->setLibelle(entreprise);
    m_entrepriseChoix->setMessageObligatoire(
        selon(QStringLiteral("Sélectionnez une entreprise."), QStringLiteral("Select a company.")));
    m_utilisateur->setIndication(
        selon(QStringLiteral("Nom d’utilisateur ou email"), QStringLiteral("Username or email")));
    // The rule picks its language when it runs, not when it is set. Spaces alone do not count as a
    // user name.
    m_utilisateur->setRegle([](const QString& texte) {
        return texte.trimmed().isEmpty() ? selon(QStringLiteral("Saisissez votre nom d’utilisateur."),
                                                 QStringLiteral("Enter your username."))
                                         : QString();
    });
    m_motDePasse->setIndication(selon(QStringLiteral("Mot de passe"), QStringLiteral("Password")));
    m_motDePasse->setRegle([](const QString& texte) {
        // White space counts: a password of spaces reaches the service.
        return texte.isEmpty() ? selon(QStringLiteral("Saisissez votre mot de passe."),
                                       QStringLiteral("Enter your password."))
                               : QString();
    });
    m_souvenir->setText(selon(QStringLiteral("Se souvenir de moi"), QStringLiteral("Remember me")));
    m_oublie->setText(selon(QStringLiteral("Mot de passe oublié ?"), QStringLiteral("Forgot password?")));
    m_connexion->setText(selon(QStringLiteral("Se connecter"), QStringLiteral("Sign in")));
    m_connexion->setAccessibleName(m_connexion->text());
    m_ou->setText(selon(QStringLiteral("OU"), QStringLiteral("OR")));
    m_horsConnexion->setText(
        selon(QStringLiteral("Accéder sans connexion"), QStringLiteral("Access offline")));
    m_horsConnexion->setSousTitre(selon(QStringLiteral("Utiliser l’application hors ligne"),
                                        QStringLiteral("Use the application offline")));
    // Indexed first by advantage, in the order in which they were built, then by title and line;
    // each pair holds the French and the English text.
    const QPair<QString, QString> avantages[3][2] = {
        {{QStringLiteral("Sécurisé"), QStringLiteral("Secure")},
         {QStringLiteral("Vos données sont protégées"), QStringLiteral("Your data is protected")}},
        {{QStringLiteral("Fiable"), QStringLiteral("Reliable")},
         {QStringLiteral("Fonctionne même sans Internet"), QStringLiteral("Works even without Internet")}},
        {{QStringLiteral("Rapide"), QStringLiteral("Fast")},
         {QStringLiteral("Gérez votre stock en toute simplicité"),
          QStringLiteral("Manage your stock with ease")}},
    };
    // The double bound keeps the index within both the labels recorded and the texts given here.
    for (int i = 0; i < m_textesAvantages.size() && i < 3; ++i) {
        m_textesAvantages[i].first->setText(selon(avantages[i][0].first, avantages[i][0].second));
        m_textesAvantages[i].second->setText(selon(avantages[i][1].first, avantages[i][1].second));
    }
    // A message already shown is redrawn in the new language when it is one of ours.
    m_erreur->setText(messageErreur().value_or(QString()));
}

// The whole background is painted by the page, so the base class is not called. The child widgets
// are drawn over it afterwards.
void LoginPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    peindreFond(p, rect());
}

void LoginPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    adapterDisposition();
}

// Adapts the page to its width with two separate limits. At 360 the logo, the margins and the
// options row become compact, at 361 they do not; at 400 the form keeps its normal look while the
// advantages already receive their narrow setting.
void LoginPage::adapterDisposition() {
    m_compact = width() <= 360;
    m_logo->setTailleFixe(m_compact ? QSize(112, 88) : QSize(150, 118));
    m_carte->contenu()->setContentsMargins(m_compact ? 18 : 28, m_compact ? 18 : 26, m_compact ? 18 : 28,
                                           m_compact ? 22 : 30);
    m_options->setDirection(m_compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_avantages->setDispositionImposee(width() < 430);
}

// Reads the enterprises in a background task. The flag keeps the sign-in button disabled and the
// progress bar visible until one of the two callbacks clears it.
void LoginPage::chargerEntreprises() {
    m_chargementEntreprises = true;
    majEtat();
    // The task captures a pointer to the service and not the page, so it touches no widget or
    // member while it runs.
    EntrepriseService* entreprises = &m_entrepriseService;
    BackgroundTask::lancer<QList<Entreprise>>(
        this,
        [entreprises] {
            // Inactive enterprises are dropped here, so the counts tested later concern active
            // ones alone: with three enterprises of which one is active, the form shows a fixed
            // value and no dropdown.
            QList<Entreprise> actives;
            for (const Entreprise& e : entreprises->recupererEntreprises()) {
                if (e.actif) {
                    actives << e;
                }
            }
            return actives;
        },
        [this](const QList<Entreprise>& actives) {
            m_entreprises = actives;
            // A single enterprise needs no choice. With none or several the selection stays empty,
            // and it also stays empty if the single one has no id.
            m_entrepriseSelectionnee = actives.size() == 1 ? actives.first().id : std::nullopt;
            // The flag must fall before `majChampEntreprise`, which hides both fields as long as
            // it is set.
            m_chargementEntreprises = false;
            majChampEntreprise();
            majEtat();
            // Nobody will choose the single enterprise by hand, so its check starts here. With
            // several, `selectionnerEntreprise` starts it.
            if (m_entrepriseSelectionnee) {
                verifierInitialisationEntreprise(*m_entrepriseSelectionnee);
            }
        },
        [this](std::exception_ptr erreur) {
            // The exception is thrown again to reach its text for the log; the user sees a general
            // message. The empty handler keeps an exception of another type from leaving the
            // callback.
            try {
                std::rethrow_exception(erreur);
            } catch (const std::exception& e) {
                qWarning().noquote() << "[connexion] Lecture des entreprises impossible :" << e.what();
            } catch (...) {
            }
            m_chargementEntreprises = false;
            setMessageErreur(Texte(QStringLiteral("Impossible de charger les entreprises."),
                                   QStringLiteral("Unable to load companies.")));
            majChampEntreprise();
            majEtat();
        });
}

// Shows the field that fits the result: nothing when no enterprise is available, a fixed value for
// one, a dropdown from two on. During the load, only the progress bar is visible.
void LoginPage::majChampEntreprise() {
    m_chargement->setVisible(m_chargementEntreprises);
    m_entrepriseUnique->setVisible(!m_chargementEntreprises && m_entreprises.size() == 1);
    m_entrepriseChoix->setVisible(!m_chargementEntreprises && m_entreprises.size() >= 2);
    if (m_entreprises.size() == 1) {
        m_entrepriseUnique->setValeur(m_entreprises.first().nomAffiche());
    }
    QList<QPair<QString, QVariant>> options;
    for (const Entreprise& e : m_entreprises) {
        // An enterprise without an id gets an invalid variant, which the handler of the dropdown
        // reads as no selection.
        options << qMakePair(e.nomAffiche(), e.id ? QVariant(*e.id) : QVariant());
    }
    // The options come before the value, so that the selected id is already among them when it is
    // set.
    m_entrepriseChoix->setOptions(options);
    m_entrepriseChoix->setValeur(m_entrepriseSelectionnee ? QVariant(*m_entrepriseSelectionnee) : QVariant());
}

// A message about the previous choice is cleared at once. An empty choice starts no check, and a
// check still running for the former enterprise is then discarded by its own comparison of ids.
void LoginPage::selectionnerEntreprise(std::optional<qint64> id) {
    m_entrepriseSelectionnee = id;
    setMessageErreur(std::nullopt);
    if (id) {
        verifierInitialisationEntreprise(*id);
    }
}

// Asks in the background whether the enterprise still needs its first administrator, and calls
// `m_surInitialisation` if it does. An enterprise that needs none changes nothing on the page.
void LoginPage::verifierInitialisationEntreprise(qint64 id) {
    AuthentificationService* auth = &m_auth;
    // Only the enterprise chosen last is looked at.
    m_verificationInitialisation.lancer<bool>(
        this, [auth, id] { return auth->initialisationRequise(id); },
        [this, id](const bool& requise) {
            // The id is compared again because the selection can be cleared without starting a
            // newer check. Calling an empty `std::function` would throw, hence the last test.
            if (requise && m_entrepriseSelectionnee == id && m_surInitialisation) {
                m_surInitialisation(id);
            }
        },
        [this, id](std::exception_ptr erreur) {
            // A failure about an enterprise no longer selected must not put a message under the
            // current one.
            if (m_entrepriseSelectionnee != id) {
                return;
            }
            try {
                std::rethrow_exception(erreur);
            } catch (const std::exception& e) {
                qWarning().noquote() << "[connexion] Vérification des comptes impossible :" << e.what();
            } catch (...) {
            }
            setMessageErreur(Texte(QStringLiteral("Impossible de vérifier les comptes de cette entreprise."),
                                   QStringLiteral("Unable to check the accounts for this company.")));
        });
}

// Validates the form, then starts one task that checks for a missing administrator and signs in.
// The fields are locked and the button shows its busy state until a callback ends the attempt.
void LoginPage::connecter() {
    // Stops a second submission, such as Enter pressed again, while the first is running.
    if (m_connexionEnCours) {
        return;
    }
    // `valider` stands on the left of each `&&` so that it runs even after an earlier failure.
    // Written the other way round, an empty user name would leave the password unchecked and
    // without its message.
    bool valide = m_utilisateur->valider();
    valide = m_motDePasse->valider() && valide;
    // With fewer than two enterprises the dropdown is hidden, and a failure in it would block the
    // form without a visible reason.
    if (m_entreprises.size() >= 2) {
        valide = m_entrepriseChoix->valider() && valide;
    }
    if (!valide) {
        return;
    }
    // Covers what the fields cannot report, such as no active enterprise, or Enter pressed before
    // the enterprises are loaded.
    if (!m_entrepriseSelectionnee) {
        setMessageErreur(
            Texte(QStringLiteral("Sélectionnez une entreprise."), QStringLiteral("Select a company.")));
        return;
    }
    // The task works on copies taken here, so it reads neither the fields nor the selection while
    // it runs.
    const qint64 entrepriseId = *m_entrepriseSelectionnee;
    const QString motDePasse = m_motDePasse->text();
    const QString nomUtilisateur = m_utilisateur->text();
    // Left running, the separate check could call `m_surInitialisation` as well, or replace the
    // message of this attempt with its own.
    AuthentificationService* auth = &m_auth;
    // The sign-in makes the enterprise's check itself, in the same task.
    m_verificationInitialisation.annuler();
    const bool lancee = BackgroundTask::lancerUnique<IssueConnexion>(
        VolUnique::connexion(), this,
        [auth, entrepriseId, motDePasse, nomUtilisateur] {
            // Both outcomes travel in one object: either the enterprise needs its first
            // administrator and `resultat` is left unset, or the result of the sign-in is stored.
            IssueConnexion issue;
            try {
                issue.initialisationRequise = auth->initialisationRequise(entrepriseId);
            } catch (const std::exception& erreur) {
                // The sign-in itself tells what is wrong with the database.
                qWarning().noquote() << "[connexion] Vérification des comptes impossible :" << erreur.what();
            }
            if (!issue.initialisationRequise) {
                issue.resultat = auth->connecter(entrepriseId, motDePasse, nomUtilisateur);
            }
            return issue;
        },
        [this, entrepriseId](const IssueConnexion& issue) {
            // The form is released before a callback is called, so the page is usable again
            // whatever the callback does.
            m_connexionEnCours = false;
            majEtat();
            if (issue.initialisationRequise) {
                // The owner of the page is told only if the enterprise is still the selected one.
                // No session has been opened in this case.
                if (m_entrepriseSelectionnee == entrepriseId && m_surInitialisation) {
                    m_surInitialisation(entrepriseId);
                }
                return;
            }
            // A desktop has no autofill context to close: nothing keeps the typed secret.
            if (m_surSucces && issue.resultat) {
                m_surSucces(*issue.resultat);
            }
        },
        [this](std::exception_ptr erreur) {
            // The typed values are left in the fields, so the user can correct them and try again.
            m_connexionEnCours = false;
            setMessageErreur(messageErreurConnexion(erreur));
            majEtat();
        });
    // Nothing was started, so neither callback will come. The progress flag is still false, the
    // form stays usable, and the message is the one that belongs to the shared guard.
    if (!lancee) {
        setMessageErreur(Texte(VolUnique::connexion().messageFr, VolUnique::connexion().messageEn));
        return;
    }
    // The flag is set after a successful launch, which relies on the callbacks not running inside
    // `lancerUnique`. If one did, it would clear the flag before this line sets it, and the form
    // would stay locked.
    m_connexionEnCours = true;
    setMessageErreur(std::nullopt);
    majEtat();
}

// The message is stored in both languages and chosen at each call, so it follows a change of
// language.
std::optional<QString> LoginPage::messageErreur() const {
    if (!m_messageErreur) {
        return std::nullopt;
    }
    return selon(m_messageErreur->first, m_messageErreur->second);
}

// Turns a failure into a text for the user. Known codes get their own message, while a null
// pointer, the code `autre` and any other exception give the general one, so technical details do
// not appear on the form.
LoginPage::Texte LoginPage::messageErreurConnexion(std::exception_ptr erreur) {
    const Texte generique(QStringLiteral("Connexion impossible. Vérifiez vos informations et réessayez."),
                          QStringLiteral("Unable to sign in. Check your information and try again."));
    try {
        if (erreur) {
            std::rethrow_exception(erreur);
        }
    } catch (const AuthentificationException& e) {
        using Code = AuthentificationException::Code;
        // In most cases the French text comes from the exception itself and the English one is
        // fixed here. A new code needs its own case, or it ends in the general message.
        switch (e.code()) {
        case Code::connexionEnCours:
            return Texte(e.message(), QStringLiteral("A sign-in attempt is already in progress."));
        case Code::compteInactif:
            return Texte(e.message(), QStringLiteral("This account is inactive. Contact an administrator."));
        case Code::identifiantsIncorrects:
            return Texte(e.message(), QStringLiteral("Incorrect username or password."));
        case Code::entrepriseIndisponible:
            return Texte(e.message(),
                         QStringLiteral("The company associated with this account is unavailable."));
        case Code::tropDeTentatives:
            // The seconds left would be stale by the time they are read.
            return Texte(QStringLiteral("Trop de tentatives. Réessayez plus tard."),
                         QStringLiteral("Too many attempts. Please try again later."));
        case Code::autre:
            break;
        }
    } catch (...) {
    }
    return generique;
}

// Resets nothing: it only tells the user whom to ask, and the form keeps its state.
void LoginPage::motDePasseOublie() {
    MessageBar::show(
        this, selon(QStringLiteral("Contactez un administrateur de votre entreprise pour réinitialiser votre "
                                   "mot de passe."),
                    QStringLiteral("Contact an administrator in your company to reset your password.")));
}

// Opens no session and skips no check. The button explains that a local account is needed even
// without a network.
void LoginPage::accederHorsConnexion() {
    MessageBar::show(
        this, selon(QStringLiteral("ZelVan Rozududu fonctionne déjà hors ligne. Identifiez-vous avec votre "
                                   "compte local pour protéger vos données."),
                    QStringLiteral("ZelVan Rozududu already works offline. Sign in with your local account "
                                   "to protect your data.")));
}

// The one place where a message is set or cleared. The label is hidden without a message, so it
// takes no room in the form.
void LoginPage::setMessageErreur(const std::optional<Texte>& message) {
    m_messageErreur = message;
    const QString texte = messageErreur().value_or(QString());
    m_erreur->setText(texte);
    m_erreur->setVisible(message.has_value());
    m_erreur->setAccessibleName(texte);
    // A screen reader does not notice by itself that a label has changed, so an alert is sent.
    // Clearing a message sends none.
    if (message && QAccessible::isActive()) {
        QAccessibleEvent evenement(m_erreur, QAccessible::Alert);
        QAccessible::updateAccessibility(&evenement);
    }
}

// Locks the inputs during a sign-in. While the enterprises load, the fields can already be filled
// in, but the sign-in button waits for the list: with loading true and no attempt running,
// everything but that button is enabled.
void LoginPage::majEtat() {
    const bool libre = !m_connexionEnCours;
    m_utilisateur->setEnabled(libre);
    m_motDePasse->setEnabled(libre);
    m_oublie->setEnabled(libre);
    m_entrepriseChoix->setEnabled(libre);
    m_horsConnexion->setEnabled(libre);
    m_connexion->setEnabled(libre && !m_chargementEntreprises);
    m_connexion->setOccupe(m_connexionEnCours);
    m_chargement->setVisible(m_chargementEntreprises);
}

} // namespace zelvan
