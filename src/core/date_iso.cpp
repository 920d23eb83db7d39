#include "core/date_iso.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace zelvan {

namespace {
// "yyyy-MM-ddTHH:mm:ss.zzz" written digit by digit: going through the locale's formatter
// cost more than the rest of writing a lot's row. Answers nothing for what that formatter
// writes otherwise (an invalid moment, a year without four digits), which it then writes.
// With `resteMicro` (0..999), its three digits follow the milliseconds.
std::optional<QString> horodatage(const QDateTime& moment, int resteMicro = -1) {
    if (!moment.isValid())
        return std::nullopt;
    const QDate jour = moment.date();
    const QTime heure = moment.time();
    const int annee = jour.year();
    if (annee < 1000 || annee > 9999)
        return std::nullopt;
    char16_t texte[26];
    const auto ecrire = [&texte](int debut, int valeur, int chiffres) {
        for (int i = debut + chiffres - 1; i >= debut; --i) {
            texte[i] = static_cast<char16_t>(u'0' + valeur % 10);
            valeur /= 10;
        }
    };
    ecrire(0, annee, 4);
    texte[4] = u'-';
    ecrire(5, jour.month(), 2);
    texte[7] = u'-';
    ecrire(8, jour.day(), 2);
    texte[10] = u'T';
    ecrire(11, heure.hour(), 2);
    texte[13] = u':';
    ecrire(14, heure.minute(), 2);
    texte[16] = u':';
    ecrire(17, heure.second(), 2);
    texte[19] = u'.';
    ecrire(20, heure.msec(), 3);
    if (resteMicro < 0 || resteMicro > 999)
        return QString(reinterpret_cast<const QChar*>(texte), 23);
    ecrire(23, resteMicro, 3);
    return QString(reinterpret_cast<const QChar*>(texte), 26);
}
} // namespace

QString DateIso::local(const QDateTime& moment) {
    const QDateTime local = moment.toLocalTime();
    if (auto texte = horodatage(local))
        return *std::move(texte);
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString DateIso::utc(const QDateTime& moment) {
    const QDateTime utc = moment.toUTC();
    if (auto texte = horodatage(utc))
        return *std::move(texte) + QLatin1Char('Z');
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// maintenantLocal, maintenantUtc and microsecondesMaintenant read the machine's clock:
// they are defined with it, in horloge.cpp, so that this file stays free of any clock.

namespace {
// Floor division, so that instants before 1970 keep a positive fraction.
std::pair<qint64, int> decouper(qint64 microsecondes) {
    qint64 ms = microsecondes / 1000;
    int reste = static_cast<int>(microsecondes % 1000);
    if (reste < 0) {
        reste += 1000;
        --ms;
    }
    return {ms, reste};
}
// Every row a write stores carries such a moment: written digit by digit, as `horodatage`
// does, the formatter only for what it does not write.
QString avecMicro(const QDateTime& moment, int resteMicro) {
    if (auto texte = horodatage(moment, resteMicro))
        return *std::move(texte);
    return moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral("%1").arg(resteMicro, 3, 10, QLatin1Char('0'));
}
} // namespace

QString DateIso::localMicro(qint64 microsecondesDepuisEpoque) {
    const auto [ms, reste] = decouper(microsecondesDepuisEpoque);
    return avecMicro(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime(), reste);
}

QString DateIso::utcMicro(qint64 microsecondesDepuisEpoque) {
    const auto [ms, reste] = decouper(microsecondesDepuisEpoque);
    return avecMicro(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), reste) + QLatin1Char('Z');
}

std::optional<qint64> DateIso::lireMicrosecondes(const QString& texte) {
    const auto moment = lire(texte);
    if (!moment) {
        return std::nullopt;
    }
    static const QRegularExpression fraction(QStringLiteral(R"(:\d{2}[.,](\d{1,9}))"));
    int resteMicro = 0;
    if (const auto m = fraction.match(texte); m.hasMatch()) {
        resteMicro = (m.captured(1) + QStringLiteral("000000")).mid(3, 3).toInt();
    }
    return moment->toMSecsSinceEpoch() * 1000 + resteMicro;
}

QString DateIso::date(const QDate& jour) {
    return jour.toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {

int chiffres(QStringView texte, qsizetype debut, qsizetype n) {
    int valeur = 0;
    for (qsizetype i = debut; i < debut + n; ++i) {
        const char16_t c = texte[i].unicode();
        if (c < u'0' || c > u'9') {
            return -1;
        }
        valeur = valeur * 10 + (c - u'0');
    }
    return valeur;
}

// The local forms the program writes ("yyyy-MM-dd", and "yyyy-MM-ddTHH:mm:ss" with or
// without a fraction), read without the expression: they are nearly every date read back,
// and a lot or a movement carries several. Answers nothing when the text is in another
// form, which the expression then reads; the result is the one the expression gives.
std::optional<std::optional<QDateTime>> lireFormeLocale(QStringView texte,
                                                        Qt::TimeSpec zone = Qt::LocalTime) {
    const qsizetype n = texte.size();
    if (n != 10 && n != 19 && !(n >= 21 && n <= 29)) {
        return std::nullopt;
    }
    if (texte[4] != u'-' || texte[7] != u'-') {
        return std::nullopt;
    }
    const int annee = chiffres(texte, 0, 4);
    const int mois = chiffres(texte, 5, 2);
    const int jourMois = chiffres(texte, 8, 2);
    if (annee < 0 || mois < 0 || jourMois < 0) {
        return std::nullopt;
    }
    int heures = 0;
    int minutes = 0;
    int secondes = 0;
    int ms = 0;
    if (n > 10) {
        if ((texte[10] != u'T' && texte[10] != u' ') || texte[13] != u':' || texte[16] != u':') {
            return std::nullopt;
        }
        heures = chiffres(texte, 11, 2);
        minutes = chiffres(texte, 14, 2);
        secondes = chiffres(texte, 17, 2);
        if (heures < 0 || minutes < 0 || secondes < 0) {
            return std::nullopt;
        }
        if (n > 19) {
            if (texte[19] != u'.' && texte[19] != u',') {
                return std::nullopt;
            }
            const qsizetype fraction = n - 20;
            if (chiffres(texte, 20, fraction) < 0) {
                return std::nullopt;
            }
            // Milliseconds: the first three digits, padded with zeros.
            for (qsizetype i = 0; i < 3; ++i) {
                ms = ms * 10 + (i < fraction ? texte[20 + i].unicode() - u'0' : 0);
            }
        }
    }
    const QDate jour(annee, mois, jourMois);
    if (!jour.isValid()) {
        return std::optional<QDateTime>();
    }
    const QTime heure(heures, minutes, secondes, ms);
    if (!heure.isValid()) {
        return std::optional<QDateTime>();
    }
    return std::optional<QDateTime>(QDateTime(jour, heure, zone));
}

// The same forms followed by "Z", as the synchronisation writes every instant: each event of a
// push carries one, read several times.
std::optional<std::optional<QDateTime>> lireFormeUtc(QStringView texte) {
    if (texte.size() < 2 || texte.back() != u'Z' || texte.size() == 11)
        return std::nullopt;
    return lireFormeLocale(texte.chopped(1), Qt::UTC);
}

} // namespace

std::optional<QDateTime> DateIso::lire(const QString& texte) {
    if (auto lu = lireFormeLocale(QStringView(texte).trimmed())) {
        return *lu;
    }
    if (auto lu = lireFormeUtc(QStringView(texte).trimmed())) {
        return *lu;
    }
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

std::optional<QDateTime> DateIso::lireStricte(const QString& texte) {
    if (texte != QStringView(texte).trimmed()) {
        return std::nullopt;
    }
    // A fraction of seven digits or more would be cut without a word.
    for (qsizetype i = 0; i < texte.size(); ++i) {
        if (texte[i] != u'.' && texte[i] != u',') {
            continue;
        }
        qsizetype n = 0;
        while (i + 1 + n < texte.size() && texte[i + 1 + n].isDigit()) {
            ++n;
        }
        if (n > 6) {
            return std::nullopt;
        }
    }
    return lire(texte);
}

} // namespace zelvan
