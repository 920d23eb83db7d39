#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace zelvan {

// How the pages write amounts, quantities and dates. Every amount writer rounds halves away
// from zero.
//
// What a person reads goes through `montant`, `quantite` and `pourcentage`: digits grouped
// by three with a space, no trailing zero after the decimal mark, and the mark of the active
// language (a comma in French, a point in English). Printed documents and exported files
// keep their own forms and do not use them.
class DisplayFormats {
public:
    // Rounded to one decimal, shown only when it is not zero, then one space and the
    // currency label: "10 000 FCFA", "2 500,5 FCFA" ("2 500.5 FCFA" in English). An empty
    // label gives the bare figure.
    static QString montant(double montant, const QString& devise = QStringLiteral("FCFA"));
    // At most two decimals, without their trailing zeros: "24", "2,5", "0,25", "1 250".
    static QString quantite(double valeur);
    // A value already in percent (25.0 is 25 %), with at most one decimal: "25 %", "12,5 %"
    // ("12.5%" in English).
    static QString pourcentage(double valeur);
    // A figure as an editable field shows it: `quantite`'s form, for prices as for counts.
    static QString saisie(double valeur) { return quantite(valeur); }
    // What a person typed in a price or quantity field: blanks between the digits are
    // thousands ("12 000"), a comma or a point is the decimal mark ("2,5", "2.5"); nothing
    // when the text is empty or is not one number ("1,5,0", "12a").
    static std::optional<double> lireNombre(const QString& texte);

    // None of the writers below adds a currency, the page appends its own.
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
    // A stored date as a record's sheet shows it: "Non renseignée" / "Not provided" when blank,
    // the text unchanged when it is not a date, else dd/MM/yyyy and, with `heure`, " à " /
    // " at " and the time.
    static QString dateFiche(const std::optional<QString>& texte, bool heure = false);
};

} // namespace zelvan
