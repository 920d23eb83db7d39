#pragma once

#include "core/langue_active.h"
#include "stock/pilotage_peremption.h"

#include <QColor>
#include <QList>
#include <QString>

namespace zelvan {

// Which lots the expiry alerts list keeps, in the order of its chips.
enum class FiltrePeremption { tous, expires, critiques, surveiller, moyenne, sansDate, epuises };
// How it orders them, in the order of its menu.
enum class TriPeremption {
    urgence,
    dateCroissante,
    dateDecroissante,
    quantiteDecroissante,
    valeurDecroissante,
    produit
};

// The filtering, searching, sorting and wording of the expiry alerts list, apart from the
// widgets that show it.
class VuePeremption {
public:
    static QList<FiltrePeremption> filtres();
    static QList<TriPeremption> tris();
    // The chip and menu texts are the same in both languages.
    static QString libelleFiltre(FiltrePeremption filtre);
    static QString libelleTri(TriPeremption tri);

    static bool correspondFiltre(FiltrePeremption filtre, CategoriePeremption categorie);
    // The search key trimmed and in lower case matches the product name or the lot number in
    // lower case; then the filter; then the sort (entries that compare equal keep their order).
    static QList<LotPilotage> lotsAffiches(const QList<LotPilotage>& lots, const QString& recherche,
                                           FiltrePeremption filtre, TriPeremption tri);
    // True when `a` goes before `b`.
    static bool avant(const LotPilotage& a, const LotPilotage& b, TriPeremption tri);

    // "Lot épuisé", "Sans date de péremption", "Expire aujourd’hui", "Expire dans 3 jour(s)",
    // "Expiré depuis 3 jour(s)".
    static QString texteEcheance(const LotPilotage& lot);
    static QColor couleur(CategoriePeremption categorie);
    static QString badge(CategoriePeremption categorie);

    // The five categories that have a summary card, in order.
    static QList<CategoriePeremption> categoriesSynthese();
    static QString libelleSynthese(CategoriePeremption categorie);
    // "Aucun lot", "1 lot", "3 lots" / "No batches", "1 batch", "3 batches".
    static QString nombreLots(int nombre, const QString& langue = LangueActive::code());
};

} // namespace zelvan
