#pragma once

#include "finance/statistiques_financieres.h"

#include <QDateTime>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class EnterpriseContextService;

// The financial summary of the active enterprise and establishment. It checks no
// permission: the pages that show it guard their figures themselves.
class StatistiquesFinancieresService {
public:
    StatistiquesFinancieresService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte);

    // Valid sales (a NULL status counts as valid), purchase records and validated expenses
    // whose date text lies between the bounds, both inclusive; without a bound the period is
    // open on that side.
    StatistiquesFinancieres recupererStatistiques(const std::optional<QDateTime>& dateDebut = std::nullopt,
                                                  const std::optional<QDateTime>& dateFin = std::nullopt);

private:
    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
};

} // namespace zelvan
