/*
 * Registers the sales parts of the application: a section in the customer's sheet, a navigation
 * entry and a settings entry. Registration builds no page; each entry carries a lambda that
 * creates its widget from the PageServices it receives. The two factories passed in supply the
 * openings that lead out of these pages, and either may be empty.
 */
#include "sales/ui/sales_entries.h"

#include "catalogue/services_catalogue.h"
#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "platform/images_produits.h"
#include "sales/services_ventes.h"
#include "sales/ui/ajouter_vente_page.h"
#include "sales/ui/document_vente_settings_page.h"
#include "sales/ui/ventes_page.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

void enregistrerEntreesVentes(EntreesModules& modules, AjouterVentePage::FabriqueOuvertures ouvertures,
                              FabriqueOuvertureVenteClient ouvertureVente) {
    // The name the customer's sheet builds its sections by (`kFicheClient`, which this folder
    // may not include); the customer pages' suite checks that the sheet shows this section.
    modules.ajouterSection({
        .fiche = QStringLiteral("customer"),
        .position = 100,
        .identifiant = QStringLiteral("customer-sales-history"),
        .construire = [ouvertureVente](PageServices& s) -> SectionFiche* {
            // The factory is captured by copy because this lambda is called after the registering
            // function has returned. Without a factory, the section gets an empty opening.
            return new SectionVentesClient(s.ventes.ventes(), s.securite.contexteSecurite(),
                                           ouvertureVente ? ouvertureVente(s)
                                                          : SectionVentesClient::OuvrirVente{});
        },
    });
    modules.ajouterNavigation({
        .position = 190,
        .identifiant = QStringLiteral("drawer-entry-sales"),
        .permissions = {QStringLiteral("ventes.voir")},
        .titreFr = QStringLiteral("Ventes"),
        .titreEn = QStringLiteral("Sales"),
        .sousTitreFr = QStringLiteral("Historique et détail des ventes"),
        .sousTitreEn = QStringLiteral("Sales history and details"),
        .glyphe = Glyphes::Glyphe::Devise,
        .ouvrir = [ouvertures](PageServices& s, QWidget*) -> QWidget* {
            // The widget argument is unnamed and unused, so the page is built without it.
            auto* page = new VentesPage(s.ventes.ventes(), s.securite.contexteSecurite());
            if (ouvertures) {
                // The history page takes just the document opening; the full set goes to the
                // checkout page below.
                page->setOuvertureDocument(ouvertures(s).documentVente);
            }
            // Runs later, when the history page asks for a checkout. It holds `s` by reference, so
            // the services must outlive the page, while `ouvertures` is a copy.
            page->setFabriqueCaissePro([&s, ouvertures]() -> QWidget* {
                return new AjouterVentePage(s, s.catalogue.images(),
                                            ouvertures ? ouvertures(s) : AjouterVentePage::Ouvertures{});
            });
            return page;
        },
    });
    // Titles are given in both languages here, so the choice between them is left to whoever shows
    // the entry.
    modules.ajouterReglage({
        .position = 310,
        .identifiant = QStringLiteral("settings-entry-documents"),
        .titreFr = QStringLiteral("Impression et documents"),
        .titreEn = QStringLiteral("Printing and documents"),
        .sousTitreFr = QStringLiteral("Format, contenu des tickets et factures"),
        .sousTitreEn = QStringLiteral("Receipt and invoice format and content"),
        .glyphe = Glyphes::Glyphe::Document,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            // Captures nothing: the settings service and the security context both come from the
            // services given at opening time.
            return new DocumentVenteSettingsPage(s.core.reglages(), s.securite.contexteSecurite());
        },
    });
}

} // namespace zelvan
