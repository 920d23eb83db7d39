#pragma once

#include <QString>

namespace zelvan {

// A decimal in plain form that always shows its fraction: the shortest text that reads back
// as the same double, with a point, and ".0" after a whole value ("3.0", "2.5", "0.25").
// Never an exponent; a value that is not finite is written as Qt writes it ("inf", "nan").
QString texteDecimal(double valeur);

} // namespace zelvan
