#pragma once

#include <QDateTime>
#include <QString>

namespace zelvan {

// How the sale and register pages write amounts, quantities and dates. Every amount writer
// rounds halves away from zero; none adds a currency, the page appends its own.
class DisplayFormats {
public:
    // The absolute value rounded to a whole number, digits grouped by three with a space,
    // "-" in front when the value is below zero before rounding (-0.4 gives "-0").
    static QString montantGroupe(double montant);
    // Rounded to a whole number, without grouping ("2500", "-3").
    static QString montantEntier(double montant);
    // A whole value as an integer, any other with two decimals and a point ("2", "0.50").
    static QString nombre(double valeur);
    // A decimal in plain form that always shows its fraction, the shortest text that reads
    // back as the same double: "12.0", "2.5", "0.25" (stocks, prices and counts on cards).
    static QString decimal(double valeur);
    // An ISO-8601 text as local day/month/year hours:minutes (05/03/2026 14:07); a text
    // that does not read as a date is given back as stored.
    static QString dateHeure(const QString& iso);
    // Day/month/year with two-digit day and month (31/12/2026).
    static QString date(const QDateTime& moment);
    // The ISO-8601 text as a local moment; invalid when it does not read as one.
    static QDateTime lireDate(const QString& iso);
};

} // namespace zelvan
