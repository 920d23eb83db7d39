#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace zelvan {

// The platform whose manifest is asked for; its name is the manifest's "platform".
enum class PlateformeMiseAJour { android, windows };

QString nomPlateforme(PlateformeMiseAJour plateforme);

// An accepted manifest. The Windows fields are present only for a Windows manifest.
struct InformationMiseAJour {
    QString versionName;
    qint64 versionCode = 0;
    QUrl downloadUrl;
    PlateformeMiseAJour platform = PlateformeMiseAJour::windows;
    std::optional<qint64> sizeBytes;
    std::optional<QString> sha256;
    std::optional<QString> signerSubject;
    std::optional<QString> signerThumbprint;

    // Whether this is a Windows version above `versionInstallee` (both read as VersionWindows;
    // the version code plays no part). False when either does not read as a version.
    bool estPlusRecenteQueVersionWindows(const QString& versionInstallee) const;
};

} // namespace zelvan
