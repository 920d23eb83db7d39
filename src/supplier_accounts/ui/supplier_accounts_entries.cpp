/*
 * Registers the entries for supplier debts, payments and statements and gathers the services their
 * pages need. Registration hands over each entry's texts, permission and opening function; the
 * services are picked out of PageServices only when that function runs. Two helpers build the
 * service bundles, and the statement bundle contains the other one. The optional factory supplies
 * the two functions of OuverturesReleves for the statement page.
 */
#include "supplier_accounts/ui/supplier_accounts_entries.h"

#include "printing/services_impression.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "supplier_accounts/services_documents_fournisseurs.h"
#include "supplier_accounts/services_fournisseurs.h"
#include "supplier_accounts/ui/dettes_fournisseurs_page.h"
#include "supplier_accounts/ui/reglements_fournisseurs_page.h"
#include "supplier_accounts/ui/releves_fournisseurs_page.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

// The values are matched to the members by position, so their order must follow the struct's. The
// security context fills two members, the last two.
ServicesPagesFournisseurs servicesPagesFournisseurs(PageServices& s) {
    return {s.fournisseurs.dettes(), s.fournisseurs.reglements(), s.documentsFournisseurs.actionsReglements(),
            s.securite.contexteSecurite(), s.securite.contexteSecurite()};
}

// ouvertures comes by value, so its two functions can be moved into the result. Either may be
// empty; an empty rechercher leaves the supplier list on its empty message.
ServicesPagesReleves servicesPagesReleves(PageServices& s, OuverturesReleves ouvertures) {
    return {s.fournisseurs.releves(),
            s.documentsFournisseurs.actionsReleves(),
            s.impression.imprimantes(),
            s.securite.contexteSecurite(),
            servicesPagesFournisseurs(s),
            std::move(ouvertures.rechercher),
            std::move(ouvertures.ouvrirBonAchat)};
}

void enregistrerEntreesFournisseurs(EntreesModules& modules, FabriqueOuverturesReleves releves) {
    modules.ajouterNavigation({
        .position = 290,
        .identifiant = QStringLiteral("drawer-entry-supplier-debts"),
        .permissions = {QStringLiteral("dettes_fournisseurs.voir")},
        .titreFr = QStringLiteral("Dettes fournisseurs"),
        .titreEn = QStringLiteral("Supplier payables"),
        .sousTitreFr = QStringLiteral("Ce qui reste dû aux fournisseurs"),
        .sousTitreEn = QStringLiteral("What is still owed to suppliers"),
        .glyphe = Glyphes::Glyphe::Entreprise,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            // The opening function ignores its QWidget argument and passes no parent to the page,
            // so whoever receives the pointer must take ownership of it.
            return new DettesFournisseursPage(servicesPagesFournisseurs(s));
        },
    });
    modules.ajouterNavigation({
        .position = 295,
        .identifiant = QStringLiteral("drawer-entry-supplier-payments"),
        .permissions = {QStringLiteral("reglements_fournisseurs.voir")},
        .titreFr = QStringLiteral("Règlements fournisseurs"),
        .titreEn = QStringLiteral("Supplier payments"),
        .sousTitreFr = QStringLiteral("Bons de règlement et leurs reçus"),
        .sousTitreEn = QStringLiteral("Settlement vouchers and their receipts"),
        .glyphe = Glyphes::Glyphe::Billets,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new ReglementsFournisseursPage(servicesPagesFournisseurs(s));
        },
    });
    modules.ajouterNavigation({
        .position = 297,
        .identifiant = QStringLiteral("drawer-entry-supplier-statements"),
        .permissions = {QStringLiteral("releves_fournisseurs.voir")},
        .titreFr = QStringLiteral("Relevés fournisseurs"),
        .titreEn = QStringLiteral("Supplier statements"),
        .sousTitreFr = QStringLiteral("Compte d’un fournisseur sur une période"),
        .sousTitreEn = QStringLiteral("A supplier's account over a period"),
        .glyphe = Glyphes::Glyphe::Document,
        .ouvrir = [releves](PageServices& s, QWidget*) -> QWidget* {
            // releves is captured by copy because this function runs after
            // enregistrerEntreesFournisseurs() has returned. Calling an empty std::function
            // throws, so the factory is tested first, and without one the page gets two empty
            // functions.
            return new RelevesFournisseursPage(
                servicesPagesReleves(s, releves ? releves(s) : OuverturesReleves{}), s.horloge);
        },
    });
}

} // namespace zelvan
