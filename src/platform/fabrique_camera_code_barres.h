#pragma once

#include "platform/camera_code_barres.h"

#include <memory>

namespace zelvan {

// Makes the camera of a scanning page when it opens: the device's camera in the program,
// the picture-fed double in tests.
class FabriqueCameraCodeBarres {
public:
    virtual ~FabriqueCameraCodeBarres() = default;
    virtual std::unique_ptr<CameraCodeBarres> creer() = 0;
};

} // namespace zelvan
