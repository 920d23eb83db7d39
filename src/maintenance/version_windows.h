#pragma once

#include <QString>
#include <QtGlobal>

namespace zelvan {

// A Windows version: major.minor.patch with an optional build number after a dot or a "+"
// (0 when absent), ordered field by field.
struct VersionWindows {
    qint64 majeure = 0;
    qint64 mineure = 0;
    qint64 correctif = 0;
    qint64 build = 0;

    // Trims the text; anything but three numbers and an optional fourth fails with a format
    // error "Invalid Windows version.".
    static VersionWindows parse(const QString& texte);
    // Negative, zero or positive, as this version is below, equal to or above `autre`.
    int compareTo(const VersionWindows& autre) const;
};

} // namespace zelvan
