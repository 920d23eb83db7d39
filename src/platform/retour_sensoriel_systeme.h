#pragma once

#include "platform/retour_sensoriel.h"

#include <QObject>
#include <memory>

class QSoundEffect;

namespace zelvan {

// The desktop's feedback: the application's own click through the sound output, and no
// vibration (desktops have no haptic motor). Lives on the UI thread.
class RetourSensorielSysteme final : public QObject, public RetourSensoriel {
    Q_OBJECT
public:
    explicit RetourSensorielSysteme(QObject* parent = nullptr);
    ~RetourSensorielSysteme() override;

    void clic() override;
    void impulsion(ImpulsionHaptique force) override;

    // The compiled-in sound the click plays.
    static QString sourceDuClic();

private:
    QSoundEffect* m_effet;
};

} // namespace zelvan
