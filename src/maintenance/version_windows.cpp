/*
 * Reads a version text into four numbers and orders two such versions. Parsing is one pass over
 * the trimmed characters that fills the fields from left to right and throws at the first thing
 * out of place. Comparing works on the numbers, so 1.0.14 comes after 1.0.9, which a text
 * comparison would get wrong.
 */
#include "maintenance/version_windows.h"

#include "maintenance/erreur_verification_mise_a_jour.h"

#include <limits>

namespace zelvan {

VersionWindows VersionWindows::parse(const QString& texte) {
    // "1.0.14", "1.0.14.15" or "1.0.14+15", read by hand (a pattern costs more than the whole
    // manifest's decoding).
    const QStringView version = QStringView(texte).trimmed();
    const auto refuser = [] { throw FormatManifesteException(QStringLiteral("Invalid Windows version.")); };
    qint64 nombres[4] = {0, 0, 0, 0};
    int champ = 0;
    qsizetype chiffres = 0;
    // Runs one step past the last character: the null character read there is no digit, so the
    // last number meets the same empty-field check as the others.
    for (qsizetype i = 0; i <= version.size(); ++i) {
        const QChar c = i < version.size() ? version[i] : QChar();
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // A number too long for the field is no version either.
            if (nombres[champ] > (std::numeric_limits<qint64>::max() - 9) / 10) {
                refuser();
            }
            nombres[champ] = nombres[champ] * 10 + (c.unicode() - '0');
            ++chiffres;
            continue;
        }
        if (chiffres == 0) {
            refuser();
        }
        chiffres = 0;
        if (i == version.size()) {
            break;
        }
        const bool point = c == QLatin1Char('.') && champ < 3;
        // Accepted only after the third number: 1.0.14+15 is read, 1.0+14 is refused.
        const bool plus = c == QLatin1Char('+') && champ == 2;
        if (!point && !plus) {
            refuser();
        }
        ++champ;
    }
    if (champ < 2) {
        refuser();
    }
    return {nombres[0], nombres[1], nombres[2], nombres[3]};
}

int VersionWindows::compareTo(const VersionWindows& autre) const {
    for (const auto& [a, b] : {std::pair{majeure, autre.majeure}, std::pair{mineure, autre.mineure},
                               std::pair{correctif, autre.correctif}, std::pair{build, autre.build}}) {
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    return 0;
}

} // namespace zelvan
