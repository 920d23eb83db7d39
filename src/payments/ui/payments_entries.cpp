#include "payments/ui/payments_entries.h"

#include "catalogue/services_catalogue.h"
#include "core/services_core.h"
#include "payments/ui/paiements_electroniques_settings_page.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

void enregistrerEntreesPaiements(EntreesModules& modules) {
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
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new PaiementsElectroniquesSettingsPage(s.core.reglages(), s.catalogue.selecteurImage(),
                                                          s.horloge);
        },
    });
}

} // namespace zelvan
