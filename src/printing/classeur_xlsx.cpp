#include "printing/classeur_xlsx.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace zelvan {

QString ClasseurXlsx::retirerHorsXml(const QString& t) {
    const auto permis = [](char32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
               (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    };
    // Most texts are clean: hand them back untouched, without a copy.
    bool propre = true;
    for (const QChar ch : t) {
        const char16_t u = ch.unicode();
        if (u < 0x20 ? !(u == 0x9 || u == 0xA || u == 0xD) : (u >= 0xD800 && u <= 0xDFFF) || u >= 0xFFFE) {
            propre = false;
            break;
        }
    }
    if (propre)
        return t;
    QString r;
    r.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t u = t.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < t.size() && QChar::isLowSurrogate(t.at(i + 1).unicode())) {
            r.append(t.at(i));
            r.append(t.at(i + 1));
            ++i;
            continue;
        }
        if (QChar::isSurrogate(u))
            continue;
        if (permis(u))
            r.append(t.at(i));
    }
    return r;
}

QString ClasseurXlsx::echapperXml(const QString& t) {
    // One replacement after the other over the whole text, the ampersand first so that the
    // entities written by the later ones are not escaped again.
    QString r = t;
    r.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    r.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    r.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    r.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    r.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    return r;
}

QString ClasseurXlsx::nomColonneExcel(int colonne) {
    QString lettres;
    for (int n = colonne; n >= 1; n = (n - 1) / 26)
        lettres.prepend(QChar(u'A' + (n - 1) % 26));
    return lettres;
}

QString ClasseurXlsx::texteNombre(double v) {
    if (!std::isfinite(v))
        return QStringLiteral("0");
    char tampon[64];
    const double a = std::fabs(v);
    if (a >= 1e21 || (a < 1e-6 && v != 0.0)) {
        // Shortest digits in exponent form ("1.5e-07"), then the exponent without its
        // leading zeros and always with its sign: 1.5e-7, 1e+21.
        const auto [fin, ec] =
            std::to_chars(tampon, tampon + sizeof tampon, v, std::chars_format::scientific);
        const std::string s(tampon, fin);
        const auto e = s.find('e');
        std::string mantisse = s.substr(0, e);
        const char signe = s[e + 1];
        std::string exposant = s.substr(e + 2);
        exposant.erase(0, std::min(exposant.find_first_not_of('0'), exposant.size() - 1));
        return QString::fromStdString(mantisse + 'e' + signe + exposant);
    }
    const auto [fin, ec] = std::to_chars(tampon, tampon + sizeof tampon, v, std::chars_format::fixed);
    QString r = QString::fromLatin1(tampon, fin - tampon);
    if (!r.contains(QLatin1Char('.')))
        r += QStringLiteral(".0");
    return r;
}

} // namespace zelvan
