#pragma once

#include "finance/ui/tableau_financier_page.h"

#include <functional>

namespace zelvan {

class EntreesModules;
struct PageServices;

// The financial dashboard's entry of the home page's navigation, under the dashboard's three
// rights; `ouvertures` gives the pages of other subsystems its cards open.
void enregistrerEntreesFinance(EntreesModules& modules,
                               std::function<TableauFinancierPage::Ouvertures(PageServices&)> ouvertures);

} // namespace zelvan
