#pragma once

#include "banc_donnees.h"

namespace zelvan::mesure {

// The financial dashboard's history on 1 000 000 sale lines: 100 000 products, 200 000 sales
// of 5 lines spread over three years (2023 to 2025), 20 000 purchases and 30 000 cash movements
// over the same years, one expense a day, 2 % of the sales and purchases cancelled.
Volumes volumesFinance();
// Spreads the seeded sales and purchases over the three years and adds the cash movements and
// the expenses; the database is analysed after.
void semerHistoriqueFinance(BancDonnees& donnees);

} // namespace zelvan::mesure
