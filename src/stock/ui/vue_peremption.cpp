/*
 * Turns classified lots into what the expiry list shows: a filtered and sorted copy, plus the
 * texts and colours that go with it. lotsAffiches() does the main work, keeping the entries that
 * pass the search and correspondFiltre(), then ordering them with avant(). The methods are static
 * and keep no state, so a result depends on the arguments alone. The category and the remaining
 * days arrive already worked out in each entry; nothing here reads the clock.
 */
#include "stock/ui/vue_peremption.h"
#include "ui/theme/couleurs_pages.h"

#include <algorithm>

namespace zelvan {

namespace {
// A lot without expiry date sorts as if it expired on this day: last when the dates rise,
// and, with the other stand-in, last when they fall.
const QDateTime kSansDateCroissant(QDate(9999, 1, 1), QTime(0, 0), Qt::LocalTime);
const QDateTime kSansDateDecroissant(QDate(1900, 1, 1), QTime(0, 0), Qt::LocalTime);

// A date that is present but invalid is treated like a missing one, so it cannot disturb the
// order.
QDateTime datePourTri(const LotPilotage& entree, const QDateTime& sansDate) {
    return entree.lot.datePeremption && entree.lot.datePeremption->isValid() ? *entree.lot.datePeremption
                                                                             : sansDate;
}

// A missing name becomes an empty text. Such a lot comes first when sorted by product, and a
// search can find it only by its lot number.
QString nomProduit(const LotPilotage& entree) {
    return entree.lot.produitNom.value_or(QString()).toLower();
}
} // namespace

// The category sain has no filter of its own, so healthy lots are seen only under tous.
QList<FiltrePeremption> VuePeremption::filtres() {
    return {FiltrePeremption::tous,       FiltrePeremption::expires, FiltrePeremption::critiques,
            FiltrePeremption::surveiller, FiltrePeremption::moyenne, FiltrePeremption::sansDate,
            FiltrePeremption::epuises};
}

QList<TriPeremption> VuePeremption::tris() {
    return {TriPeremption::urgence,
            TriPeremption::dateCroissante,
            TriPeremption::dateDecroissante,
            TriPeremption::quantiteDecroissante,
            TriPeremption::valeurDecroissante,
            TriPeremption::produit};
}

QString VuePeremption::libelleFiltre(FiltrePeremption filtre) {
    switch (filtre) {
    case FiltrePeremption::tous:
        return QStringLiteral("Tous");
    case FiltrePeremption::expires:
        return QStringLiteral("Expirés");
    case FiltrePeremption::critiques:
        return QStringLiteral("Critiques");
    case FiltrePeremption::surveiller:
        return QStringLiteral("À surveiller");
    case FiltrePeremption::moyenne:
        return QStringLiteral("31 à 90 jours");
    case FiltrePeremption::sansDate:
        return QStringLiteral("Sans date");
    case FiltrePeremption::epuises:
        return QStringLiteral("Épuisés");
    }
    // Reached only by a value outside the enum. The switch has no default, which lets a compiler
    // warn when a new value is not handled.
    return {};
}

QString VuePeremption::libelleTri(TriPeremption tri) {
    switch (tri) {
    case TriPeremption::urgence:
        return QStringLiteral("Urgence");
    case TriPeremption::dateCroissante:
        return QStringLiteral("Péremption croissante");
    case TriPeremption::dateDecroissante:
        return QStringLiteral("Péremption décroissante");
    case TriPeremption::quantiteDecroissante:
        return QStringLiteral("Quantité décroissante");
    case TriPeremption::valeurDecroissante:
        return QStringLiteral("Valeur décroissante");
    case TriPeremption::produit:
        return QStringLiteral("Nom du produit");
    }
    return {};
}

// Apart from tous, each filter accepts exactly one category, so an entry passes at most one of
// them besides tous.
bool VuePeremption::correspondFiltre(FiltrePeremption filtre, CategoriePeremption categorie) {
    switch (filtre) {
    case FiltrePeremption::tous:
        return true;
    case FiltrePeremption::expires:
        return categorie == CategoriePeremption::expire;
    case FiltrePeremption::critiques:
        return categorie == CategoriePeremption::critique;
    case FiltrePeremption::surveiller:
        return categorie == CategoriePeremption::surveiller;
    case FiltrePeremption::moyenne:
        return categorie == CategoriePeremption::moyenne;
    case FiltrePeremption::sansDate:
        return categorie == CategoriePeremption::sansDate;
    case FiltrePeremption::epuises:
        return categorie == CategoriePeremption::epuise;
    }
    return false;
}

// The comparisons are strict, so two equal entries give false both ways, as std::stable_sort
// requires. Changing one to <= or >= would break that contract.
bool VuePeremption::avant(const LotPilotage& a, const LotPilotage& b, TriPeremption tri) {
    switch (tri) {
    case TriPeremption::urgence:
        // The numeric order of CategoriePeremption is the order of urgency, so moving its values
        // around would reorder the list. Dates only settle ties within one category.
        if (a.categorie != b.categorie) {
            return static_cast<int>(a.categorie) < static_cast<int>(b.categorie);
        }
        return datePourTri(a, kSansDateCroissant) < datePourTri(b, kSansDateCroissant);
    case TriPeremption::dateCroissante:
        return datePourTri(a, kSansDateCroissant) < datePourTri(b, kSansDateCroissant);
    case TriPeremption::dateDecroissante:
        return datePourTri(a, kSansDateDecroissant) > datePourTri(b, kSansDateDecroissant);
    case TriPeremption::quantiteDecroissante:
        return a.lot.quantiteDisponible > b.lot.quantiteDisponible;
    case TriPeremption::valeurDecroissante:
        // Orders by the value of the remaining stock: 4 units at 50 make 200 and go before 10
        // units at 15, which make 150.
        return a.lot.quantiteDisponible * a.lot.prixAchat > b.lot.quantiteDisponible * b.lot.prixAchat;
    case TriPeremption::produit:
        // Both names are already in lower case, so capitals play no part. The comparison goes by
        // character code and not by the rules of a language: "épinard" comes after "zinc".
        return QString::compare(nomProduit(a), nomProduit(b), Qt::CaseSensitive) < 0;
    }
    return false;
}

QList<LotPilotage> VuePeremption::lotsAffiches(const QList<LotPilotage>& lots, const QString& recherche,
                                               FiltrePeremption filtre, TriPeremption tri) {
    // A search made only of spaces becomes empty and keeps all the lots, as if nothing had been
    // typed.
    const QString cle = recherche.trimmed().toLower();
    QList<LotPilotage> resultat;
    for (const LotPilotage& entree : lots) {
        const bool trouve =
            cle.isEmpty() || nomProduit(entree).contains(cle) || entree.lot.numeroLot.toLower().contains(cle);
        if (trouve && correspondFiltre(filtre, entree.categorie)) {
            // Entries are copied into a new list, so sorting leaves the caller's list in its own
            // order.
            resultat << entree;
        }
    }
    std::stable_sort(resultat.begin(), resultat.end(),
                     [tri](const LotPilotage& a, const LotPilotage& b) { return avant(a, b, tri); });
    return resultat;
}

QString VuePeremption::texteEcheance(const LotPilotage& entree) {
    // Tested before the days, so an exhausted lot says so whatever its date.
    if (entree.categorie == CategoriePeremption::epuise) {
        return QStringLiteral("Lot épuisé");
    }
    // Has to come before the value is read below, since an empty optional may not be dereferenced.
    if (!entree.joursRestants) {
        return QStringLiteral("Sans date de péremption");
    }
    const int jours = *entree.joursRestants;
    if (jours == 0) {
        return QStringLiteral("Expire aujourd’hui");
    }
    if (jours > 0) {
        return QStringLiteral("Expire dans ") + QString::number(jours) + QStringLiteral(" jour(s)");
    }
    // Only negative counts get here: -3 is written as 3 days. The number is widened before its
    // sign changes because the smallest int has no positive counterpart in an int.
    return QStringLiteral("Expiré depuis ") + QString::number(-static_cast<qint64>(jours)) +
           QStringLiteral(" jour(s)");
}

// A value outside the enum gives a default QColor, which Qt reports as invalid.
QColor VuePeremption::couleur(CategoriePeremption categorie) {
    switch (categorie) {
    case CategoriePeremption::expire:
        return CouleursPages::couleur(CouleursPages::peremptionExpiree);
    case CategoriePeremption::critique:
        return CouleursPages::couleur(CouleursPages::peremptionCritique);
    case CategoriePeremption::surveiller:
        return CouleursPages::couleur(CouleursPages::peremptionASurveiller);
    case CategoriePeremption::moyenne:
        return CouleursPages::couleur(CouleursPages::peremptionMoyenne);
    case CategoriePeremption::sansDate:
        return CouleursPages::couleur(CouleursPages::peremptionSansDate);
    case CategoriePeremption::sain:
        return CouleursPages::couleur(CouleursPages::peremptionSaine);
    case CategoriePeremption::epuise:
        return CouleursPages::couleur(CouleursPages::lotEpuise);
    }
    return {};
}

// Describes a single lot, hence the singular where libelleFiltre() has plurals. Unlike the
// filters, it also has a text for sain.
QString VuePeremption::badge(CategoriePeremption categorie) {
    switch (categorie) {
    case CategoriePeremption::expire:
        return QStringLiteral("Expiré");
    case CategoriePeremption::critique:
        return QStringLiteral("Critique");
    case CategoriePeremption::surveiller:
        return QStringLiteral("À surveiller");
    case CategoriePeremption::moyenne:
        return QStringLiteral("31 à 90 jours");
    case CategoriePeremption::sansDate:
        return QStringLiteral("Sans date");
    case CategoriePeremption::sain:
        return QStringLiteral("Sain");
    case CategoriePeremption::epuise:
        return QStringLiteral("Épuisé");
    }
    return {};
}

QList<CategoriePeremption> VuePeremption::categoriesSynthese() {
    return {CategoriePeremption::expire, CategoriePeremption::critique, CategoriePeremption::surveiller,
            CategoriePeremption::moyenne, CategoriePeremption::sansDate};
}

// The day limits are only words here and nothing is compared with them. If the limits of the
// categories change, these texts have to follow, as do the "31 à 90 jours" ones in libelleFiltre()
// and badge().
QString VuePeremption::libelleSynthese(CategoriePeremption categorie) {
    switch (categorie) {
    case CategoriePeremption::expire:
        return QStringLiteral("Expirés");
    case CategoriePeremption::critique:
        return QStringLiteral("Critiques ≤ 7 j");
    case CategoriePeremption::surveiller:
        return QStringLiteral("À surveiller ≤ 30 j");
    case CategoriePeremption::moyenne:
        return QStringLiteral("Échéance ≤ 90 j");
    case CategoriePeremption::sansDate:
        return QStringLiteral("Sans date");
    // The two categories left out of categoriesSynthese(), sain and epuise, end here with an empty
    // text.
    default:
        return {};
    }
}

QString VuePeremption::nombreLots(int nombre, const QString& langue) {
    // Any code other than "en" gets the French wording.
    const bool en = langue == QLatin1String("en");
    if (nombre == 0) {
        return en ? QStringLiteral("No batches") : QStringLiteral("Aucun lot");
    }
    if (nombre == 1) {
        return en ? QStringLiteral("1 batch") : QStringLiteral("1 lot");
    }
    return QString::number(nombre) + (en ? QStringLiteral(" batches") : QStringLiteral(" lots"));
}

} // namespace zelvan
