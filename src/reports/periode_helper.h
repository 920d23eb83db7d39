#pragma once

#include "reports/rapport.h"

#include <QString>
#include <QStringList>

namespace zelvan {

class Horloge;

// The bounds of the report's periods, by their French labels.
class PeriodeHelper {
public:
    // "Aujourd'hui", "Cette semaine", "Ce mois", "Cette année", "3 derniers mois",
    // "6 derniers mois", "L'année dernière", compared exactly.
    static const QStringList& libelles();

    // Reads the clock once. Only "Cette année" takes `anneeSelectionnee`; any label not
    // listed runs from the first of the month to now. Never fails.
    static PeriodeRapport obtenirPeriode(const QString& libelle, int anneeSelectionnee,
                                         const Horloge& horloge);
};

} // namespace zelvan
