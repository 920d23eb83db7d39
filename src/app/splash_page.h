#pragma once

#include "ui/page.h"
#include "ui/page_services.h"

#include <QPixmap>

class QVariantAnimation;

namespace zelvan {

// The first route: a short logo animation on the brand blue, then the first-run
// questions still open (language, legal consent), then the authentication gate, which
// replaces the splash with a fade.
class SplashPage : public Page {
    Q_OBJECT
public:
    explicit SplashPage(PageServices& services, QWidget* parent = nullptr);

    static constexpr int dureeAnimationMs = 820;
    static constexpr int pauseApresAnimationMs = 60;
    static constexpr int dureeFonduMs = 280;

    bool transmis() const { return m_transmis; }
    // The logo's current animated values (opacity, scale, offset as a fraction of its side).
    qreal opaciteLogo() const;
    qreal echelleLogo() const;
    qreal decalageLogo() const;
    // The side of the logo for an available area of `zone`.
    static int coteLogo(const QSize& zone);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void demarrer();
    void apresAnimation();
    void demanderLangue();
    void demanderConsentement();
    void demanderAcceptation();
    void ouvrirPortail();

    PageServices& m_services;
    QPixmap m_logo;
    QVariantAnimation* m_controleur;
    bool m_demarre = false;
    bool m_transmis = false;
};

} // namespace zelvan
