#pragma once

#include "core/theme_mode.h"

#include <QByteArray>
#include <QMainWindow>
#include <QRect>
#include <functional>
#include <optional>

class QStackedWidget;
class QTranslator;

namespace zelvan {

class AppSettingsService;
class Navigator;
class SystemColorScheme;

// The root view: the one main window with its title, its light and dark schemes from
// the seed colour, and the navigation stack whose every route sits inside the
// local-network binding. Theme and language changes redraw the open pages in place.
class ZelvanStockPro : public QMainWindow {
    Q_OBJECT
public:
    using RouteFactory = std::function<QWidget*()>;

    // `premiereRoute` builds the first page; empty gives an empty route.
    // `settings` gives the theme and language the window follows.
    explicit ZelvanStockPro(AppSettingsService& settings, RouteFactory premiereRoute = {},
                            QWidget* parent = nullptr);

    Navigator* navigator() const { return m_navigator; }
    // The scheme in force for `mode`, given whether the system is dark.
    static bool schemeSombre(ThemeMode mode, bool systemeSombre);
    bool schemeSombreActif() const { return m_sombre; }

    static QString titre() { return QStringLiteral("ZelVan Rozududu"); }

    // Where the window opens on a screen whose free area (taskbars aside) is `disponible`.
    struct Placement {
        QRect cadre;    // the normal geometry, always inside `disponible`
        bool maximisee; // shown maximised over the free area
    };
    static constexpr QSize tailleOrdinaire{1280, 800};
    // Maximised when the free area is smaller than the ordinary size or when the window was
    // maximised at the last exit; else at the last geometry, moved and shrunk into the free
    // area; centred at the ordinary size the first time.
    static Placement placement(const QRect& disponible, const std::optional<QRect>& derniere,
                               bool derniereMaximisee);

    // Opens where the window was at the last exit, on the screen it was on when there is
    // still one there, and notes its geometry at every close from then on. Without it the
    // window opens as it would the first time and keeps nothing (the start-up error screen).
    void reprendrePlacementEnregistre();
    // Stores the geometry noted at the last close (the present one if it never closed).
    // Called once the event loop is over: the window's thread writes nothing while it runs.
    void enregistrerPlacement();

    // What must stop before the window may close (the synchronisation of the signed-in scope,
    // a run in flight included): called once at the first close; the window closes when it
    // calls its continuation, on the window's thread. The window's thread never waits for it.
    void setAvantFermeture(std::function<void(std::function<void()> fermer)> avantFermeture);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void appliquerTheme();
    void appliquerLangue(const QString& langue);
    void placer(const std::optional<QRect>& derniere, bool derniereMaximisee);

    QStackedWidget* m_stack;
    Navigator* m_navigator;
    SystemColorScheme* m_systeme;
    AppSettingsService& m_settings;
    QTranslator* m_traductionQt;
    bool m_sombre = false;
    bool m_placementMemorise = false;
    QByteArray m_geometrieFermeture;
    std::function<void(std::function<void()>)> m_avantFermeture;
    bool m_fermetureEnCours = false;
    bool m_fermetureAutorisee = false;
};

} // namespace zelvan
