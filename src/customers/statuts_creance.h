/*
 * Gives the stored status texts a single definition; they are compared exactly, so changing one
 * would stop rows already stored with the old text from matching.
 */
#pragma once

#include <QString>

namespace zelvan {

// The five statuses of a receivable.
struct StatutsCreance {
    static inline const QString ouverte = QStringLiteral("OUVERTE");
    static inline const QString partielle = QStringLiteral("PARTIELLE");
    static inline const QString soldee = QStringLiteral("SOLDEE");
    static inline const QString enRetard = QStringLiteral("EN_RETARD");
    static inline const QString annulee = QStringLiteral("ANNULEE");
};

} // namespace zelvan
