/*
 * Holds the main window: a stack of routes under a navigator, with the language, theme and window
 * placement applied around it. Settings notifiers and the system colour scheme call back into
 * appliquerLangue and appliquerTheme for as long as the window lives. Placement is worked out by a
 * pure function from the available screen area, then applied by placer. Closing can be held back
 * by a callback, and the geometry caught in closeEvent is what enregistrerPlacement later writes.
 */
#include "app/zelvan_stock_pro.h"

#include "core/app_settings_service.h"
#include "lan/ui/lan_application_binding.h"
#include "ui/navigator.h"
#include "ui/theme/color_scheme.h"
#include "ui/theme/system_color_scheme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QTranslator>
#include <algorithm>

namespace zelvan {

ZelvanStockPro::ZelvanStockPro(AppSettingsService& settings, RouteFactory premiereRoute, QWidget* parent)
    : QMainWindow(parent), m_stack(new QStackedWidget(this)), m_systeme(new SystemColorScheme(this)),
      m_settings(settings), m_traductionQt(new QTranslator(this)) {
    setObjectName(QStringLiteral("zelvan-stock-pro"));
    setWindowTitle(titre());
    setCentralWidget(m_stack);
    m_navigator = new Navigator(
        m_stack, [](QWidget* content) { return new LanApplicationBinding(content); }, this);

    connect(&settings.themeNotifier(), &ThemeModeNotifier::changed, this, [this] { appliquerTheme(); });
    connect(m_systeme, &SystemColorScheme::changed, this, [this] { appliquerTheme(); });
    connect(&settings.languageNotifier(), &LanguageNotifier::changed, this,
            [this](const QString& langue) { appliquerLangue(langue); });
    // Language and theme are applied once by hand, since the notifiers only report changes, and
    // before the first route is made, so that it is built under them.
    appliquerLangue(settings.languageNotifier().value());
    appliquerTheme();

    m_navigator->push(premiereRoute ? premiereRoute() : nullptr);
    setMinimumSize(800, 600);
    placer(std::nullopt, false);
}

void ZelvanStockPro::appliquerLangue(const QString& langue) {
    // Standard dialogs and pickers follow the application's language: their dates and numbers
    // through the default locale, their buttons and labels ("Enregistrer", "Annuler") through
    // Qt's own catalogue, whose source texts are the English ones.
    const bool anglais = langue == QLatin1String("en");
    QLocale::setDefault(QLocale(anglais ? QLocale::English : QLocale::French));
    // The translator is taken out before any reload, and for English it stays out, which leaves
    // Qt's own source texts. If the French catalogue fails to load, the dialogs also stay in
    // English while the default locale is still French.
    QCoreApplication::removeTranslator(m_traductionQt);
    if (!anglais &&
        m_traductionQt->load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(m_traductionQt);
    }
}

ZelvanStockPro::Placement ZelvanStockPro::placement(const QRect& disponible,
                                                    const std::optional<QRect>& derniere,
                                                    bool derniereMaximisee) {
    const auto dansLaZone = [&disponible](QSize taille, QPoint coin) {
        // Cutting the size down first keeps each upper bound below from falling under its lower
        // one, which std::clamp requires. In an area of 1920 × 1040 at the origin, a 1000 × 700
        // frame kept at (2500, -50) lands at (920, 0).
        taille = taille.boundedTo(disponible.size());
        // Moved back inside on each side: a geometry kept on a larger or a departed screen
        // must not leave the title bar out of reach.
        const int x =
            std::clamp(coin.x(), disponible.left(), disponible.left() + disponible.width() - taille.width());
        const int y =
            std::clamp(coin.y(), disponible.top(), disponible.top() + disponible.height() - taille.height());
        return QRect(QPoint(x, y), taille);
    };
    const auto centre = [&] {
        const QSize taille = tailleOrdinaire.boundedTo(disponible.size());
        return dansLaZone(taille, {disponible.left() + (disponible.width() - taille.width()) / 2,
                                   disponible.top() + (disponible.height() - taille.height()) / 2});
    };
    // One side too short for the ordinary size is enough to maximise the window.
    const bool petitEcran =
        disponible.width() < tailleOrdinaire.width() || disponible.height() < tailleOrdinaire.height();
    // A missing, invalid or empty rectangle counts as no known place and gives the centred
    // ordinary size.
    const bool connue = derniere && derniere->isValid() && !derniere->isEmpty();
    const QRect cadre = connue ? dansLaZone(derniere->size(), derniere->topLeft()) : centre();
    // The frame is computed even when the window will be maximised, as it is the size the window
    // returns to when restored.
    return {cadre, petitEcran || derniereMaximisee};
}

void ZelvanStockPro::placer(const std::optional<QRect>& derniere, bool derniereMaximisee) {
    // The screen is chosen by the centre of the last frame. If that point lies on no present
    // screen, the primary one is used and the frame is pulled into it.
    QScreen* ecran = derniere ? QGuiApplication::screenAt(derniere->center()) : nullptr;
    if (ecran == nullptr) {
        ecran = QGuiApplication::primaryScreen();
    }
    if (ecran == nullptr) {
        resize(tailleOrdinaire);
        return;
    }
    const Placement p = placement(ecran->availableGeometry(), derniere, derniereMaximisee);
    // The maximised state is cleared before the geometry is set, so that the frame becomes the
    // normal geometry, and is put back afterwards if wanted.
    setWindowState(windowState() & ~Qt::WindowMaximized);
    setGeometry(p.cadre);
    if (p.maximisee) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void ZelvanStockPro::reprendrePlacementEnregistre() {
    // Turns on saving: without this call neither closeEvent nor enregistrerPlacement records
    // anything. It is set before the read, so a failed read does not stop the next place from
    // being kept.
    m_placementMemorise = true;
    std::optional<QByteArray> geometrie;
    try {
        geometrie = m_settings.geometrieFenetre();
    } catch (const std::exception&) {
        // An unreadable preference only costs the window its last place.
    }
    // No stored value and bytes that restoreGeometry rejects are treated alike, as a first
    // opening.
    if (!geometrie || !restoreGeometry(*geometrie)) {
        placer(std::nullopt, false);
        return;
    }
    // restoreGeometry has set the last normal geometry and state; the rule then fits them to
    // the screen of today.
    const bool maximisee = isMaximized();
    // The state is read before this call because placer clears the maximised flag. The normal
    // geometry is preferred, since a maximised window's own geometry is the whole screen area.
    placer(normalGeometry().isValid() ? normalGeometry() : geometry(), maximisee);
}

void ZelvanStockPro::setAvantFermeture(std::function<void(std::function<void()> fermer)> avantFermeture) {
    m_avantFermeture = std::move(avantFermeture);
}

void ZelvanStockPro::closeEvent(QCloseEvent* event) {
    // With a callback set, closing takes two passes. The first event is ignored and starts the
    // callback; further requests meanwhile are ignored without starting it again. When the
    // callback calls its argument, m_fermetureAutorisee is set and close() comes back here to go
    // through. If it never does, the window stays open.
    if (m_avantFermeture && !m_fermetureAutorisee) {
        event->ignore();
        if (!m_fermetureEnCours) {
            m_fermetureEnCours = true;
            QPointer<ZelvanStockPro> moi(this);
            m_avantFermeture([moi] {
                // Queued on the application object, so the close runs in its thread and event loop
                // whichever thread calls back, and never inside the callback itself. The window
                // may be gone by then, so the pointer is tested there.
                QMetaObject::invokeMethod(
                    qApp,
                    [moi] {
                        if (!moi)
                            return;
                        moi->m_fermetureAutorisee = true;
                        moi->close();
                    },
                    Qt::QueuedConnection);
            });
        }
        return;
    }
    if (m_placementMemorise) {
        // Taken while the window is still open, because enregistrerPlacement may be called after
        // it has closed.
        m_geometrieFermeture = saveGeometry();
    }
    QMainWindow::closeEvent(event);
}

void ZelvanStockPro::enregistrerPlacement() {
    if (!m_placementMemorise) {
        return;
    }
    try {
        // Without a geometry from a close event, the window's present one is written.
        m_settings.enregistrerGeometrieFenetre(m_geometrieFermeture.isEmpty() ? saveGeometry()
                                                                              : m_geometrieFermeture);
    } catch (const std::exception&) {
        // Nothing is lost but the window's place: it opens at its first-time place next time.
    }
}

bool ZelvanStockPro::schemeSombre(ThemeMode mode, bool systemeSombre) {
    switch (mode) {
    case ThemeMode::Light:
        return false;
    case ThemeMode::Dark:
        return true;
    case ThemeMode::System:
        break;
    }
    return systemeSombre;
}

void ZelvanStockPro::appliquerTheme() {
    // A system change also arrives here under a fixed light or dark mode, where schemeSombre
    // ignores it and the same palette is set again.
    m_sombre = schemeSombre(m_settings.themeNotifier().value(), m_systeme->isDark());
    const ColorScheme scheme = ColorScheme::fromSeed(ColorScheme::seedColor, m_sombre);
    QApplication::setPalette(scheme.toPalette());
}

} // namespace zelvan
