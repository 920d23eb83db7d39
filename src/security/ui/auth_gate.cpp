/*
 * Decides which screen the application shows between start-up and the home page. A resolution
 * finds out whether a first set-up is needed or a stored session can be restored, and its outcome
 * becomes a state; `afficher` then swaps the single child screen for the one matching that state.
 * The screens report back through callbacks, and session changes arrive by a queued signal, both
 * ending in the same methods. A counter discards results of resolutions that have been overtaken.
 */
#include "security/ui/auth_gate.h"
#include "core/message_erreur_application_service.h"

#include "core/services_core.h"
#include "security/authentification_service.h"
#include "security/services_securite.h"
#include "security/ui/changer_mot_de_passe_obligatoire_page.h"
#include "security/ui/initialisation_administrateur_page.h"
#include "security/ui/login_page.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/forms/form_style.h"
#include "ui/forms/primary_button.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/theme/couleurs_pages.h"
#include "ui/theme/icon_view.h"
#include "ui/theme/styled_label.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvan {

namespace {

// The loading screen: plain and dark, a progress indicator in the middle.
class ChargementAuthentification : public QWidget {
public:
    ChargementAuthentification() {
        setObjectName(QStringLiteral("auth-loading"));
        auto* layout = new QVBoxLayout(this);
        auto* indicateur = new CircularProgress(44);
        indicateur->setCouleur(Qt::white);
        layout->addStretch(1);
        layout->addWidget(indicateur, 0, Qt::AlignCenter);
        layout->addStretch(1);
    }

protected:
    // Painted by hand, so the dark background does not depend on the theme's palette.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), CouleursPages::couleur(CouleursPages::fondPorte));
    }
};

// The start-up failure with its retry.
class ErreurDemarrage : public QWidget {
public:
    // Builds the widgets without texts; `afficher` supplies them, so a language change can set
    // them again without rebuilding the screen.
    ErreurDemarrage(std::function<void()> reessayer) {
        setObjectName(QStringLiteral("auth-error"));
        auto* externe = new QVBoxLayout(this);
        externe->setContentsMargins(0, 0, 0, 0);
        // A long database message wraps and scrolls rather than being cut.
        auto* colonne = new CenteredScrollColumn(560);
        colonne->setMarges(32, 32);
        externe->addWidget(colonne);
        auto* layout = colonne->colonne();
        layout->setSpacing(18);
        auto* icone = new IconView(Glyphes::Glyphe::Erreur, 48);
        icone->setCouleur(FormStyle::rougeMarque());
        m_message = new StyledLabel;
        m_message->setObjectName(QStringLiteral("auth-error-message"));
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setTaille(13);
        // Lets the user copy the error message.
        m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_bouton = new PrimaryButton;
        m_bouton->setObjectName(QStringLiteral("auth-retry"));
        m_bouton->setIcone(Glyphes::Glyphe::Actualiser);
        // The function is moved into the connection and lives as long as it does. With the button
        // as context, the connection ends when the button is destroyed.
        QObject::connect(m_bouton, &QPushButton::clicked, m_bouton,
                         [reessayer = std::move(reessayer)] { reessayer(); });
        layout->addWidget(icone, 0, Qt::AlignHCenter);
        layout->addWidget(m_message);
        layout->addWidget(m_bouton, 0, Qt::AlignHCenter);
    }

    void afficher(const QString& message, const QString& reessayer) {
        m_message->setText(message);
        m_bouton->setText(reessayer);
    }

private:
    StyledLabel* m_message;
    PrimaryButton* m_bouton;
};

} // namespace

AuthGate::AuthGate(PageServices& services, FabriqueAccueil accueil, QWidget* parent)
    : Page(parent), m_services(services), m_accueil(std::move(accueil)),
      m_auth(services.securite.authentification()), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("auth-gate"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Listen before resolving, so that a sign-in published meanwhile is not missed.
    connect(&m_auth.session(), &AuthSessionNotifier::changed, this, &AuthGate::authentificationModifiee,
            Qt::QueuedConnection);
    afficher(EtatDemarrage::chargement, true);
    connectRetranslation();
    // Deferred to the event loop, so the constructor finishes first and the creator can connect to
    // `etatChange` before the outcome is announced.
    QTimer::singleShot(0, this, &AuthGate::resoudreDemarrage);
}

AuthGate::~AuthGate() {
    m_present = false;
}

void AuthGate::resoudreDemarrage() {
    if (!m_present) {
        return;
    }
    // Each resolution takes a new number and its callbacks compare it with the latest. If a
    // sign-out starts resolution 2 while 1 is still running, the result of 1 finds 1 ≠ 2 and is
    // dropped.
    const quint64 resolution = ++m_resolution;
    m_messageErreur.reset();
    afficher(EtatDemarrage::chargement);
    struct Demarrage {
        bool initialisation = false;
        std::optional<AuthResult> restauree;
    };
    // A newer resolution (a sign-out, a reset) started meanwhile owns the gate.
    const auto perimee = [this, resolution] { return !m_present || resolution != m_resolution; };
    BackgroundTask::lancer<Demarrage>(
        this,
        [&auth = m_auth] {
            // The work captures the authentication service alone. The gate's state and widgets are
            // left to the two callbacks.
            Demarrage d;
            d.initialisation = auth.initialisationRequise();
            // A stored session is looked for only when no set-up is required, so `restauree` stays
            // empty in the other case and the callback has to test `initialisation` first.
            if (!d.initialisation) {
                d.restauree = auth.restaurerSession();
            }
            return d;
        },
        [this, perimee](const Demarrage& d) {
            if (perimee()) {
                return;
            }
            if (d.initialisation) {
                // No enterprise is preselected on this path, unlike a set-up requested from the
                // sign-in page.
                m_entrepriseAInitialiser.reset();
                afficher(EtatDemarrage::initialisation, true);
            } else if (!d.restauree) {
                afficher(EtatDemarrage::connexion);
            } else {
                appliquerResultat(*d.restauree);
            }
        },
        [this, perimee](std::exception_ptr erreur) {
            if (perimee()) {
                return;
            }
            m_messageErreur = selon(QStringLiteral("Impossible d’initialiser l’application : "),
                                    QStringLiteral("Unable to initialize the application: ")) +
                              BackgroundTask::message(erreur);
            // Rebuilt even if the error screen is already the current one. `afficher` ends with
            // `retranslate`, which puts the message stored just above on the new screen.
            afficher(EtatDemarrage::erreur, true);
        });
}

void AuthGate::appliquerResultat(const AuthResult& resultat) {
    if (!m_present) {
        return;
    }
    m_entrepriseAInitialiser.reset();
    m_messageErreur.reset();
    // An account that must change its password is held on that page and reaches the home page only
    // through a later result without the flag.
    afficher(resultat.utilisateur.doitChangerMotDePasse ? EtatDemarrage::changementMotDePasse
                                                        : EtatDemarrage::authentifie);
}

void AuthGate::initialiserEntreprise(qint64 entrepriseId) {
    if (!m_present) {
        return;
    }
    // Set before `afficher`, because `construireEcran` passes it to the set-up page. The forced
    // rebuild matters when that page is already showing, as it received its enterprise at
    // construction.
    m_entrepriseAInitialiser = entrepriseId;
    m_messageErreur.reset();
    afficher(EtatDemarrage::initialisation, true);
}

void AuthGate::authentificationModifiee() {
    if (!m_present) {
        return;
    }
    // The signal is queued, so the session may have moved on since it was emitted. Reading the
    // current value makes several pending signals settle on the latest state.
    const std::optional<AuthResult> courant = m_auth.session().value();
    if (!courant) {
        // No session leads back to a full resolution and not straight to the sign-in page, since a
        // set-up may be required again.
        resoudreDemarrage();
    } else {
        appliquerResultat(*courant);
    }
}

// The one place where the screen is replaced. `reconstruire` forces a new screen for an unchanged
// state. Without it, a sign-in applied by the page's callback and again by the session signal
// keeps the home page that the first call built.
void AuthGate::afficher(EtatDemarrage etat, bool reconstruire) {
    // The same state again keeps its screen (a result applied twice changes nothing).
    if (etat == m_etat && m_ecran && !reconstruire) {
        return;
    }
    m_etat = etat;
    if (m_ecran) {
        m_layout->removeWidget(m_ecran);
        m_ecran->hide();
        // Deletion waits for the event loop because the old screen may be the one whose button or
        // callback led here, as with the retry; deleting it at once would destroy an object still
        // running its own code. Removing and hiding it first takes it out of view immediately.
        m_ecran->deleteLater();
    }
    m_ecran = construireEcran(etat);
    // The screens are created without a parent; adding them to the layout gives them this page as
    // parent and owner.
    m_layout->addWidget(m_ecran);
    m_ecran->show();
    retranslate();
    // Emitted last, so that receivers find the new screen in place with its texts.
    emit etatChange(etat);
}

QWidget* AuthGate::construireEcran(EtatDemarrage etat) {
    // The callbacks handed to the screens hold this guarded pointer, which becomes null when the
    // gate is destroyed, so a late call does nothing.
    QPointer<AuthGate> pageVivante(this);
    auto appliquer = [pageVivante](const AuthResult& resultat) {
        if (pageVivante) {
            pageVivante->appliquerResultat(resultat);
        }
    };
    switch (etat) {
    case EtatDemarrage::chargement:
        return new ChargementAuthentification;
    case EtatDemarrage::initialisation:
        return new InitialisationAdministrateurPage(m_auth, m_services.core.entreprises(),
                                                    m_services.core.etablissements(), appliquer,
                                                    m_entrepriseAInitialiser);
    case EtatDemarrage::connexion:
        return new LoginPage(m_auth, m_services.core.entreprises(), appliquer,
                             [pageVivante](qint64 entrepriseId) {
                                 if (pageVivante) {
                                     pageVivante->initialiserEntreprise(entrepriseId);
                                 }
                             });
    case EtatDemarrage::changementMotDePasse:
        return new ChangerMotDePasseObligatoirePage(m_auth, appliquer);
    case EtatDemarrage::authentifie:
        // Without a home factory an empty widget stands in, since `afficher` uses the result
        // without a null test.
        return m_accueil ? m_accueil(m_services) : new QWidget;
    case EtatDemarrage::erreur:
        return new ErreurDemarrage([pageVivante] {
            if (pageVivante) {
                pageVivante->resoudreDemarrage();
            }
        });
    }
    // Reached only by a value outside the enumeration; the caller still receives a widget.
    return new QWidget;
}

void AuthGate::retranslate() {
    // The error screen alone takes its texts from the gate, so other states have nothing to do
    // here.
    if (m_etat == EtatDemarrage::erreur) {
        // `ErreurDemarrage` has no `Q_OBJECT`, which rules out `qobject_cast`. The test also
        // covers a screen that is null.
        if (auto* erreur = dynamic_cast<ErreurDemarrage*>(m_ecran.data())) {
            erreur->afficher(m_messageErreur.value_or(
                                 selon(QStringLiteral("Erreur inconnue."), QStringLiteral("Unknown error."))),
                             selon(QStringLiteral("Réessayer"), QStringLiteral("Retry")));
        }
    }
}

} // namespace zelvan
