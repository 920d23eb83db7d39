#include "core/horloge.h"

#include <chrono>

namespace zelvan {

namespace {

qint64 millisDe(qint64 micros)
{
    // Floor division, so that a moment before 1970 keeps its fraction positive.
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

QString fraction(qint64 micros)
{
    const qint64 reste = ((micros % 1000000) + 1000000) % 1000000;
    return QStringLiteral("%1").arg(reste, 6, 10, QLatin1Char('0'));
}

} // namespace

QDateTime Horloge::maintenant() const
{
    return QDateTime::fromMSecsSinceEpoch(millisDe(maintenantMicros())).toLocalTime();
}

QString Horloge::texteLocal(qint64 micros)
{
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(millisDe(micros)).toLocalTime();
    return moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.")) + fraction(micros);
}

QString Horloge::texteUtc(qint64 micros)
{
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(millisDe(micros)).toUTC();
    return moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.")) + fraction(micros) + QLatin1Char('Z');
}

qint64 HorlogeSysteme::maintenantMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace zelvan
