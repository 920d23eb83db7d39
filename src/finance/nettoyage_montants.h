#pragma once

#include <QVariant>
#include <QtGlobal>

namespace zelvan {

// The cleaners every figure of the financial dashboard goes through, so that a stored value
// that is negative, not a number or infinite never reaches a total, a chart or an export.

// An amount that can only be positive: null, a value that is not a number, not finite, or
// not above zero gives 0.
double montantSain(const QVariant& valeur);
double montantSain(double valeur);
// A signed amount (a profit, a cash balance): only a value that is not finite gives 0.
double montantSigne(double valeur);
// A count: null or negative gives 0; a real is truncated.
qint64 entierSain(const QVariant& valeur);

} // namespace zelvan
