/*
 * Makes picture-fed cameras for tests, each given the start failure set beforehand and remembered
 * as the last one.
 */
#include "platform/fabrique_camera_code_barres_images.h"

namespace zelvan {

std::unique_ptr<CameraCodeBarres> FabriqueCameraCodeBarresImages::creer() {
    auto camera = std::make_unique<CameraCodeBarresImages>();
    camera->echouerAuDemarrage(m_echecDemarrage);
    m_derniere = camera.get();
    ++m_creees;
    return camera;
}

} // namespace zelvan
