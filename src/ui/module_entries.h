#pragma once

#include "ui/theme/glyphes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace zelvan {

struct PageServices;

// One entry that a subsystem's pages offer: a card of the settings hub or a destination of
// the dashboard's navigation. Each subsystem's `ui/` folder declares its entries in one file
// of its own (`<subsystem>_entries.cpp`), so that adding an entry touches only that folder.
struct EntreeModule {
    // Builds the page to push on the navigator for `services`; `origine` is the page that
    // lists the entry (the hub or the dashboard). Null when the entry acted by itself (a
    // confirmation dialog, a sign-out) and nothing is to be pushed.
    using Ouverture = std::function<QWidget*(PageServices& services, QWidget* origine)>;

    // Order in its list, smallest first; entries of different subsystems interleave by it.
    int position = 0;
    // The card's objectName ("settings-entry-users"); the tests find the entry by it.
    QString identifiant{};
    // Every code the signed-in user must hold for the entry to show; empty: always shown.
    QStringList permissions{};
    // Besides those, at least one of these codes must be held; empty: no such condition.
    QStringList unePermissionParmi{};
    QString titreFr{};
    QString titreEn{};
    QString sousTitreFr{};
    QString sousTitreEn{};
    Glyphes::Glyphe glyphe = Glyphes::Glyphe::Information;
    // Whether the card ends with a chevron (it opens a page).
    bool chevron = true;
    // Drawn in the error colour: the entry destroys something.
    bool destructive = false;
    Ouverture ouvrir{};
};

// What every subsystem registered: the settings-hub entries and the navigation entries, each
// list in the order of the entries' positions (then identifiers, so the order is stable).
// Filled once at start-up by `enregistrerEntreesModules` (src/app), read by the hub and the
// dashboard through `PageServices::modules`.
class EntreesModules {
public:
    void ajouterReglage(EntreeModule entree);
    void ajouterNavigation(EntreeModule entree);

    QList<EntreeModule> reglages() const { return m_reglages; }
    QList<EntreeModule> navigation() const { return m_navigation; }

private:
    static void inserer(QList<EntreeModule>& liste, EntreeModule entree);

    QList<EntreeModule> m_reglages;
    QList<EntreeModule> m_navigation;
};

} // namespace zelvan
