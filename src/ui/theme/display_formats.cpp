/*
 * Turns numbers and dates into the text the pages show, and reads typed numbers and stored dates
 * back. Amounts, quantities and percentages share figure(), which rounds, groups the digits and
 * adds the decimal mark, while dateHeure() and dateFiche() both parse through lireDate(). The
 * active language is looked up at each call and nothing is cached, so a page must format its
 * values again after a language change.
 */
#include "ui/theme/display_formats.h"

#include "core/langue_active.h"
#include "core/texte_decimal.h"

#include <QRegularExpression>
#include <cmath>

namespace zelvan {

namespace {
// Expects a value of zero or more, since a minus sign would count as a digit: -123 would give "-
// 123". Callers pass the absolute value and add the sign themselves.
QString grouper(qint64 entier) {
    QString chiffres = QString::number(entier);
    // Goes from right to left so that an insertion does not shift the places still to come:
    // 1234567 becomes "1234 567", then "1 234 567". Stopping before 0 avoids a leading space on
    // "123".
    for (int i = chiffres.size() - 3; i > 0; i -= 3) {
        chiffres.insert(i, QLatin1Char(' '));
    }
    return chiffres;
}

// std::llround rounds halves away from zero; values too large for it stay as they are.
qint64 arrondi(double valeur) {
    if (!std::isfinite(valeur) || std::fabs(valeur) > 9.0e18) {
        return 0;
    }
    return static_cast<qint64>(std::llround(valeur));
}
QChar marqueDecimale() {
    return LangueActive::code() == QLatin1String("en") ? QLatin1Char('.') : QLatin1Char(',');
}

// `valeur` rounded to `decimales` (halves away from zero), grouped, the fraction without its
// trailing zeros and behind the active language's mark.
QString figure(double valeur, int decimales) {
    if (!std::isfinite(valeur)) {
        return QString::number(valeur);
    }
    qint64 echelle = 1;
    for (int i = 0; i < decimales; ++i) {
        echelle *= 10;
    }
    // Rounds once, on the scaled whole, so that a carry reaches the integer part: 9.96 at one
    // decimal is 100 tenths, hence "10". Likewise 2500.5 is 25005 tenths, split into 2500 and 5.
    const qint64 unites = arrondi(std::fabs(valeur) * static_cast<double>(echelle));
    QString texte = grouper(unites / echelle);
    // Restores the leading zeros the remainder lost: 0.05 at two decimals leaves 5, which must
    // read "05", not "5".
    QString fraction = QString::number(unites % echelle).rightJustified(decimales, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0'))) {
        fraction.chop(1);
    }
    if (!fraction.isEmpty()) {
        texte += marqueDecimale() + fraction;
    }
    // The sign is dropped when the figure rounds to zero, so -0.04 at one decimal gives "0" and
    // not "-0".
    return valeur < 0 && unites != 0 ? QStringLiteral("-") + texte : texte;
}
} // namespace

QString DisplayFormats::montant(double montant, const QString& devise) {
    const QString chiffres = figure(montant, 1);
    return devise.trimmed().isEmpty() ? chiffres : chiffres + QLatin1Char(' ') + devise.trimmed();
}

QString DisplayFormats::quantite(double valeur) {
    return figure(valeur, 2);
}

QString DisplayFormats::pourcentage(double valeur) {
    const bool anglais = LangueActive::code() == QLatin1String("en");
    return figure(valeur, 1) + (anglais ? QStringLiteral("%") : QStringLiteral(" %"));
}

std::optional<double> DisplayFormats::lireNombre(const QString& texte) {
    QString nettoye;
    int marques = 0;
    for (const QChar c : texte.trimmed()) {
        if (c.isSpace()) {
            continue; // includes the no-break spaces a copied figure brings
        }
        // Both marks mean a decimal point, whatever the language: "1,250" reads as 1.25, and
        // "1,250.5" is refused for having two.
        if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            ++marques;
            nettoye.append(QLatin1Char('.'));
        } else if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('+')) && nettoye.isEmpty())) {
            nettoye.append(c);
        } else {
            return std::nullopt;
        }
    }
    if (nettoye.isEmpty() || marques > 1) {
        return std::nullopt;
    }
    bool ok = false;
    const double valeur = nettoye.toDouble(&ok);
    return ok && std::isfinite(valeur) ? std::optional<double>(valeur) : std::nullopt;
}

QString DisplayFormats::montantGroupe(double montant) {
    const QString corps = grouper(arrondi(std::fabs(montant)));
    return montant < 0 ? QStringLiteral("-") + corps : corps;
}

QString DisplayFormats::montantEntier(double montant) {
    return QString::number(arrondi(montant));
}

QString DisplayFormats::nombre(double valeur) {
    return texteNombre(valeur);
}

QString DisplayFormats::decimal(double valeur) {
    return texteDecimal(valeur);
}

QDateTime DisplayFormats::lireDate(const QString& iso) {
    const QString texte = iso.trimmed();
    if (texte.isEmpty()) {
        return {};
    }
    QDateTime moment = QDateTime::fromString(texte, Qt::ISODateWithMs);
    if (!moment.isValid()) {
        moment = QDateTime::fromString(texte, Qt::ISODate);
    }
    if (!moment.isValid()) {
        // Microseconds: Qt reads at most milliseconds.
        static const QRegularExpression micro(QStringLiteral("^(.*T\\d\\d:\\d\\d:\\d\\d\\.\\d{3})\\d+(.*)$"));
        // Keeps three fraction digits, drops the others without rounding and rejoins the zone
        // suffix: "14:07:09.123456Z" becomes "14:07:09.123Z".
        const QRegularExpressionMatch m = micro.match(texte);
        if (m.hasMatch()) {
            moment = QDateTime::fromString(m.captured(1) + m.captured(2), Qt::ISODateWithMs);
        }
    }
    // A text with a zone or offset is shifted to local time; one without is already read as local.
    return moment.isValid() ? moment.toLocalTime() : QDateTime();
}

QString DisplayFormats::dateHeure(const QString& iso) {
    const QDateTime moment = lireDate(iso);
    return moment.isValid() ? moment.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : iso;
}

QString DisplayFormats::date(const QDateTime& moment) {
    return moment.toString(QStringLiteral("dd/MM/yyyy"));
}

QString DisplayFormats::dateFiche(const std::optional<QString>& texte, bool heure) {
    if (!texte || texte->trimmed().isEmpty())
        return LangueActive::selon("Non renseignée", "Not provided");
    const QDateTime moment = lireDate(*texte);
    if (!moment.isValid())
        return *texte;
    QString resultat = moment.toString(QStringLiteral("dd/MM/yyyy"));
    // The joining word is added outside the format string, where toString() would take the "a" of
    // "at" for an am/pm marker.
    if (heure)
        resultat += LangueActive::selon(" à ", " at ") + moment.toString(QStringLiteral("HH:mm"));
    return resultat;
}

} // namespace zelvan
