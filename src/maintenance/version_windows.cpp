#include "maintenance/version_windows.h"

#include "maintenance/erreur_verification_mise_a_jour.h"

#include <QRegularExpression>

namespace zelvan {

VersionWindows VersionWindows::parse(const QString& texte) {
    static const QRegularExpression motif(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)(?:[.+](\\d+))?$"));
    const QRegularExpressionMatch correspondance = motif.match(texte.trimmed());
    if (!correspondance.hasMatch()) {
        throw FormatManifesteException(QStringLiteral("Invalid Windows version."));
    }
    const auto nombre = [&](int groupe) {
        const QString chiffres = correspondance.captured(groupe);
        if (chiffres.isEmpty()) {
            return qint64{0};
        }
        bool ok = false;
        const qint64 valeur = chiffres.toLongLong(&ok);
        // A number too long for the field is no version either.
        if (!ok) {
            throw FormatManifesteException(QStringLiteral("Invalid Windows version."));
        }
        return valeur;
    };
    return {nombre(1), nombre(2), nombre(3), nombre(4)};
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
