#pragma once

#include <QString>
#include <QtGlobal>

namespace zelvan {

// The money figures of a period: what the sales brought and cost, what was spent, and the
// margin left.
struct StatistiquesFinancieres {
    double chiffreAffaires = 0.0;
    double coutAchats = 0.0;
    double beneficeBrut = 0.0;
    double totalDepenses = 0.0;
    double beneficeNet = 0.0;
    qint64 nombreVentes = 0;
    qint64 nombreAchats = 0;
    qint64 nombreDepenses = 0;

    // Every amount and count at zero.
    static StatistiquesFinancieres zero() { return {}; }

    // Field by field; the amounts compare as numbers, so a NaN never equals itself.
    bool operator==(const StatistiquesFinancieres&) const = default;

    // "StatistiquesFinancieres(chiffreAffaires: 1500.0, …, nombreDepenses: 1)": the journal
    // and the diagnostics print records this way.
    QString texte() const;
};

// Over the eight fields in their order, consistent with ==.
size_t qHash(const StatistiquesFinancieres& s, size_t seed = 0) noexcept;

// A double in its shortest decimal form that reads back to the same value, with ".0" on a
// whole number ("0.0", "1500.0", "12.5", "1e+21"), "NaN" and "Infinity" for the others.
QString texteDecimalCourt(double valeur);

} // namespace zelvan
