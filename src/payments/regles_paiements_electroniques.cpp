/*
 * Picks the default bank account of a list and cleans or checks operator numbers, without keeping
 * state between calls. validerNumero cleans its text through normaliserNumero but returns only a
 * message, so a caller that wants the cleaned number has to call normaliserNumero itself.
 */
#include "payments/regles_paiements_electroniques.h"

#include <QRegularExpression>

namespace zelvan {

QList<CompteBancaire>
ReglesPaiementsElectroniques::normaliserCompteParDefaut(const QList<CompteBancaire>& comptes) {
    if (comptes.isEmpty())
        return comptes;
    QList<int> marques;
    for (int i = 0; i < comptes.size(); ++i) {
        if (comptes.at(i).parDefaut)
            marques << i;
    }
    // A single mark is kept even when that account is inactive; activity counts only when no
    // account is marked.
    if (marques.size() == 1)
        return comptes;
    int choisi = 0;
    if (marques.isEmpty()) {
        for (int i = 0; i < comptes.size(); ++i) {
            if (comptes.at(i).actif) {
                choisi = i;
                break;
            }
        }
    } else {
        choisi = marques.first();
    }
    QList<CompteBancaire> resultat;
    // The whole list is rebuilt in the same order: with marks at 1 and 3, choisi is 1 and the mark
    // at 3 is cleared.
    for (int i = 0; i < comptes.size(); ++i)
        resultat << comptes.at(i).copyWith(std::nullopt, i == choisi);
    return resultat;
}

QString ReglesPaiementsElectroniques::normaliserNumero(const QString& numero) {
    QString resultat;
    for (const QChar c : numero) {
        if (c.isSpace() || c == u'-' || c == u'(' || c == u')')
            continue;
        resultat.append(c);
    }
    return resultat.trimmed();
}

QString ReglesPaiementsElectroniques::validerNumero(const QString& numero, const QString& mot,
                                                    bool francais) {
    const QString forme = normaliserNumero(numero);
    if (forme.isEmpty())
        return francais ? QStringLiteral("Le numéro %1 est obligatoire.").arg(mot)
                        : QStringLiteral("The %1 number is required.").arg(mot);
    // ASCII digits only: "\d" would also take the digits of other scripts.
    static const QRegularExpression forme8a15(QStringLiteral("^\\+?[0-9]{8,15}$"));
    // "$" would also match before a final line feed, but normaliserNumero has already dropped it
    // as white space.
    if (!forme8a15.match(forme).hasMatch())
        return francais ? QStringLiteral("Saisissez un numéro %1 valide.").arg(mot)
                        : QStringLiteral("Enter a valid %1 number.").arg(mot);
    return {};
}

} // namespace zelvan
