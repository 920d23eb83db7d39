#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

class QWidget;

namespace zelvan {

// The gallery or the camera could not be opened; its text is the platform's.
class SelecteurImageErreur : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lets the user pick a picture: from the files of the machine (the gallery) or, where the
// machine has a camera, by taking a photo. It hands back the path of the file as it stands;
// the caller copies it where it keeps its pictures.
class SelecteurImage {
public:
    enum class Source { Galerie, Camera };

    virtual ~SelecteurImage() = default;

    // Whether "take a photo" can be offered.
    virtual bool cameraDisponible() const = 0;
    // The chosen file's path; nothing when the user cancels. `qualite` (1 to 100) is the
    // JPEG quality of a photo. Throws SelecteurImageErreur when the source cannot be opened.
    virtual std::optional<QString> choisir(Source source, QWidget* parent, int qualite) = 0;
};

} // namespace zelvan
