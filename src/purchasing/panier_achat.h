#pragma once

#include "core/lignes_document.h"
#include "purchasing/ligne_panier_achat.h"

#include <QDate>
#include <QString>
#include <optional>

namespace zelvan {

// What a purchase cart's lines differ in from the other documents' lines: the product's id
// as the key, half units only for a product sold by the half unit, no limit (a purchase
// brings stock in), the purchase price as the price, no line discount.
struct PolitiqueLignesAchat {
    using Cle = qint64;
    static qint64 cle(const LignePanierAchat& ligne) { return ligne.produit.id.value_or(0); }
    static double quantite(const LignePanierAchat& ligne) { return ligne.quantiteX2.enUnites(); }
    static LignePanierAchat avecQuantite(const LignePanierAchat& ligne, double unites);
    static bool demiUnite(const LignePanierAchat& ligne) { return ligne.produit.venteDemiUnite; }
    static std::optional<double> plafond(const LignePanierAchat&) { return std::nullopt; }
    static ResultatLignes refusPlafond(const LignePanierAchat&, double) { return {}; }
    // A line whose price is not valid counts for nothing until it is mended.
    static double montant(const LignePanierAchat& ligne);
    static LignePanierAchat avecPrix(const LignePanierAchat& ligne, double prix);
};

// The cart of the purchase page: the lines bought from one supplier, before the purchase is
// recorded. The page keeps the wiring; the cart keeps the rules.
class PanierAchat : public LignesDocument<LignePanierAchat, PolitiqueLignesAchat> {
public:
    enum class DateLot { fabrication, peremption };

    // The step of the plus and minus buttons: half a unit for a product sold by the half unit.
    static double pas(const Produit& produit) { return produit.venteDemiUnite ? 0.5 : 1.0; }

    // A new line of one unit at the product's purchase price, or the product's line raised by
    // its step. Refused with its sentence when the product's purchase or sale price is not valid.
    ResultatLignes ajouterProduit(const Produit& produit);
    // One step up; one step down, never below one step (the minus never removes a line).
    ResultatLignes augmenter(int index);
    ResultatLignes diminuer(int index);
    // The sale price typed for the line; the line asks for a new sale price only while it
    // differs from the product's.
    ResultatLignes definirPrixVente(int index, double prix);
    ResultatLignes definirLot(int index, const QString& numero);
    // `date` none: the date is cleared.
    ResultatLignes definirDateLot(int index, DateLot quelle, std::optional<QDate> date);
    // Why the cart cannot be recorded as it stands, in the words shown to the buyer: no line,
    // a quantity or price no longer valid, a lot-tracked line without its lot number or with
    // an expiry before its manufacture; none when it can.
    std::optional<QString> refusEnregistrement() const;
    // The line made for a product just created from the page: it takes the place of the
    // product's line, or comes last.
    void placer(const LignePanierAchat& ligne);
};

} // namespace zelvan
