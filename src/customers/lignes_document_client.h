#pragma once

#include "core/lignes_document.h"
#include "customers/document_client.h"

#include <QString>

namespace zelvan {

// A line of a customer document being written: the product's copies as the document will
// keep them, the quantity and the proposed price.
struct LigneDocumentClientSaisie {
    qint64 produitId = 0;
    QString nom;
    QString code;
    QString unite;
    double quantite = 0.0;
    double prix = 0.0;
};

// Each entry of a customer document is a line of its own, even for a product already on it; a
// quantity is any decimal above zero (the record keeps its half units rounded); no limit: a
// quote or a pro forma moves no stock.
struct PolitiqueLignesDocumentClient {
    static constexpr bool fusion = false;
    static constexpr bool quantitesLibres = true;
    static double quantite(const LigneDocumentClientSaisie& l) { return l.quantite; }
    static LigneDocumentClientSaisie avecQuantite(LigneDocumentClientSaisie l, double unites) {
        l.quantite = unites;
        return l;
    }
    static std::optional<double> plafond(const LigneDocumentClientSaisie&) { return std::nullopt; }
    static ResultatLignes refusPlafond(const LigneDocumentClientSaisie&, double) { return {}; }
    static double montant(const LigneDocumentClientSaisie& l) { return l.quantite * l.prix; }
    static LigneDocumentClientSaisie avecPrix(LigneDocumentClientSaisie l, double prix) {
        l.prix = prix;
        return l;
    }
};

// The lines of the customer-document form.
class LignesDocumentClient : public LignesDocument<LigneDocumentClientSaisie, PolitiqueLignesDocumentClient> {
public:
    // The entry as a new line; the whole entry is refused when its price is not valid.
    ResultatLignes ajouterSaisie(const LigneDocumentClientSaisie& ligne) {
        if (!std::isfinite(ligne.prix) || ligne.prix < 0)
            return ResultatLignes::refuse(RefusLignes::prixInvalide, QStringLiteral("Prix invalide."),
                                          QStringLiteral("Invalid price."));
        return ajouter(ligne);
    }
    // The lines as the draft is handed them, numbered in their order.
    QList<DocumentClientLigne> lignesDocument() const {
        QList<DocumentClientLigne> lignes;
        for (int i = 0; i < m_lignes.size(); ++i) {
            const LigneDocumentClientSaisie& l = m_lignes.at(i);
            DocumentClientLigne d;
            d.produitId = l.produitId;
            d.produitNomHistorique = l.nom;
            d.codeProduitHistorique = l.code;
            d.uniteHistorique = l.unite;
            d.quantite = l.quantite;
            d.prixUnitaire = l.prix;
            d.totalLigne = l.quantite * l.prix;
            d.ordre = i;
            lignes << d;
        }
        return lignes;
    }
};

} // namespace zelvan
