#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

class SqlRowView;

// One received line: a product, the quantity this receipt brings and its real price. A line
// taken from an order names the order line and carries the ordered and already received
// quantities as they were when the line was made.
struct BonReceptionFournisseurLigne {
    std::optional<qint64> id;
    qint64 bonReceptionFournisseurId = 0;
    std::optional<qint64> commandeFournisseurLigneId;
    qint64 produitId = 0;
    QString produitNomHistorique;
    QString uniteHistorique;
    std::optional<double> quantiteCommandee;
    std::optional<double> quantiteDejaRecue;
    double quantiteRecue = 0;
    double prixAchatUnitaire = 0;
    // Kept with the line and applied nowhere: stock and cost take the undiscounted price.
    double remise = 0;
    QString numeroLot;
    std::optional<QDateTime> dateExpiration;
    QString observations;
    qint64 ordre = 0;

    // What remained of the order line when this line was made; none for a free line.
    std::optional<double> quantiteRestante() const {
        if (!quantiteCommandee)
            return std::nullopt;
        return *quantiteCommandee - quantiteDejaRecue.value_or(0.0);
    }

    static BonReceptionFournisseurLigne fromMap(const QVariantMap& ligne);
    // The same reading of a row selected with `colonnesLigne()`, taken by column position:
    // a validation reads hundreds of lines without a map for each.
    static BonReceptionFournisseurLigne depuisLigne(const SqlRowView& ligne);
    // The columns `depuisLigne` expects, in its order, ready for a SELECT.
    static const QString& colonnesLigne();
    QVariantMap toMap() const;
};

// A goods receipt: a draft until its one validation enters its lines into stock.
struct BonReceptionFournisseur {
    static QString brouillon() { return QStringLiteral("BROUILLON"); }
    static QString valide() { return QStringLiteral("VALIDE"); }
    static QString annule() { return QStringLiteral("ANNULE"); }

    std::optional<qint64> id;
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
    QString reference;
    std::optional<qint64> commandeFournisseurId;
    QString commandeFournisseurReference;
    std::optional<qint64> fournisseurId;
    QString fournisseurNomHistorique;
    // The moment the draft was made; the validation does not change it.
    QDateTime dateReception;
    QString statut = brouillon();
    QString observations;
    std::optional<qint64> utilisateurCreationId;
    QString utilisateurCreationNom;
    std::optional<qint64> utilisateurValidationId;
    QString utilisateurValidationNom;
    // The stored text, so that the detail writes it to the microsecond.
    std::optional<QString> dateValidation;
    std::optional<qint64> bonAchatId;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool estBrouillon() const { return statut == brouillon(); }
    bool estValide() const { return statut == valide(); }

    // Throws an argument error naming the column when a required one is missing or a required
    // date unreadable.
    static BonReceptionFournisseur fromMap(const QVariantMap& ligne);
    // Every column but `id` and `etatFacturation`.
    QVariantMap toMap() const;
};

// A receipt and its lines, by `ordre` then `id`.
struct BonReceptionFournisseurComplet {
    BonReceptionFournisseur bon;
    QList<BonReceptionFournisseurLigne> lignes;
};

} // namespace zelvan
