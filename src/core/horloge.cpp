#include "core/horloge.h"

#include "core/date_iso.h"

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

qint64 HorlogeSysteme::maintenantMicros() const {
    return DateIso::microsecondesMaintenant();
}

} // namespace zelvan
