/*
 * Keeps the rules of the purchase cart on top of the generic document lines. The page's edits
 * arrive as calls with a line index, pass a price or index check where one is needed, and end in a
 * changed copy of the line made through `copyWith`. `refusEnregistrement` judges the cart as a
 * whole, since a line can still lack its lot number while it is being filled in.
 */
#include "purchasing/panier_achat.h"

#include "purchasing/achat_service.h"

namespace zelvan {

LignePanierAchat PolitiqueLignesAchat::avecQuantite(const LignePanierAchat& ligne, double unites) {
    LignePanierAchat::Modifications m;
    m.quantite = unites;
    return ligne.copyWith(m);
}

// Tests the price first because `sousTotal` throws on an invalid one, and one bad line would then
// break a total.
double PolitiqueLignesAchat::montant(const LignePanierAchat& ligne) {
    return prixPanierAchatValide(ligne.prixAchatUnitaire) ? ligne.sousTotal() : 0.0;
}

LignePanierAchat PolitiqueLignesAchat::avecPrix(const LignePanierAchat& ligne, double prix) {
    LignePanierAchat::Modifications m;
    m.prixAchatUnitaire = prix;
    return ligne.copyWith(m);
}

// The prices are checked before the lookup, so a product whose record has become invalid is
// refused even when it already has a line. A product without an id is looked up under key 0, the
// key `cle` gives its line.
ResultatLignes PanierAchat::ajouterProduit(const Produit& produit) {
    if (!prixPanierAchatValide(produit.prixAchat) || !prixPanierAchatValide(produit.prixVente)) {
        return ResultatLignes::refuse(
            RefusLignes::prixInvalide,
            QStringLiteral("Prix invalide : vérifiez la fiche du produit avant de l’ajouter."),
            QStringLiteral("Invalid price: check the product's record before adding it."));
    }
    const int index = indexDe(produit.id.value_or(0));
    if (index >= 0)
        return augmenter(index);
    LignePanierAchat::Options options;
    // Two half units, which is one whole unit.
    options.quantiteX2 = QuantiteX2(2);
    return ajouter(LignePanierAchat::creer(produit, std::nullopt, produit.prixAchat, options));
}

ResultatLignes PanierAchat::augmenter(int index) {
    if (!valide(index))
        return ResultatLignes::refuse(RefusLignes::ligneInconnue);
    const LignePanierAchat& ligne = m_lignes.at(index);
    return definirQuantite(index, ligne.quantiteX2.enUnites() + pas(ligne.produit));
}

ResultatLignes PanierAchat::diminuer(int index) {
    if (!valide(index))
        return ResultatLignes::refuse(RefusLignes::ligneInconnue);
    const LignePanierAchat& ligne = m_lignes.at(index);
    const double etape = pas(ligne.produit);
    const double q = ligne.quantiteX2.enUnites();
    // With a step of 0.5, a line at 1.5 goes to 1.0, then 0.5, and stays there.
    return definirQuantite(index, q > etape ? q - etape : etape);
}

ResultatLignes PanierAchat::definirPrixVente(int index, double prix) {
    if (!prixPanierAchatValide(prix))
        return ResultatLignes::refuse(RefusLignes::prixInvalide, QStringLiteral("Prix invalide."),
                                      QStringLiteral("Invalid price."));
    return modifier(index, [prix](const LignePanierAchat& l) {
        LignePanierAchat::Modifications m;
        m.prixVente = prix;
        return l.copyWith(m);
    });
}

ResultatLignes PanierAchat::definirLot(int index, const QString& numero) {
    return modifier(index, [&numero](const LignePanierAchat& l) {
        LignePanierAchat::Modifications m;
        m.numeroLot = numero;
        return l.copyWith(m);
    });
}

ResultatLignes PanierAchat::definirDateLot(int index, DateLot quelle, std::optional<QDate> date) {
    return modifier(index, [quelle, date](const LignePanierAchat& l) {
        LignePanierAchat::Modifications m;
        if (quelle == DateLot::fabrication) {
            m.dateFabricationLot = date;
            // `copyWith` reads an empty date as "no change", so clearing needs the explicit flag.
            m.effacerDateFabrication = !date;
        } else {
            m.datePeremptionLot = date;
            m.effacerDatePeremption = !date;
        }
        return l.copyWith(m);
    });
}

std::optional<QString> PanierAchat::refusEnregistrement() const {
    if (estVide())
        return AchatService::messagePanierVide();
    // Quantities and prices of all lines are checked before any lot data, so a bad price on the
    // last line is reported ahead of a missing lot number on the first.
    for (const LignePanierAchat& l : m_lignes) {
        if (l.quantiteX2.valeurX2 <= 0 || !prixPanierAchatValide(l.prixAchatUnitaire) ||
            !prixPanierAchatValide(l.prixVente))
            return QStringLiteral("Vérifiez les quantités et les prix.");
    }
    for (const LignePanierAchat& l : m_lignes) {
        if (!l.produit.suiviLots)
            continue;
        if (l.numeroLot.trimmed().isEmpty())
            return AchatService::messageNumeroLot(l.produit.nom);
        // Compared only when both dates are known; equal dates pass.
        if (l.dateFabricationLot && l.datePeremptionLot && *l.datePeremptionLot < *l.dateFabricationLot)
            return QStringLiteral("La date de péremption de %1 doit être postérieure à sa fabrication.")
                .arg(l.produit.nom);
    }
    return std::nullopt;
}

// The given line replaces the old one whole: quantities are not added together.
void PanierAchat::placer(const LignePanierAchat& ligne) {
    const int index = indexDe(PolitiqueLignesAchat::cle(ligne));
    if (index >= 0)
        m_lignes[index] = ligne;
    else
        m_lignes.append(ligne);
}

} // namespace zelvan
