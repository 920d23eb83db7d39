/*
 * Simulates a camera without a device: counters and flags record what the caller asked for, and
 * fournirImage pushes a picture through the base class's signal and decoder while the camera
 * counts as started.
 */
#include "platform/camera_code_barres_images.h"

namespace zelvan {

CameraCodeBarresImages::CameraCodeBarresImages(QObject* parent) : CameraCodeBarres(parent) {}

void CameraCodeBarresImages::demarrer() {
    // Checked before anything changes, so a failed start leaves the counter, the running state and
    // the sequence as they were.
    if (!m_echecDemarrage.isEmpty()) {
        throw CameraErreur(m_echecDemarrage.toStdString());
    }
    nouvelleSequence();
    m_demarree = true;
    ++m_demarrages;
}

void CameraCodeBarresImages::arreter() {
    if (!m_echecArret.isEmpty()) {
        throw CameraErreur(m_echecArret.toStdString());
    }
    nouvelleSequence();
    m_demarree = false;
    ++m_arrets;
}

void CameraCodeBarresImages::basculerTorche() {
    m_torche = !m_torche;
}

void CameraCodeBarresImages::changerCamera() {
    ++m_changements;
}

bool CameraCodeBarresImages::fournirImage(const QImage& image) {
    if (!m_demarree) {
        return false;
    }
    emit imageDisponible(image);
    return soumettreImage(image);
}

void CameraCodeBarresImages::signalerErreur(const QString& detail) {
    m_demarree = false;
    emit erreur(detail);
}

} // namespace zelvan
