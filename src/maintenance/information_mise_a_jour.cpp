/*
 * Names a platform as its manifest spells it, and decides whether a Windows manifest's version is
 * above the installed one.
 */
#include "maintenance/information_mise_a_jour.h"

#include "maintenance/erreur_verification_mise_a_jour.h"
#include "maintenance/version_windows.h"

namespace zelvan {

QString nomPlateforme(PlateformeMiseAJour plateforme) {
    return plateforme == PlateformeMiseAJour::windows ? QStringLiteral("windows") : QStringLiteral("android");
}

bool InformationMiseAJour::estPlusRecenteQueVersionWindows(const QString& versionInstallee) const {
    if (platform != PlateformeMiseAJour::windows) {
        return false;
    }
    try {
        // Strictly above: the version already installed is not an update. Either call of parse may
        // throw.
        return VersionWindows::parse(versionName).compareTo(VersionWindows::parse(versionInstallee)) > 0;
    } catch (const FormatManifesteException&) {
        return false;
    }
}

} // namespace zelvan
