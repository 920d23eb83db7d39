#pragma once

#include "platform/camera_code_barres.h"

#include <QCameraDevice>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace zelvan {

// The device camera through Qt Multimedia: the back camera when the machine tells which
// one it is, else the default one, at the format nearest to 1280 x 720.
class CameraCodeBarresQt final : public CameraCodeBarres {
    Q_OBJECT
public:
    explicit CameraCodeBarresQt(QObject* parent = nullptr);
    ~CameraCodeBarresQt() override;

    void demarrer() override;
    void arreter() override;
    void basculerTorche() override;
    void changerCamera() override;
    bool estDemarree() const override;

private:
    void ouvrir(const QCameraDevice& appareil);
    void recevoirImage(const QVideoFrame& image);

    QMediaCaptureSession* m_session;
    QVideoSink* m_sortie;
    QCamera* m_camera = nullptr;
    QCameraDevice m_appareil;
    bool m_demandee = false;
};

} // namespace zelvan
