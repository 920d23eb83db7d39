#pragma once

#include "catalogue/produit.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace zelvan {

// Where a scanned code came from.
enum class SourceScanProduit { camera, hid, manuel };

// The outcome of one scan; the order is the one the scan-result views follow.
enum class StatutScanProduit { pret, recherche, trouve, inconnu, refuse, erreur, enPause };

// The answer to one scan, as every scanning page receives it.
struct ResultatScanProduit {
    QString code;                   // normalised (for an over-long code its first 256 characters)
    std::optional<Produit> produit; // for `trouve`, and for an inactive product
    StatutScanProduit statut = StatutScanProduit::pret;
    QString message; // one French sentence for the user
    QDateTime date;  // when the scan was handed over
    SourceScanProduit source = SourceScanProduit::manuel;
    bool estDoublon = false; // a suppressed double read

    ResultatScanProduit() = default;
    ResultatScanProduit(QString code, std::optional<Produit> produit, StatutScanProduit statut,
                        QString message, QDateTime date, SourceScanProduit source, bool estDoublon = false)
        : code(std::move(code)), produit(std::move(produit)), statut(statut), message(std::move(message)),
          date(std::move(date)), source(source), estDoublon(estDoublon) {}
};

enum class TypeActionScanProduit { ajoutLigne, incrementQuantite };

// What an applied scan did to a counted or sold line.
struct ActionScanProduit {
    TypeActionScanProduit type = TypeActionScanProduit::ajoutLigne;
    qint64 produitId = 0;
    double quantiteAvant = 0;
    double quantiteApres = 0;

    // True when the line grew; false when either quantity is not a number.
    bool aAugmenteLaQuantite() const;
};

// One line of a scan history shown to the user.
struct EntreeHistoriqueScan {
    QString code;
    SourceScanProduit source = SourceScanProduit::manuel;
    StatutScanProduit statut = StatutScanProduit::pret;
    QString message;
    QDateTime date;
    std::optional<Produit> produit;
    std::optional<ActionScanProduit> action;
    std::optional<double> quantiteApres;
    bool annule = false;

    static EntreeHistoriqueScan depuisResultat(const ResultatScanProduit& resultat,
                                               std::optional<ActionScanProduit> action = std::nullopt,
                                               std::optional<double> quantiteApres = std::nullopt);
    // A copy with `annule` as asked, every other field kept.
    EntreeHistoriqueScan copyWith(bool annuleVoulu) const;
};

} // namespace zelvan
