/*
 * Joins one question mark per value with commas; a count of zero gives empty text.
 */
#include "core/sql_liste.h"

#include <QStringList>

namespace zelvan {

QString marqueursIn(qsizetype n) {
    QStringList marques;
    marques.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        marques << QStringLiteral("?");
    }
    return marques.join(QStringLiteral(", "));
}

} // namespace zelvan
