#pragma once

#include <QString>

namespace zelvan {

// The one number writer of the PDF documents (sales, customer and purchase documents,
// reports): an integer when the value equals its rounding, otherwise exactly two decimals
// with a decimal comma; the integer part grouped by three from the right with ordinary
// spaces ("1 500", "1 500,50", "-12,30").
QString formatNombrePdf(double valeur);

} // namespace zelvan
