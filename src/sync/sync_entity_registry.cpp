/*
 * Holds the fixed table of the entity types that can be synchronised and answers questions about
 * it by type name. An entry ties a type to a local table, an identifying key, the names of its
 * payload fields and a rank. entries() builds the table once and the other methods read it:
 * definition() and supports() scan it as written, while orderedTypes() sorts a copy by rank.
 * Nothing adds a type at run time, so ServicesSync can only register projections for types written
 * here.
 */
#include "sync/sync_entity_registry.h"

#include "core/zelvan_exception.h"

#include <algorithm>

namespace zelvan {

// The rank decides the order of synchronisation, not the place in the list: enterpriseSecurity is
// written last, but its rank of 25 puts it between establishment (20) and businessSetting (30). A
// new type needs a rank above those of the types it refers to, as productCode (60) and batch (80)
// come after product (50). The ranks leave gaps, so a type can be inserted without renumbering the
// others.
const QList<SyncEntityDefinition>& SyncEntityRegistry::entries() {
    // Values are matched to members by position, so two swapped strings still compile. The last
    // boolean is written only for the aggregates and enterpriseSecurity; the other entries leave
    // it to its default. Names here are repeated elsewhere and must change together:
    // StockNonAcquitte's SQL spells out the sale, purchase, inventory and adjustment types and
    // keys such as lines, delta, productSyncId and lotSyncId, and the enterpriseSecurity fields
    // are the same keys that SyncEnterpriseSecurityAggregate admits.
    static const QList<SyncEntityDefinition> definitions{
        {QStringLiteral("enterprise"),
         QStringLiteral("entreprises"),
         QStringLiteral("uuid"),
         // The logo path stays on the device: it names a local file.
         {QStringLiteral("uuid"), QStringLiteral("raisonSociale"), QStringLiteral("nomCommercial"),
          QStringLiteral("niu"), QStringLiteral("rccm"), QStringLiteral("telephone"), QStringLiteral("email"),
          QStringLiteral("siteWeb"), QStringLiteral("adresse"), QStringLiteral("ville"),
          QStringLiteral("pays"), QStringLiteral("devise"), QStringLiteral("fuseauHoraire"),
          QStringLiteral("actif"), QStringLiteral("dateCreation"), QStringLiteral("dateModification")},
         10,
         false},
        {QStringLiteral("establishment"),
         QStringLiteral("etablissements"),
         QStringLiteral("uuid"),
         // `entrepriseUuid` is not a column: senders add it so that the receiver finds the
         // enterprise by its identity.
         {QStringLiteral("uuid"), QStringLiteral("entrepriseUuid"), QStringLiteral("code"),
          QStringLiteral("nom"), QStringLiteral("adresse"), QStringLiteral("telephone"),
          QStringLiteral("email"), QStringLiteral("responsable"), QStringLiteral("principal"),
          QStringLiteral("actif"), QStringLiteral("dateCreation"), QStringLiteral("dateModification")},
         20,
         false},
        {QStringLiteral("businessSetting"),
         QStringLiteral("parametres"),
         QStringLiteral("cle"),
         {QStringLiteral("cle"), QStringLiteral("valeur"), QStringLiteral("dateModification")},
         30,
         false},
        {QStringLiteral("product"),
         QStringLiteral("produits"),
         QStringLiteral("syncId"),
         // `venteDemiUnite` travels so that a product sold by halves on one till is sold the
         // same way on the others; `stockX2` stays local (the receiver derives it from `stock`).
         {QStringLiteral("id"), QStringLiteral("syncId"), QStringLiteral("nom"), QStringLiteral("categorie"),
          QStringLiteral("prixAchat"), QStringLiteral("prixVente"), QStringLiteral("stock"),
          QStringLiteral("codeBarres"), QStringLiteral("stockMinimum"), QStringLiteral("stockMaximum"),
          QStringLiteral("actif"), QStringLiteral("unite"), QStringLiteral("marque"),
          QStringLiteral("emplacement"), QStringLiteral("suiviLots"), QStringLiteral("venteDemiUnite"),
          QStringLiteral("entrepriseId"), QStringLiteral("etablissementId")},
         50,
         true},
        {QStringLiteral("productCode"),
         QStringLiteral("codes_produits"),
         QStringLiteral("syncId"),
         // `produitSyncId` is not a column: senders add it so that the receiver finds the
         // product by its identifier.
         {QStringLiteral("id"), QStringLiteral("syncId"), QStringLiteral("produitSyncId"),
          QStringLiteral("code"), QStringLiteral("codeNormalise"), QStringLiteral("typeCode"),
          QStringLiteral("estPrincipal"), QStringLiteral("source"), QStringLiteral("actif"),
          QStringLiteral("dateCreation"), QStringLiteral("dateModification"), QStringLiteral("entrepriseId"),
          QStringLiteral("etablissementId")},
         60,
         true},
        {QStringLiteral("batch"),
         QStringLiteral("lots"),
         QStringLiteral("syncId"),
         {QStringLiteral("id"), QStringLiteral("syncId"), QStringLiteral("produitSyncId"),
          QStringLiteral("numeroLot"), QStringLiteral("quantiteDisponible"), QStringLiteral("dateEntree"),
          QStringLiteral("dateFabrication"), QStringLiteral("datePeremption"), QStringLiteral("prixAchat"),
          QStringLiteral("statut"), QStringLiteral("dateCreation"), QStringLiteral("dateModification"),
          QStringLiteral("entrepriseId"), QStringLiteral("etablissementId")},
         80,
         true},
        // Sales name their customer by this identifier, so customers travel first.
        {QStringLiteral("client"),
         QStringLiteral("clients"),
         QStringLiteral("syncId"),
         {QStringLiteral("adresse"), QStringLiteral("dateCreation"), QStringLiteral("dateModification"),
          QStringLiteral("email"), QStringLiteral("entrepriseId"), QStringLiteral("etablissementId"),
          QStringLiteral("id"), QStringLiteral("nom"), QStringLiteral("observations"),
          QStringLiteral("syncId"), QStringLiteral("telephone"), QStringLiteral("whatsapp")},
         85,
         true},
        // Purchases name their supplier by this identifier, so suppliers travel before them.
        {QStringLiteral("supplier"),
         QStringLiteral("fournisseurs"),
         QStringLiteral("syncId"),
         {QStringLiteral("id"), QStringLiteral("syncId"), QStringLiteral("nom"),
          QStringLiteral("contactPrincipal"), QStringLiteral("telephone"), QStringLiteral("whatsapp"),
          QStringLiteral("email"), QStringLiteral("adresse"), QStringLiteral("observations"),
          QStringLiteral("dateCreation"), QStringLiteral("dateModification"), QStringLiteral("entrepriseId"),
          QStringLiteral("etablissementId")},
         86,
         true},
        {QStringLiteral("saleAggregate"),
         QStringLiteral("ventes_groupes"),
         QStringLiteral("reference"),
         {QStringLiteral("schema"), QStringLiteral("version"), QStringLiteral("aggregateSyncId"),
          QStringLiteral("action"), QStringLiteral("originalAggregateSyncId"), QStringLiteral("dateVente"),
          QStringLiteral("reference"), QStringLiteral("clientSyncId"), QStringLiteral("clientNom"),
          QStringLiteral("modePaiement"), QStringLiteral("montantTotal"), QStringLiteral("montantEncaisse"),
          QStringLiteral("coutTotal"), QStringLiteral("benefice"), QStringLiteral("nombreArticles"),
          QStringLiteral("lines")},
         90,
         true,
         true},
        {QStringLiteral("purchaseAggregate"),
         QStringLiteral("achats_groupes"),
         QStringLiteral("reference"),
         {QStringLiteral("schema"), QStringLiteral("version"), QStringLiteral("aggregateSyncId"),
          QStringLiteral("action"), QStringLiteral("originalAggregateSyncId"), QStringLiteral("dateAchat"),
          QStringLiteral("reference"), QStringLiteral("supplierSyncId"), QStringLiteral("fournisseurNom"),
          QStringLiteral("modePaiement"), QStringLiteral("montantTotal"), QStringLiteral("montantDecaisse"),
          QStringLiteral("resteAPayer"), QStringLiteral("nombreArticles"), QStringLiteral("lines")},
         95,
         true,
         true},
        {QStringLiteral("receivableAggregate"),
         QStringLiteral("creances_clients"),
         QStringLiteral("reference"),
         {QStringLiteral("schema"),
          QStringLiteral("version"),
          QStringLiteral("aggregateSyncId"),
          QStringLiteral("action"),
          QStringLiteral("accountSyncId"),
          QStringLiteral("originReference"),
          QStringLiteral("partySyncId"),
          QStringLiteral("partyName"),
          QStringLiteral("initialAmount"),
          QStringLiteral("paidAmount"),
          QStringLiteral("balance"),
          QStringLiteral("status"),
          QStringLiteral("createdAt"),
          QStringLiteral("paymentSyncId"),
          QStringLiteral("paymentAmount"),
          QStringLiteral("paymentMode"),
          QStringLiteral("paymentDate"),
          QStringLiteral("observation"),
          QStringLiteral("compensatesPaymentSyncId"),
          QStringLiteral("serverPaidAfter"),
          QStringLiteral("serverBalanceAfter"),
          QStringLiteral("serverStatusAfter")},
         100,
         true,
         true},
        {QStringLiteral("payableAggregate"),
         QStringLiteral("dettes_fournisseurs"),
         QStringLiteral("reference"),
         {QStringLiteral("schema"), QStringLiteral("version"), QStringLiteral("aggregateSyncId"),
          QStringLiteral("action"), QStringLiteral("accountSyncId"), QStringLiteral("originReference"),
          QStringLiteral("partySyncId"), QStringLiteral("partyName"), QStringLiteral("initialAmount"),
          QStringLiteral("paidAmount"), QStringLiteral("balance"), QStringLiteral("status"),
          QStringLiteral("createdAt"), QStringLiteral("paymentSyncId"), QStringLiteral("paymentAmount"),
          QStringLiteral("paymentMode"), QStringLiteral("paymentDate"), QStringLiteral("observation")},
         105,
         true,
         true},
        // Inventories travel in pages of at most 500 lines; each page names the aggregate.
        {QStringLiteral("inventoryAggregate"),
         QStringLiteral("inventaires"),
         QStringLiteral("aggregateSyncId"),
         {QStringLiteral("schema"), QStringLiteral("version"), QStringLiteral("aggregateSyncId"),
          QStringLiteral("action"), QStringLiteral("reference"), QStringLiteral("openedAt"),
          QStringLiteral("closedAt"), QStringLiteral("status"), QStringLiteral("user"),
          QStringLiteral("observation"), QStringLiteral("lines"), QStringLiteral("page")},
         110,
         true,
         true},
        // A manual adjustment or a loss of one product, optionally on one lot.
        {QStringLiteral("stockAdjustmentAggregate"),
         QStringLiteral("stock_adjustments_sync"),
         QStringLiteral("aggregateSyncId"),
         {QStringLiteral("schema"), QStringLiteral("version"), QStringLiteral("aggregateSyncId"),
          QStringLiteral("action"), QStringLiteral("reference"), QStringLiteral("productSyncId"),
          QStringLiteral("lotSyncId"), QStringLiteral("referenceStock"),
          QStringLiteral("referenceLotQuantity"), QStringLiteral("delta"), QStringLiteral("reason"),
          QStringLiteral("observation"), QStringLiteral("user"), QStringLiteral("occurredAt"),
          QStringLiteral("lossType"), QStringLiteral("serverStockAfter"),
          QStringLiteral("serverLotQuantityAfter")},
         115,
         true,
         true},
        // Made on the principal device only; a device receives and applies them.
        {QStringLiteral("stockTransferAggregate"),
         QStringLiteral("sync_sale_aggregates"),
         QStringLiteral("aggregateSyncId"),
         {QStringLiteral("schema"), QStringLiteral("version"), QStringLiteral("aggregateSyncId"),
          QStringLiteral("reference"), QStringLiteral("action"), QStringLiteral("enterpriseUuid"),
          QStringLiteral("sourceEstablishmentUuid"), QStringLiteral("destinationEstablishmentUuid"),
          QStringLiteral("occurredAt"), QStringLiteral("reason"), QStringLiteral("observation"),
          QStringLiteral("user"), QStringLiteral("lines")},
         120,
         true,
         true},
        // One user's snapshot, for the whole enterprise; its canonical form is what travels.
        {QStringLiteral("enterpriseSecurity"),
         QStringLiteral("utilisateurs"),
         QStringLiteral("uuid"),
         {QStringLiteral("schema"),
          QStringLiteral("version"),
          QStringLiteral("userUuid"),
          QStringLiteral("login"),
          QStringLiteral("displayName"),
          QStringLiteral("active"),
          QStringLiteral("mustChangePassword"),
          QStringLiteral("passwordHash"),
          QStringLiteral("passwordSalt"),
          QStringLiteral("passwordAlgorithm"),
          QStringLiteral("argonMemory"),
          QStringLiteral("argonIterations"),
          QStringLiteral("argonParallelism"),
          QStringLiteral("argonHashLength"),
          QStringLiteral("roleCode"),
          QStringLiteral("permissionCodes"),
          QStringLiteral("establishmentUuids"),
          QStringLiteral("primaryEstablishmentUuid"),
          QStringLiteral("userRevision"),
          QStringLiteral("expectedSecurityRevision"),
          QStringLiteral("modifiedAtUtc"),
          QStringLiteral("authorUserUuid"),
          QStringLiteral("sourceDeviceId")},
         // After the establishments it grants, before everything a user writes.
         25,
         false,
         true},
    };
    // The list is a local static: it is built at the first call, under C++'s thread-safe
    // initialisation, and lives until the program ends. This is what lets callers keep references
    // to its entries. Being const, it is never changed or reallocated after that.
    return definitions;
}

// Returns a reference into the static table, so the caller owns nothing and the entry stays valid.
// The comparison is exact and case-sensitive: "product" is found, "Product" throws. Callers that
// hold a type name from elsewhere and do not want an exception can ask supports() first.
const SyncEntityDefinition& SyncEntityRegistry::definition(const QString& entityType) {
    // The loop variable has to stay a reference: with a copy, the returned reference would point
    // to a local that is destroyed on return. The scan stops at the first match, so if a type were
    // written twice the later entry would never be reached.
    for (const auto& d : entries())
        if (d.entityType == entityType)
            return d;
    // Reached only when no entry matched. There is no neutral definition to return, since an empty
    // one would give the caller an empty table name and key.
    throw StateError(QStringLiteral("Type d’entité synchronisée inconnu : %1").arg(entityType));
}

// Answers the same question as definition() without throwing. ServicesSync calls it before it
// stores a projection, so its map holds only types that have an entry here, and orderedTypes() can
// therefore reach each of them.
bool SyncEntityRegistry::supports(const QString& entityType) {
    // The two iterators come from separate calls to entries(). That is valid only because both
    // calls return the same static list; if entries() returned by value, they would belong to two
    // different temporaries.
    return std::any_of(entries().cbegin(), entries().cend(),
                       [&](const SyncEntityDefinition& d) { return d.entityType == entityType; });
}

// Gives the type names from lowest to highest rank, so that a type comes after those it depends
// on: enterprise (10), establishment (20), enterpriseSecurity (25), businessSetting (30), product
// (50), and so on up to stockTransferAggregate (120). The list is sorted again at each call, so a
// caller that loops should keep the result instead of asking for it at every turn.
QStringList SyncEntityRegistry::orderedTypes() {
    // A QList copy shares its data until it is modified; the non-const begin() below detaches it.
    // The sort therefore works on this copy and the static table keeps its written order.
    QList<SyncEntityDefinition> triees = entries();
    // The ranks in the table are distinct, so the result is fully determined by them. Were two
    // types given the same rank, the stable sort would keep them in the order they are written.
    // The comparison must stay strict: with <= it would no longer be a valid ordering for the
    // sort.
    std::stable_sort(
        triees.begin(), triees.end(),
        [](const SyncEntityDefinition& a, const SyncEntityDefinition& b) { return a.order < b.order; });
    // Only the names leave this method; a caller that needs the table or the fields goes back to
    // definition(). ServicesSync::typesProjetes() filters this list without sorting it again, so
    // its dependency order comes entirely from here.
    QStringList types;
    for (const auto& d : triees)
        types << d.entityType;
    return types;
}

} // namespace zelvan
