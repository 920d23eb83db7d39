#pragma once

#include <QString>

namespace zelvan {

// The one amount format of the screens, the reports and the thermal tickets: no decimal
// when the amount is whole, one decimal otherwise (rounded on the exact binary value, a
// half away from zero), the integer part grouped by three with ordinary spaces, a decimal
// comma, a leading "-" for a negative amount, then one space and `devise` unchanged. An
// empty label leaves the trailing space: callers that want the bare number trim it.
QString formatMontant(double montant, const QString& devise = QStringLiteral("FCFA"));

} // namespace zelvan
