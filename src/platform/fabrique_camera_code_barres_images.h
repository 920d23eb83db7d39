#pragma once

#include "platform/camera_code_barres_images.h"
#include "platform/fabrique_camera_code_barres.h"

#include <QPointer>

namespace zelvan {

// Test double: makes picture-fed cameras and keeps the last one made, for the test to
// feed it. A start failure set here applies to every camera made afterwards.
class FabriqueCameraCodeBarresImages final : public FabriqueCameraCodeBarres {
public:
    std::unique_ptr<CameraCodeBarres> creer() override;

    // The last camera made, null once its page has destroyed it.
    CameraCodeBarresImages* derniere() const { return m_derniere.data(); }
    int nombreCreees() const { return m_creees; }
    void echouerAuDemarrage(const QString& detail) { m_echecDemarrage = detail; }

private:
    QPointer<CameraCodeBarresImages> m_derniere;
    QString m_echecDemarrage;
    int m_creees = 0;
};

} // namespace zelvan
