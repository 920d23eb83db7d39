#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// One line of a purchase order: a product with its planned quantity and price. The copies
// of the product's name, code and unit are those of the last save; the product link becomes
// empty when the product is deleted, the copies stay.
struct CommandeFournisseurLigne {
    std::optional<qint64> id;
    qint64 commandeFournisseurId = 0;
    std::optional<qint64> produitId;
    QString produitNomHistorique;
    QString codeProduitHistorique;
    QString uniteHistorique;
    double quantite = 0;
    double prixAchatPrevu = 0;
    double remise = 0;
    double totalLigne = 0;
    qint64 ordre = 0;
    double quantiteRecue = 0;

    // What validated receipts have not brought yet.
    double quantiteRestante() const { return quantite - quantiteRecue; }

    static CommandeFournisseurLigne fromMap(const QVariantMap& ligne);
    QVariantMap toMap() const;
};

// A purchase order: what the shop intends to buy from one supplier. It stays a draft for
// life; goods receipts record its progress in `etatReception`.
struct CommandeFournisseur {
    static QString brouillon() { return QStringLiteral("BROUILLON"); }
    static QString nonRecue() { return QStringLiteral("NON_RECUE"); }
    static QString partiellementRecue() { return QStringLiteral("PARTIELLEMENT_RECUE"); }
    static QString totalementRecue() { return QStringLiteral("TOTALEMENT_RECUE"); }

    std::optional<qint64> id;
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
    std::optional<qint64> fournisseurId;
    QString fournisseurNomHistorique;
    QString fournisseurTelephoneHistorique;
    QString fournisseurEmailHistorique;
    QString fournisseurAdresseHistorique;
    QString reference;
    QDateTime dateCommande;
    std::optional<QDateTime> dateLivraisonPrevue;
    QString statut = brouillon();
    QString devise = QStringLiteral("FCFA");
    double sousTotal = 0;
    double remise = 0;
    double total = 0;
    QString observations;
    std::optional<qint64> utilisateurId;
    QString utilisateurNom;
    std::optional<qint64> bonReceptionId;
    QString etatReception = nonRecue();
    QDateTime createdAt;
    QDateTime updatedAt;

    bool estBrouillon() const { return statut == brouillon(); }

    // Throws an argument error naming the column when a required one is missing or a required
    // date unreadable.
    static CommandeFournisseur fromMap(const QVariantMap& ligne);
    // Every column but `id`.
    QVariantMap toMap() const;
};

// An order and its lines, by `ordre` then `id`.
struct CommandeFournisseurComplete {
    CommandeFournisseur commande;
    QList<CommandeFournisseurLigne> lignes;
};

} // namespace zelvan
