#pragma once

#include "platform/selecteur_image.h"

namespace zelvan {

// The machine's own choices: the file dialog on the pictures folder for the gallery, and a
// small capture window over the first camera for a photo, saved as a JPEG in the
// temporary folder.
class SelecteurImageSysteme final : public SelecteurImage {
public:
    bool cameraDisponible() const override;
    std::optional<QString> choisir(Source source, QWidget* parent, int qualite) override;
};

} // namespace zelvan
