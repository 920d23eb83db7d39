/*
 * Carries out the cart's changes on one list of lines and answers each accepted or refused change
 * with a `Resultat`. An addition finds its line by product id and tests the product record handed
 * in. Changes to an existing line go by position, and typed and stepped quantities meet in
 * `remplacerQuantite`, which tests the stock of the record held by the line. The checks come
 * before the list is touched, and a changed line is replaced whole by the result of `copyWith`.
 */
#include "sales/panier.h"

#include "sales/erreur_prix_ligne_panier.h"
#include "sales/vente_service.h"

#include <cmath>

namespace zelvan {

namespace {

Panier::Resultat accepte() {
    return {};
}

// Left without sentences, the refusal is silent: `silencieux()` tests the French text for
// emptiness.
Panier::Resultat refus(Panier::Refus raison, const QString& francais = {}, const QString& anglais = {}) {
    return {raison, francais, anglais};
}

// The sentences shared with the recording's refusals exist in French only; the cashier reads
// the same words whichever language the page speaks.
Panier::Resultat refusEnFrancais(Panier::Refus raison, const QString& francais) {
    return refus(raison, francais, francais);
}

} // namespace

int Panier::indexDe(qint64 produitId) const {
    for (int i = 0; i < m_lignes.size(); ++i) {
        // A product without an id is searched as 0, the same fallback `ajouter` uses, so adding it
        // twice raises one line.
        if (m_lignes[i].produit.id.value_or(0) == produitId) {
            return i;
        }
    }
    return -1;
}

// No value and a small quantity are different answers: `remettre` removes the line for the first
// and restores the quantity for the second.
std::optional<QuantiteX2> Panier::quantite(qint64 produitId) const {
    const int index = indexDe(produitId);
    if (index < 0) {
        return std::nullopt;
    }
    return m_lignes[index].quantiteX2;
}

int Panier::nombreArticles() const {
    qint64 h = 0;
    for (const LignePanier& l : m_lignes) {
        h += l.quantiteX2.valeurX2;
    }
    // The rounding is done once, on the sum of the lines. Lines of 1.5 and 0.5 units give h = 4
    // and (4 + 1) / 2 = 2 articles, where rounding line by line would give 3.
    return static_cast<int>((h + 1) / 2);
}

double Panier::total() const {
    double somme = 0;
    for (const LignePanier& l : m_lignes) {
        try {
            somme += l.sousTotal();
        } catch (const std::exception&) {
            // A line whose price is refused never enters the cart.
        }
    }
    return somme;
}

bool Panier::actualiserPrix(qint64 produitId, double prixVente) {
    bool trouve = false;
    for (auto& ligne : m_lignes) {
        if (ligne.produit.id == produitId) {
            ligne.produit.prixVente = prixVente;
            trouve = true;
        }
    }
    return trouve;
}

Panier::Resultat Panier::ajouter(const Produit& produit) {
    // The order of the checks decides what the cashier reads: an inactive product with a refused
    // price is reported for its price.
    if (const auto erreur = verifierPrixLignePanier(produit)) {
        return refusEnFrancais(Refus::prixInvalide, messageErreurPrixLignePanier(produit, *erreur));
    }
    if (!produit.actif) {
        // A disabled tile cannot be tapped; a product that turned inactive since the list was
        // read is refused here rather than by the recording after the cashier has collected.
        return refusEnFrancais(Refus::produitInactif, VenteService::messageProduitInactif(produit.nom));
    }
    if (produit.stock <= 0) {
        return refus(Refus::ruptureDeStock,
                     QStringLiteral("Le produit %1 est en rupture de stock.").arg(produit.nom),
                     QStringLiteral("Product %1 is out of stock.").arg(produit.nom));
    }
    const int index = indexDe(produit.id.value_or(0));
    if (index < 0) {
        // A new line takes one unit as soon as there is any stock, even half a unit.
        m_lignes.append(LignePanier(produit, QuantiteX2(2)));
        return accepte();
    }
    const LignePanier& ligne = m_lignes[index];
    // The step and the limit come from the record passed in, not from the one the line holds.
    const double pas = produit.venteDemiUnite ? 0.5 : 1.0;
    const double nouvelle = ligne.quantiteX2.enUnites() + pas;
    // Reaching the stock exactly is accepted. With a stock of 1.5 and a half-unit step, a line
    // goes from 1 to 1.5, and the next addition, to 2, is refused.
    if (nouvelle > produit.stock) {
        return refus(Refus::stockInsuffisant, QStringLiteral("Stock insuffisant pour %1.").arg(produit.nom),
                     QStringLiteral("Insufficient stock for %1.").arg(produit.nom));
    }
    m_lignes[index] = ligne.copyWith(nouvelle);
    return accepte();
}

Panier::Resultat Panier::definirQuantite(int index, double quantite) {
    if (!valide(index)) {
        return refus(Refus::ligneInconnue);
    }
    // NaN needs its own test, since it compares false with 0.5 and would pass. Zero is refused
    // too: a line leaves the cart through `retirer`, not through a typed 0.
    if (!std::isfinite(quantite) || quantite < 0.5) {
        return refus(Refus::quantiteInvalide);
    }
    // This test precedes the one on halves, so 1.3 of a product sold whole is refused as a
    // fraction, not as an invalid quantity.
    if (!m_lignes[index].produit.venteDemiUnite && quantite != std::floor(quantite)) {
        return refus(Refus::fractionNonVendue);
    }
    // 1.5 doubles to 3 and passes; 1.25 doubles to 2.5 and is refused.
    if (quantite * 2 != std::floor(quantite * 2)) {
        return refus(Refus::quantiteInvalide);
    }
    return remplacerQuantite(index, quantite);
}

Panier::Resultat Panier::augmenter(int index) {
    return changerDUnPas(index, +1);
}

Panier::Resultat Panier::diminuer(int index) {
    return changerDUnPas(index, -1);
}

Panier::Resultat Panier::changerDUnPas(int index, int direction) {
    if (!valide(index)) {
        return refus(Refus::ligneInconnue);
    }
    const LignePanier& ligne = m_lignes[index];
    const double pas = ligne.produit.venteDemiUnite ? 0.5 : 1.0;
    const double nouvelle = ligne.quantiteX2.enUnites() + (direction < 0 ? -pas : pas);
    // From 1 unit, a half-unit step down gives 0.5 and is refused. A line typed at 0.5 can still
    // be raised, as 0.5 + 0.5 reaches 1.
    if (nouvelle < 1) {
        return refus(Refus::sousUneUnite);
    }
    return remplacerQuantite(index, nouvelle);
}

// The callers have already checked the index and the shape of the quantity; the stock is what
// remains to test.
Panier::Resultat Panier::remplacerQuantite(int index, double quantite) {
    const LignePanier& ligne = m_lignes[index];
    if (quantite > ligne.produit.stock) {
        const QString stock = texteStock(ligne.produit.stock);
        return refus(Refus::stockDisponibleInsuffisant,
                     QStringLiteral("Stock disponible insuffisant : %1.").arg(stock),
                     QStringLiteral("Insufficient stock available: %1.").arg(stock));
    }
    // A new quantity drops a hand-made lot choice (LignePanier::copyWith).
    m_lignes[index] = ligne.copyWith(quantite);
    return accepte();
}

Panier::Resultat Panier::retirer(int index) {
    if (!valide(index)) {
        return refus(Refus::ligneInconnue);
    }
    // The lines after this one move up a place, so an index kept from before no longer names the
    // same line.
    m_lignes.removeAt(index);
    return accepte();
}

Panier::Resultat Panier::choisirLots(int index, const QList<LotConsomme>& lots) {
    if (!valide(index)) {
        return refus(Refus::ligneInconnue);
    }
    // No quantity is passed, as the change concerns the lots. The list is stored as received,
    // without comparing its sum with the line's quantity.
    m_lignes[index] = m_lignes[index].copyWith(std::nullopt, ModeSelectionLots::manuel, lots);
    return accepte();
}

Panier::Resultat Panier::utiliserFefo(int index) {
    if (!valide(index)) {
        return refus(Refus::ligneInconnue);
    }
    // The empty list is passed explicitly so that the lots chosen by hand are replaced, not kept.
    m_lignes[index] = m_lignes[index].copyWith(std::nullopt, ModeSelectionLots::fefo, QList<LotConsomme>{});
    return accepte();
}

Panier::Resultat Panier::remettre(qint64 produitId, std::optional<QuantiteX2> avant) {
    const int index = indexDe(produitId);
    if (index < 0) {
        return refus(Refus::ligneInconnue);
    }
    if (!avant) {
        m_lignes.removeAt(index);
    } else {
        m_lignes[index] = m_lignes[index].copyWith(avant->enUnites());
    }
    return accepte();
}

QString Panier::texteStock(double stock) {
    // An infinite or NaN stock has neither point nor exponent to look for, and would otherwise
    // come out as "inf.0" or "nan.0".
    if (!std::isfinite(stock)) {
        return QString::number(stock);
    }
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 reads "0.3". A whole 2 gives "2" and
    // receives ".0" below, while 1e20 gives "1e+20" and is left as it is.
    QString texte = QString::number(stock, 'g', 15);
    if (!texte.contains(QLatin1Char('.')) && !texte.contains(QLatin1Char('e'))) {
        texte += QStringLiteral(".0");
    }
    return texte;
}

} // namespace zelvan
