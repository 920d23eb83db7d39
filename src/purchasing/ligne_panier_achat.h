#pragma once

#include "catalogue/produit.h"
#include "catalogue/quantite_x2.h"

#include <QDate>
#include <QString>
#include <optional>

namespace zelvan {

// True when the price is finite and not below zero.
bool prixPanierAchatValide(double prix);

// One line of a purchase cart: the product as the page knows it, the bought half units, the
// prices and the lot data. A value: `copyWith` gives a changed copy.
struct LignePanierAchat {
    // The named arguments of a new line; the quantity in units or `quantiteX2`, one of them.
    struct Options {
        std::optional<QuantiteX2> quantiteX2;
        std::optional<double> prixVente;
        QString numeroLot;
        std::optional<QDate> dateFabricationLot;
        std::optional<QDate> datePeremptionLot;
    };
    struct Modifications {
        std::optional<double> quantite;
        std::optional<double> prixAchatUnitaire;
        std::optional<double> prixVente;
        std::optional<QString> numeroLot;
        std::optional<QDate> dateFabricationLot;
        std::optional<QDate> datePeremptionLot;
        bool effacerDateFabrication = false;
        bool effacerDatePeremption = false;
    };

    Produit produit;
    QuantiteX2 quantiteX2;
    double prixAchatUnitaire = 0;
    // The product's sale price unless the buyer typed another one.
    double prixVente = 0;
    // Whether `prixVente` differs from the product's: only such a line rewrites the
    // product's sale price, so that a purchase never undoes a price change made meanwhile.
    bool prixVenteModifie = false;
    QString numeroLot;
    std::optional<QDate> dateFabricationLot;
    std::optional<QDate> datePeremptionLot;

    // Throws FormatError "QUANTITE_NON_MULTIPLE_DE_DEMI_UNITE" for a quantity in units that
    // is not a whole number of half units.
    static LignePanierAchat creer(const Produit& produit, std::optional<double> quantite,
                                  double prixAchatUnitaire, const Options& options = {});
    LignePanierAchat copyWith(const Modifications& modifications) const;

    // Half units times the price, unrounded; throws FormatError "PRIX_ACHAT_INVALIDE" for a
    // price that fails `prixPanierAchatValide`.
    double sousTotal() const;
    bool margeNonPositive() const;
    // None at a purchase price of 0.
    std::optional<double> pourcentageMarge() const;

    static QString codePrixInvalide() { return QStringLiteral("PRIX_ACHAT_INVALIDE"); }
};

} // namespace zelvan
