#pragma once

#include "finance/statistiques_financieres.h"

#include <QDateTime>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class EnterpriseContextService;
class EtapesLecture;

// A half-open range of local date-times [debut, finExclusive): whole days run from one
// midnight to the next, so no bound depends on how the last instant of a day is written.
struct PlageFinanciere {
    QDateTime debut;
    QDateTime finExclusive;
};

// The financial summary of the active enterprise and establishment. It checks no
// permission: the pages that show it guard their figures themselves.
class StatistiquesFinancieresService {
public:
    // The statements of one summary, the steps a progress follows.
    static constexpr int requetes = 3;

    StatistiquesFinancieresService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte);

    // Valid sales (a NULL status counts as valid), purchases not cancelled and validated
    // expenses whose date text lies between the bounds, both inclusive; without a bound the
    // period is open on that side.
    StatistiquesFinancieres recupererStatistiques(const std::optional<QDateTime>& dateDebut = std::nullopt,
                                                  const std::optional<QDateTime>& dateFin = std::nullopt);
    // The same figures over [debut, finExclusive), each table read through its context-and-date
    // index. `etapes`, when given, hears each of the three statements and may stop the read
    // before the next one.
    StatistiquesFinancieres recupererStatistiques(const PlageFinanciere& plage,
                                                  EtapesLecture* etapes = nullptr);

private:
    struct Bornes {
        std::optional<QString> debut;
        QString operateurDebut;
        std::optional<QString> fin;
        QString operateurFin;
    };
    StatistiquesFinancieres lire(const Bornes& bornes, EtapesLecture* etapes);

    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
};

} // namespace zelvan
