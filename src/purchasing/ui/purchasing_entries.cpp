/*
 * Adds two entries to the navigation, the purchase history at position 180 and the suppliers at
 * 260, each with its own permission. Opening an entry builds a new page from the services handed
 * over at that moment. The optional factory supplies what these pages open in other subsystems; it
 * is copied into the lambdas and called with the same services, so nothing is asked of it at
 * registration.
 */
#include "purchasing/ui/purchasing_entries.h"

#include "purchasing/services_achats.h"
#include "purchasing/ui/achats_page.h"
#include "purchasing/ui/fournisseurs_page.h"
#include "security/services_securite.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

// An empty factory is allowed: it is tested before each call, and the pages are then built without
// those openings.
void enregistrerEntreesAchats(EntreesModules& modules, FabriqueOuverturesAchats ouvertures) {
    modules.ajouterNavigation({
        .position = 180,
        .identifiant = QStringLiteral("drawer-entry-purchases"),
        .permissions = {QStringLiteral("achats.voir")},
        .titreFr = QStringLiteral("Achats"),
        .titreEn = QStringLiteral("Purchases"),
        .sousTitreFr = QStringLiteral("Historique et détail des achats"),
        .sousTitreEn = QStringLiteral("Purchase history and details"),
        .glyphe = Glyphes::Glyphe::AjoutBoite,
        .ouvrir = [ouvertures](PageServices& s, QWidget*) -> QWidget* {
            auto* page = new AchatsPage(s.achats.achats(), s.securite.contexteSecurite());
            if (ouvertures)
                page->setOuvrirEtiquettes(ouvertures(s).etiquettes);
            // This factory and the next run when the page calls them, after this function has
            // returned. They hold the services by reference, so the services must outlive the
            // page, and each call asks for fresh openings.
            page->setFabriqueNouvelAchat([&s, ouvertures]() -> QWidget* {
                return new AjouterAchatPage(s, ouvertures ? ouvertures(s).nouvelAchat
                                                          : AjouterAchatPage::Ouvertures{});
            });
            page->setFabriqueReceptionRapide([&s, ouvertures]() -> QWidget* {
                return new ReceptionRapidePage(s, ouvertures ? ouvertures(s).receptionRapide
                                                             : ReceptionRapidePage::Ouvertures{});
            });
            return page;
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
        .ouvrir = [ouvertures](PageServices& s, QWidget*) -> QWidget* {
            auto* page = new FournisseursPage(s.achats.fournisseurs(), s.achats.achats(),
                                              s.securite.contexteSecurite());
            if (ouvertures) {
                // One call supplies both openings, so the labels and the statement come from the
                // same set.
                const OuverturesAchats o = ouvertures(s);
                page->setOuvrirEtiquettes(o.etiquettes);
                page->setOuvrirReleve(o.releve);
            }
            return page;
        },
    });
}

} // namespace zelvan
