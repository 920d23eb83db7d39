/*
 * Makes a new Qt Multimedia camera at each call and hands its ownership to the caller.
 */
#include "platform/fabrique_camera_code_barres_qt.h"

#include "platform/camera_code_barres_qt.h"

namespace zelvan {

std::unique_ptr<CameraCodeBarres> FabriqueCameraCodeBarresQt::creer() {
    return std::make_unique<CameraCodeBarresQt>();
}

} // namespace zelvan
