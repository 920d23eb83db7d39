#pragma once

#include "ui/theme/glyphes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace zelvan {

class SectionFiche;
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

// A section that a subsystem adds to another's record sheet (`SectionFiche`): the sheet it joins
// by name ("customer": the customer's sheet), its order among that sheet's sections, the codes
// the user must all hold to see it, and how it is built; the sheet owns what it builds.
struct EntreeSection {
    using Construction = std::function<SectionFiche*(PageServices& services)>;

    QString fiche{};
    int position = 0;
    QString identifiant{};
    QStringList permissions{};
    Construction construire{};
};

// What every subsystem registered: the settings-hub entries, the navigation entries and the
// sheets' sections, each list in the order of the entries' positions (then identifiers, so
// the order is stable).
// Filled once at start-up by `enregistrerEntreesModules` (src/app), read by the hub and the
// dashboard through `PageServices::modules`.
class EntreesModules {
public:
    void ajouterReglage(EntreeModule entree);
    void ajouterNavigation(EntreeModule entree);

    QList<EntreeModule> reglages() const { return m_reglages; }
    QList<EntreeModule> navigation() const { return m_navigation; }

    void ajouterSection(EntreeSection entree);
    QList<EntreeSection> sections(const QString& fiche) const;
    // The sections of `fiche` whose codes `peut` grants, built for `services`, in their order.
    QList<SectionFiche*> construireSections(const QString& fiche, PageServices& services,
                                            const std::function<bool(const QString&)>& peut) const;

private:
    static void inserer(QList<EntreeModule>& liste, EntreeModule entree);

    QList<EntreeModule> m_reglages;
    QList<EntreeModule> m_navigation;
    QList<EntreeSection> m_sections;
};

} // namespace zelvan
