/*
 * Replays stock adjustments and transfers between establishments, received through sync, on the
 * local database inside the caller's transaction. Each projection skips an aggregate it has
 * already recorded, checks the payload against local stock, moves the product and its lots,
 * journals the movement and records the aggregate last. With appliquerStock false, the rows and
 * journal lines are written but the stock figures stay put. Refusals throw ZelvanException partway
 * through, so the caller must roll back on a throw. An adjustment of this device that the server
 * refused can also be reversed here.
 */
#include "stock/projections_stock_entrantes.h"

#include "core/horloge.h"
#include "core/valeur_ligne.h"
#include "core/zelvan_exception.h"
#include "stock/figures_serveur.h"
#include "stock/mouvement_lot.h"
#include "stock/mouvement_stock_produit.h"
#include "stock/mouvement_stock_service.h"
#include "sync/agregats_appliques.h"
#include "sync/stock_non_acquitte.h"
#include "sync/sync_json_lecture.h"
#include "sync/sync_stock_adjustment_aggregate.h"
#include "sync/sync_stock_transfer_aggregate.h"

#include <QDateTime>
#include <cmath>

namespace zelvan {

namespace {

using nlohmann::ordered_json;
using sync_json::texte;

// Absorbs floating-point noise when a payload figure is compared with a local one. Local figures
// are counted in halves, so a real difference of 0.5 is far above it.
constexpr double tolerance = 0.000001;
const QString typeAjustement = QStringLiteral("stockAdjustmentAggregate");
const QString typeTransfert = QStringLiteral("stockTransferAggregate");

// The code after a failed check dereferences optionals straight away and relies on this function
// not returning.
[[noreturn]] void refuser(const QString& message) {
    throw ZelvanException(message);
}

// A figure that cannot be read counts as 0.0, so required fields have to be caught by the
// aggregate's validate call, not here.
double nombre(const ordered_json& objet, const char* cle) {
    return sync_json::nombre(objet, cle).value_or(0.0);
}

// Returns a reference, so the empty fallback has to be static: a local array would be gone before
// the caller's loop starts. An absent key or a value that is not an array simply gives no
// iterations.
const ordered_json& liste(const ordered_json& objet, const char* cle) {
    static const ordered_json vide = ordered_json::array();
    const auto it = objet.find(cle);
    return it != objet.end() && it->is_array() ? *it : vide;
}

// Reads the system clock directly and not the injected Horloge. It stamps when a row was written
// here, as opposed to when the adjustment happened.
QString maintenantUtc() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Figures with the suffix X2 count half units, so that halves stay exact integers: 5 becomes 2.5.
double unites(qint64 x2) {
    return static_cast<double>(x2) / 2.0;
}

// The local figure the server knows: the stored one less this device's pending aggregates.
double figureConnue(qint64 stockeX2, qint64 enAttenteX2) {
    // Example: 14 halves stored with -4 pending gives 18 halves, so the server is expected to know
    // 9 units while this device already shows 7.
    return unites(stockeX2 - enAttenteX2);
}

// The product is part of the key, so a lot that exists but belongs to another product counts as
// not found.
std::optional<SqlRow> lireLot(DatabaseExecutor& transaction, const QString& syncId, qint64 produitId,
                              qint64 entrepriseId, qint64 etablissementId) {
    return transaction.firstRow(
        QStringLiteral("SELECT id, quantiteDisponible, datePeremption FROM lots WHERE syncId = ? "
                       "AND produitId = ? AND entrepriseId = ? AND etablissementId = ?"),
        {syncId, produitId, entrepriseId, etablissementId});
}

// Builds the descriptive part of the journal line only. Product id, direction, quantity and the
// before and after stock are left to the step that uses it. `delta` serves for its sign alone, so
// its unit does not matter.
MouvementStock mouvementAjustement(const ordered_json& a, const QString& nomProduit, const QString& instant,
                                   double delta) {
    MouvementStock m;
    m.produitNom = nomProduit;
    const QString perte = texte(a, "lossType");
    // The sign is tested first: an increase is an entry whatever lossType says. A decrease takes
    // the loss type as its movement type only for the two known values, and any other text falls
    // back to a plain exit.
    m.typeMouvement = delta > 0 ? QStringLiteral("ajustement_entree")
                      : (perte == QLatin1String("peremption") || perte == QLatin1String("destruction"))
                          ? perte
                          : QStringLiteral("ajustement_sortie");
    m.dateMouvement = texte(a, "occurredAt");
    m.dateCreation = instant;
    m.reference = texte(a, "reference");
    m.sourceType = sync_json::egal(a, "action", "loss") ? QStringLiteral("perte_stock")
                                                        : QStringLiteral("ajustement_manuel");
    m.motif = texte(a, "reason");
    m.observation = texte(a, "observation");
    m.utilisateur = texte(a, "user");
    return m;
}

// The journal's line of a change whose stock does not move (a first snapshot).
MouvementStock sansMouvement(MouvementStock m, qint64 produitId, double quantiteSignee, double avant,
                             double apres) {
    // The sign is carried by `sens` and the quantity is stored positive: -1.5 gives "sortie", 1.5
    // and 3 halves. A zero quantity is labelled "sortie" too.
    m.produitId = produitId;
    m.sens = quantiteSignee > 0 ? QStringLiteral("entree") : QStringLiteral("sortie");
    m.quantite = std::abs(quantiteSignee);
    m.quantiteX2 = std::llround(std::abs(quantiteSignee) * 2.0);
    m.stockAvant = avant;
    m.stockApres = apres;
    m.stockAvantX2 = std::llround(avant * 2.0);
    m.stockApresX2 = std::llround(apres * 2.0);
    return m;
}

} // namespace

ProjectionAjustementEntrante::ProjectionAjustementEntrante(MouvementStockService& mouvements,
                                                           Horloge& horloge)
    : m_mouvements(mouvements), m_horloge(horloge) {}

QString ProjectionAjustementEntrante::typeEntite() const {
    return typeAjustement;
}

// Applies one incoming adjustment. The lot is moved before the product, the product's movement
// comes next because a loss row refers to its id, and the row in stock_adjustments_sync closes the
// work. The checks are spread between the writes, so a refusal can come after the lot has already
// changed.
void ProjectionAjustementEntrante::appliquerDansTransaction(DatabaseExecutor& transaction,
                                                            const SyncRemoteChange& changement,
                                                            qint64 entrepriseId, qint64 etablissementId,
                                                            bool appliquerStock) {
    if (changement.operation == SyncOperation::Delete)
        refuser(QStringLiteral("Un ajustement synchronisé ne peut pas être supprimé."));
    const ordered_json a = AgregatsAppliques::json(changement.data);
    SyncStockAdjustmentAggregate::validate(a);
    // The duplicate check below relies on entityId alone. If the payload could carry another
    // identity, the same adjustment could be applied twice under two ids.
    if (texte(a, "aggregateSyncId") != changement.entityId)
        refuser(QStringLiteral("Identité d’ajustement incohérente."));
    // Applied already, or made on this device, whose writer records it in the same table.
    if (transaction.scalar(QStringLiteral("SELECT id FROM stock_adjustments_sync WHERE entrepriseId = ? AND "
                                          "etablissementId = ? AND aggregateSyncId = ?"),
                           {entrepriseId, etablissementId, changement.entityId}))
        return;

    const QString productSyncId = texte(a, "productSyncId");
    const auto produit = transaction.firstRow(
        QStringLiteral(
            "SELECT id, nom, stock, stockX2 FROM produits WHERE syncId = ? AND entrepriseId = ? AND "
            "etablissementId = ?"),
        {productSyncId, entrepriseId, etablissementId});
    if (!produit)
        refuser(QStringLiteral("Produit d’ajustement introuvable."));
    const qint64 produitId = produit->value(QStringLiteral("id")).toLongLong();
    // Both stored forms of the stock are kept as read, because the product change further down
    // hands them back along with its guard.
    const StockProduitLu lu{produit->value(QStringLiteral("stock")),
                            produit->value(QStringLiteral("stockX2"))};
    const double delta = nombre(a, "delta");
    // The movement is done in half units: a delta of -1.5 becomes -3.
    const qint64 deltaX2 = std::llround(delta * 2.0);
    const double referenceStock = nombre(a, "referenceStock");
    // The sender computed its delta from referenceStock, so this device must start from the same
    // figure once its own pending operations are set aside. With 7 units stored and -2 pending,
    // the known figure is 9: a reference of 9 passes and a reference of 7 is refused. A snapshot
    // moves no stock and skips the check.
    if (appliquerStock &&
        std::abs(figureConnue(lu.x2(), StockNonAcquitte::produitX2(transaction, entrepriseId, etablissementId,
                                                                   productSyncId)) -
                 referenceStock) > tolerance)
        refuser(QStringLiteral("Référence de stock d’ajustement obsolète."));

    // Stays an invalid QVariant when the adjustment names no lot, and is bound that way in the
    // inserts below.
    QVariant lotId;
    const QString lotSyncId = texte(a, "lotSyncId");
    if (!lotSyncId.isEmpty()) {
        const auto lot = lireLot(transaction, lotSyncId, produitId, entrepriseId, etablissementId);
        if (!lot)
            refuser(QStringLiteral("Lot d’ajustement introuvable."));
        // The lot must exist even when stock is not applied, since the loss and adjustment rows
        // store its local id.
        lotId = lot->value(QStringLiteral("id"));
        if (appliquerStock) {
            const QVariant quantiteLue = lot->value(QStringLiteral("quantiteDisponible"));
            const qint64 luX2 = std::llround(quantiteLue.toDouble() * 2.0);
            // Same comparison as for the product, on the lot's own pending operations. A lot can
            // be out of step while the product total still matches.
            if (std::abs(figureConnue(luX2, StockNonAcquitte::lotX2(transaction, entrepriseId,
                                                                    etablissementId, lotSyncId)) -
                         nombre(a, "referenceLotQuantity")) > tolerance)
                refuser(QStringLiteral("Référence de lot d’ajustement obsolète."));
            // Tested on the stored quantity, pending operations included, and not on the figure
            // known to the server: 2 halves with a variation of -3 is refused.
            if (luX2 + deltaX2 < 0)
                refuser(QStringLiteral("Stock lot insuffisant."));
            ChangementLot changementLot;
            changementLot.lotId = lotId.toLongLong();
            changementLot.produitId = produitId;
            changementLot.quantiteLue = quantiteLue;
            changementLot.datePeremption =
                ValeurLigne::dateOptionnelle(*lot, QStringLiteral("datePeremption"));
            changementLot.variationX2 = deltaX2;
            changementLot.garde = GardeLot::InchangeDepuisLecture;
            // The variation is counted in halves, so an odd count such as 3 has to be accepted by
            // the lot.
            changementLot.demiUnitesAdmises = true;
            changementLot.instant = m_horloge.maintenant();
            // The timestamp written with the lot is the moment the adjustment happened, while
            // `instant` above is this device's present moment.
            changementLot.horodatage = texte(a, "occurredAt");
            if (!MouvementLot{}.appliquerDansTransaction(transaction, entrepriseId, etablissementId,
                                                         changementLot))
                refuser(QStringLiteral("Stock lot insuffisant."));
        }
    }

    const QString instant = maintenantUtc();
    const MouvementStock modele =
        mouvementAjustement(a, produit->value(QStringLiteral("nom")).toString(), instant, delta);
    // Kept outside both branches because a loss row links to the movement's id, whichever way the
    // movement was written.
    std::optional<MouvementStock> mouvement;
    // A delta too small to make half a unit also goes to the other branch: 0.2 doubles to 0.4 and
    // rounds to 0, so there is nothing to move.
    if (appliquerStock && deltaX2 != 0) {
        if (lu.x2() + deltaX2 < 0)
            refuser(QStringLiteral("Stock insuffisant."));
        ChangementStockProduit changement_;
        changement_.produitId = produitId;
        changement_.lu = lu;
        changement_.variationX2 = deltaX2;
        changement_.garde = GardeStock::InchangeDepuisLecture;
        changement_.mouvement = modele;
        mouvement = MouvementStockProduit(m_mouvements)
                        .appliquerDansTransaction(transaction, entrepriseId, etablissementId, changement_);
        if (!mouvement)
            refuser(QStringLiteral("Stock insuffisant."));
    } else {
        // The journal still gets its line, built from the payload's figures and not from local
        // stock: a reference of 10 with a delta of -2 is written as 10 before and 8 after.
        mouvement = m_mouvements.insererMouvementDansTransactionPourContexte(
            transaction, sansMouvement(modele, produitId, delta, referenceStock, referenceStock + delta),
            entrepriseId, etablissementId);
    }

    // A loss also gets its own row, with a positive quantity. Unit cost and loss value are written
    // as 0 and the lot number as empty text, so these columns say nothing about an incoming loss.
    if (sync_json::egal(a, "action", "loss")) {
        transaction.rawInsert(
            QStringLiteral(
                "INSERT INTO pertes_stock (reference, produitId, produitNom, lotId, numeroLot, type, "
                "quantite, "
                "coutUnitaire, valeurPerte, motif, observation, utilisateur, mouvementId, dateCreation, "
                "entrepriseId, etablissementId) VALUES (?, ?, ?, ?, '', ?, ?, 0, 0, ?, ?, ?, ?, ?, ?, ?)"),
            {texte(a, "reference"), produitId, produit->value(QStringLiteral("nom")), lotId,
             texte(a, "lossType"), std::abs(delta), texte(a, "reason"), texte(a, "observation"),
             texte(a, "user"), mouvement && mouvement->id ? QVariant(*mouvement->id) : QVariant(),
             texte(a, "occurredAt"), entrepriseId, etablissementId});
    }
    // This row is what the check near the top looks for, so it makes a second delivery of the same
    // change harmless. It goes in last, once the lot, product, journal and loss steps have
    // succeeded.
    transaction.rawInsert(
        QStringLiteral(
            "INSERT INTO stock_adjustments_sync (aggregateSyncId, action, reference, produitId, lotId, "
            "variation, motif, payload, appliedAtUtc, entrepriseId, etablissementId) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {changement.entityId, texte(a, "action"), texte(a, "reference"), produitId, lotId, delta,
         texte(a, "reason"), AgregatsAppliques::texte(a), instant, entrepriseId, etablissementId});
}

// Undoes a local adjustment when the server's side is kept, by applying the opposite variation to
// the lot and the product and journaling it as a new movement. Everything comes from the local
// payload; the entity id and the server's version are not needed.
void ProjectionAjustementEntrante::garderServeurDansTransaction(
    DatabaseExecutor& transaction, const QString& entiteId, const QVariantMap& donneesLocales,
    const std::optional<SyncRemoteChange>& versionServeur, qint64 entrepriseId, qint64 etablissementId) {
    (void)entiteId;
    (void)versionServeur;
    const ordered_json a = AgregatsAppliques::json(donneesLocales);
    // The opposite of what was applied: a local loss of 2 units, delta -2, gives back +4 halves.
    const qint64 retourX2 = -std::llround(nombre(a, "delta") * 2.0);
    if (retourX2 == 0)
        return;
    const auto produit = transaction.firstRow(
        QStringLiteral(
            "SELECT id, nom, stock, stockX2 FROM produits WHERE syncId = ? AND entrepriseId = ? AND "
            "etablissementId = ?"),
        {texte(a, "productSyncId"), entrepriseId, etablissementId});
    // With the product gone there is no stock to correct, so this returns quietly where the
    // incoming path refuses.
    if (!produit)
        return;
    const qint64 produitId = produit->value(QStringLiteral("id")).toLongLong();
    const QString lotSyncId = texte(a, "lotSyncId");
    if (!lotSyncId.isEmpty()) {
        // A lot that no longer exists is passed over and the product is still corrected. A lot
        // that exists but cannot take the variation stops the whole reversal.
        if (const auto lot = lireLot(transaction, lotSyncId, produitId, entrepriseId, etablissementId)) {
            ChangementLot retourLot;
            retourLot.lotId = lot->value(QStringLiteral("id")).toLongLong();
            retourLot.produitId = produitId;
            retourLot.quantiteLue = lot->value(QStringLiteral("quantiteDisponible"));
            retourLot.datePeremption = ValeurLigne::dateOptionnelle(*lot, QStringLiteral("datePeremption"));
            // Unlike the incoming path, this change sets no guard of its own and keeps the default
            // one of ChangementLot.
            retourLot.variationX2 = retourX2;
            retourLot.demiUnitesAdmises = true;
            retourLot.instant = m_horloge.maintenant();
            retourLot.horodatage = m_horloge.texteLocal();
            if (!MouvementLot{}.appliquerDansTransaction(transaction, entrepriseId, etablissementId,
                                                         retourLot))
                refuser(QStringLiteral("Stock lot insuffisant."));
        }
    }
    const QString instant = maintenantUtc();
    ChangementStockProduit retour;
    retour.produitId = produitId;
    retour.lu = {produit->value(QStringLiteral("stock")), produit->value(QStringLiteral("stockX2"))};
    retour.variationX2 = retourX2;
    // Giving units back needs no check, but taking back a refused increase requires the stock to
    // be there still: units from a +5 may have left since.
    retour.garde = retourX2 < 0 ? GardeStock::Suffisant : GardeStock::Aucune;
    // A count of halves is passed where the other caller passes units. That works because only the
    // sign is read.
    retour.mouvement = mouvementAjustement(a, produit->value(QStringLiteral("nom")).toString(), instant,
                                           static_cast<double>(retourX2));
    // These fields replace what the original payload would give. Without that, reversing a loss
    // would be journaled with the source "perte_stock" and look like another loss. Reference,
    // observation and user stay those of the original adjustment.
    retour.mouvement.typeMouvement =
        retourX2 > 0 ? QStringLiteral("ajustement_entree") : QStringLiteral("ajustement_sortie");
    retour.mouvement.sourceType = QStringLiteral("ajustement_manuel");
    retour.mouvement.dateMouvement = m_horloge.texteLocal();
    retour.mouvement.motif = QStringLiteral("Ajustement refusé par le serveur");
    if (!MouvementStockProduit(m_mouvements)
             .appliquerDansTransaction(transaction, entrepriseId, etablissementId, retour))
        refuser(QStringLiteral("Stock insuffisant."));
}

ProjectionTransfertEntrante::ProjectionTransfertEntrante(MouvementStockService& mouvements, Horloge& horloge)
    : m_mouvements(mouvements), m_horloge(horloge) {}

QString ProjectionTransfertEntrante::typeEntite() const {
    return typeTransfert;
}

// Applies the side of a transfer that belongs to the current establishment. The header, lines and
// lot allocations are shared by both sides and written once, while stock, lots and journal are
// handled for the local side only. Lines are processed one after the other, each reading its
// products again so as to see what earlier lines have changed.
void ProjectionTransfertEntrante::appliquerDansTransaction(DatabaseExecutor& transaction,
                                                           const SyncRemoteChange& changement,
                                                           qint64 entrepriseId, qint64 etablissementId,
                                                           bool appliquerStock) {
    if (changement.operation == SyncOperation::Delete)
        refuser(QStringLiteral("Un transfert synchronisé ne peut pas être supprimé."));
    // Looked up for this establishment, so the other side having applied the transfer on the same
    // device does not count as done here.
    if (AgregatsAppliques::lire(transaction, typeTransfert, changement.entityId, entrepriseId,
                                etablissementId))
        return;
    const ordered_json t = AgregatsAppliques::json(changement.data);
    SyncStockTransferAggregate::validate(t);
    if (texte(t, "aggregateSyncId") != changement.entityId)
        refuser(QStringLiteral("Identité d’agrégat transfert incohérente."));
    // Ties the numeric id of the current context to the enterprise named in the payload, before
    // any establishment is looked up under it.
    if (!transaction.scalar(QStringLiteral("SELECT id FROM entreprises WHERE id = ? AND uuid = ?"),
                            {entrepriseId, texte(t, "enterpriseUuid")}))
        refuser(QStringLiteral("Entreprise du transfert incohérente."));
    const QString uuidSource = texte(t, "sourceEstablishmentUuid");
    const QString uuidDestination = texte(t, "destinationEstablishmentUuid");
    qint64 sourceId = 0;
    qint64 destinationId = 0;
    int trouves = 0;
    transaction.rawQueryEach(
        QStringLiteral("SELECT id, uuid FROM etablissements WHERE uuid IN (?, ?) AND entrepriseId = ?"),
        {uuidSource, uuidDestination, entrepriseId}, [&](const SqlRowView& l) {
            ++trouves;
            if (l.text(1) == uuidSource)
                sourceId = l.integer(0);
            if (l.text(1) == uuidDestination)
                destinationId = l.integer(0);
        });
    // Both establishments must be found in this enterprise. A transfer from an establishment to
    // itself matches a single row and is refused by the count, even though both ids were set.
    if (trouves != 2 || sourceId == 0 || destinationId == 0)
        refuser(QStringLiteral("Établissement du transfert introuvable ou hors entreprise."));
    // From here on this flag picks the payload keys, the product, the lots and the sign of the
    // movement.
    const bool cote_source = etablissementId == sourceId;
    if (!cote_source && etablissementId != destinationId)
        refuser(QStringLiteral("Transfert publié dans un contexte non concerné."));

    // A device serving both establishments wrote the shared rows with the other side: they
    // are not written twice, and this side still moves its own stock.
    const QString occurredAt = texte(t, "occurredAt");
    // Searched by enterprise only, unlike the duplicate check above, precisely to find a header
    // already written for the other establishment.
    const auto existant = transaction.scalar(
        QStringLiteral("SELECT id FROM transferts_stock WHERE entrepriseId = ? AND aggregateSyncId = ?"),
        {entrepriseId, changement.entityId});
    const bool lignesPartagees = existant.has_value();
    const qint64 transfertId =
        existant ? existant->toLongLong()
                 : transaction.rawInsert(
                       QStringLiteral(
                           "INSERT INTO transferts_stock (aggregateSyncId, reference, entrepriseId, "
                           "etablissementSourceId, etablissementDestinationId, dateTransfert, dateCreation, "
                           "statut, motif, observation, utilisateur, payload) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, 'VALIDE', ?, ?, ?, ?)"),
                       {changement.entityId, texte(t, "reference"), entrepriseId, sourceId, destinationId,
                        occurredAt, occurredAt, texte(t, "reason"), texte(t, "observation"), texte(t, "user"),
                        AgregatsAppliques::texte(t)});

    MouvementStockProduit stock(m_mouvements);
    const QDateTime maintenant = m_horloge.maintenant();
    const char* avantCle = cote_source ? "sourceStockBefore" : "destinationStockBefore";
    const char* apresCle = cote_source ? "sourceStockAfter" : "destinationStockAfter";
    for (const auto& ligne : liste(t, "lines")) {
        // Each product is searched in its own establishment. Both are required although only one
        // moves, because the shared detail row stores the two local ids.
        const auto lireProduit = [&](const char* cle, qint64 etablissement) {
            return transaction.firstRow(
                QStringLiteral("SELECT id, nom, stock, stockX2 FROM produits WHERE syncId = ? "
                               "AND entrepriseId = ? AND etablissementId = ?"),
                {texte(ligne, cle), entrepriseId, etablissement});
        };
        const auto source = lireProduit("sourceProductSyncId", sourceId);
        const auto destination = lireProduit("destinationProductSyncId", destinationId);
        if (!source || !destination)
            refuser(QStringLiteral("Produit source ou destination du transfert introuvable."));
        const SqlRow& local = cote_source ? *source : *destination;
        const qint64 localId = local.value(QStringLiteral("id")).toLongLong();
        const QString localSyncId =
            texte(ligne, cote_source ? "sourceProductSyncId" : "destinationProductSyncId");
        const double avant = nombre(ligne, avantCle);
        const double apres = nombre(ligne, apresCle);
        const double quantite = nombre(ligne, "quantity");

        MouvementStock modele;
        modele.produitNom = local.value(QStringLiteral("nom")).toString();
        modele.typeMouvement =
            cote_source ? QStringLiteral("transfert_sortie") : QStringLiteral("transfert_entree");
        modele.dateMouvement = occurredAt;
        modele.dateCreation = occurredAt;
        modele.reference = texte(t, "reference");
        modele.sourceType = QStringLiteral("transfert");
        modele.sourceId = transfertId;
        modele.motif = texte(t, "reason");
        modele.observation = texte(t, "observation");
        modele.utilisateur = texte(t, "user");

        // Tells whether setting the stock already produced a journal line, so that each line of
        // the transfer is journaled exactly once.
        bool journalise = false;
        if (appliquerStock) {
            const StockProduitLu lu{local.value(QStringLiteral("stock")),
                                    local.value(QStringLiteral("stockX2"))};
            // The "before" figure must match what the server knows of this device. With 8 stored
            // and -2 pending, the known figure is 10, which fits a transfer going from 10 to 7.
            if (std::abs(figureConnue(lu.x2(), StockNonAcquitte::produitX2(transaction, entrepriseId,
                                                                           etablissementId, localSyncId)) -
                         avant) > tolerance)
                refuser(QStringLiteral("Référence locale du transfert obsolète."));
            // Only noise below zero is forgiven: -0.0000001 is raised to 0 by the max below, while
            // -0.5 is refused.
            if (apres < -tolerance)
                refuser(QStringLiteral("Projection de transfert négative."));
            // Receives the resulting stock and not a variation: 7 in a transfer of 3 from 10. The
            // returned movement, when there is one, means the journal line exists.
            journalise = FiguresServeur::fixerProduit(
                             stock, transaction, entrepriseId, etablissementId, localId, localSyncId,
                             std::max(apres, 0.0), modele, QString(), std::nullopt,
                             QStringLiteral("Projection de stock distante non appliquee."))
                             .mouvement.has_value();
        }
        // Stays 0 when the rows are shared, which is harmless because the allocation inserts that
        // would use it are skipped by the same flag.
        qint64 detailId = 0;
        if (!lignesPartagees) {
            detailId = transaction.rawInsert(
                QStringLiteral(
                    "INSERT INTO details_transferts_stock (transfertId, lineSyncId, sourceProduitId, "
                    "destinationProduitId, sourceProductSyncId, destinationProductSyncId, quantite, "
                    "sourceStockAvant, sourceStockApres, destinationStockAvant, destinationStockApres) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {transfertId, texte(ligne, "lineSyncId"), source->value(QStringLiteral("id")),
                 destination->value(QStringLiteral("id")), texte(ligne, "sourceProductSyncId"),
                 texte(ligne, "destinationProductSyncId"), quantite, nombre(ligne, "sourceStockBefore"),
                 nombre(ligne, "sourceStockAfter"), nombre(ligne, "destinationStockBefore"),
                 nombre(ligne, "destinationStockAfter")});
        }
        for (const auto& allocation : liste(ligne, "lotAllocations")) {
            // Lots are read again for every allocation, so when two allocations share a lot, the
            // second is checked against the quantity the first one left.
            const auto lotSource =
                lireLot(transaction, texte(allocation, "sourceLotSyncId"),
                        source->value(QStringLiteral("id")).toLongLong(), entrepriseId, sourceId);
            const auto lotDestination =
                lireLot(transaction, texte(allocation, "destinationLotSyncId"),
                        destination->value(QStringLiteral("id")).toLongLong(), entrepriseId, destinationId);
            // Both lots must exist under their own product and establishment, even when no stock
            // is applied, as the allocation row refers to both.
            if (!lotSource || !lotDestination)
                refuser(QStringLiteral("Lot source ou destination du transfert introuvable."));
            const SqlRow& lotLocal = cote_source ? *lotSource : *lotDestination;
            const QString lotSyncId =
                texte(allocation, cote_source ? "sourceLotSyncId" : "destinationLotSyncId");
            const double lotAvant =
                nombre(allocation, cote_source ? "sourceQuantityBefore" : "destinationQuantityBefore");
            const double lotApres =
                nombre(allocation, cote_source ? "sourceQuantityAfter" : "destinationQuantityAfter");
            if (appliquerStock) {
                const qint64 luX2 =
                    std::llround(lotLocal.value(QStringLiteral("quantiteDisponible")).toDouble() * 2.0);
                // The lot goes through the same test as the product, with its own before quantity
                // and its own pending operations.
                if (std::abs(figureConnue(luX2, StockNonAcquitte::lotX2(transaction, entrepriseId,
                                                                        etablissementId, lotSyncId)) -
                             lotAvant) > tolerance)
                    refuser(QStringLiteral("Référence locale de lot transfert obsolète."));
                // The order of the two conditions counts: a clearly negative result is refused
                // before fixerLot is called, and only a tiny negative remainder reaches the max
                // and becomes 0.
                if (lotApres < -tolerance ||
                    !FiguresServeur::fixerLot(transaction, lotLocal.value(QStringLiteral("id")).toLongLong(),
                                              localId, lotSyncId, std::max(lotApres, 0.0), entrepriseId,
                                              etablissementId, maintenant, occurredAt, QString()))
                    refuser(QStringLiteral("Projection de transfert négative."));
            }
            if (!lignesPartagees) {
                transaction.rawInsert(
                    QStringLiteral(
                        "INSERT INTO details_transferts_stock_lots (detailTransfertId, allocationSyncId, "
                        "sourceLotId, destinationLotId, sourceLotSyncId, destinationLotSyncId, quantite, "
                        "sourceQuantiteAvant, sourceQuantiteApres, destinationQuantiteAvant, "
                        "destinationQuantiteApres) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {detailId, texte(allocation, "allocationSyncId"), lotSource->value(QStringLiteral("id")),
                     lotDestination->value(QStringLiteral("id")), texte(allocation, "sourceLotSyncId"),
                     texte(allocation, "destinationLotSyncId"), nombre(allocation, "quantity"),
                     nombre(allocation, "sourceQuantityBefore"), nombre(allocation, "sourceQuantityAfter"),
                     nombre(allocation, "destinationQuantityBefore"),
                     nombre(allocation, "destinationQuantityAfter")});
            }
        }
        // Reached when stock is not applied, or when setting it returned no movement. The sign
        // gives the direction: 3 units leaving the source are passed as -3 and journaled as an
        // exit with the payload's before and after figures.
        if (!journalise) {
            m_mouvements.insererMouvementDansTransactionPourContexte(
                transaction, sansMouvement(modele, localId, cote_source ? -quantite : quantite, avant, apres),
                entrepriseId, etablissementId);
        }
    }
    // Recorded last and for this establishment only, which is what the check at the top looks for.
    // The other side can still apply its own half later.
    AgregatsAppliques::enregistrer(transaction, typeTransfert, changement.entityId, t, entrepriseId,
                                   etablissementId);
}

} // namespace zelvan
