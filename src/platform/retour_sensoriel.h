#pragma once

namespace zelvan {

// The four strengths of a haptic pulse that a platform may offer.
enum class ImpulsionHaptique { selection, legere, moyenne, forte };

// The sound and the vibration that follow a scan. Each call starts its signal and returns
// at once; a platform without the hardware does nothing. Calls never throw.
class RetourSensoriel {
public:
    virtual ~RetourSensoriel() = default;
    // One short click.
    virtual void clic() = 0;
    virtual void impulsion(ImpulsionHaptique force) = 0;
};

} // namespace zelvan
