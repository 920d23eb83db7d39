/*
 * Builds and limits the typed lines of purchase orders, goods receipts and purchase bills. New
 * order and bill entries pass the same price and discount check before they reach the shared
 * `ajouter` of the lines record. The policies give a line drawn from an order or a receipt a
 * ceiling, and word the refusal when a quantity goes above it. On a bill line, each changed
 * quantity, price or discount also rewrites the stored total, because `lignesBon` hands the inner
 * lines out exactly as they stand.
 */
#include "purchase_documents/lignes_documents_achat.h"

#include "core/texte_decimal.h"

namespace zelvan {

namespace {

// The checks of a typed entry that the lines record leaves to the document: a price, and a
// discount within the entry's own amount.
ResultatLignes verifierEntree(double quantite, double prix, double remise) {
    // The finite test comes first because NaN answers false to `prix < 0` and would pass as a
    // price. Zero is accepted, for goods received free.
    if (!std::isfinite(prix) || prix < 0)
        return ResultatLignes::refuse(RefusLignes::prixInvalide, QStringLiteral("Prix invalide."),
                                      QStringLiteral("Invalid price."));
    // The discount may equal the amount but not pass it: for 3 units at 10, a discount of 30 is
    // accepted and 30.5 is refused. The quantity itself is not judged here.
    if (!std::isfinite(remise) || remise < 0 || remise > quantite * prix)
        return ResultatLignes::refuse(RefusLignes::remiseInvalide,
                                      QStringLiteral("La remise dépasse le montant."),
                                      QStringLiteral("The discount exceeds the amount."));
    return {};
}

} // namespace

ResultatLignes LignesCommandeFournisseur::ajouterSaisie(const Produit& produit, double quantite, double prix,
                                                        double remise) {
    if (const ResultatLignes verdict = verifierEntree(quantite, prix, remise); !verdict.accepte())
        return verdict;
    // Name, code and unit are copied beside the product, so the line still reads in full if the
    // product is gone later.
    LigneCommandeSaisie ligne;
    ligne.produit = produit;
    ligne.nom = produit.nom;
    ligne.code = produit.codeBarres;
    ligne.unite = produit.unite;
    ligne.quantite = quantite;
    ligne.prix = prix;
    ligne.remise = remise;
    return ajouter(ligne);
}

// Ordered minus already received, a missing figure counting as 0: 10 ordered and 4 received leave
// 6. A line without an order line id has no rest at all, which is not the same as a rest of 0.
std::optional<double> LigneReceptionSaisie::resteCommande() const {
    if (!ligne.commandeFournisseurLigneId)
        return std::nullopt;
    return ligne.quantiteCommandee.value_or(0.0) - ligne.quantiteDejaRecue.value_or(0.0);
}

// The tolerance keeps a full receipt from being refused over a rounding residue: a rest of 6 gives
// a ceiling of 6.000001. No rest means no ceiling.
std::optional<double> PolitiqueLignesReception::plafond(const LigneReceptionSaisie& l) {
    const std::optional<double> reste = l.resteCommande();
    return reste ? std::optional<double>(*reste + kToleranceResteAchat) : std::nullopt;
}

// The ceiling passed in is ignored because it includes the tolerance; the rest is computed again
// so that the message says 6 and not 6.000001.
ResultatLignes PolitiqueLignesReception::refusPlafond(const LigneReceptionSaisie& l, double) {
    const double reste = l.resteCommande().value_or(0.0);
    return ResultatLignes::refuse(
        RefusLignes::auDelaDuPlafond, LignesBonReception::messageDepasse(l.ligne.produitNomHistorique, reste),
        LignesBonReception::messageDepasse(l.ligne.produitNomHistorique, reste, false));
}

// Unwraps the receipt lines in form order.
QList<BonReceptionFournisseurLigne> LignesBonReception::lignesReception() const {
    QList<BonReceptionFournisseurLigne> lignes;
    lignes.reserve(m_lignes.size());
    for (const LigneReceptionSaisie& l : m_lignes)
        lignes << l.ligne;
    return lignes;
}

QString LignesBonReception::messageDepasse(const QString& nom, double restant, bool francais) {
    // The French sentence writes the number with the comma, as the purchase documents do.
    const QString reste = texteNombre(restant);
    // The two texts go in through one `arg` call, which replaces both places in a single pass;
    // with chained calls, a product name containing "%2" would take the number's place.
    return francais ? QStringLiteral("La quantité à recevoir pour %1 dépasse la quantité restante (%2).")
                          .arg(nom, QString(reste).replace(QLatin1Char('.'), QLatin1Char(',')))
                    : QStringLiteral("The quantity to receive for %1 exceeds the quantity left (%2).")
                          .arg(nom, reste);
}

// Works on a copy of the line. The total is computed after the quantity is set, since it is
// derived from the line's own fields.
LigneFactureSaisie PolitiqueLignesFacture::avecQuantite(LigneFactureSaisie l, double unites) {
    l.ligne.quantite = unites;
    l.ligne.totalLigne = l.ligne.totalCalcule();
    return l;
}

ResultatLignes PolitiqueLignesFacture::refusPlafond(const LigneFactureSaisie& l, double) {
    return ResultatLignes::refuse(RefusLignes::auDelaDuPlafond,
                                  LignesBonAchat::messageDepasse(l.ligne.produitNomHistorique),
                                  LignesBonAchat::messageDepasse(l.ligne.produitNomHistorique, false));
}

LigneFactureSaisie PolitiqueLignesFacture::avecPrix(LigneFactureSaisie l, double prix) {
    l.ligne.prixAchatUnitaire = prix;
    l.ligne.totalLigne = l.ligne.totalCalcule();
    return l;
}

LigneFactureSaisie PolitiqueLignesFacture::avecRemise(LigneFactureSaisie l, double remise) {
    l.ligne.remiseLigne = remise;
    l.ligne.totalLigne = l.ligne.totalCalcule();
    return l;
}

ResultatLignes LignesBonAchat::ajouterSaisie(const Produit& produit, double quantite, double prix,
                                             double remise) {
    if (const ResultatLignes verdict = verifierEntree(quantite, prix, remise); !verdict.accepte())
        return verdict;
    // `resteAFacturer` stays empty, so a line typed by hand has no ceiling, unlike one drawn from
    // a receipt.
    LigneFactureSaisie saisie;
    saisie.ligne.produitId = produit.id;
    saisie.ligne.produitNomHistorique = produit.nom;
    saisie.ligne.uniteHistorique = produit.unite;
    saisie.ligne.quantite = quantite;
    saisie.ligne.prixAchatUnitaire = prix;
    saisie.ligne.remiseLigne = remise;
    saisie.ligne.totalLigne = saisie.ligne.totalCalcule();
    return ajouter(saisie);
}

// Drops what is left to bill, which serves only while the form is being filled in.
QList<BonAchatFournisseurLigne> LignesBonAchat::lignesBon() const {
    QList<BonAchatFournisseurLigne> lignes;
    lignes.reserve(m_lignes.size());
    for (const LigneFactureSaisie& l : m_lignes)
        lignes << l.ligne;
    return lignes;
}

QString LignesBonAchat::messageDepasse(const QString& nom, bool francais) {
    return francais ? QStringLiteral("La quantité de %1 dépasse le restant.").arg(nom)
                    : QStringLiteral("The quantity of %1 exceeds what is left.").arg(nom);
}

} // namespace zelvan
