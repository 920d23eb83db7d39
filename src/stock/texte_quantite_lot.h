#pragma once

#include "core/texte_decimal.h"

#include <QString>

namespace zelvan {

// Quantities in the messages of lot and loss operations: an integer when whole ("3"),
// otherwise two decimals after a point ("2.50").
QString texteQuantiteLot(double quantite);

} // namespace zelvan
