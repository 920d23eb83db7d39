#include "catalogue/ui/catalogue_entries.h"

#include "catalogue/ui/codes_produits_settings_page.h"
#include "catalogue/ui/produits_page.h"
#include "catalogue/ui/scanner_code_produit_page.h"
#include "platform/selecteur_image_systeme.h"
#include "ui/module_entries.h"
#include "ui/navigator.h"
#include "ui/page_services.h"

#include <memory>

namespace zelvan {

OuvrirScannerCode ouvrirScannerCodeProduit(SecurityContextService& securite,
                                           FabriqueCameraCodeBarres& cameras) {
    return [&securite, &cameras](QWidget* depuis,
                                 std::function<void(const ScanCodeProduitResultat&)> retour) {
        Navigator* navigateur = Navigator::of(depuis);
        if (!navigateur) {
            return;
        }
        navigateur->push(new ScannerCodeProduitPage(securite, cameras),
                         [retour = std::move(retour)](const QVariant& resultat) {
                             if (const auto lu = ScannerCodeProduitPage::resultatDe(resultat); lu && retour) {
                                 retour(*lu);
                             }
                         });
    };
}

// The product pages' collaborators: the shared services, the pictures folder under the
// application-support folder, the machine's picture picker and the camera scanner.
ServicesFormulaireProduit servicesFormulaireProduit(PageServices& s) {
    return ServicesFormulaireProduit{s.produits,
                                     s.codesProduits,
                                     s.securite,
                                     ImagesProduits(ImagesProduits::dossierParDefaut()),
                                     std::make_shared<SelecteurImageSysteme>(),
                                     ouvrirScannerCodeProduit(s.securite, s.cameras)};
}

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
        .glyphe = Glyphes::Glyphe::ScannerQr,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new CodesProduitsSettingsPage(s.parametresScanner, s.feedbackScan, s.securite);
        },
    });
    modules.ajouterNavigation({
        .position = 130,
        .identifiant = QStringLiteral("nav-products"),
        .permissions = {QStringLiteral("produits.voir")},
        .titreFr = QStringLiteral("Produits"),
        .titreEn = QStringLiteral("Products"),
        .sousTitreFr = QStringLiteral("Catalogue, codes et stock des produits"),
        .sousTitreEn = QStringLiteral("Catalogue, codes and product stock"),
        .glyphe = Glyphes::Glyphe::Boutique,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new ProduitsPage(servicesFormulaireProduit(s));
        },
    });
}

} // namespace zelvan
