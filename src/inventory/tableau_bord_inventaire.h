#pragma once

#include "inventory/detail_inventaire.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

// Which lines of a draft the counting page lists, in the order of its chips.
enum class FiltreInventaireTempsReel { tous, comptes, nonComptes, ecarts, conformes, excedents, manquants };

// Whether `filtre` keeps `ligne`; the difference is computed on the spot from the count and
// the frozen stock, none while the line is not counted.
bool garde(FiltreInventaireTempsReel filtre, const DetailInventaire& ligne);

// What the continuous scanning tells the dashboard; none while nobody scans.
struct CompteursScanInventaire {
    qint64 nombreScansReussis = 0;
    qint64 nombreProduitsDistincts = 0;
    qint64 nombreCodesInconnus = 0;
    qint64 nombreDoublonsIgnores = 0;
};

// The live figures of a count, from the lines in memory.
struct TableauBordInventaire {
    qint64 totalLignes = 0;
    qint64 lignesComptees = 0;
    qint64 lignesNonComptees = 0;
    qint64 conformes = 0;
    qint64 ecarts = 0;
    qint64 excedents = 0;
    qint64 manquants = 0;
    CompteursScanInventaire scans;
    double totalTheorique = 0;
    double totalPhysique = 0;
    double valeurExcedents = 0;
    double valeurManquants = 0;
    double valeurNette = 0;
    // Percent of the lines counted, 0 without lines.
    double progression = 0;
    bool valeursVisibles = false;

    double progressionBornee() const;
    // How many lines `filtre` keeps: the count its chip shows.
    qint64 nombre(FiltreInventaireTempsReel filtre) const;
};

// Computes the dashboard in one pass over the lines; reads and writes nothing.
class TableauBordInventaireService {
public:
    // `couts`: unit cost by product id (0 for a product missing from it); every value is 0
    // when `valeursVisibles` is false.
    static TableauBordInventaire calculer(const QHash<qint64, double>& couts, bool valeursVisibles,
                                          const QList<DetailInventaire>& lignes,
                                          const CompteursScanInventaire& scans = {});
    // The same figures after one line went from `avant` to `apres` (either none for a line
    // added or removed), without going over the others: a scan changes one line of thousands.
    static void remplacerLigne(TableauBordInventaire& tableau, const QHash<qint64, double>& couts,
                               const std::optional<DetailInventaire>& avant,
                               const std::optional<DetailInventaire>& apres);
};

// A quantity as the inventory screens write it: a whole number as plain digits, otherwise at
// most three decimals with a comma and no trailing zero ("12,5", "2,123"); no grouping.
QString formaterQuantiteInventaire(double quantite);
// An amount rounded to the unit, in groups of three joined by a space ("1 234 568", "-1 500").
QString formaterMontantInventaire(double montant);
// The plain decimal text of a stock in the count dialog and the picker: the shortest form
// that reads back the same, with a point and always a fractional part ("12.0", "2.5").
QString formaterDecimalSimple(double valeur);
// A typed count: trimmed, each "," read as "."; none unless it is a finite number of zero
// or more ("1.000,5", a lone comma and an empty text are none).
std::optional<double> lireQuantiteComptage(const QString& texte);

} // namespace zelvan
