#pragma once

#include "stock/mouvement_stock.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

// Which direction the journal page shows.
enum class FiltreSensMouvement { Tous, Entrees, Sorties };
// Which group of movement types; neutral and unlisted types appear only under Tous.
enum class FiltreTypeMouvement {
    Tous,
    Achats,
    Ventes,
    Inventaires,
    Retours,
    Transferts,
    Ajustements,
    Production
};
// From when: today, this week (from Monday 00:00), this month, or the whole history.
enum class PeriodeMouvement { AujourdHui, Semaine, Mois, Tout };

// The filters of the journal page, applied by the database.
struct FiltresMouvementsStock {
    // Matched, without regard to case or accents, against the product name, reference,
    // reason, observation, user and the type's label in the page's language.
    QString recherche;
    bool francais = true;
    FiltreSensMouvement sens = FiltreSensMouvement::Tous;
    FiltreTypeMouvement type = FiltreTypeMouvement::Tous;
    PeriodeMouvement periode = PeriodeMouvement::Tout;
    // The present local time of the period's start; the clock when absent.
    std::optional<QDateTime> maintenant;
};

// Where a page ended: the next one starts strictly after this movement in the order
// `dateMouvement` DESC, `id` DESC.
struct CurseurMouvementStock {
    QString dateMouvement;
    qint64 id = 0;
};

struct PageMouvementsStock {
    QList<MouvementStock> mouvements;
    // Absent on the last page.
    std::optional<CurseurMouvementStock> suivant;
};

// The label of a movement type as the journal shows it ("Achat" / "Purchase", ...;
// "Autre" / "Other" for any value outside the list).
QString libelleTypeMouvement(const QString& typeMouvement, bool francais);

} // namespace zelvan
