#include "platform/retour_sensoriel_systeme.h"

#include <QSoundEffect>
#include <QUrl>

namespace zelvan {

RetourSensorielSysteme::RetourSensorielSysteme(QObject* parent)
    : QObject(parent), m_effet(new QSoundEffect(this)) {
    m_effet->setSource(QUrl(sourceDuClic()));
    m_effet->setVolume(0.6F);
}

RetourSensorielSysteme::~RetourSensorielSysteme() = default;

QString RetourSensorielSysteme::sourceDuClic() {
    return QStringLiteral("qrc:/assets/sounds/scan_click.wav");
}

void RetourSensorielSysteme::clic() {
    // A machine without a sound output leaves the effect in its error state: then the
    // click is simply not heard.
    if (m_effet->status() == QSoundEffect::Error) {
        return;
    }
    if (m_effet->isPlaying()) {
        m_effet->stop();
    }
    m_effet->play();
}

void RetourSensorielSysteme::impulsion(ImpulsionHaptique) {}

} // namespace zelvan
