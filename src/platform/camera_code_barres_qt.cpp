/*
 * Feeds frames from a Qt Multimedia camera to the live view and the barcode decoder. The session
 * and its sink live as long as the object, while the QCamera is made by ouvrir when first needed
 * and replaced on a change of device. Frames travel from the sink to recevoirImage, which lets
 * them through only while m_demandee is set.
 */
#include "platform/camera_code_barres_qt.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <cstdlib>
#include <limits>

namespace zelvan {

namespace {

QCameraDevice appareilDeDepart() {
    const QList<QCameraDevice> appareils = QMediaDevices::videoInputs();
    for (const QCameraDevice& appareil : appareils) {
        if (appareil.position() == QCameraDevice::BackFace) {
            return appareil;
        }
    }
    return QMediaDevices::defaultVideoInput();
}

QCameraFormat formatLePlusProche(const QCameraDevice& appareil) {
    const QSize cible = CameraCodeBarres::resolutionDemandee();
    QCameraFormat meilleur;
    long long ecartMin = std::numeric_limits<long long>::max();
    for (const QCameraFormat& format : appareil.videoFormats()) {
        const QSize taille = format.resolution();
        // Compares pixel counts, not shapes: against 1280 x 720 (921600), 640 x 480 is 614400 away
        // and 1920 x 1080 is 1152000 away, so the smaller one wins. An equal gap goes to the
        // higher frame rate. With no formats at all the result stays null, and ouvrir then keeps
        // the camera's own default.
        const long long ecart = std::llabs(static_cast<long long>(taille.width()) * taille.height() -
                                           static_cast<long long>(cible.width()) * cible.height());
        if (ecart < ecartMin || (ecart == ecartMin && format.maxFrameRate() > meilleur.maxFrameRate())) {
            ecartMin = ecart;
            meilleur = format;
        }
    }
    return meilleur;
}

} // namespace

CameraCodeBarresQt::CameraCodeBarresQt(QObject* parent)
    : CameraCodeBarres(parent), m_session(new QMediaCaptureSession(this)), m_sortie(new QVideoSink(this)) {
    m_session->setVideoSink(m_sortie);
    connect(m_sortie, &QVideoSink::videoFrameChanged, this, &CameraCodeBarresQt::recevoirImage);
}

CameraCodeBarresQt::~CameraCodeBarresQt() {
    // Stopped while this object is still whole; the camera, session and sink are its children and
    // are deleted later by QObject's destructor.
    if (m_camera) {
        m_camera->stop();
    }
}

void CameraCodeBarresQt::ouvrir(const QCameraDevice& appareil) {
    if (m_camera) {
        m_camera->stop();
        // The session lets go of the old camera before it is deleted.
        m_session->setCamera(nullptr);
        delete m_camera;
        m_camera = nullptr;
    }
    m_appareil = appareil;
    m_camera = new QCamera(appareil, this);
    const QCameraFormat format = formatLePlusProche(appareil);
    if (!format.isNull()) {
        m_camera->setCameraFormat(format);
    }
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error code, const QString& texte) {
        if (code == QCamera::NoError) {
            return;
        }
        emit erreur(QStringLiteral("camera error: %1").arg(texte));
    });
    m_session->setCamera(m_camera);
}

void CameraCodeBarresQt::demarrer() {
    if (!m_camera) {
        const QCameraDevice appareil = appareilDeDepart();
        if (appareil.isNull()) {
            throw CameraErreur("no camera available on this device");
        }
        ouvrir(appareil);
    }
    nouvelleSequence();
    // Set before the start so that recevoirImage accepts frames from the very first one; taken
    // back when the start fails. The camera object is kept then, and the next attempt reuses it.
    m_demandee = true;
    m_camera->start();
    if (m_camera->error() != QCamera::NoError) {
        m_demandee = false;
        throw CameraErreur(QStringLiteral("camera error: %1").arg(m_camera->errorString()).toStdString());
    }
}

void CameraCodeBarresQt::arreter() {
    nouvelleSequence();
    m_demandee = false;
    if (m_camera) {
        m_camera->stop();
    }
}

void CameraCodeBarresQt::basculerTorche() {
    if (!m_camera) {
        return;
    }
    const QCamera::TorchMode voulu =
        m_camera->torchMode() == QCamera::TorchOn ? QCamera::TorchOff : QCamera::TorchOn;
    if (m_camera->isTorchModeSupported(voulu)) {
        m_camera->setTorchMode(voulu);
    }
}

void CameraCodeBarresQt::changerCamera() {
    const QList<QCameraDevice> appareils = QMediaDevices::videoInputs();
    if (appareils.size() < 2) {
        return;
    }
    // A device that is not in the list gives -1, so the next one is the first (index 0). With
    // three devices, index 2 wraps round to 0.
    qsizetype index = appareils.indexOf(m_appareil);
    const QCameraDevice suivant = appareils.at((index + 1) % appareils.size());
    const bool relancer = m_demandee;
    ouvrir(suivant);
    // A stopped camera is only replaced: a later demarrer finds m_camera set and starts this
    // device instead of choosing one. A failed restart throws CameraErreur to the caller.
    if (relancer) {
        demarrer();
    }
}

bool CameraCodeBarresQt::estDemarree() const {
    return m_demandee && m_camera;
}

void CameraCodeBarresQt::recevoirImage(const QVideoFrame& image) {
    // Drops a frame that still arrives after arreter.
    if (!m_demandee || !image.isValid()) {
        return;
    }
    // One conversion on the UI thread serves both the live view and the decoder, which
    // works on its own shared copy.
    const QImage picture = image.toImage();
    emit imageDisponible(picture);
    if (!decodageEnCours()) {
        soumettreImage(picture);
    }
}

} // namespace zelvan
