#include "ui/theme/display_formats.h"

#include "core/texte_decimal.h"

#include <QRegularExpression>
#include <cmath>

namespace zelvan {

namespace {
QString grouper(qint64 entier) {
    QString chiffres = QString::number(entier);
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
} // namespace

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
        const QRegularExpressionMatch m = micro.match(texte);
        if (m.hasMatch()) {
            moment = QDateTime::fromString(m.captured(1) + m.captured(2), Qt::ISODateWithMs);
        }
    }
    return moment.isValid() ? moment.toLocalTime() : QDateTime();
}

QString DisplayFormats::dateHeure(const QString& iso) {
    const QDateTime moment = lireDate(iso);
    return moment.isValid() ? moment.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : iso;
}

QString DisplayFormats::date(const QDateTime& moment) {
    return moment.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace zelvan
