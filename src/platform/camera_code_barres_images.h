#pragma once

#include "platform/camera_code_barres.h"

namespace zelvan {

// Test double of the camera: the test hands it pictures, which go through the same
// decoding as the device's frames. Start failures and running failures are set by the test.
class CameraCodeBarresImages final : public CameraCodeBarres {
    Q_OBJECT
public:
    explicit CameraCodeBarresImages(QObject* parent = nullptr);

    void demarrer() override;
    void arreter() override;
    void basculerTorche() override;
    void changerCamera() override;
    bool estDemarree() const override { return m_demarree; }

    // Shows the picture and decodes it, as a device frame would be; false when the
    // camera is stopped or the picture was dropped because another one is being decoded.
    bool fournirImage(const QImage& image);
    // Every later start (or stop) fails with this platform text; an empty text ends it.
    void echouerAuDemarrage(const QString& detail) { m_echecDemarrage = detail; }
    void echouerALArret(const QString& detail) { m_echecArret = detail; }
    // The device fails while running.
    void signalerErreur(const QString& detail);

    int nombreDemarrages() const { return m_demarrages; }
    int nombreArrets() const { return m_arrets; }
    bool torcheAllumee() const { return m_torche; }
    int nombreChangementsCamera() const { return m_changements; }

private:
    bool m_demarree = false;
    bool m_torche = false;
    int m_demarrages = 0;
    int m_arrets = 0;
    int m_changements = 0;
    QString m_echecDemarrage;
    QString m_echecArret;
};

} // namespace zelvan
