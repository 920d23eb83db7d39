#pragma once

#include "finance/lecture_memorisee.h"
#include "reports/rapport.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace zelvan {

class DatabaseHelper;
class EnterpriseContextService;
class PermissionAuthorizer;
class SuiviProgression;

// The periodic report of the active enterprise and establishment: its eight figures, the
// sales evolution under it and the years that hold any activity. It only reads, statement
// after statement. A period is a range of calendar days, both included, which the date
// indexes serve; cancelled sales and purchases leave every figure.
class RapportService {
public:
    static constexpr int requetesRapport = 8;

    RapportService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                   PermissionAuthorizer& permissionAuthorizer);

    // Each requires "finances.statistiques": they all give revenue or profit.
    Rapport genererRapport(const QDateTime& debut, const QDateTime& fin, SuiviProgression* suivi = nullptr);
    // Ascending keys; "heure" groups by the hour of the day, "mois" by month, any other word by
    // day. Only keys that hold a sale are listed.
    QList<PointEvolutionRapport> recupererEvolutionRapport(const QDateTime& debut, const QDateTime& fin,
                                                           const QString& granularite,
                                                           SuiviProgression* suivi = nullptr);
    // Most recent first: the years in which a sale or a purchase of the context is dated.
    QList<int> recupererAnneesDisponibles(SuiviProgression* suivi = nullptr);

private:
    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    // The three product figures depend on no period: each period's report reads them again
    // only once a row of the file has changed.
    struct FiguresProduits {
        qint64 nombreProduits = 0;
        qint64 nombreStockFaible = 0;
        double valeurStock = 0.0;
    };
    LectureMemorisee<FiguresProduits> m_figuresProduits;
};

} // namespace zelvan
