/*
 * Plays the logo animation, then walks through the first-run questions and hands over to the
 * authentication gate. One controller running from 0 to 1 drives opacity, scale and offset, which
 * paintEvent reads afresh at each repaint. Settings are read by background tasks whose results
 * choose the next step: language, then consent, then the gate. m_transmis marks the handover, and
 * the steps test it so that a late result cannot open the gate twice.
 */
#include "app/splash_page.h"

#include "app/language_onboarding_page.h"
#include "app/legal_consent_page.h"
#include "app/ouvertures_pages.h"
#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "security/ui/auth_gate.h"
#include "ui/background_task.h"
#include "ui/forms/form_style.h"
#include "ui/navigator.h"

#include <QDebug>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTimer>
#include <QVariantAnimation>

namespace zelvan {

namespace {
// The part of the controller's run that one derived animation uses, eased.
qreal intervalle(qreal t, qreal fin, QEasingCurve::Type courbe) {
    // Progress is capped at 1, so an animation that ends early keeps its final value. With t =
    // 0.375 and fin = 0.75 the ratio is 0.5, which OutQuad turns into 0.75.
    return QEasingCurve(courbe).valueForProgress(qBound(0.0, t / fin, 1.0));
}
} // namespace

SplashPage::SplashPage(PageServices& services, QWidget* parent)
    : Page(parent), m_services(services),
      m_logo(QStringLiteral(":/assets/images/logo_zelvan_commerce_icon_foreground.png")),
      m_controleur(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("splash-page"));
    setAccessibleName(QStringLiteral("ZelVan Rozududu"));
    m_controleur->setStartValue(0.0);
    m_controleur->setEndValue(1.0);
    m_controleur->setDuration(dureeAnimationMs);
    connect(m_controleur, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connectRetranslation();
}

qreal SplashPage::opaciteLogo() const {
    const qreal t = m_controleur->currentValue().toReal();
    // Goes from 0.85 to 1.0, reached at 75 % of the 820 ms, so at 615 ms. At t = 0.375 it is 0.85
    // + 0.15 × 0.75 = 0.9625.
    return 0.85 + 0.15 * intervalle(t, 0.75, QEasingCurve::OutQuad);
}

qreal SplashPage::echelleLogo() const {
    const qreal t = m_controleur->currentValue().toReal();
    return 0.96 + 0.04 * intervalle(t, 0.80, QEasingCurve::OutCubic);
}

qreal SplashPage::decalageLogo() const {
    const qreal t = m_controleur->currentValue().toReal();
    // Starts at 1 % of the image's height and shrinks to 0 at t = 0.80, together with the scale.
    // paintEvent adds it to y, so the logo rises into place: by 1.92 px for an image 192 px high.
    return 0.01 * (1.0 - intervalle(t, 0.80, QEasingCurve::OutCubic));
}

int SplashPage::coteLogo(const QSize& zone) {
    // An 800 × 600 area gives min(192, 420) = 192, and a 200 × 200 one gives 140. The cap applies
    // once the shorter side reaches about 275 px.
    return qMin(192, int(0.7 * qMin(zone.width(), zone.height())));
}

void SplashPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), FormStyle::bleuMarque());
    if (m_logo.isNull()) {
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const int cote = coteLogo(size());
    // The image is fitted inside the square, so one that is not square keeps its proportions and
    // is smaller on one side.
    const QSize image = m_logo.size().scaled(cote, cote, Qt::KeepAspectRatio);
    p.setOpacity(opaciteLogo());
    // The origin moves to the centre before scaling, and the pixmap is drawn around it, so the
    // logo grows from its middle. Scaling first would also scale the translation and shift the
    // logo.
    p.translate(width() / 2.0, height() / 2.0 + decalageLogo() * image.height());
    p.scale(echelleLogo(), echelleLogo());
    p.drawPixmap(QRectF(-image.width() / 2.0, -image.height() / 2.0, image.width(), image.height()), m_logo,
                 QRectF(m_logo.rect()));
}

void SplashPage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    // Show events can come more than once, for instance when a page that covered this one goes
    // away. The flag keeps the animation and the questions from starting again.
    if (!m_demarre) {
        m_demarre = true;
        demarrer();
    }
}

void SplashPage::demarrer() {
    // The first settings read comes about 880 ms after the start: 820 of animation and 60 of
    // pause. With this page as its context, the timer does not fire once the page is destroyed.
    connect(m_controleur, &QVariantAnimation::finished, this,
            [this] { QTimer::singleShot(pauseApresAnimationMs, this, [this] { apresAnimation(); }); });
    m_controleur->start();
}

void SplashPage::apresAnimation() {
    if (m_transmis) {
        return;
    }
    // The work captures the settings service, not the page, so the reading lambda touches no
    // widget. The page is used only in the result callback.
    BackgroundTask::lancer<bool>(
        this,
        [&reglages = m_services.core.reglages()] { return reglages.choixLanguePremierLancementRequis(); },
        [this](const bool& langueRequise) {
            if (langueRequise) {
                demanderLangue();
            } else {
                demanderConsentement();
            }
        },
        [](std::exception_ptr erreur) {
            // A failed read stops the flow: the splash stays until the next start.
            qWarning().noquote() << "[splash] Lecture des paramètres impossible :"
                                 << BackgroundTask::message(erreur);
        });
}

void SplashPage::demanderLangue() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    // The answer may come after the splash is gone, hence the guarded pointer. Only a true result
    // moves on; an empty QVariant converts to false and leaves the splash where it is.
    QPointer<SplashPage> pageVivante(this);
    navigator->push(new LanguageOnboardingPage(m_services.core.reglages()),
                    [pageVivante](const QVariant& resultat) {
                        if (pageVivante && !pageVivante->m_transmis && resultat.toBool()) {
                            pageVivante->demanderConsentement();
                        }
                    });
}

void SplashPage::demanderConsentement() {
    if (m_transmis) {
        return;
    }
    // Reached both when no language choice is needed and after one was made, so consent is checked
    // on either path.
    BackgroundTask::lancer<bool>(
        this,
        [&reglages = m_services.core.reglages()] { return reglages.consentementJuridiqueActuelAccepte(); },
        [this](const bool& accepte) {
            if (accepte) {
                ouvrirPortail();
            } else {
                demanderAcceptation();
            }
        },
        [](std::exception_ptr erreur) {
            qWarning().noquote() << "[splash] Lecture des paramètres impossible :"
                                 << BackgroundTask::message(erreur);
        });
}

void SplashPage::demanderAcceptation() {
    if (m_transmis) {
        return;
    }
    Navigator* navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    QPointer<SplashPage> pageVivante(this);
    navigator->push(new LegalConsentPage(m_services.core.reglages()),
                    [pageVivante](const QVariant& resultat) {
                        if (pageVivante && !pageVivante->m_transmis && resultat.toBool()) {
                            pageVivante->ouvrirPortail();
                        }
                    });
}

void SplashPage::ouvrirPortail() {
    Navigator* navigator = Navigator::of(this);
    if (m_transmis || !navigator) {
        return;
    }
    // Set before the route changes, so that a callback arriving during or after the replacement
    // finds the handover done.
    m_transmis = true;
    m_controleur->stop();
    navigator->pushReplacement(new AuthGate(m_services, creerAccueil));
    // The gate fades in over the place the splash leaves.
    QWidget* route = navigator->stack()->currentWidget();
    // The effect goes on the widget now current in the stack, which is why the replacement comes
    // first. Effect and animation belong to that route and not to the splash, so the fade does not
    // depend on the splash staying alive.
    auto* effet = new QGraphicsOpacityEffect(route);
    effet->setOpacity(0.0);
    route->setGraphicsEffect(effet);
    auto* fondu = new QPropertyAnimation(effet, "opacity", route);
    fondu->setDuration(dureeFonduMs);
    fondu->setStartValue(0.0);
    fondu->setEndValue(1.0);
    fondu->setEasingCurve(QEasingCurve::InOutCubic);
    QPointer<QWidget> cible(route);
    connect(fondu, &QPropertyAnimation::finished, route, [cible] {
        if (cible) {
            // Setting a null effect makes Qt delete the old one, so the gate no longer paints
            // through an opacity layer after the fade.
            cible->setGraphicsEffect(nullptr);
        }
    });
    fondu->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace zelvan
