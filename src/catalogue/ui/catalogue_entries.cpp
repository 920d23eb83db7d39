#include "catalogue/ui/catalogue_entries.h"

#include "catalogue/ui/codes_produits_settings_page.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

void enregistrerEntreesCatalogue(EntreesModules& modules) {
    // Between the store's information and the currency, as the hub lists them.
    modules.ajouterReglage({
        .position = 215,
        .identifiant = QStringLiteral("settings-entry-barcodes"),
        .permissions = {QStringLiteral("parametres.voir")},
        .titreFr = QStringLiteral("Codes-barres et scanners"),
        .titreEn = QStringLiteral("Barcodes and scanners"),
        .sousTitreFr = QStringLiteral("Préfixe, lecteurs, anti-rebond et étiquettes"),
        .sousTitreEn = QStringLiteral("Prefix, readers, debounce and labels"),
        .glyphe = GlyphesListe::Glyphe::ScannerQr,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new CodesProduitsSettingsPage(s.parametresScanner, s.feedbackScan, s.securite);
        },
    });
}

} // namespace zelvan
