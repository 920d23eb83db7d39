/*
 * Filters the loaded expenses by a search text and adds up amounts; `total` sums whatever list it
 * is given, filtered or not.
 */
#include "cash/recherche_depenses.h"

namespace zelvan {

QList<Depense> RechercheDepenses::filtrer(const QList<Depense>& depenses, const QString& texte) {
    const QString cherche = texte.trimmed().toLower();
    if (cherche.isEmpty())
        return depenses;
    QList<Depense> trouvees;
    for (const Depense& d : depenses) {
        for (const QString* valeur :
             {&d.reference, &d.description, &d.beneficiaire, &d.categorie, &d.modePaiement}) {
            if (valeur->toLower().contains(cherche)) {
                trouvees << d;
                // Stopping at the first matching field keeps an expense from being listed twice
                // when several fields match.
                break;
            }
        }
    }
    return trouvees;
}

double RechercheDepenses::total(const QList<Depense>& depenses) {
    double somme = 0.0;
    for (const Depense& d : depenses)
        somme += d.montant;
    return somme;
}

} // namespace zelvan
