#pragma once

#include "platform/detection_code_barres.h"

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QSize>
#include <stdexcept>

namespace zelvan {

// A failure of the camera: no device, access refused, device busy. Its text is the
// platform's (English) and is turned into the user's sentence by the failure text of core.
class CameraErreur : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A camera that reads barcodes: it starts and stops, switches its torch and between its
// devices, shows its pictures and reports the codes it finds in them. Pictures are decoded
// away from the UI thread one at a time: a picture that arrives while one is being decoded
// is dropped. A batch equal to the one reported last is not reported again until a
// picture without any code comes or the camera is started anew (a code held in front of
// the lens is reported once). Everything is signalled on the thread the camera lives on.
class CameraCodeBarres : public QObject {
    Q_OBJECT
public:
    // The picture size asked of the device.
    static QSize resolutionDemandee() { return {1280, 720}; }

    explicit CameraCodeBarres(QObject* parent = nullptr);
    ~CameraCodeBarres() override;

    // Throws CameraErreur when the camera cannot start.
    virtual void demarrer() = 0;
    // Throws CameraErreur when the camera cannot stop.
    virtual void arreter() = 0;
    virtual void basculerTorche() = 0;
    // Goes over to the next device (front and back cameras, or the next webcam).
    virtual void changerCamera() = 0;
    virtual bool estDemarree() const = 0;

    // A picture is being decoded.
    bool decodageEnCours() const { return m_decodageEnCours; }

signals:
    // The codes of one picture, never empty.
    void codesDetectes(const QList<zelvan::DetectionCodeBarres>& codes);
    // Each picture taken, for the live view.
    void imageDisponible(const QImage& image);
    // The device failed while running (its platform text).
    void erreur(const QString& detail);

protected:
    // Hands one picture to the decoder; false when it was dropped because another one is
    // being decoded.
    bool soumettreImage(const QImage& image);
    // To call on every start and stop: forgets the batch reported last and drops the
    // result of a decode begun before.
    void nouvelleSequence();

private:
    void terminerDecodage();

    QFutureWatcher<QList<DetectionCodeBarres>> m_decodage;
    bool m_decodageEnCours = false;
    quint64 m_sequence = 0;
    quint64 m_sequenceDuDecodage = 0;
    QList<DetectionCodeBarres> m_dernierLot;
};

} // namespace zelvan
