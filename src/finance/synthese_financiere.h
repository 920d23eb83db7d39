#pragma once

#include "core/zelvan_exception.h"

#include <QDateTime>
#include <QtGlobal>

namespace zelvan {

// The figures of a range of whole days, and four positions taken when it was read (the open
// register, what customers and suppliers still owe or are owed, the stock's value). Every
// amount is finite; those that cannot be negative are at least 0.
struct SyntheseFinanciere {
    // 00:00 of the first day and the last millisecond of the last day, local time.
    QDateTime dateDebut;
    QDateTime dateFin;
    double chiffreAffaires = 0.0;
    double coutDesVentes = 0.0;
    // Signed, as recorded on the sales.
    double beneficeBrut = 0.0;
    double totalAchats = 0.0;
    double totalDepenses = 0.0;
    // Signed: the gross profit less the expenses.
    double beneficeNet = 0.0;
    double totalEncaisse = 0.0;
    double totalDecaisse = 0.0;
    // Now, whatever the range.
    bool caisseOuverte = false;
    double soldeCaisseOuverte = 0.0;
    double creancesClientsActives = 0.0;
    double dettesFournisseursActives = 0.0;
    double valeurStock = 0.0;
    // The range again.
    double valeurPertes = 0.0;
    qint64 nombreVentes = 0;
    qint64 nombreAchats = 0;
    double ticketMoyen = 0.0;
    // Percent of the revenue, signed.
    double margeBrute = 0.0;

    bool operator==(const SyntheseFinanciere&) const = default;
};

// The dashboard's own refusal: a range that ends before it starts.
class TableauFinancierException : public ZelvanException {
public:
    TableauFinancierException()
        : ZelvanException(
              QStringLiteral("La date de fin doit être postérieure ou égale à la date de début.")) {}
    QString texte() const { return message(); }
};

} // namespace zelvan
