/*
 * Adds one entry to the settings hub and defers all page building to its opener. Each opening
 * creates the settings page and hands it a second factory, which creates the payment history page
 * when the user asks for it. Both take what they need from the hub's page services.
 */
#include "payments/ui/payments_entries.h"

#include "catalogue/services_catalogue.h"
#include "core/services_core.h"
#include "payments/services_paiements.h"
#include "payments/ui/paiements_electroniques_settings_page.h"
#include "sales/services_documents_vente.h"
#include "sales/services_ventes.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

void enregistrerEntreesPaiements(EntreesModules& modules, FabriqueOuvertureDocumentPaiements documents) {
    // Between the barcodes and the currency, as the hub lists them.
    modules.ajouterReglage({
        .position = 217,
        .identifiant = QStringLiteral("settings-entry-electronic-payments"),
        .permissions = {QStringLiteral("parametres.voir")},
        .titreFr = QStringLiteral("Paiements électroniques"),
        .titreEn = QStringLiteral("Electronic payments"),
        .sousTitreFr = QStringLiteral("MTN MoMo, Orange Money et coordonnées bancaires"),
        .sousTitreEn = QStringLiteral("MTN MoMo, Orange Money and bank details"),
        .glyphe = Glyphes::Glyphe::Portefeuille,
        .ouvrir = [documents](PageServices& s, QWidget*) -> QWidget* {
            // The parent argument is not passed on, so the page starts without a parent.
            auto* page = new PaiementsElectroniquesSettingsPage(s.core.reglages(),
                                                                s.catalogue.selecteurImage(), s.horloge);
            // This runs after the opener has returned: the services are held by reference and must
            // outlive the page, while the document opener is copied. Calling an empty function
            // would throw, hence the test before it.
            page->setOuvertureHistorique([&s, documents]() -> QWidget* {
                return new HistoriquePaiementsElectroniquesPage(
                    s.paiements.paiements(), s.ventes.ventes(), s.securite.contexteSecurite(),
                    s.documentsVente.exportPaiements(), documents ? documents(s) : nullptr);
            });
            return page;
        },
    });
}

} // namespace zelvan
