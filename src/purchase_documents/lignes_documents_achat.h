#pragma once

#include "catalogue/produit.h"
#include "core/lignes_document.h"
#include "purchase_documents/bon_achat_fournisseur.h"
#include "purchase_documents/bon_reception_fournisseur.h"

#include <QString>
#include <optional>

namespace zelvan {

// What a purchase document's typed line may exceed its limit by: the rests are differences of
// decimals read back from the database.
inline constexpr double kToleranceResteAchat = 0.000001;

// A line of a purchase order being written. A line of an edited order whose product is gone
// keeps its copies and no product, so that saving does not lose what was ordered.
struct LigneCommandeSaisie {
    std::optional<Produit> produit;
    QString nom;
    QString code;
    QString unite;
    double quantite = 0;
    double prix = 0;
    double remise = 0;
};

// Each entry of an order is a line of its own, even for a product already on it; a quantity is
// any decimal above zero (an order moves no stock); no limit; each line carries a price and a
// discount of its own.
struct PolitiqueLignesCommande {
    static constexpr bool fusion = false;
    static constexpr bool quantitesLibres = true;
    static double quantite(const LigneCommandeSaisie& l) { return l.quantite; }
    static LigneCommandeSaisie avecQuantite(LigneCommandeSaisie l, double unites) {
        l.quantite = unites;
        return l;
    }
    static std::optional<double> plafond(const LigneCommandeSaisie&) { return std::nullopt; }
    static ResultatLignes refusPlafond(const LigneCommandeSaisie&, double) { return {}; }
    static double montantAvantRemise(const LigneCommandeSaisie& l) { return l.quantite * l.prix; }
    static double montant(const LigneCommandeSaisie& l) { return montantAvantRemise(l) - l.remise; }
    static LigneCommandeSaisie avecPrix(LigneCommandeSaisie l, double prix) {
        l.prix = prix;
        return l;
    }
    static LigneCommandeSaisie avecRemise(LigneCommandeSaisie l, double remise) {
        l.remise = remise;
        return l;
    }
};

// The lines of the purchase-order form.
class LignesCommandeFournisseur : public LignesDocument<LigneCommandeSaisie, PolitiqueLignesCommande> {
public:
    // A line of the saved order, kept as it was saved: it is not checked again until changed.
    void reprendre(const LigneCommandeSaisie& ligne) { m_lignes.append(ligne); }
    // The entry of the line fields, as a new line. The whole entry is refused when its price
    // is not valid or its discount exceeds its amount.
    ResultatLignes ajouterSaisie(const Produit& produit, double quantite, double prix, double remise);
};

// A line of a goods receipt being written.
struct LigneReceptionSaisie {
    BonReceptionFournisseurLigne ligne;

    // What the order line has not brought yet; none for a line outside the order.
    std::optional<double> resteCommande() const;
};

// Each entry of a receipt is a line of its own (several lines may hold one product); a draft
// takes any quantity above zero, the half units being checked when the receipt is validated; a
// line of the order never above what the order has not brought yet.
struct PolitiqueLignesReception {
    static constexpr bool fusion = false;
    static constexpr bool quantitesLibres = true;
    static double quantite(const LigneReceptionSaisie& l) { return l.ligne.quantiteRecue; }
    static LigneReceptionSaisie avecQuantite(LigneReceptionSaisie l, double unites) {
        l.ligne.quantiteRecue = unites;
        return l;
    }
    static std::optional<double> plafond(const LigneReceptionSaisie& l);
    static ResultatLignes refusPlafond(const LigneReceptionSaisie& l, double plafond);
    static double montant(const LigneReceptionSaisie& l) {
        return l.ligne.quantiteRecue * l.ligne.prixAchatUnitaire;
    }
    static LigneReceptionSaisie avecPrix(LigneReceptionSaisie l, double prix) {
        l.ligne.prixAchatUnitaire = prix;
        return l;
    }
};

// The lines of the goods-receipt form.
class LignesBonReception : public LignesDocument<LigneReceptionSaisie, PolitiqueLignesReception> {
public:
    void reprendre(const LigneReceptionSaisie& ligne) { m_lignes.append(ligne); }
    QList<BonReceptionFournisseurLigne> lignesReception() const;

    static QString messageDepasse(const QString& nom, double restant, bool francais = true);
};

// A line of a purchase bill being written with, for a line drawn from a goods receipt, what is
// left to bill on it.
struct LigneFactureSaisie {
    BonAchatFournisseurLigne ligne;
    std::optional<double> resteAFacturer;
};

// Each entry of a bill is a line of its own; any quantity above zero (a bill moves no stock); a
// receipt's line never above what it has left to bill; each line takes a price and a discount
// of its own.
struct PolitiqueLignesFacture {
    static constexpr bool fusion = false;
    static constexpr bool quantitesLibres = true;
    static double quantite(const LigneFactureSaisie& l) { return l.ligne.quantite; }
    static LigneFactureSaisie avecQuantite(LigneFactureSaisie l, double unites);
    static std::optional<double> plafond(const LigneFactureSaisie& l) {
        return l.resteAFacturer ? std::optional<double>(*l.resteAFacturer + kToleranceResteAchat)
                                : std::nullopt;
    }
    static ResultatLignes refusPlafond(const LigneFactureSaisie& l, double plafond);
    static double montantAvantRemise(const LigneFactureSaisie& l) {
        return l.ligne.quantite * l.ligne.prixAchatUnitaire;
    }
    static double montant(const LigneFactureSaisie& l) { return montantAvantRemise(l) - l.ligne.remiseLigne; }
    static LigneFactureSaisie avecPrix(LigneFactureSaisie l, double prix);
    static LigneFactureSaisie avecRemise(LigneFactureSaisie l, double remise);
};

// The lines of the purchase-bill form.
class LignesBonAchat : public LignesDocument<LigneFactureSaisie, PolitiqueLignesFacture> {
public:
    void reprendre(const LigneFactureSaisie& ligne) { m_lignes.append(ligne); }
    // As `LignesCommandeFournisseur::ajouterSaisie`, for a line bought outside a receipt.
    ResultatLignes ajouterSaisie(const Produit& produit, double quantite, double prix, double remise);
    QList<BonAchatFournisseurLigne> lignesBon() const;

    static QString messageDepasse(const QString& nom, bool francais = true);
};

} // namespace zelvan
