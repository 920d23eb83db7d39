#pragma once

#include <QString>

namespace zelvan {

// The status of a thermal print; stored by value name in the failed-print queue.
enum class StatutImpression {
    succes,
    annulee,
    imprimanteAbsente,
    nonConfiguree,
    permissionRefusee,
    connexionImpossible,
    erreurPreparation,
    erreurImpression,
    nonSupportee,
};

namespace StatutsImpression {
QString nom(StatutImpression statut);
// The value of that name; `erreurImpression` for a name that matches none.
StatutImpression depuisNom(const QString& nom);
} // namespace StatutsImpression

// The answer of a print: a status and the message to show. Every status but `succes` is a
// failure for the caller.
struct ResultatImpression {
    StatutImpression statut = StatutImpression::erreurImpression;
    QString message;

    bool reussi() const { return statut == StatutImpression::succes; }
};

} // namespace zelvan
