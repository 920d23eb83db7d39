#pragma once

#include <QString>

namespace zelvan {

// Quantities in the messages of lot and loss operations: an integer when whole ("3"),
// otherwise two decimals after a point ("2.50").
QString texteQuantiteLot(double quantite);
// A decimal that always shows its fraction ("3.0", "2.5", "0.25").
QString texteDecimal(double valeur);

} // namespace zelvan
