#pragma once

#include "catalogue/produit.h"
#include "catalogue/quantite_x2.h"
#include "sales/ligne_panier.h"
#include "stock/lot_consomme.h"

#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

// The checkout's cart: one line per product, in order of first addition, each quantity in
// half units, each line with its optional lot choice. Every change goes through the
// operations below, which hold the cart's rules (price check, inactive product, stock limit,
// half units) and answer with a typed result; a refused change leaves the cart as it was.
//
// The limits compare with the `stock` of the product record the caller holds, as it was read;
// the recording checks stock again in its own transaction. A line keeps the product record it
// was created with: a later addition raises its quantity and leaves that record alone.
class Panier {
public:
    // Why a change was refused. The first five come with a sentence for the cashier; the
    // others are silent (a quantity field simply shows the line's quantity again).
    enum class Refus {
        prixInvalide,               // the product cannot be sold at its stored prices
        produitInactif,             // turned inactive since the list was read
        ruptureDeStock,             // nothing in stock: no line is created
        stockInsuffisant,           // one more would pass the stock
        stockDisponibleInsuffisant, // the typed or stepped quantity passes the stock
        quantiteInvalide,           // not finite, below half a unit, or not a multiple of a half
        fractionNonVendue,          // a fraction of a product sold by whole units only
        sousUneUnite,               // lowering never goes below one unit
        ligneInconnue,              // no line at that place (or for that product)
    };

    // Accepted, or refused with its reason and, unless silent, the sentence in both languages.
    struct Resultat {
        std::optional<Refus> refus;
        QString francais;
        QString anglais;

        bool accepte() const { return !refus.has_value(); }
        // Refused without a word.
        bool silencieux() const { return refus.has_value() && francais.isEmpty(); }
    };

    const QList<LignePanier>& lignes() const { return m_lignes; }
    bool estVide() const { return m_lignes.isEmpty(); }
    qsizetype taille() const { return m_lignes.size(); }
    // The place of the product's line, -1 when it has none.
    int indexDe(qint64 produitId) const;
    // The product's quantity in the cart, none when it has no line.
    std::optional<QuantiteX2> quantite(qint64 produitId) const;

    // Half units plus one, halved: a half unit counts as a whole article (1,5 units are 2).
    int nombreArticles() const;
    // The sum of the lines' amounts.
    double total() const;

    // A new line of one unit (no stock test beyond "some stock"), or the product's line raised
    // by its step: half a unit for a product sold by the half unit, one otherwise.
    Resultat ajouter(const Produit& produit);
    // The quantity typed in a line's field, in units.
    Resultat definirQuantite(int index, double quantite);
    // One step up or down; lowering stops at one unit (half a unit is reached only by typing).
    Resultat augmenter(int index);
    Resultat diminuer(int index);
    Resultat retirer(int index);
    // The cashier's own lots for the line: manual mode with that list.
    Resultat choisirLots(int index, const QList<LotConsomme>& lots);
    // Back to the automatic choice by expiry: FEFO mode, no chosen lots.
    Resultat utiliserFefo(int index);
    // Undoes an addition to the product's line: back to `avant`, or the line removed when the
    // addition created it. Nothing is checked: the cart held that quantity a moment ago.
    Resultat remettre(qint64 produitId, std::optional<QuantiteX2> avant);
    void vider() { m_lignes.clear(); }

    // A stock as a decimal with a point and at least one decimal: "1.0", "2.5".
    static QString texteStock(double stock);

private:
    bool valide(int index) const { return index >= 0 && index < m_lignes.size(); }
    // Lowering or raising by one step of the line's product.
    Resultat changerDUnPas(int index, int direction);
    // The line's new quantity if it stays within the stock of the line's product.
    Resultat remplacerQuantite(int index, double quantite);

    QList<LignePanier> m_lignes;
};

} // namespace zelvan
