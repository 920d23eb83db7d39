#pragma once

#include "catalogue/produit.h"
#include "catalogue/quantite_x2.h"
#include "stock/lot_consomme.h"
#include "stock/mode_selection_lots.h"

#include <QList>
#include <optional>

namespace zelvan {

// One line of the checkout cart: a plain value, replaced rather than modified.
struct LignePanier {
    Produit produit;
    QuantiteX2 quantiteX2;
    ModeSelectionLots modeSelectionLots = ModeSelectionLots::fefo;
    QList<LotConsomme> lotsSelectionnes;

    LignePanier(const Produit& produit, QuantiteX2 quantiteX2,
                ModeSelectionLots modeSelectionLots = ModeSelectionLots::fefo,
                QList<LotConsomme> lotsSelectionnes = {});
    // From a decimal number of units; FormatError "QUANTITE_NON_MULTIPLE_DE_DEMI_UNITE"
    // unless twice the number is a finite whole number, not negative.
    static LignePanier avecQuantite(const Produit& produit, double quantite,
                                    ModeSelectionLots modeSelectionLots = ModeSelectionLots::fefo,
                                    QList<LotConsomme> lotsSelectionnes = {});

    // (sale price x half units + 1) / 2, rounded down; FormatError "PRIX_XAF_INVALIDE" for a
    // sale price that is not whole and non-negative.
    double sousTotal() const;
    // Half units / 2 x purchase price, not rounded; FormatError "PRIX_XAF_INVALIDE" for a
    // purchase price that is not finite or is negative.
    double coutTotal() const;
    // "2", "1,5".
    QString quantiteFormatee() const { return quantiteX2.formatUtilisateur(); }

    // A changed quantity drops a hand-made lot choice (it no longer covers the line): the
    // copy is back to FEFO with no lots, whatever was passed. Otherwise each given value
    // replaces the line's.
    LignePanier copyWith(std::optional<double> quantite = std::nullopt,
                         std::optional<ModeSelectionLots> modeSelectionLots = std::nullopt,
                         std::optional<QList<LotConsomme>> lotsSelectionnes = std::nullopt) const;
};

} // namespace zelvan
