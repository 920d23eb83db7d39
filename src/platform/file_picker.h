#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

class QWidget;

namespace zelvan {

// The picker could not be opened; its text is the platform's.
class FilePickerErreur : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lets the user pick one file of the machine by its extension. It hands back the path as it
// stands; the caller copies what it needs. Tests give a recorder.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The chosen file's path; nothing when the user cancels. `extension` without its dot
    // ("db"). Throws FilePickerErreur when the picker cannot be opened.
    virtual std::optional<QString> choisirFichier(QWidget* parent, const QString& titre,
                                                  const QString& extension) = 0;
};

} // namespace zelvan
