#pragma once

#include <QList>
#include <QString>
#include <cmath>
#include <optional>
#include <utility>

namespace zelvan {

// Why the lines of a document refused a change. A refused change leaves the lines as they were.
enum class RefusLignes {
    quantiteInvalide,  // not finite, below half a unit, or not a whole number of half units;
                       // for a document of free quantities: not finite, or not above zero
    fractionNonVendue, // a fraction of a product counted by whole units only
    auDelaDuPlafond,   // past the line's limit: the stock at the checkout, the rest to bill...
    prixInvalide,      // not finite, or negative
    remiseInvalide,    // negative, or above the amount it comes off
    ligneInconnue,     // no line at that place
};

// Accepted, or refused with its reason and, unless silent, the sentence in both languages.
struct ResultatLignes {
    std::optional<RefusLignes> refus;
    QString francais;
    QString anglais;

    bool accepte() const { return !refus.has_value(); }
    // Refused without a word: a field simply shows the line's value again.
    bool silencieux() const { return refus.has_value() && francais.isEmpty(); }

    static ResultatLignes refuse(RefusLignes raison, QString francais = {}, QString anglais = {}) {
        return {raison, std::move(francais), std::move(anglais)};
    }
};

// What a policy may leave unsaid: lines merge on their key, and quantities keep to half units.
template <class Politique> constexpr bool fusionSurCle() {
    if constexpr (requires { Politique::fusion; })
        return Politique::fusion;
    else
        return true;
}
template <class Politique> constexpr bool quantitesLibres() {
    if constexpr (requires { Politique::quantitesLibres; })
        return Politique::quantitesLibres;
    else
        return false;
}

// The lines of a document being written (a cart, an order, a receipt, a bill), in order of
// entry, each quantity in units. Every change goes through the operations below, which hold
// the rules every such document shares; `Politique` states what differs from one document to
// another:
//
//   static double quantite(const Ligne&);                    in units
//   static Ligne avecQuantite(const Ligne&, double unites);
//   static std::optional<double> plafond(const Ligne&);      the most it may hold, none: no limit
//   static ResultatLignes refusPlafond(const Ligne&, double plafond);  the sentence past it
//   static double montant(const Ligne&);                     after the line's own discount
//
// By default one line stands per product key, a second entry adding to it, and a quantity is
// a whole number of half units, half a unit only where the line allows it:
//
//   using Cle = ...;                                         the product key lines merge on
//   static Cle cle(const Ligne&);
//   static bool demiUnite(const Ligne&);                     whether it may hold half a unit
//
// A document whose entries each stand as their own line says `static constexpr bool fusion =
// false;` (no key then); one whose drafts take any quantity above zero, the half units being
// checked only when it moves stock, says `static constexpr bool quantitesLibres = true;` (no
// `demiUnite` then). The documents whose lines take a price and a discount add:
//
//   static Ligne avecPrix(const Ligne&, double prix);
//   static Ligne avecRemise(const Ligne&, double remise);
//   static double montantAvantRemise(const Ligne&);
template <class Ligne, class Politique> class LignesDocument {
public:
    static constexpr bool kFusion = fusionSurCle<Politique>();
    static constexpr bool kQuantitesLibres = quantitesLibres<Politique>();

    const QList<Ligne>& lignes() const { return m_lignes; }
    bool estVide() const { return m_lignes.isEmpty(); }
    qsizetype taille() const { return m_lignes.size(); }
    const Ligne& at(int index) const { return m_lignes.at(index); }
    // The place of the key's line, -1 when it has none.
    template <class P = Politique>
    requires(kFusion) int indexDe(const typename P::Cle& cle) const {
        for (int i = 0; i < m_lignes.size(); ++i) {
            if (Politique::cle(m_lignes.at(i)) == cle)
                return i;
        }
        return -1;
    }

    // A new line at the end or, where lines merge, its quantity added to the line of the same
    // key (which keeps its other fields); the quantity is checked as a typed one.
    ResultatLignes ajouter(const Ligne& ligne) {
        if constexpr (kFusion) {
            const int index = indexDe(Politique::cle(ligne));
            if (index >= 0)
                return definirQuantite(index,
                                       Politique::quantite(m_lignes.at(index)) + Politique::quantite(ligne));
        }
        const ResultatLignes verdict = verifierQuantite(ligne, Politique::quantite(ligne));
        if (verdict.accepte())
            m_lignes.append(ligne);
        return verdict;
    }

    ResultatLignes definirQuantite(int index, double quantite) {
        if (!valide(index))
            return ResultatLignes::refuse(RefusLignes::ligneInconnue);
        const ResultatLignes verdict = verifierQuantite(m_lignes.at(index), quantite);
        if (verdict.accepte())
            m_lignes[index] = Politique::avecQuantite(m_lignes.at(index), quantite);
        return verdict;
    }

    ResultatLignes definirPrix(int index, double prix) requires requires(const Ligne& l) {
        Politique::avecPrix(l, 0.0);
    }
    {
        if (!valide(index))
            return ResultatLignes::refuse(RefusLignes::ligneInconnue);
        if (!std::isfinite(prix) || prix < 0)
            return ResultatLignes::refuse(RefusLignes::prixInvalide, QStringLiteral("Prix invalide."),
                                          QStringLiteral("Invalid price."));
        m_lignes[index] = Politique::avecPrix(m_lignes.at(index), prix);
        return {};
    }

    // The line's own discount, in money, at most the line's amount before it.
    ResultatLignes definirRemise(int index, double remise) requires requires(const Ligne& l) {
        Politique::avecRemise(l, 0.0);
        Politique::montantAvantRemise(l);
    }
    {
        if (!valide(index))
            return ResultatLignes::refuse(RefusLignes::ligneInconnue);
        if (!remiseAdmise(remise, Politique::montantAvantRemise(m_lignes.at(index))))
            return refusRemise();
        m_lignes[index] = Politique::avecRemise(m_lignes.at(index), remise);
        return {};
    }

    ResultatLignes retirer(int index) {
        if (!valide(index))
            return ResultatLignes::refuse(RefusLignes::ligneInconnue);
        m_lignes.removeAt(index);
        return {};
    }

    // A field the shared rules know nothing of (a lot number, a date): `changement` takes the
    // line and gives it back changed.
    template <class Changement> ResultatLignes modifier(int index, Changement&& changement) {
        if (!valide(index))
            return ResultatLignes::refuse(RefusLignes::ligneInconnue);
        m_lignes[index] = std::forward<Changement>(changement)(m_lignes.at(index));
        return {};
    }

    void vider() { m_lignes.clear(); }

    // The sum of the lines' amounts.
    double sousTotal() const {
        double somme = 0;
        for (const Ligne& l : m_lignes)
            somme += Politique::montant(l);
        return somme;
    }
    // A discount on the whole document, at most its lines' sum.
    ResultatLignes verifierRemiseGlobale(double remise) const {
        return remiseAdmise(remise, sousTotal()) ? ResultatLignes{} : refusRemise();
    }
    // The lines' sum less the global discount; none when `verifierRemiseGlobale` refuses it.
    std::optional<double> total(double remiseGlobale = 0) const {
        const double somme = sousTotal();
        if (!remiseAdmise(remiseGlobale, somme))
            return std::nullopt;
        return somme - remiseGlobale;
    }

protected:
    bool valide(int index) const { return index >= 0 && index < m_lignes.size(); }

    QList<Ligne> m_lignes;

private:
    static ResultatLignes verifierQuantite(const Ligne& ligne, double quantite) {
        if constexpr (kQuantitesLibres) {
            if (!std::isfinite(quantite) || quantite <= 0)
                return ResultatLignes::refuse(RefusLignes::quantiteInvalide);
        } else {
            if (!std::isfinite(quantite) || quantite < 0.5 || quantite * 2.0 != std::floor(quantite * 2.0))
                return ResultatLignes::refuse(RefusLignes::quantiteInvalide);
            if (!Politique::demiUnite(ligne) && quantite != std::floor(quantite))
                return ResultatLignes::refuse(RefusLignes::fractionNonVendue);
        }
        const std::optional<double> plafond = Politique::plafond(ligne);
        if (plafond && quantite > *plafond)
            return Politique::refusPlafond(ligne, *plafond);
        return {};
    }
    static bool remiseAdmise(double remise, double montant) {
        return std::isfinite(remise) && remise >= 0 && remise <= montant;
    }
    static ResultatLignes refusRemise() {
        return ResultatLignes::refuse(RefusLignes::remiseInvalide,
                                      QStringLiteral("La remise dépasse le montant."),
                                      QStringLiteral("The discount exceeds the amount."));
    }
};

} // namespace zelvan
