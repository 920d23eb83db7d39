#pragma once

#include <QString>

namespace zelvan {

// Every money amount a service takes: finite and within ±2 000 000 000 000, the largest
// number the synchronisation wire carries exactly enough for money. Checked before any
// write, so that no drawer ever holds 1e300 and no table constraint is the one refusing.
class MontantBorne {
public:
    static constexpr double limite = 2'000'000'000'000.0;

    static bool valide(double montant);
    // Throws ArgumentError("Montant invalide.") when the amount is not valid.
    static void exiger(double montant);
    // The same, and refuses an amount that is not above zero.
    static void exigerPositif(double montant);

    static QString messageInvalide() { return QStringLiteral("Montant invalide."); }
    static QString messageInvalideAnglais() { return QStringLiteral("Invalid amount."); }
};

} // namespace zelvan
