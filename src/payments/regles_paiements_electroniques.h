#pragma once

#include "core/compte_bancaire.h"

#include <QList>
#include <QString>

namespace zelvan {

// The rules of the payment settings form, kept apart from the page so that they are checked
// without a screen.
class ReglesPaiementsElectroniques {
public:
    // Exactly one default account in a list that is not empty: the one account already marked;
    // else the first marked when several are; else the first active one; else the first.
    static QList<CompteBancaire> normaliserCompteParDefaut(const QList<CompteBancaire>& comptes);
    // White space, hyphens and parentheses removed, then trimmed: "(06) 70-00 00" gives "06700000".
    static QString normaliserNumero(const QString& numero);
    // The message for an operator number that is switched on, empty when it is accepted: an
    // optional leading "+" then 8 to 15 ASCII digits. `mot` is "MTN" or "Orange".
    static QString validerNumero(const QString& numero, const QString& mot, bool francais);
    // "bank-" and the clock's microseconds.
    static QString nouvelIdentifiantCompte(qint64 micros) {
        return QStringLiteral("bank-") + QString::number(micros);
    }
};

} // namespace zelvan
