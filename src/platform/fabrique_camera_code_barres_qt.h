#pragma once

#include "platform/fabrique_camera_code_barres.h"

namespace zelvan {

// The device's camera through Qt Multimedia.
class FabriqueCameraCodeBarresQt final : public FabriqueCameraCodeBarres {
public:
    std::unique_ptr<CameraCodeBarres> creer() override;
};

} // namespace zelvan
