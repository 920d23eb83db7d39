#pragma once

namespace zelvan {

// The periods of the statistics, in the order the screens offer them.
enum class PeriodeStatistiques { aujourdHui, semaine, mois, annee, personnalisee };

} // namespace zelvan
