#pragma once

#include "catalogue/quantite_x2.h"
#include "core/database_executor.h"

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace zelvan {

class AggregateWriter;
struct LignePanier;

// One lot consumed by a line of a recorded sale, with the lot row's values as stored.
struct AllocationAgregatVente {
    QString lotSyncId;
    QString numeroLot;
    double quantite = 0.0;
    std::optional<QString> dateEntree;
    std::optional<QString> dateFabrication;
    std::optional<QString> datePeremption;
    std::optional<double> prixAchat;
};

// One line of a recorded sale as the aggregate carries it.
struct LigneAgregatVente {
    QString productSyncId;
    QString nomProduit;
    QuantiteX2 quantiteX2;
    double prixAchatUnitaire = 0.0;
    double prixVenteUnitaire = 0.0;
    double sousTotal = 0.0;
    double beneficeLigne = 0.0;
    std::optional<QString> codeBarres;
    QList<AllocationAgregatVente> allocations;

    // The cart line's product, quantity and amounts; an empty barcode travels as null.
    static LigneAgregatVente depuisLignePanier(const LignePanier& ligne, const QString& productSyncId,
                                               QList<AllocationAgregatVente> allocations = {});
};

// The header of a recorded sale as the aggregate carries it.
struct EnTeteAgregatVente {
    QString reference;
    QString dateVente;
    std::optional<QString> clientSyncId;
    std::optional<QString> clientNom;
    QString modePaiement; // normalised; empty travels as null
    double montantTotal = 0.0;
    double montantEncaisse = 0.0;
    double coutTotal = 0.0;
    double benefice = 0.0;
    qint64 nombreArticles = 0;
};

// The sale aggregate ("ZELVAN_SALE_AGGREGATE", version 1): the one description of a sale
// or a cancellation that other devices apply. Decimals are written as decimals (1500.0),
// counts as integers.
class AgregatVente {
public:
    // The "sale" form, lines in cart order: "<reference>-<n>", allocations "<reference>-<n>-<k>".
    static nlohmann::ordered_json payloadVente(const EnTeteAgregatVente& entete,
                                               const QList<LigneAgregatVente>& lignes);
    // The "cancellation" form of a stored sale, read on the caller's transaction: lines by
    // id, allocations from `details_vente_lots`. Throws StateError when the sale is missing.
    static nlohmann::ordered_json payloadAnnulation(DatabaseExecutor& transaction, qint64 venteId,
                                                    const QString& aggregateSyncId,
                                                    const QString& dateAnnulation, double montantRembourse);
    // The same "sale" form written in one pass as its JSON text (UTF-8), byte for byte what
    // `payloadVente` dumps, once the records meet the contract: no tree of maps per line and
    // allocation, which cost half a sale's commit. Throws FormatError with the message
    // `SyncSaleAggregate::validate` gives the payload of the same records.
    static std::string texteVente(const EnTeteAgregatVente& entete, const QList<LigneAgregatVente>& lignes);
    // The contract's rules on the records themselves, in the contract's order.
    static void verifierVente(const EnTeteAgregatVente& entete, const QList<LigneAgregatVente>& lignes);
    // "ANN-" + sale reference + "-" + microseconds.
    static QString idAnnulation(const QString& referenceVente, qint64 micros);

    // Checks the contract, hands the payload to the outbox and keeps the device's copy;
    // returns the outbox event id (none in local mode). A broken payload throws FormatError
    // and rolls the caller back.
    static std::optional<QString> publier(DatabaseExecutor& transaction, AggregateWriter& journal,
                                          const nlohmann::ordered_json& payload, qint64 entrepriseId,
                                          qint64 etablissementId);
    // A sale checked and written by `texteVente`, handed to the outbox and the device's copy
    // as that text.
    static std::optional<QString> publierVente(DatabaseExecutor& transaction, AggregateWriter& journal,
                                               const EnTeteAgregatVente& entete,
                                               const QList<LigneAgregatVente>& lignes, qint64 entrepriseId,
                                               qint64 etablissementId);
};

} // namespace zelvan
