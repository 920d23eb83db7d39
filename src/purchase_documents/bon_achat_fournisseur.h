#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One billed line: a product, a quantity (a plain decimal), a unit price and a discount
// amount. A line taken from a goods receipt names the receipt and its line. The product link
// becomes empty when the product is deleted; the copies of its name and unit stay.
struct BonAchatFournisseurLigne {
    qint64 bonAchatFournisseurId = 0;
    std::optional<qint64> produitId;
    QString produitNomHistorique;
    QString uniteHistorique;
    double quantite = 0;
    double prixAchatUnitaire = 0;
    double remiseLigne = 0;
    double totalLigne = 0;
    std::optional<qint64> bonReceptionFournisseurId;
    std::optional<qint64> bonReceptionFournisseurLigneId;
    QString observations;
    qint64 ordre = 0;

    // `quantite` × `prixAchatUnitaire` − `remiseLigne`, unrounded.
    double totalCalcule() const { return quantite * prixAchatUnitaire - remiseLigne; }
    // The name a page shows: the copy, or "Produit supprimé" for a deleted product without one.
    QString nomAffiche() const;

    static BonAchatFournisseurLigne fromMap(const QVariantMap& ligne);
    // The twelve columns, texts trimmed.
    QVariantMap toMap() const;
};

// A purchase bill: goods bought from one supplier turned into money owed. A draft until its
// one validation writes the purchase record, the initial payment and the debt for the rest.
struct BonAchatFournisseur {
    static QString brouillon() { return QStringLiteral("BROUILLON"); }
    static QString valide() { return QStringLiteral("VALIDE"); }
    static QString nonPaye() { return QStringLiteral("NON_PAYE"); }
    static QString partiellementPaye() { return QStringLiteral("PARTIELLEMENT_PAYE"); }
    static QString paye() { return QStringLiteral("PAYE"); }
    static QString origineDirecte() { return QStringLiteral("DIRECT"); }
    static QString origineCommande() { return QStringLiteral("COMMANDE_FOURNISSEUR"); }
    static QString origineReception() { return QStringLiteral("RECEPTION_FOURNISSEUR"); }

    std::optional<qint64> id;
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
    QString reference;
    qint64 fournisseurId = 0;
    QString fournisseurNomHistorique;
    std::optional<qint64> commandeFournisseurId;
    QString commandeFournisseurReference;
    QDateTime dateAchat;
    std::optional<QDateTime> dateEcheance;
    QString statutDocumentaire = brouillon();
    QString etatReglement = nonPaye();
    QString typeOrigine = origineDirecte();
    double sousTotal = 0;
    double remiseGlobale = 0;
    double total = 0;
    double montantPaye = 0;
    double montantRestant = 0;
    QString modePaiement;
    QString observations;
    std::optional<qint64> achatGroupeId;
    std::optional<qint64> detteFournisseurId;
    std::optional<qint64> utilisateurCreationId;
    QString utilisateurCreationNom;
    std::optional<qint64> utilisateurValidationId;
    QString utilisateurValidationNom;
    std::optional<QDateTime> dateValidation;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool estBrouillon() const { return statutDocumentaire == brouillon(); }
    bool estValide() const { return statutDocumentaire == valide(); }

    // Throws an argument error naming the column when `dateAchat`, `createdAt` or `updatedAt`
    // is missing or unreadable; the two optional dates read as absent then.
    static BonAchatFournisseur fromMap(const QVariantMap& ligne);
    // Every column but `id`; the free texts trimmed, the codes as they are.
    QVariantMap toMap() const;
};

// A bill, its lines by `ordre` then insertion, and the references of the goods receipts its
// lines bill, sorted.
struct BonAchatFournisseurComplet {
    BonAchatFournisseur bon;
    QList<BonAchatFournisseurLigne> lignes;
    QStringList referencesReceptions;
};

// A line of a validated goods receipt that can still be billed.
struct LigneReceptionFacturable {
    qint64 receptionId = 0;
    QString receptionReference;
    std::optional<qint64> fournisseurId;
    QString fournisseurNomHistorique;
    qint64 ligneId = 0;
    qint64 produitId = 0;
    QString produitNomHistorique;
    QString uniteHistorique;
    double quantiteRecue = 0;
    double quantiteFacturee = 0;
    double prixAchatUnitaire = 0;

    double quantiteRestante() const { return quantiteRecue - quantiteFacturee; }
};

} // namespace zelvan
