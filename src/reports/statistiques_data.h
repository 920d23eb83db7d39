#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace zelvan {

// One point of the evolution series: the bucket's label and its sums.
struct StatistiquePoint {
    QString libelle;
    double chiffreAffaires = 0;
    double benefice = 0;
};

// The change of a figure against the range before, in percent; absent when the previous
// figure was zero and the current one is not (shown as new).
struct VariationStatistique {
    std::optional<double> valeur;
};

// A product in a ranking or a stock list. The stock lists leave the sales at zero.
struct StatistiqueProduit {
    QString nom;
    QString categorie;
    qint64 stock = 0;
    qint64 quantite = 0;
    double chiffreAffaires = 0;
    double benefice = 0;
    double prixAchat = 0;

    // What bringing the product back above `seuil` costs at its purchase price: seuil − stock
    // + 1 units (so an empty shelf takes seuil + 1), held between 0 and 999 999.
    double montantReapprovisionnement(int seuil) const;
};

// A category of one of the three breakdowns: `valeur` is an amount, a profit or a stock
// value, `nombre` sales or products, by list.
struct StatistiqueCategorie {
    QString nom;
    double valeur = 0;
    qint64 quantite = 0;
    qint64 nombre = 0;
};

// A customer or a supplier of the range.
struct StatistiquePartenaire {
    QString nom;
    qint64 nombre = 0;
    double montant = 0;
    std::optional<QString> derniere;
};

// Every figure of the statistics page for one range.
struct StatistiquesData {
    double chiffreAffaires = 0;
    double beneficeBrut = 0;
    double depensesAchats = 0;
    double panierMoyen = 0;
    double valeurStockAchat = 0;
    double valeurStockVente = 0;
    double margeMoyenne = 0;
    qint64 nombreVentes = 0;
    qint64 quantiteVendue = 0;
    qint64 nombreRuptures = 0;
    qint64 nombreStockFaible = 0;
    int seuilStockFaible = 5;
    // Under "ca", "benefice", "depenses", "ventes", "quantite", in that order.
    QList<QPair<QString, VariationStatistique>> variations;
    QList<StatistiquePoint> evolution;
    QList<StatistiqueProduit> meilleursProduits;
    QList<StatistiqueProduit> produitsPeuVendus;
    QList<StatistiqueProduit> produitsEnRupture;
    QList<StatistiqueProduit> produitsStockFaible;
    QList<StatistiqueCategorie> ventesParCategorie;
    QList<StatistiqueCategorie> beneficesParCategorie;
    QList<StatistiqueCategorie> stockParCategorie;
    QList<StatistiquePartenaire> meilleursClients;
    QList<StatistiquePartenaire> principauxFournisseurs;

    // The variation under `cle`, or nothing for a key that is not among the five.
    std::optional<VariationStatistique> variation(const QString& cle) const {
        for (const auto& [nom, v] : variations) {
            if (nom == cle) {
                return v;
            }
        }
        return std::nullopt;
    }
};

} // namespace zelvan
