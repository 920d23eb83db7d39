#pragma once

#include <QString>
#include <optional>

namespace zelvan {

// Where the application keeps its per-user data, and the "APPDATA" variable that
// earlier installations used.
class ApplicationSupportFolder {
public:
    // The platform's per-user application-support folder of this application (on Linux
    // $XDG_DATA_HOME, else ~/.local/share, then the organisation and application names;
    // on Windows the roaming application-data folder). Empty when the platform has none.
    static QString resolve();
    // The "APPDATA" environment value, or nothing when unset or blank.
    static std::optional<QString> appDataEnvironment();
    // A company or product name made safe as one folder name: the characters < > : " / \ | ? *
    // become "_", trailing white space and dots go, at most 255 characters; empty means absent.
    static QString cleanedFolderName(const QString& name);
    // Creates the folder with its missing parents; on Linux the folder itself is readable by
    // its owner only (0700). False when it cannot be created.
    static bool createPrivateFolder(const QString& folder);
    // Takes the group's and others' rights off a file or folder of the data folder (the
    // owner's are kept, so a read-only file stays read-only). Does nothing on Windows, and
    // nothing for what is not a regular file or folder (a device, a missing path).
    static void restrictToOwner(const QString& path);
};

} // namespace zelvan
