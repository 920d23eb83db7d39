#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace zelvan {

// The release notes of one version in one language.
struct NotesVersion {
    QString version;
    QString versionPrecedente;
    QStringList fonctionnalites;
    QStringList ameliorations;
    QStringList corrections;
};

// The release notes shipped with the application, by version and language; they are read
// offline.
class NotesVersionService {
public:
    // The notes of the trimmed version in `langue` (case ignored), or the French ones when that
    // language has none; nothing when the version has no notes.
    static std::optional<NotesVersion> pourVersion(const QString& version, const QString& langue);
};

} // namespace zelvan
