/*
 * Registers the catalogue's settings and navigation entries and assembles the services that their
 * pages need. Each entry holds a function that builds its page when opened, from the page services
 * passed at that moment. The product entry starts from the common set of services, then adds the
 * label and statistics pages if the application supplied factories for them. The camera scanner is
 * passed along as a function too, so a product page can open it without knowing its collaborators.
 */
#include "catalogue/ui/catalogue_entries.h"

#include "catalogue/services_catalogue.h"
#include "catalogue/ui/codes_produits_settings_page.h"
#include "catalogue/ui/etiquettes_produits_page.h"
#include "catalogue/ui/produits_page.h"
#include "catalogue/ui/scanner_code_produit_page.h"
#include "catalogue/ui/services_pages_etiquettes.h"
#include "security/services_securite.h"
#include "ui/module_entries.h"
#include "ui/navigator.h"
#include "ui/page_services.h"

namespace zelvan {

OuvrirScannerCode ouvrirScannerCodeProduit(SecurityContextService& securite,
                                           FabriqueCameraCodeBarres& cameras, Horloge& horloge) {
    // The returned function keeps references to the three services, which must outlive every copy
    // of it. The navigator is looked up at each call, from the page that asks.
    return [&securite, &cameras, &horloge](QWidget* depuis,
                                           std::function<void(const ScanCodeProduitResultat&)> retour) {
        Navigator* navigateur = Navigator::of(depuis);
        if (!navigateur) {
            return;
        }
        navigateur->push(new ScannerCodeProduitPage(securite, cameras, horloge),
                         [retour = std::move(retour)](const QVariant& resultat) {
                             // The scanner's result travels through the navigator as a QVariant.
                             // resultatDe() gives nothing when it holds no read, and an empty
                             // callback is tolerated, so both cases end quietly.
                             if (const auto lu = ScannerCodeProduitPage::resultatDe(resultat); lu && retour) {
                                 retour(*lu);
                             }
                         });
    };
}

// The product pages' collaborators: the shared services, the pictures folder and the
// picture picker the root keeps, and the camera scanner.
ServicesFormulaireProduit servicesFormulaireProduit(PageServices& s) {
    // The values are matched by position, so their order must follow the structure's members. The
    // label and statistics functions are not set here: the product entry adds them, and another
    // caller gets the structure without them.
    return ServicesFormulaireProduit{
        s.catalogue.produits(),
        s.catalogue.codesProduits(),
        s.securite.contexteSecurite(),
        s.catalogue.images(),
        s.catalogue.selecteurImage(),
        ouvrirScannerCodeProduit(s.securite.contexteSecurite(), s.catalogue.cameras(), s.horloge)};
}

void enregistrerEntreesCatalogue(EntreesModules& modules, FabriqueEtiquettesCatalogue etiquettes,
                                 FabriqueStatistiquesProduit statistiques) {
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
            return new CodesProduitsSettingsPage(s.catalogue.parametresScanner(), s.catalogue.feedbackScan(),
                                                 s.securite.contexteSecurite());
        },
    });
    // The lambda below copies both factories, because it runs after this function has returned and
    // its parameters are gone.
    modules.ajouterNavigation({
        .position = 130,
        .identifiant = QStringLiteral("nav-products"),
        .permissions = {QStringLiteral("produits.voir")},
        .titreFr = QStringLiteral("Produits"),
        .titreEn = QStringLiteral("Products"),
        .sousTitreFr = QStringLiteral("Catalogue, codes et stock des produits"),
        .sousTitreEn = QStringLiteral("Catalogue, codes and product stock"),
        .glyphe = Glyphes::Glyphe::Boutique,
        .ouvrir = [etiquettes, statistiques](PageServices& s, QWidget*) -> QWidget* {
            ServicesFormulaireProduit services = servicesFormulaireProduit(s);
            // An empty factory leaves the field as it was, which avoids calling an empty
            // std::function.
            if (etiquettes)
                services.etiquettes = etiquettes(s);
            // The factory needs the page services and a product, while the page knows only the
            // product. This wrapper supplies the services by reference, so they must outlive the
            // page.
            if (statistiques)
                services.statistiques = [statistiques, &s](const Produit& p) { return statistiques(s, p); };
            return new ProduitsPage(std::move(services));
        },
    });
    // This entry builds its page from the page services alone: the label factory passed to this
    // function affects only the product pages.
    modules.ajouterNavigation({
        .position = 140,
        .identifiant = QStringLiteral("drawer-entry-product-labels"),
        .permissions = {QStringLiteral("codes_produits.imprimer")},
        .titreFr = QStringLiteral("Étiquettes produits"),
        .titreEn = QStringLiteral("Product labels"),
        .glyphe = Glyphes::Glyphe::ScannerQr,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new EtiquettesProduitsPage(servicesPagesEtiquettes(s));
        },
    });
}

} // namespace zelvan
