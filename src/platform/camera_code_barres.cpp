#include "platform/camera_code_barres.h"

#include "platform/decodeur_codes_barres.h"

#include <QtConcurrent/QtConcurrentRun>

namespace zelvan {

CameraCodeBarres::CameraCodeBarres(QObject* parent) : QObject(parent) {
    qRegisterMetaType<QList<DetectionCodeBarres>>();
    connect(&m_decodage, &QFutureWatcherBase::finished, this, &CameraCodeBarres::terminerDecodage);
}

CameraCodeBarres::~CameraCodeBarres() {
    // The worker only reads its own copy of the picture; wait so that no result comes
    // back to a destroyed object.
    m_decodage.waitForFinished();
}

void CameraCodeBarres::nouvelleSequence() {
    ++m_sequence;
    m_dernierLot.clear();
}

bool CameraCodeBarres::soumettreImage(const QImage& image) {
    if (m_decodageEnCours || image.isNull()) {
        return false;
    }
    m_decodageEnCours = true;
    m_sequenceDuDecodage = m_sequence;
    m_decodage.setFuture(QtConcurrent::run([image] { return decoderCodesBarres(image); }));
    return true;
}

void CameraCodeBarres::terminerDecodage() {
    m_decodageEnCours = false;
    const QList<DetectionCodeBarres> lot = m_decodage.result();
    if (m_sequenceDuDecodage != m_sequence || !estDemarree()) {
        return;
    }
    if (lot.isEmpty()) {
        // The code has left the view: shown again, it is a new read. Without this, a code
        // the page refused once (a repeat too soon) could never be read again.
        m_dernierLot.clear();
        return;
    }
    if (lot == m_dernierLot) {
        return;
    }
    m_dernierLot = lot;
    emit codesDetectes(lot);
}

} // namespace zelvan
