/*
 * Applies a manual stock adjustment as one chain of writes inside a transaction. The signed
 * variation is first turned into a whole count of half units, and the product, the lot, the
 * journal movement and the sync aggregate all derive from that count. Checks come before the
 * writes they protect, and each refusal throws, which leaves the transaction to be rolled back by
 * whoever opened it. ajusterStock is the entry that opens its own transaction, checks the
 * permission and adds the audit entry around ajusterDansTransaction.
 */
#include "stock/stock_adjustment_service.h"

#include "core/audit_writer.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/outbox_writer.h"
#include "core/permission_authorizer.h"
#include "core/texte_saisi.h"
#include "stock/stock_adjustment_exception.h"
#include "sync/sync_stock_adjustment_aggregate.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace zelvan {

namespace {

using Json = nlohmann::ordered_json;

// Never returns, which is why the code after each test can dereference the product, the lot or the
// written result without checking again.
[[noreturn]] void refuser(const QString& message, const QString& code = {}) {
    throw StockAdjustmentException(message, code);
}

// Units of a half-unit count, the way every stored quantity of an adjustment is derived.
double unites(qint64 demiUnites) {
    // Exact for the counts accepted here, since halving loses no bits: 5 gives 2.5 and -3 gives
    // -1.5.
    return static_cast<double>(demiUnites) / 2.0;
}

// An absent quantity becomes JSON null rather than 0, so an adjustment without a lot stays
// distinct from one on an empty lot.
Json nombreOuNull(const std::optional<double>& v) {
    return v ? Json(*v) : Json(nullptr);
}

} // namespace

// The services are kept by reference and must outlive this object; `mouvements` is wrapped in
// m_stock, through which the product's stock and its journal movement are written together.
StockAdjustmentService::StockAdjustmentService(DatabaseHelper& databaseHelper,
                                               EnterpriseContextService& contexte,
                                               PermissionAuthorizer& autorisations, AuditWriter& journal,
                                               OutboxWriter& outbox, MouvementStockService& mouvements,
                                               Horloge& horloge)
    : m_db(databaseHelper), m_contexte(contexte), m_autorisations(autorisations), m_journal(journal),
      m_outbox(outbox), m_stock(mouvements), m_horloge(horloge) {}

// Argument checks run before the first read, then the product, the lot and the product's stock are
// handled in that order. A caller that catches a refusal must still let its transaction roll back,
// because the lot may already be written when the product's write is refused.
MouvementStock StockAdjustmentService::ajusterDansTransaction(DatabaseExecutor& txn, const QString& motifBrut,
                                                              qint64 produitId,
                                                              std::optional<qint64> origineId,
                                                              const QString& origineType, double variation,
                                                              std::optional<qint64> lotId,
                                                              const std::optional<QString>& typeMouvement) {
    // Cleaned here for every writer; the length is the typing's limit, checked where a person
    // typed it.
    const QString motif = TexteSaisi::nettoyer(motifBrut, TexteSaisi::Genre::Note);
    if (produitId < 1) {
        refuser(QStringLiteral("Produit invalide."));
    }
    if (variation == 0) {
        refuser(QStringLiteral("La variation de stock ne peut pas être nulle."));
    }
    // Every quantity written below derives from this one count: a variation such as 2.3
    // would otherwise round on the product but not in the journal, the lot or the peers.
    const double doubleVariation = variation * 2.0;
    // A variation of 1.5 doubles to 3 and passes; 2.3 doubles to 4.6 and is refused. NaN gets past
    // the zero test above and is stopped by isfinite. The bound stays below 2^53 (about 9.007e15),
    // where a double still holds every whole number, so the cast to qint64 is exact.
    if (!std::isfinite(doubleVariation) || doubleVariation != std::floor(doubleVariation) ||
        std::fabs(doubleVariation) >= 9.0e15) {
        refuser(messageDemiUnite(), StockAdjustmentException::codeNonMultipleDeDemi());
    }
    // Tested on the cleaned text, so a reason that cleaning reduces to nothing is refused too.
    if (motif.isEmpty()) {
        refuser(QStringLiteral("Le motif est obligatoire."));
    }
    const qint64 variationX2 = static_cast<qint64>(doubleVariation);

    const auto contexte = m_contexte.exigerAvecExecutor(txn);
    const qint64 entrepriseId = contexte.entrepriseId();
    const qint64 etablissementId = contexte.etablissementId();

    // The enterprise and establishment are part of the condition: a product id from another
    // establishment is reported as not found.
    const auto produit =
        txn.firstRow(QStringLiteral("SELECT id, syncId, nom, stock, stockX2, suiviLots FROM produits "
                                    "WHERE id = ? AND entrepriseId = ? AND etablissementId = ? LIMIT 1"),
                     {produitId, entrepriseId, etablissementId});
    if (!produit) {
        refuser(QStringLiteral("Produit introuvable."));
    }
    // The aggregate designates the product by this sync id, while the local copy in
    // stock_adjustments_sync keeps the row id.
    const QString produitSyncId = m_outbox.syncIdAuPremierEnvoi(txn, RangeeSyncId::Produit, produitId,
                                                                produit->value(QStringLiteral("syncId")),
                                                                entrepriseId, etablissementId);
    const QVariant nomLu = produit->value(QStringLiteral("nom"));
    const QString nom = nomLu.isNull() ? QStringLiteral("Produit") : nomLu.toString();

    // Both stock columns are kept as read: they give the current count here and serve again below
    // as the guard of the product's write.
    const StockProduitLu stockLu{produit->value(QStringLiteral("stock")),
                                 produit->value(QStringLiteral("stockX2"))};
    const qint64 actuelX2 = stockLu.x2();
    const qint64 nouveauX2 = actuelX2 + variationX2;
    // With a stock of 3 (count 6), a variation of -3.5 (count -7) would give -1 and is refused; -3
    // gives 0 and is accepted.
    if (nouveauX2 < 0) {
        refuser(QStringLiteral("Stock insuffisant pour %1. Stock actuel : %2.")
                    .arg(nom, QString::number(unites(actuelX2), 'f', 1)));
    }

    // Only the value 1 turns lot tracking on; a null column reads as 0. The two tests below then
    // require a lot exactly when the product is tracked, so that product and lot move together.
    const bool suiviLots = produit->value(QStringLiteral("suiviLots")).toLongLong() == 1;
    if (suiviLots && !lotId) {
        refuser(QStringLiteral("Ce produit est suivi par lots. Sélectionnez le lot à ajuster."));
    }
    if (!suiviLots && lotId) {
        refuser(QStringLiteral("Ce produit n’est pas configuré pour le suivi par lots."));
    }

    // The clock is read once, so the reference, the movement's dates, the lot's write and the
    // aggregate all carry the same moment. `instant` keeps only whole milliseconds.
    const qint64 micro = m_horloge.maintenantMicros();
    const QString maintenant = Horloge::texteLocal(micro);
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(micro / 1000);

    std::optional<QString> lotSyncId;
    std::optional<double> quantiteLotAvant;
    std::optional<double> quantiteLotApres;
    QString numeroLot;
    if (lotId) {
        // The product is part of the condition, so a lot of another product cannot be adjusted by
        // mistake.
        const auto lot = txn.firstRow(
            QStringLiteral(
                "SELECT id, syncId, numeroLot, quantiteDisponible, datePeremption FROM lots "
                "WHERE id = ? AND produitId = ? AND entrepriseId = ? AND etablissementId = ? LIMIT 1"),
            {*lotId, produitId, entrepriseId, etablissementId});
        if (!lot) {
            refuser(QStringLiteral("Le lot sélectionné est introuvable pour ce produit."));
        }
        lotSyncId = m_outbox.syncIdAuPremierEnvoi(txn, RangeeSyncId::Lot, *lotId,
                                                  lot->value(QStringLiteral("syncId")), entrepriseId,
                                                  etablissementId);
        const QString numeroStocke = lot->value(QStringLiteral("numeroLot")).toString();
        numeroLot = numeroStocke.trimmed();
        const QVariant quantiteLue = lot->value(QStringLiteral("quantiteDisponible"));
        // The lot is counted in half units like the product: a quantity left off the grid by
        // an older version (2.3) lands back on it, where the product's change puts it.
        const qint64 avantX2 = std::llround(quantiteLue.toDouble() * 2.0);
        const qint64 apresX2 = avantX2 + variationX2;
        // The lot needs its own check: a product with 10 units over several lots can cover a
        // variation of -4 that a lot of 3 cannot.
        if (apresX2 < 0) {
            refuser(QStringLiteral("La quantité du lot %1 ne peut pas devenir négative.").arg(numeroStocke));
        }
        // The quantity read is repeated in the condition: a lot changed since the read is
        // not overwritten.
        ChangementLot changementLot;
        changementLot.lotId = *lotId;
        changementLot.produitId = produitId;
        // The raw value, not the rounded count: a stored 2.3 compared with 2.5 would never match
        // its own row.
        changementLot.quantiteLue = quantiteLue;
        changementLot.datePeremption = DateIso::lire(lot->value(QStringLiteral("datePeremption")).toString());
        changementLot.variationX2 = variationX2;
        changementLot.garde = GardeLot::InchangeDepuisLecture;
        // Lots may hold halves: a count corrects whatever an older version left.
        changementLot.demiUnitesAdmises = true;
        changementLot.instant = instant;
        changementLot.horodatage = maintenant;
        const auto lotEcrit =
            m_lots.appliquerDansTransaction(txn, entrepriseId, etablissementId, changementLot);
        // The lot was found just above, so no result here means its guarded write did not go
        // through.
        if (!lotEcrit) {
            refuser(QStringLiteral("Impossible de mettre à jour le lot."));
        }
        // The quantity before is the rounded count, not the raw column, so that before plus
        // variation gives the quantity after.
        quantiteLotAvant = unites(avantX2);
        quantiteLotApres = lotEcrit->quantite;
    }

    const QString reference = QStringLiteral("AJU-%1").arg(micro);
    // Stays empty without a lot, and also when the lot's number is blank.
    const QString observation = numeroLot.isEmpty() ? QString() : QStringLiteral("Lot ") + numeroLot;

    ChangementStockProduit changement;
    changement.produitId = produitId;
    changement.lu = stockLu;
    changement.variationX2 = variationX2;
    // Guarded by the values read: a sale or another adjustment committed in between makes
    // the write match no row rather than overwrite it.
    changement.garde = GardeStock::InchangeDepuisLecture;
    // A reference into `changement`: the fields filled below travel with it to the stock write.
    MouvementStock& mouvement = changement.mouvement;
    mouvement.produitNom = nom;
    // A type given by the caller wins. Otherwise the sign decides, and since zero was refused
    // above, the second branch is always a decrease.
    mouvement.typeMouvement = typeMouvement.value_or(variationX2 > 0 ? QStringLiteral("ajustement_entree")
                                                                     : QStringLiteral("ajustement_sortie"));
    mouvement.dateMouvement = maintenant;
    mouvement.reference = reference;
    mouvement.sourceType = origineType;
    mouvement.sourceId = origineId;
    mouvement.motif = motif;
    mouvement.observation = observation;
    mouvement.dateCreation = maintenant;
    const auto stocke = m_stock.appliquerDansTransaction(txn, entrepriseId, etablissementId, changement);
    if (!stocke) {
        refuser(QStringLiteral("Le stock a changé pendant l’opération. Recommencez."));
    }

    // The aggregate tells the other devices what moved and from which quantities. For a stock of 3
    // and a variation of -1.5, referenceStock is 3, delta -1.5 and serverStockAfter 1.5.
    const QString aggregateSyncId = m_outbox.nouveauSyncId(QStringLiteral("stock-adjustment"));
    Json aggregat = Json::object();
    aggregat["schema"] = SyncStockAdjustmentAggregate::schema().toStdString();
    aggregat["version"] = SyncStockAdjustmentAggregate::version;
    aggregat["aggregateSyncId"] = aggregateSyncId.toStdString();
    aggregat["action"] = "adjustment";
    aggregat["reference"] = reference.toStdString();
    aggregat["productSyncId"] = produitSyncId.toStdString();
    aggregat["lotSyncId"] = lotSyncId ? Json(lotSyncId->toStdString()) : Json(nullptr);
    aggregat["referenceStock"] = unites(actuelX2);
    aggregat["referenceLotQuantity"] = nombreOuNull(quantiteLotAvant);
    aggregat["delta"] = unites(variationX2);
    aggregat["reason"] = motif.toStdString();
    aggregat["observation"] = observation.toStdString();
    aggregat["user"] = "";
    aggregat["occurredAt"] = maintenant.toStdString();
    aggregat["lossType"] = nullptr;
    aggregat["serverStockAfter"] = unites(nouveauX2);
    aggregat["serverLotQuantityAfter"] = nombreOuNull(quantiteLotApres);
    // Checked before it is queued or copied, on the complete object.
    SyncStockAdjustmentAggregate::validate(aggregat);

    // Queued through the same transaction, so that a rollback also withdraws the aggregate.
    m_outbox.enqueue(aggregateSyncId, QStringLiteral("stockAdjustmentAggregate"), entrepriseId,
                     etablissementId, txn, SyncOperation::Create, aggregat);

    // The payload is the same JSON as the one queued. appliedAtUtc is in UTC, whereas occurredAt
    // in the payload is the local text; lotId is null for a product without lots.
    txn.rawInsert(
        QStringLiteral("INSERT INTO stock_adjustments_sync (aggregateSyncId, action, reference, produitId, "
                       "lotId, variation, motif, payload, appliedAtUtc, entrepriseId, etablissementId) "
                       "VALUES (?, 'adjustment', ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {aggregateSyncId, reference, produitId, lotId ? QVariant(*lotId) : QVariant(), unites(variationX2),
         motif, QString::fromStdString(aggregat.dump()), DateIso::utc(instant), entrepriseId,
         etablissementId});
    return *stocke;
}

// The lot is always passed on, so a product not tracked by lots is refused. Three of the
// parameters are plain qint64 ids: swapping them compiles without an error.
MouvementStock StockAdjustmentService::ajusterStock(qint64 lotId, const QString& motifSaisi, qint64 produitId,
                                                    qint64 origineId, double variation) {
    m_autorisations.exiger(permissionAjustement());
    // The length limit applies here because this reason was typed by a person.
    const QString motif = TexteSaisi::exiger(motifSaisi, TexteSaisi::Genre::Note, TexteSaisi::longueurMotif,
                                             QStringLiteral("Le motif"));
    const auto connexion = m_db.database();
    DetailsEntreeAudit details;
    details.entiteType = QStringLiteral("produit");
    details.entiteId = produitId;
    details.nouvellesValeurs =
        QVariantMap{{QStringLiteral("variation"), variation}, {QStringLiteral("lotId"), lotId}};
    // The entry commits with the adjustment, or neither does.
    return connexion->transaction([&](DatabaseExecutor& txn) {
        // A refusal leaves the lambda as an exception, so the audit entry below is reached only
        // once the adjustment has been written.
        const MouvementStock mouvement = ajusterDansTransaction(
            txn, motif, produitId, origineId, QStringLiteral("ajustement_lot"), variation, lotId);
        m_journal.enregistrerDansTransaction(txn, QStringLiteral("ajustement"),
                                             QStringLiteral("Ajustement manuel de stock : ") + motif,
                                             QStringLiteral("stock"), details);
        return mouvement;
    });
}

} // namespace zelvan
