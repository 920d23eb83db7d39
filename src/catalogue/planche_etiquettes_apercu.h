#pragma once

#include "catalogue/ligne_etiquette_produit.h"

#include <QList>
#include <QStringList>
#include <memory>

namespace zelvan {

// One label to print: the line it copies, shared by all the copies of that line.
using EtiquetteAImprimer = std::shared_ptr<const LigneEtiquetteProduit>;

// The sheet plan of a label run: what fits on an A4 page or how long the roll becomes, the
// empty cells, and the blocking errors and the warnings, in their fixed order. Lengths in mm.
struct PlancheEtiquettesApercu {
    bool estPlancheA4 = true;
    bool estThermique = false;
    double largeurSupportMm = 210;
    double largeurMm = 0;
    double hauteurMm = 0;
    // Columns per A4 page; 1 on a roll.
    int colonnes = 0;
    // Rows per A4 page; on a roll, the number of labels.
    int lignes = 0;
    int capaciteParPage = 0;
    int nombreEtiquettes = 0;
    // A4 pages; on a roll 1, or 0 without a label.
    int nombrePages = 0;
    int positionDepart = 1;
    int videsAvant = 0;
    int videsApres = 0;
    double longueurThermiqueMm = 0;
    bool valide = false;
    QStringList erreurs;
    QStringList avertissements;
    // One entry per label, in the order of the lines.
    QList<EtiquetteAImprimer> etiquettes;
};

} // namespace zelvan
