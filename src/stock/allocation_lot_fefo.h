#pragma once

#include "stock/lot.h"

namespace zelvan {

// One lot chosen by FEFO and the units taken from it (greater than 0). The lot carries the
// status computed when it was loaded.
struct AllocationLotFefo {
    Lot lot;
    double quantite = 0.0;
};

} // namespace zelvan
