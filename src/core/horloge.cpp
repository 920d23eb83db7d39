#include "core/horloge.h"

#include "core/date_iso.h"

#include <chrono>

namespace zelvan {

QDateTime Horloge::maintenant() const {
    const qint64 micros = maintenantMicros();
    // Floor division, so that a moment before 1970 rounds towards the past.
    const qint64 ms = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

QString Horloge::texteLocal(qint64 micros) {
    return DateIso::localMicro(micros);
}

QString Horloge::texteUtc(qint64 micros) {
    return DateIso::utcMicro(micros);
}

// The one place that reads the machine's clock.
qint64 HorlogeSysteme::maintenantMicros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

qint64 DateIso::microsecondesMaintenant() {
    return HorlogeSysteme().maintenantMicros();
}

QString DateIso::maintenantLocal() {
    return local(HorlogeSysteme().maintenant());
}

QString DateIso::maintenantUtc() {
    return utc(HorlogeSysteme().maintenant());
}

} // namespace zelvan
