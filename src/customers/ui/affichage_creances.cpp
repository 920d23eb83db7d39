/*
 * Turns receivable values into the texts and colours shown on the pages. The functions keep no
 * state; those whose wording depends on the language take it as `francais`.
 */
#include "customers/ui/affichage_creances.h"

#include "customers/statuts_creance.h"
#include "ui/theme/display_formats.h"

#include <cmath>

namespace zelvan {

// Compares with the stored text, never with a label: "EN_RETARD" is recognised, "EN RETARD" falls
// through and comes back unchanged.
QString AffichageCreances::libelleStatut(const QString& statut, bool francais) {
    if (statut == StatutsCreance::ouverte)
        return francais ? QStringLiteral("OUVERTE") : QStringLiteral("OPEN");
    if (statut == StatutsCreance::partielle)
        return francais ? QStringLiteral("PARTIELLE") : QStringLiteral("PARTIAL");
    if (statut == StatutsCreance::soldee)
        return francais ? QStringLiteral("SOLDÉE") : QStringLiteral("SETTLED");
    if (statut == StatutsCreance::enRetard)
        return francais ? QStringLiteral("EN RETARD") : QStringLiteral("OVERDUE");
    if (statut == StatutsCreance::annulee)
        return francais ? QStringLiteral("ANNULÉE") : QStringLiteral("CANCELLED");
    return statut;
}

QColor AffichageCreances::couleurStatut(const QString& statut) {
    if (statut == StatutsCreance::ouverte)
        return QColor(0x19, 0x76, 0xD2);
    if (statut == StatutsCreance::partielle)
        return QColor(0xEF, 0x6C, 0x00);
    if (statut == StatutsCreance::soldee)
        return QColor(0x2E, 0x7D, 0x32);
    if (statut == StatutsCreance::enRetard)
        return QColor(0xC6, 0x28, 0x28);
    if (statut == StatutsCreance::annulee)
        return QColor(0x75, 0x75, 0x75);
    return QColor(0x54, 0x6E, 0x7A);
}

// Rounding happens before the formatting, so 1250.5 is shown as 1251 and 1250.4 as 1250.
QString AffichageCreances::montant(double valeur) {
    return DisplayFormats::montant(std::round(valeur));
}

// An invalid moment gives an empty text rather than a placeholder.
QString AffichageCreances::date(const QDateTime& moment) {
    return moment.isValid() ? moment.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString AffichageCreances::dateHeure(const QDateTime& moment, bool francais) {
    // Checked before joining the parts, since `date` would return an empty text and leave the
    // linking word on its own.
    if (!moment.isValid())
        return {};
    return date(moment) + (francais ? QStringLiteral(" à ") : QStringLiteral(" at ")) +
           moment.toString(QStringLiteral("HH:mm"));
}

QString AffichageCreances::clientManquant(qint64 clientId, bool francais) {
    return (francais ? QStringLiteral("Client n° ") : QStringLiteral("Customer #")) +
           QString::number(clientId);
}

QString AffichageCreances::montantSaisi(double valeur) {
    // Six decimals stay within the payment's tolerance of a millionth.
    QString texte = QString::number(valeur, 'f', 6);
    // The six-decimal format always writes a point, which stops this loop before the whole part:
    // 6000 goes from "6000.000000" to "6000." and then "6000", keeping its own zeros.
    while (texte.endsWith(QLatin1Char('0')))
        texte.chop(1);
    if (texte.endsWith(QLatin1Char('.')))
        texte.chop(1);
    // A tiny negative rest such as -0.0000001 is written "-0.000000" and trimmed to "-0"; the sign
    // is dropped here.
    if (texte == QLatin1String("-0"))
        texte = QStringLiteral("0");
    // The comma comes last because the trimming above looks for a point: "1250.500000" becomes
    // "1250.5", then "1250,5".
    return texte.replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace zelvan
