/*
 * Registers the navigation entries for supplier orders, goods receipts and purchase bills, and
 * gathers the services their pages work with. Registration creates no page: each entry keeps an
 * ouvrir function that builds the service bundle from the PageServices it is given and returns a
 * new page. Label printing and debt settlement come in as factories, so this code does not depend
 * on the modules that provide them.
 */
#include "purchase_documents/ui/purchase_documents_entries.h"

#include "catalogue/services_catalogue.h"
#include "purchase_documents/services_documents_achat.h"
#include "purchase_documents/ui/bons_achat_fournisseurs_page.h"
#include "purchase_documents/ui/bons_reception_fournisseurs_page.h"
#include "purchase_documents/ui/commandes_fournisseurs_page.h"
#include "purchasing/services_achats.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "supplier_accounts/services_fournisseurs.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

ServicesPagesDocumentsAchat servicesPagesDocumentsAchat(PageServices& s,
                                                        const FabriqueEtiquettesDocumentsAchat& etiquettes,
                                                        const FabriqueReglementDocumentsAchat& reglement) {
    // The values are matched to the fields of ServicesPagesDocumentsAchat by position, so a field
    // added or moved there has to be added or moved here too. An empty factory is not called and
    // leaves an empty action in the bundle; calling an empty std::function throws, so a page has
    // to test reglement before using it.
    return {s.documentsAchat.commandes(),
            s.documentsAchat.receptions(),
            s.achats.fournisseurs(),
            s.catalogue.produits(),
            s.securite.contexteSecurite(),
            s.horloge,
            &s.documentsAchat,
            &s.fournisseurs.dettes(),
            &s.securite.contexteSecurite(),
            etiquettes ? etiquettes(s) : OuvrirEtiquettes{},
            reglement ? reglement(s) : std::function<void(QWidget*, const DetteFournisseur&)>{}};
}

namespace {
// The default argument lets the order and receipt entries leave out reglement; their pages then
// receive an empty settlement function.
ServicesPagesDocumentsAchat servicesPages(PageServices& s, const FabriqueEtiquettesDocumentsAchat& etiquettes,
                                          const FabriqueReglementDocumentsAchat& reglement = {}) {
    return servicesPagesDocumentsAchat(s, etiquettes, reglement);
}
} // namespace

// The factories are captured by value because the ouvrir functions run after this call has
// returned, when its parameters no longer exist.
void enregistrerEntreesDocumentsAchat(EntreesModules& modules, FabriqueEtiquettesDocumentsAchat etiquettes,
                                      FabriqueReglementDocumentsAchat reglement) {
    // Designated initialisers must follow the order in which the entry type declares its fields,
    // so a new field cannot be inserted just anywhere.
    modules.ajouterNavigation({
        .position = 270,
        .identifiant = QStringLiteral("drawer-entry-purchase-orders"),
        .permissions = {QStringLiteral("commandes_fournisseurs.voir")},
        .titreFr = QStringLiteral("Bons de commande fournisseur"),
        .titreEn = QStringLiteral("Supplier purchase orders"),
        .sousTitreFr = QStringLiteral("Commandes prévues chez les fournisseurs"),
        .sousTitreEn = QStringLiteral("Orders planned with suppliers"),
        .glyphe = Glyphes::Glyphe::Chariot,
        .ouvrir = [etiquettes](PageServices& s, QWidget*) -> QWidget* {
            // The bundle is built anew at each opening, so the label factory runs once per page
            // opened. The QWidget argument is not used, and the page is created without passing it
            // a parent.
            return new CommandesFournisseursPage(servicesPages(s, etiquettes));
        },
    });
    modules.ajouterNavigation({
        .position = 280,
        .identifiant = QStringLiteral("drawer-entry-goods-receipts"),
        .permissions = {QStringLiteral("receptions_fournisseurs.voir")},
        .titreFr = QStringLiteral("Bons de réception fournisseur"),
        .titreEn = QStringLiteral("Supplier goods receipts"),
        .sousTitreFr = QStringLiteral("Marchandises reçues et entrées en stock"),
        .sousTitreEn = QStringLiteral("Goods received and entered into stock"),
        .glyphe = Glyphes::Glyphe::Boite,
        .ouvrir = [etiquettes](PageServices& s, QWidget*) -> QWidget* {
            return new BonsReceptionFournisseursPage(servicesPages(s, etiquettes));
        },
    });
    modules.ajouterNavigation({
        .position = 285,
        .identifiant = QStringLiteral("drawer-entry-purchase-bills"),
        .permissions = {QStringLiteral("bons_achat_fournisseurs.voir")},
        .titreFr = QStringLiteral("Bons d’achat fournisseur"),
        .titreEn = QStringLiteral("Supplier purchase vouchers"),
        .sousTitreFr = QStringLiteral("Achats à payer et dettes fournisseurs"),
        .sousTitreEn = QStringLiteral("Purchases to pay and supplier debts"),
        .glyphe = Glyphes::Glyphe::Document,
        .ouvrir = [etiquettes, reglement](PageServices& s, QWidget*) -> QWidget* {
            // The only entry that passes reglement on, so its page can be given a working
            // settlement action.
            return new BonsAchatFournisseursPage(servicesPages(s, etiquettes, reglement));
        },
    });
}

} // namespace zelvan
