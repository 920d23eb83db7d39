#pragma once

#include "catalogue/configuration_etiquette_produit.h"
#include "catalogue/ligne_etiquette_produit.h"
#include "catalogue/planche_etiquettes_apercu.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace zelvan {

class LanguageNotifier;
struct EnterpriseContext;

// The page layout handed to the page builders, in points: the label's size, the plan's
// columns and the labels a page holds (the plan's rows on A4; on a roll, as many as fit in
// about one metre).
struct MiseEnPageEtiquettes {
    double largeurPt = 0;
    double hauteurPt = 0;
    int colonnes = 1;
    int lignesParPage = 1;

    static constexpr double pointsParMm = 72.0 / 25.4;
    static MiseEnPageEtiquettes depuis(const PlancheEtiquettesApercu& planche);
};

// The look of one A4 label, in points: one of three tiers chosen from the label's size.
struct StyleEtiquetteA4 {
    enum class Palier { petit, moyen, grand };

    Palier palier = Palier::moyen;
    double taillePoliceNom = 8;
    double taillePolicePrix = 9;
    double taillePoliceCode = 6.5;
    double taillePoliceCommerce = 6;
    double taillePoliceSecondaire = 5.5;
    double hauteurCodeBarresPt = 11 * MiseEnPageEtiquettes::pointsParMm;
    int lignesNomMax = 2;
    bool texteCodeVisible = true;
    bool commerceVisible = true;
    bool secondairesVisibles = false;

    // Small up to 20.5 mm high or 30.5 mm wide, large above 30.5 mm high, medium otherwise.
    static StyleEtiquetteA4 pour(double largeurPt, double hauteurPt);
};

// Product labels as one PDF: A4 pages of pre-cut labels laid out on the plan's grid, or
// pages of a 58 or 80 mm roll with the labels one under the other. Each line's code is
// validated and its symbol prepared once, whatever its number of copies; the pages are drawn
// with the bundled fonts. Touches no database and no printer, so it runs on any thread.
class EtiquetteProduitPdfService {
public:
    explicit EtiquetteProduitPdfService(const LanguageNotifier& langue);

    // Throws CodeProduitException for an empty selection, an invalid plan (its first error),
    // an invalid code or a type without a symbology; the barcode generator's own failures
    // pass through. Nothing is returned on a failure.
    QByteArray generer(const ConfigurationEtiquetteProduit& configuration, const EnterpriseContext& contexte,
                       const QList<LigneEtiquetteProduit>& lignes) const;

    static bool estThermique(const QString& format) {
        return ConfigurationEtiquetteProduit::estThermique(format);
    }
    // The amount rounded half away from zero, its digits grouped by three with spaces.
    static QString formatMontant(double montant);

private:
    QString selon(const QString& francais, const QString& anglais) const;

    const LanguageNotifier& m_langue;
};

} // namespace zelvan
