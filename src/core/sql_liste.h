#pragma once

#include <QString>
#include <QVariantList>

namespace zelvan {

// "?, ?, ?" for `n` values, the markers of an `IN (…)` list whose values are bound.
QString marqueursIn(qsizetype n);

// The markers and the bound values of one `IN (…)` list.
template <typename Container> QVariantList valeursIn(const Container& valeurs) {
    QVariantList liste;
    for (const auto& valeur : valeurs) {
        liste << QVariant::fromValue(valeur);
    }
    return liste;
}

} // namespace zelvan
