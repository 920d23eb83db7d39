/*
 * Registers three navigation entries: the cash register, the expenses and the cash receipts. Each
 * call hands over a record with a position, an identifier, the rights asked for, French and
 * English texts, a glyph and a function that builds the page. No page is built at registration:
 * the function receives the page services when it runs and passes the page those it works with.
 * The lambdas capture nothing, so they hold no reference to a service between registration and
 * opening.
 */
#include "cash/ui/cash_entries.h"

#include "cash/services_caisse.h"
#include "cash/services_documents_caisse.h"
#include "cash/ui/caisse_page.h"
#include "cash/ui/depenses_page.h"
#include "cash/ui/recus_caisse_page.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

void enregistrerEntreesCaisse(EntreesModules& modules) {
    // A cashier sells with "ventes.creer" and must be able to open the register a cash sale
    // needs; an accountant follows it with "finances.statistiques".
    modules.ajouterNavigation({
        .position = 210,
        .identifiant = QStringLiteral("drawer-entry-register"),
        .unePermissionParmi = {QStringLiteral("ventes.creer"), QStringLiteral("finances.statistiques")},
        .titreFr = QStringLiteral("Caisse"),
        .titreEn = QStringLiteral("Cash register"),
        .sousTitreFr = QStringLiteral("Ouverture, mouvements et clôture"),
        .sousTitreEn = QStringLiteral("Opening, movements and closing"),
        .glyphe = Glyphes::Glyphe::Devise,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new CaissePage(s.caisse.caisse(), s.caisse.recus(), s.documentsCaisse.actionsRecus(),
                                  s.securite.contexteSecurite());
        },
    });
    // The drawer's financial views list the expenses; recording one asks for its own right.
    modules.ajouterNavigation({
        .position = 200,
        .identifiant = QStringLiteral("drawer-entry-expenses"),
        .permissions = {QStringLiteral("finances.statistiques")},
        .titreFr = QStringLiteral("Dépenses"),
        .titreEn = QStringLiteral("Expenses"),
        .sousTitreFr = QStringLiteral("Transport, loyer, salaires et autres sorties"),
        .sousTitreEn = QStringLiteral("Transport, rent, salaries and other costs"),
        .glyphe = Glyphes::Glyphe::Portefeuille,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            // DepensesPage stores these three as references, so the services behind s must outlive
            // it. It is built without a parent, which leaves the returned page to the caller.
            return new DepensesPage(s.caisse.depenses(), s.securite.contexteSecurite(), s.horloge);
        },
    });
    // The positions number the entries expenses 200, register 210, receipts 220, while the calls
    // run in another order. Choose the position of a new entry against these numbers, not against
    // its place in this function.
    modules.ajouterNavigation({
        .position = 220,
        .identifiant = QStringLiteral("drawer-entry-cash-receipts"),
        .permissions = {QStringLiteral("recus_caisse.voir")},
        .titreFr = QStringLiteral("Reçus de caisse"),
        .titreEn = QStringLiteral("Cash receipts"),
        .sousTitreFr = QStringLiteral("Entrées et sorties manuelles de la caisse"),
        .sousTitreEn = QStringLiteral("Manual cash inflows and outflows"),
        .glyphe = Glyphes::Glyphe::Recu,
        .ouvrir = [](PageServices& s, QWidget*) -> QWidget* {
            return new RecusCaissePage(s.caisse.recus(), s.documentsCaisse.actionsRecus(),
                                       s.securite.contexteSecurite());
        },
    });
}

} // namespace zelvan
