/*
 * Gets the path of a picture from a file dialog or from a modal window fed by the camera. In that
 * window each video frame replaces the kept image and refreshes the preview; capturing accepts the
 * dialog, and choisir then writes the kept image as a JPEG. Cancelling gives nothing, while a
 * missing camera, a camera error or a failed save throws SelecteurImageErreur.
 */
#include "platform/selecteur_image_systeme.h"

#include <QCamera>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QStandardPaths>
#include <QUuid>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

namespace zelvan {

namespace {

// The capture window: the live picture, "Capturer" and "Annuler". The picture taken is
// the last frame shown.
class CapturePhoto : public QDialog {
public:
    explicit CapturePhoto(QWidget* parent) : QDialog(parent), m_camera(QMediaDevices::defaultVideoInput()) {
        setWindowTitle(QStringLiteral("Prendre une photo"));
        auto* layout = new QVBoxLayout(this);
        m_vue = new QLabel;
        m_vue->setMinimumSize(480, 360);
        m_vue->setAlignment(Qt::AlignCenter);
        m_vue->setAccessibleName(QStringLiteral("Aperçu"));
        layout->addWidget(m_vue, 1);
        auto* boutons = new QHBoxLayout;
        auto* annuler = new QPushButton(QStringLiteral("Annuler"));
        auto* capturer = new QPushButton(QStringLiteral("Capturer"));
        capturer->setDefault(true);
        boutons->addStretch(1);
        boutons->addWidget(annuler);
        boutons->addWidget(capturer);
        layout->addLayout(boutons);
        connect(annuler, &QPushButton::clicked, this, &QDialog::reject);
        connect(capturer, &QPushButton::clicked, this, [this] {
            // Before a usable frame has arrived there is nothing to save, so the click is ignored
            // and the window stays open.
            if (!m_derniere.isNull()) {
                accept();
            }
        });
        m_session.setCamera(&m_camera);
        m_session.setVideoSink(&m_sortie);
        connect(&m_sortie, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& image) {
            m_derniere = image.toImage();
            if (!m_derniere.isNull()) {
                // Only the preview is scaled; m_derniere keeps the frame's full size for the file.
                // A 1920x1080 frame in a 480x360 label is shown at 480x270.
                m_vue->setPixmap(QPixmap::fromImage(
                    m_derniere.scaled(m_vue->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            }
        });
        connect(&m_camera, &QCamera::errorOccurred, this, [this] {
            // The text is kept before reject() ends exec(): choisir tells a failure from a cancel
            // by this text not being empty.
            m_erreur = m_camera.errorString();
            reject();
        });
        m_camera.start();
    }
    // The body runs before the members are destroyed, so the camera stops while its session and
    // sink still exist.
    ~CapturePhoto() override { m_camera.stop(); }

    QImage image() const { return m_derniere; }
    QString erreur() const { return m_erreur; }

private:
    QCamera m_camera;
    QMediaCaptureSession m_session;
    QVideoSink m_sortie;
    QLabel* m_vue;
    QImage m_derniere;
    QString m_erreur;
};

} // namespace

bool SelecteurImageSysteme::cameraDisponible() const {
    return !QMediaDevices::videoInputs().isEmpty();
}

std::optional<QString> SelecteurImageSysteme::choisir(Source source, QWidget* parent, int qualite) {
    if (source == Source::Galerie) {
        const QString chemin =
            QFileDialog::getOpenFileName(parent, QStringLiteral("Choisir depuis la galerie"),
                                         QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                         QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
        if (chemin.isEmpty()) {
            return std::nullopt;
        }
        return chemin;
    }
    if (!cameraDisponible()) {
        throw SelecteurImageErreur("no camera");
    }
    CapturePhoto capture(parent);
    if (capture.exec() != QDialog::Accepted) {
        if (!capture.erreur().isEmpty()) {
            throw SelecteurImageErreur(capture.erreur().toStdString());
        }
        return std::nullopt;
    }
    // A new UUID for each photo keeps it from overwriting an earlier one the caller has not copied
    // yet.
    const QString chemin =
        QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
            .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg"));
    // The quality is clamped, so 0 becomes 1 and 150 becomes 100. The file stays in the temporary
    // folder after the return; nothing here removes it.
    if (!capture.image().save(chemin, "JPEG", qBound(1, qualite, 100))) {
        throw SelecteurImageErreur("photo not saved");
    }
    return chemin;
}

} // namespace zelvan
