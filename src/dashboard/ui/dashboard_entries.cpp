/*
 * Registers the home page's two navigation entries. Their positions, 10 and 20, are below 100,
 * which places them above the drawer's first divider. Both callbacks return null, which tells the
 * drawer's click handler that there is no page to push.
 */
#include "dashboard/ui/dashboard_entries.h"

#include "dashboard/ui/dashboard_page.h"
#include "ui/module_entries.h"

#include <QPointer>
#include <QTimer>

namespace zelvan {

using G = Glyphes::Glyphe;

void enregistrerEntreesDashboard(EntreesModules& modules) {
    modules.ajouterNavigation({
        .position = 10,
        .identifiant = QStringLiteral("nav-dashboard"),
        .titreFr = QStringLiteral("Tableau de bord"),
        .titreEn = QStringLiteral("Dashboard"),
        .glyphe = G::TableauDeBord,
        .chevron = false,
        // The page is already shown: the entry is selected and does nothing.
        .ouvrir = [](PageServices&, QWidget*) -> QWidget* { return nullptr; },
    });
    modules.ajouterNavigation({
        .position = 20,
        .identifiant = QStringLiteral("nav-change-establishment"),
        .titreFr = QStringLiteral("Changer d’établissement"),
        .titreEn = QStringLiteral("Change establishment"),
        .glyphe = G::Boutique,
        .chevron = false,
        .ouvrir = [](PageServices&, QWidget* origine) -> QWidget* {
            // One turn of the event loop first, so that the tap has finished.
            if (auto* tableau = qobject_cast<DashboardPage*>(origine)) {
                // The page may be destroyed before the deferred call runs. The timer is bound to
                // it as context and the weak pointer is tested again. An origin that is not a
                // DashboardPage is ignored.
                QPointer<DashboardPage> pageVivante(tableau);
                QTimer::singleShot(0, tableau, [pageVivante] {
                    if (pageVivante)
                        pageVivante->changerEtablissement();
                });
            }
            return nullptr;
        },
    });
}

} // namespace zelvan
