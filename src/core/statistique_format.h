#pragma once

#include <QString>

namespace zelvan {

// The one amount format of the screens, the reports and the thermal tickets: no decimal
// when the amount is whole, one decimal otherwise (rounded on the exact binary value, a
// half away from zero), the integer part grouped by three with ordinary spaces, a decimal
// comma, a leading "-" for a negative amount, then one space and `devise` unchanged. An
// empty label leaves the trailing space: callers that want the bare number trim it.
// A value that is not a number reads "NaN", an infinite one "Infinity" or "-Infinity",
// never grouped.
QString formatMontant(double montant, const QString& devise = QStringLiteral("FCFA"));

// A value already in percent (25.0 is 25 %) with one decimal, rounded as `formatMontant`
// rounds, a decimal comma and " %": no grouping, no "+", a negative value keeps its "-".
QString formatPourcentage(double valeur);

} // namespace zelvan
