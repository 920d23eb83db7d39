#pragma once

#include <QString>

namespace zelvan {

// A decimal in plain form that always shows its fraction: the shortest text that reads back
// as the same double, with a point, and ".0" after a whole value ("3.0", "2.5", "0.25").
// Never an exponent; a value that is not finite is written as Qt writes it ("inf", "nan").
QString texteDecimal(double valeur);

// A quantity or a figure as the pages and messages write it: a whole value as an integer
// ("12", "-3", and "0" for -0), any other with `decimales` decimals and a point ("1.50").
// With `zerosFinaux` false the fraction loses its trailing zeros ("2.5", and "0" when
// nothing is left of it). A value that is not finite is written as Qt writes it.
QString texteNombre(double valeur, int decimales = 2, bool zerosFinaux = true);

} // namespace zelvan
