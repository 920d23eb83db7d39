#include "core/date_iso.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace zelvan {

QString DateIso::local(const QDateTime& moment) {
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString DateIso::utc(const QDateTime& moment) {
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString DateIso::maintenantLocal() { return local(QDateTime::currentDateTime()); }

QString DateIso::maintenantUtc() { return utc(QDateTime::currentDateTimeUtc()); }

QString DateIso::date(const QDate& jour) { return jour.toString(QStringLiteral("yyyy-MM-dd")); }

std::optional<QDateTime> DateIso::lire(const QString& texte) {
    static const QRegularExpression forme(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?\s*(Z|[+-]\d{2}:?\d{2})?$)"));
    const auto m = forme.match(texte.trimmed());
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const QDate jour(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!jour.isValid()) {
        return std::nullopt;
    }
    int ms = 0;
    if (!m.captured(7).isEmpty()) {
        ms = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    }
    const QTime heure(m.captured(4).isEmpty() ? 0 : m.captured(4).toInt(),
                      m.captured(5).isEmpty() ? 0 : m.captured(5).toInt(),
                      m.captured(6).isEmpty() ? 0 : m.captured(6).toInt(), ms);
    if (!heure.isValid()) {
        return std::nullopt;
    }
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        return QDateTime(jour, heure, Qt::LocalTime);
    }
    if (zone == QLatin1String("Z")) {
        return QDateTime(jour, heure, Qt::UTC);
    }
    QString decalage = zone;
    decalage.remove(QLatin1Char(':'));
    const int signe = decalage.startsWith(QLatin1Char('-')) ? -1 : 1;
    const int secondes = signe * (decalage.mid(1, 2).toInt() * 3600 + decalage.mid(3, 2).toInt() * 60);
    return QDateTime(jour, heure, QTimeZone(secondes));
}

} // namespace zelvan
