/*
 * Registers one navigation entry whose factory builds the financial dashboard when the entry is
 * opened. The factory keeps its own copy of `ouvertures` and takes the services from the
 * `PageServices` it receives, so registration itself builds no page.
 */
#include "finance/ui/finance_entries.h"

#include "core/horloge.h"
#include "core/services_core.h"
#include "finance/services_documents_finance.h"
#include "finance/services_finance.h"
#include "security/services_securite.h"
#include "ui/module_entries.h"
#include "ui/page_services.h"

namespace zelvan {

void enregistrerEntreesFinance(EntreesModules& modules,
                               std::function<TableauFinancierPage::Ouvertures(PageServices&)> ouvertures) {
    modules.ajouterNavigation({
        .position = 195,
        .identifiant = QStringLiteral("drawer-entry-financial-dashboard"),
        .permissions = {QStringLiteral("finances.statistiques"), QStringLiteral("finances.benefices"),
                        QStringLiteral("finances.valeur_stock")},
        .titreFr = QStringLiteral("Tableau financier"),
        .titreEn = QStringLiteral("Financial dashboard"),
        .sousTitreFr = QStringLiteral("Chiffre d’affaires, bénéfices et comparaison des périodes"),
        .sousTitreEn = QStringLiteral("Revenue, profits and period comparison"),
        .glyphe = Glyphes::Glyphe::Graphique,
        .ouvrir = [ouvertures](PageServices& s, QWidget*) -> QWidget* {
            // Both export services come through this pointer, so when it is null no page is built
            // and the caller gets null.
            if (!s.documentsFinance) {
                return nullptr;
            }
            // Calling an empty `std::function` throws, so without `ouvertures` the page gets
            // default openings. The day is read at each opening.
            return new TableauFinancierPage(
                TableauFinancierPage::Services{s.finance.tableauFinancier(), s.documentsFinance->excel(),
                                               s.documentsFinance->pdf(), s.core.reglages(),
                                               s.securite.contexteSecurite()},
                ouvertures ? ouvertures(s) : TableauFinancierPage::Ouvertures{}, s.horloge.aujourdhui());
        },
    });
}

} // namespace zelvan
