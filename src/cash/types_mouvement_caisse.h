#pragma once

#include <QString>

namespace zelvan {

// The vocabulary of `mouvements_caisse.type` and what each does to the balance.
struct TypesMouvementCaisse {
    static inline const QString entree = QStringLiteral("entree");
    static inline const QString sortie = QStringLiteral("sortie");
    static inline const QString ajustementPositif = QStringLiteral("ajustement_positif");
    static inline const QString ajustementNegatif = QStringLiteral("ajustement_negatif");
    static inline const QString ouverture = QStringLiteral("ouverture");
    static inline const QString fermeture = QStringLiteral("fermeture");

    static bool estEntree(const QString& type) { return type == entree || type == ajustementPositif; }
    static bool estSortie(const QString& type) { return type == sortie || type == ajustementNegatif; }
    // The four types the movement primitive accepts; opening and closing are written by
    // the session operations themselves.
    static bool estAcceptePrimitive(const QString& type) { return estEntree(type) || estSortie(type); }
};

} // namespace zelvan
