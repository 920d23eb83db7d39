#include "purchasing/ui/purchasing_entries.h"

#include "purchasing/services_achats.h"
#include "purchasing/ui/achats_page.h"
#include "purchasing/ui/fournisseurs_page.h"
#include "security/services_securite.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

void enregistrerEntreesAchats(EntreesModules& modules) {
    modules.ajouterNavigation({
        .position = 180,
        .identifiant = QStringLiteral("drawer-entry-purchases"),
        .permissions = {QStringLiteral("achats.voir")},
        .titreFr = QStringLiteral("Achats"),
        .titreEn = QStringLiteral("Purchases"),
        .sousTitreFr = QStringLiteral("Historique et détail des achats"),
        .sousTitreEn = QStringLiteral("Purchase history and details"),
        .glyphe = Glyphes::Glyphe::AjoutBoite,
        // The new-purchase page and the quick receipt join the page's two entries once they
        // exist; until then the entries stay hidden.
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new AchatsPage(s.achats.achats(), s.securite.contexteSecurite());
        },
    });
    modules.ajouterNavigation({
        .position = 260,
        .identifiant = QStringLiteral("drawer-entry-suppliers"),
        .permissions = {QStringLiteral("fournisseurs.voir")},
        .titreFr = QStringLiteral("Fournisseurs"),
        .titreEn = QStringLiteral("Suppliers"),
        .sousTitreFr = QStringLiteral("Annuaire et historique des fournisseurs"),
        .sousTitreEn = QStringLiteral("Supplier directory and history"),
        .glyphe = Glyphes::Glyphe::Entreprise,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new FournisseursPage(s.achats.fournisseurs(), s.achats.achats(),
                                        s.securite.contexteSecurite());
        },
    });
}

} // namespace zelvan
