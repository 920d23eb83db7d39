/*
 * Registers two navigation entries, each carrying its position, permissions, titles in two
 * languages and a function that builds its page when called. The statistics page is constructed
 * here from services held in PageServices, while the reports page comes from a function the caller
 * passes in.
 */
#include "reports/ui/reports_entries.h"

#include "reports/services_rapports.h"
#include "reports/ui/statistiques_page.h"
#include "security/services_securite.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

// `rapports` is copied into the second entry's opening function, so it can still be called after
// this registration has returned.
void enregistrerEntreesRapports(EntreesModules& modules, std::function<QWidget*(PageServices&)> rapports) {
    modules.ajouterNavigation({
        // Among the tools, after their divider and before the settings.
        .position = 810,
        .identifiant = QStringLiteral("nav-statistics"),
        .permissions = {QStringLiteral("finances.statistiques")},
        .titreFr = QStringLiteral("Statistiques"),
        .titreEn = QStringLiteral("Statistics"),
        .glyphe = Glyphes::Glyphe::Graphique,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new StatistiquesPage(s.rapports.statistiques(), s.securite.contexteSecurite(), s.horloge);
        },
    });
    modules.ajouterNavigation({
        // Next to the statistics, the report they are the detail of.
        .position = 805,
        .identifiant = QStringLiteral("nav-reports"),
        .permissions = {QStringLiteral("rapports.voir"), QStringLiteral("finances.statistiques")},
        .titreFr = QStringLiteral("Rapports"),
        .titreEn = QStringLiteral("Reports"),
        .sousTitreFr = QStringLiteral("Consulter les analyses de votre activité"),
        .sousTitreEn = QStringLiteral("View insights and analyses for your business"),
        .glyphe = Glyphes::Glyphe::Graphique,
        .ouvrir = [rapports](PageServices& s, QWidget*) -> QWidget* {
            // An empty std::function throws when called, so a missing builder yields a null page
            // instead.
            return rapports ? rapports(s) : nullptr;
        },
    });
}

} // namespace zelvan
