#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <array>
#include <optional>

namespace zelvan {

class SqlRowView;

enum class TypeMouvementProduitStatistique { vente, achat };

// One sale or purchase line of a product, as its statistics list them.
struct MouvementProduitStatistique {
    TypeMouvementProduitStatistique type = TypeMouvementProduitStatistique::vente;
    QString reference;
    QDateTime date;
    qint64 quantite = 0;
    double prixUnitaire = 0;
    double montant = 0;
    // Sale lines only.
    std::optional<double> benefice;
    std::optional<QString> tiers;
    std::optional<QString> modePaiement;
    // The sale or purchase was cancelled afterwards: the history still lists it, marked,
    // while the figures leave it out.
    bool annule = false;

    // From a row under the keys "reference", "date", "quantiteX2", "prixUnitaire",
    // "montant", "benefice", "tiers", "modePaiement" and "statut"; other keys are ignored.
    static MouvementProduitStatistique fromVenteMap(const QVariantMap& ligne);
    // The same keys but "benefice", which stays absent.
    static MouvementProduitStatistique fromAchatMap(const QVariantMap& ligne);
    // Where each of those names stands among a query's columns (-1 when absent), found once
    // for the query rather than once per line.
    struct Positions {
        std::array<int, 9> colonnes{};
        static Positions depuis(const QStringList& colonnes);
    };
    // The same from a stepped row whose columns carry those names at `positions`: a product's
    // year holds thousands of lines, and a map per line would cost more than the query.
    static MouvementProduitStatistique fromVenteRow(const SqlRowView& ligne, const Positions& positions);
    static MouvementProduitStatistique fromAchatRow(const SqlRowView& ligne, const Positions& positions);

    // The readers of a row's values, which take whatever the database returns: a number, a
    // text to parse, or null and anything unreadable (0, absent, empty or the epoch).
    static qint64 lireEntier(const QVariant& valeur);
    static double lireDecimal(const QVariant& valeur);
    static std::optional<double> lireDecimalNullable(const QVariant& valeur);
    static QString lireTexte(const QVariant& valeur);
    static std::optional<QString> lireTexteNullable(const QVariant& valeur);
    static QDateTime lireDate(const QVariant& valeur);
};

// One product's figures over a range.
struct StatistiquesProduitData {
    // As held by the product the caller gave, not read again.
    double stock = 0;
    double valeurStock = 0;
    qint64 quantiteVendue = 0;
    double chiffreAffaires = 0;
    double coutVendu = 0;
    double benefice = 0;
    double marge = 0;
    qint64 quantiteAchetee = 0;
    double montantAchats = 0;
    qint64 nombreVentes = 0;
    qint64 nombreAchats = 0;
    std::optional<QDateTime> derniereVente;
    std::optional<QDateTime> dernierAchat;
    // Sale and purchase lines, newest first.
    QList<MouvementProduitStatistique> mouvements;
};

} // namespace zelvan
