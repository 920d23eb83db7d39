#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

namespace zelvan {

// How the receivable pages write a status, an amount and a date, so that the list and the
// detail read alike.
class AffichageCreances {
public:
    // "OUVERTE" / "OPEN", "PARTIELLE" / "PARTIAL", "SOLDÉE" / "SETTLED", "EN RETARD" /
    // "OVERDUE", "ANNULÉE" / "CANCELLED"; any other text as stored.
    static QString libelleStatut(const QString& statut, bool francais);
    // Blue, orange, green, red, grey; blue-grey for any other text.
    static QColor couleurStatut(const QString& statut);
    // Rounded to a whole number (halves away from zero), grouped by three, then " FCFA".
    static QString montant(double valeur);
    // dd/MM/yyyy.
    static QString date(const QDateTime& moment);
    // dd/MM/yyyy " à " / " at " hh:mm.
    static QString dateHeure(const QDateTime& moment, bool francais);
    // The customer shown when the receivable's customer is not found.
    static QString clientManquant(qint64 clientId, bool francais);
    // The exact rest as the amount field reads it back: no grouping, a decimal comma, no
    // trailing zeros ("6000", "1250,5").
    static QString montantSaisi(double valeur);
};

} // namespace zelvan
