/*
 * Turns the rows of one enterprise and establishment into the JSON items of the first upload, in
 * pages of a fixed size. A Lecteur walks one type: pageSuivante has remplir top up a queue, and
 * lireLot picks the reader that queues items and moves the last row id on. Plain entities go
 * through SyncPayloadBuilder, some aggregates are sent as stored, and sales, purchases and
 * accounts are rebuilt from their tables. A row may give no item or several, so pages count items,
 * not rows. The reading order must stay stable, since an interrupted upload finds its place by
 * reading its sent pages again.
 */
#include "sync_engine/synchronisation_bootstrap_items.h"

#include "catalogue/quantite_x2.h"
#include "core/format_error.h"
#include "core/zelvan_exception.h"
#include "sales/agregat_vente.h"
#include "sync/sync_entity_registry.h"
#include "sync/sync_payload_builder.h"

#include <QDateTime>
#include <cmath>

namespace zelvan {

using nlohmann::ordered_json;

namespace {

// These names are also compared with stored values, in sync_outbox.entityType and
// sync_sale_aggregates.aggregateType, so changing one would lose sight of the rows already written
// under it.
const QString typeEntreprise = QStringLiteral("enterprise");
const QString typeEtablissement = QStringLiteral("establishment");
const QString typeReglage = QStringLiteral("businessSetting");
const QString typeProduit = QStringLiteral("product");
const QString typeCode = QStringLiteral("productCode");
const QString typeLot = QStringLiteral("batch");
const QString typeVente = QStringLiteral("saleAggregate");
const QString typeAchat = QStringLiteral("purchaseAggregate");
const QString typeInventaire = QStringLiteral("inventoryAggregate");
const QString typeAjustement = QStringLiteral("stockAdjustmentAggregate");
const QString typeTransfert = QStringLiteral("stockTransferAggregate");
const QString typeCreance = QStringLiteral("receivableAggregate");
const QString typeDette = QStringLiteral("payableAggregate");
const QString synced = QStringLiteral("synced");

// The shop settings another device shows on its documents; the rest of `parametres` is local.
const QStringList clesBoutique{
    QStringLiteral("boutique.adresse"),     QStringLiteral("boutique.email"),
    QStringLiteral("boutique.nom"),         QStringLiteral("boutique.numeroFiscal"),
    QStringLiteral("boutique.responsable"), QStringLiteral("boutique.telephone"),
    QStringLiteral("devise.code")};

// toStdString gives UTF-8, which is what the JSON library expects, so accented names pass
// unchanged.
ordered_json texte(const QString& valeur) {
    return valeur.toStdString();
}

// Keeps NULL apart from an empty text: NULL becomes JSON null, "" stays "".
ordered_json texteOuNull(const QVariant& valeur) {
    return valeur.isNull() ? ordered_json(nullptr) : ordered_json(valeur.toString().toStdString());
}

// The same distinction for the sale structures: NULL gives no value, an empty text remains a
// value.
std::optional<QString> optionnel(const QVariant& valeur) {
    if (valeur.isNull())
        return std::nullopt;
    return valeur.toString();
}

// NULL counts as 0, so a missing amount does not stop the upload. Where the difference matters,
// callers test isNull themselves.
double decimal(const QVariant& valeur) {
    return valeur.isNull() ? 0.0 : valeur.toDouble();
}

// The half-unit twin when stored, else twice the decimal column.
qint64 demiUnites(const QVariant& x2, const QVariant& quantite) {
    // A row with quantiteX2 5 gives 5 half units, that is 2.5, even if its integer column shows 3.
    // Without the twin, a quantity of 2.5 gives 5; llround absorbs the small errors of binary
    // decimals, which a plain cast would cut down.
    return x2.isNull() ? static_cast<qint64>(std::llround(decimal(quantite) * 2.0)) : x2.toLongLong();
}

// The outbox filter of events that are still on their way: not synced, and after the events
// the upload itself carries.
QString filtreEnAttente(const SynchronisationBootstrapItems::Options& options, QVariantList& arguments) {
    // Without a limit, neither a clause nor an argument is added. With one, the value goes at the
    // end of the list, so the returned text has to stand after the other placeholders of the
    // query.
    if (!options.evenementsInclusJusqua)
        return {};
    arguments << *options.evenementsInclusJusqua;
    return QStringLiteral(" AND id > ?");
}

ordered_json objetStocke(const QVariant& payload) {
    // Parsing without exceptions marks bad text as discarded; it then ends in a FormatError, as
    // does JSON that is not an object. One unreadable stored payload thus stops its type instead
    // of being left out silently.
    ordered_json json = ordered_json::parse(payload.toString().toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        throw FormatError(SynchronisationBootstrapItems::messageAgregatIllisible());
    return json;
}

} // namespace

// Gives both the order of the upload and the names a Lecteur accepts. Moving an entry changes what
// the principal device already holds when a page refers to it.
const QStringList& SynchronisationBootstrapItems::types() {
    // The entities in the registry's dependency order, then the aggregates that refer to them.
    static const QStringList liste{typeEntreprise,
                                   typeEtablissement,
                                   typeReglage,
                                   QStringLiteral("supplier"),
                                   typeProduit,
                                   typeCode,
                                   QStringLiteral("client"),
                                   typeLot,
                                   typeVente,
                                   typeAchat,
                                   typeInventaire,
                                   typeAjustement,
                                   typeTransfert,
                                   typeCreance,
                                   typeDette};
    return liste;
}

SynchronisationBootstrapItems::Lecteur::Lecteur(DatabaseExecutor& executor, QString type, qint64 entrepriseId,
                                                qint64 etablissementId, Options options)
    : m_executor(executor), m_type(std::move(type)), m_entreprise(entrepriseId),
      m_etablissement(etablissementId), m_options(options) {
    // Refused here, because lireLot passes any name it does not recognise to lireEntites, which
    // would look up a table for it.
    if (!types().contains(m_type))
        throw StateError(messageTypeInconnu());
}

// Takes up to one page from the queue and counts it, even when it is empty. What is left in the
// queue opens the next page; fewer than taillePage items means the type is exhausted.
std::vector<ordered_json> SynchronisationBootstrapItems::Lecteur::pageSuivante() {
    remplir();
    std::vector<ordered_json> page;
    page.reserve(static_cast<std::size_t>(std::min<qsizetype>(taillePage, std::ssize(m_enAttente))));
    while (!m_enAttente.empty() && std::ssize(page) < taillePage) {
        page.push_back(std::move(m_enAttente.front()));
        m_enAttente.pop_front();
    }
    ++m_page;
    return page;
}

// Reads batches until a full page is queued or the rows run out. With pages of 50, 50 sales of
// which 10 are skipped leave 40 items, so a second batch is read; 50 sales of which 5 are
// cancelled give 55 items, and 5 wait for the next page.
void SynchronisationBootstrapItems::Lecteur::remplir() {
    while (!m_fin && std::ssize(m_enAttente) < taillePage)
        if (!lireLot())
            m_fin = true;
}

// One read of at most 50 rows after the last one; false once the type has no more rows.
bool SynchronisationBootstrapItems::Lecteur::lireLot() {
    // Progress is judged by the last id rather than by the items queued: a batch whose rows were
    // all skipped still moves on, and the reading continues after it.
    const qint64 avant = m_dernierId;
    // These types are read whole, without an id bound, so false is returned at once; a second call
    // would queue the same rows again.
    if (m_type == typeEntreprise || m_type == typeEtablissement || m_type == typeReglage) {
        lireUnique();
        return false;
    }
    // Each reader must move m_dernierId for the rows it reads, before it skips any: an unchanged
    // id tells remplir that the type is finished. A transfer is taken whether this establishment
    // is its source or its destination.
    if (m_type == typeVente)
        lireVentes();
    else if (m_type == typeAchat)
        lireAchats();
    else if (m_type == typeCreance || m_type == typeDette)
        lireComptes(m_type == typeCreance);
    else if (m_type == typeInventaire)
        lireStockes(QStringLiteral("SELECT id, payload FROM sync_sale_aggregates WHERE aggregateType = ? AND "
                                   "entrepriseId = ? AND etablissementId = ? AND id > ? ORDER BY id LIMIT ?"),
                    {typeInventaire, m_entreprise, m_etablissement, m_dernierId, taillePage});
    else if (m_type == typeAjustement)
        lireStockes(
            QStringLiteral("SELECT id, payload FROM stock_adjustments_sync WHERE entrepriseId = ? AND "
                           "etablissementId = ? AND id > ? ORDER BY id LIMIT ?"),
            {m_entreprise, m_etablissement, m_dernierId, taillePage});
    else if (m_type == typeTransfert)
        lireStockes(QStringLiteral("SELECT id, payload FROM transferts_stock WHERE entrepriseId = ? AND "
                                   "(etablissementSourceId = ? OR etablissementDestinationId = ?) AND id > ? "
                                   "ORDER BY id LIMIT ?"),
                    {m_entreprise, m_etablissement, m_etablissement, m_dernierId, taillePage});
    else
        lireEntites();
    return m_dernierId != avant;
}

// Queues all its rows in one go. The establishment is joined to its enterprise to add the uuid,
// since the numeric enterprise id is local to this device.
void SynchronisationBootstrapItems::Lecteur::lireUnique() {
    SqlRows rangees;
    if (m_type == typeEntreprise) {
        rangees = m_executor.rawQuery(QStringLiteral("SELECT * FROM entreprises WHERE id = ? LIMIT 1"),
                                      {m_entreprise});
    } else if (m_type == typeEtablissement) {
        rangees = m_executor.rawQuery(
            QStringLiteral(
                "SELECT e.*, en.uuid AS entrepriseUuid FROM etablissements e JOIN entreprises en ON "
                "en.id = e.entrepriseId WHERE e.id = ? AND e.entrepriseId = ? LIMIT 1"),
            {m_etablissement, m_entreprise});
    } else {
        // One placeholder for each key, so the names are bound as values. ORDER BY cle gives the
        // settings the same order at each reading.
        QStringList marques;
        QVariantList arguments;
        for (const QString& cle : clesBoutique) {
            marques << QStringLiteral("?");
            arguments << cle;
        }
        rangees = m_executor.rawQuery(
            QStringLiteral("SELECT * FROM parametres WHERE cle IN (%1) ORDER BY cle").arg(marques.join(u',')),
            arguments);
    }
    for (const SqlRow& r : rangees)
        m_enAttente.push_back(SyncPayloadBuilder::buildValues(m_type, r));
}

// Reads one batch of an entity's table. Codes and lots are joined to their product for its syncId,
// which identifies it across devices where the local produitId does not; a row whose product is
// missing is left out by the join.
void SynchronisationBootstrapItems::Lecteur::lireEntites() {
    // One argument list serves the three queries, so their placeholders must keep the same order:
    // enterprise, establishment, last id, page size.
    const QVariantList arguments{m_entreprise, m_etablissement, m_dernierId, taillePage};
    SqlRows rangees;
    if (m_type == typeCode)
        rangees = m_executor.rawQuery(
            QStringLiteral(
                "SELECT c.*, p.syncId AS produitSyncId FROM codes_produits c JOIN produits p ON p.id = "
                "c.produitId WHERE c.entrepriseId = ? AND c.etablissementId = ? AND c.id > ? ORDER "
                "BY c.id LIMIT ?"),
            arguments);
    else if (m_type == typeLot)
        rangees = m_executor.rawQuery(
            QStringLiteral(
                "SELECT l.*, p.syncId AS produitSyncId FROM lots l JOIN produits p ON p.id = "
                "l.produitId WHERE l.entrepriseId = ? AND l.etablissementId = ? AND l.id > ? ORDER "
                "BY l.id LIMIT ?"),
            arguments);
    else
        // The table comes from the registry's constant set, never from the caller. The page walks
        // the rowid from the last id read: left to itself the planner may take the context's
        // index instead, whose whole range it would then scan for every page.
        rangees = m_executor.rawQuery(QStringLiteral("SELECT * FROM %1 WHERE +entrepriseId = ? AND "
                                                     "+etablissementId = ? AND id > ? ORDER BY id LIMIT ?")
                                          .arg(SyncEntityRegistry::definition(m_type).table),
                                      arguments);
    // Leaves m_dernierId as it was, which ends the type, and spares the outbox read below.
    if (rangees.isEmpty())
        return;
    // One read of the outbox for the whole page of products.
    QHash<QString, double> enAttente;
    if (m_type == typeProduit)
        enAttente = pendingSaleQuantities(m_executor, m_entreprise, m_etablissement, m_options);
    for (SqlRow& r : rangees) {
        m_dernierId = r.value(QStringLiteral("id")).toLongLong();
        if (m_type == typeProduit) {
            const QString syncId = r.value(QStringLiteral("syncId")).toString().trimmed();
            // The syncId identifies the product in the codes, lots and lines that refer to it, and
            // is the key of the pending quantities. A product without one stops the type with an
            // error instead of being skipped.
            if (syncId.isEmpty())
                throw FormatError(messageProduitSansSyncId());
            // The exact figure: the half-unit twin when the row keeps one.
            const double stock =
                demiUnites(r.value(QStringLiteral("stockX2")), r.value(QStringLiteral("stock"))) / 2.0;
            // The stored stock already lacks the pending sales, whose events will take them off
            // again on arrival, so they are added back: a stock of 7 after a pending sale of 3
            // goes up as 10. A pending cancellation counts negatively.
            r.insert(QStringLiteral("stock"), stock + enAttente.value(syncId, 0.0));
        }
        m_enAttente.push_back(SyncPayloadBuilder::buildValues(m_type, r));
    }
}

// The query has to select id and payload, in id order. The payload is sent as it was stored,
// without being rebuilt from the business tables.
void SynchronisationBootstrapItems::Lecteur::lireStockes(const QString& sql, const QVariantList& arguments) {
    for (const SqlRow& r : m_executor.rawQuery(sql, arguments)) {
        m_dernierId = r.value(QStringLiteral("id")).toLongLong();
        m_enAttente.push_back(objetStocke(r.value(QStringLiteral("payload"))));
    }
}

// Rebuilds each sale from its header, lines and lot allocations, and follows a cancelled one with
// its cancellation. Sales without a reference, without lines or still travelling as an event are
// skipped after m_dernierId has moved, so they do not hold back the reading.
void SynchronisationBootstrapItems::Lecteur::lireVentes() {
    const SqlRows ventes = m_executor.rawQuery(
        QStringLiteral(
            "SELECT * FROM ventes_groupes WHERE entrepriseId = ? AND etablissementId = ? AND id > ? "
            "ORDER BY id LIMIT ?"),
        {m_entreprise, m_etablissement, m_dernierId, taillePage});
    for (const SqlRow& vente : ventes) {
        m_dernierId = vente.value(QStringLiteral("id")).toLongLong();
        const QString reference = vente.value(QStringLiteral("reference")).toString().trimmed();
        if (reference.isEmpty())
            continue;
        // A sale whose event is still on its way arrives with that event.
        QVariantList argumentsAttente{typeVente, reference, m_entreprise, m_etablissement, synced};
        // The bound on the event id comes last in the list, as its clause does in the query. Under
        // a bound of 120, an unsynced event 118 does not keep its sale out, whereas event 121
        // does; without a bound, either would.
        const QString filtre = filtreEnAttente(m_options, argumentsAttente);
        if (m_executor.firstRow(
                QStringLiteral("SELECT id FROM sync_outbox WHERE entityType = ? AND entityId = ? "
                               "AND entrepriseId = ? AND etablissementId = ? AND status <> ?") +
                    filtre + QStringLiteral(" LIMIT 1"),
                argumentsAttente))
            continue;
        // The join gives each line its product's syncId. A line whose product row is missing drops
        // out, and a sale left with no line is skipped below.
        const SqlRows lignes = m_executor.rawQuery(
            QStringLiteral(
                "SELECT d.*, p.syncId AS productSyncId FROM details_ventes d JOIN produits p ON p.id = "
                "d.produitId WHERE d.venteId = ? ORDER BY d.id"),
            {m_dernierId});
        if (lignes.isEmpty())
            continue;

        EnTeteAgregatVente entete;
        entete.reference = reference;
        entete.dateVente = vente.value(QStringLiteral("dateVente")).toString();
        const QVariant clientId = vente.value(QStringLiteral("clientId"));
        // A client that is missing in this context or has no syncId leaves clientSyncId unset; the
        // sale still goes up with the name it recorded.
        if (!clientId.isNull()) {
            const auto client = m_executor.firstRow(
                QStringLiteral(
                    "SELECT syncId FROM clients WHERE id = ? AND entrepriseId = ? AND etablissementId = "
                    "? LIMIT 1"),
                {clientId, m_entreprise, m_etablissement});
            if (client && !client->value(QStringLiteral("syncId")).isNull())
                entete.clientSyncId = client->value(QStringLiteral("syncId")).toString();
        }
        entete.clientNom = optionnel(vente.value(QStringLiteral("clientNom")));
        entete.modePaiement = vente.value(QStringLiteral("modePaiement")).toString().trimmed();
        entete.montantTotal = decimal(vente.value(QStringLiteral("montantTotal")));
        // The sales table keeps no cashed amount: a recorded sale was cashed whole.
        entete.montantEncaisse = entete.montantTotal;
        entete.coutTotal = decimal(vente.value(QStringLiteral("coutTotal")));
        entete.benefice = decimal(vente.value(QStringLiteral("benefice")));
        entete.nombreArticles = vente.value(QStringLiteral("nombreArticles")).toLongLong();

        QList<LigneAgregatVente> lignesAgregat;
        for (const SqlRow& l : lignes) {
            LigneAgregatVente ligne;
            ligne.productSyncId = l.value(QStringLiteral("productSyncId")).toString();
            ligne.nomProduit = l.value(QStringLiteral("nomProduit")).toString();
            // The half-unit twin: the integer column rounds a sold half up.
            ligne.quantiteX2 = QuantiteX2(
                demiUnites(l.value(QStringLiteral("quantiteX2")), l.value(QStringLiteral("quantite"))));
            ligne.prixAchatUnitaire = decimal(l.value(QStringLiteral("prixAchatUnitaire")));
            ligne.prixVenteUnitaire = decimal(l.value(QStringLiteral("prixVenteUnitaire")));
            ligne.sousTotal = decimal(l.value(QStringLiteral("sousTotal")));
            ligne.beneficeLigne = decimal(l.value(QStringLiteral("beneficeLigne")));
            ligne.codeBarres = optionnel(l.value(QStringLiteral("codeBarres")));
            // The lot number and the expiry date come from the allocation's own row, as recorded
            // with the sale, while the syncId, the entry and manufacturing dates and the purchase
            // price come from the lot as it is now.
            for (const SqlRow& a : m_executor.rawQuery(
                     QStringLiteral(
                         "SELECT dvl.quantite, dvl.quantiteX2, dvl.numeroLot, dvl.datePeremption, "
                         "l.syncId AS lotSyncId, l.dateEntree, l.dateFabrication, l.prixAchat FROM "
                         "details_vente_lots dvl JOIN lots l ON l.id = dvl.lotId WHERE "
                         "dvl.venteDetailId = ? ORDER BY dvl.id"),
                     {l.value(QStringLiteral("id"))})) {
                AllocationAgregatVente allocation;
                allocation.lotSyncId = a.value(QStringLiteral("lotSyncId")).toString();
                allocation.numeroLot = a.value(QStringLiteral("numeroLot")).toString();
                // An allocation carries a plain quantity, unlike the line's QuantiteX2, so 5 half
                // units become 2.5 here.
                allocation.quantite =
                    demiUnites(a.value(QStringLiteral("quantiteX2")), a.value(QStringLiteral("quantite"))) /
                    2.0;
                allocation.dateEntree = optionnel(a.value(QStringLiteral("dateEntree")));
                allocation.dateFabrication = optionnel(a.value(QStringLiteral("dateFabrication")));
                allocation.datePeremption = optionnel(a.value(QStringLiteral("datePeremption")));
                // A lot without a price leaves the field unset; decimal would turn it into a price
                // of 0.
                if (!a.value(QStringLiteral("prixAchat")).isNull())
                    allocation.prixAchat = a.value(QStringLiteral("prixAchat")).toDouble();
                ligne.allocations << allocation;
            }
            lignesAgregat << ligne;
        }
        // Queued before any cancellation, so that the sale is known when the item that cancels it
        // arrives.
        m_enAttente.push_back(AgregatVente::payloadVente(entete, lignesAgregat));

        if (vente.value(QStringLiteral("statut")).toString() != QLatin1String("ANNULEE"))
            continue;
        // A cancelled sale goes up with its cancellation, so that no device counts it as valid:
        // the one this device published when it keeps it, else rebuilt from the rows.
        const QString prefixe = QStringLiteral("ANN-") + reference + QLatin1Char('-');
        // '.' comes right after '-' in character order, so the two bounds select the ids that
        // begin with the prefix. For the reference V12 they take "ANN-V12-5" and leave out
        // "ANN-V123-5". Unlike LIKE, the range gives no special meaning to a % or _ in the
        // reference.
        const auto publiee = m_executor.firstRow(
            QStringLiteral(
                "SELECT payload FROM sync_sale_aggregates WHERE entrepriseId = ? AND etablissementId = "
                "? AND aggregateType = ? AND aggregateSyncId >= ? AND aggregateSyncId < ? ORDER BY id "
                "LIMIT 1"),
            {m_entreprise, m_etablissement, typeVente, prefixe, QStringLiteral("ANN-") + reference + u'.'});
        // The stored cancellation keeps the id it was published under; rebuilding it could send
        // the same cancellation under a second id.
        if (publiee) {
            m_enAttente.push_back(objetStocke(publiee->value(QStringLiteral("payload"))));
            continue;
        }
        const QString dateAnnulation = vente.value(QStringLiteral("dateAnnulation")).toString();
        const QDateTime instant = QDateTime::fromString(dateAnnulation, Qt::ISODateWithMs);
        // Milliseconds become microseconds, 1000 giving 1000000. With an unreadable date the
        // sale's row id stands in. Either way the figure comes from the row and not from the
        // clock, so reading the sale again leads to the same cancellation id.
        const qint64 micros = instant.isValid() ? instant.toMSecsSinceEpoch() * 1000 : m_dernierId;
        m_enAttente.push_back(AgregatVente::payloadAnnulation(m_executor, m_dernierId,
                                                              AgregatVente::idAnnulation(reference, micros),
                                                              dateAnnulation, entete.montantTotal));
    }
}

// Builds each purchase with its lines and, for products followed by lot, an allocation. Unlike
// sales, purchases are not compared with the outbox, so one whose event is still waiting goes up
// in the pages too.
void SynchronisationBootstrapItems::Lecteur::lireAchats() {
    const SqlRows achats = m_executor.rawQuery(
        QStringLiteral(
            "SELECT * FROM achats_groupes WHERE entrepriseId = ? AND etablissementId = ? AND id > ? "
            "ORDER BY id LIMIT ?"),
        {m_entreprise, m_etablissement, m_dernierId, taillePage});
    for (const SqlRow& achat : achats) {
        m_dernierId = achat.value(QStringLiteral("id")).toLongLong();
        const QString reference = achat.value(QStringLiteral("reference")).toString().trimmed();
        if (reference.isEmpty())
            continue;
        // suiviLots is taken from the product as it is now, not from the purchase line, so a later
        // change of that setting shows in old purchases.
        const SqlRows lignes = m_executor.rawQuery(
            QStringLiteral(
                "SELECT d.*, p.syncId AS productSyncId, p.suiviLots AS suiviLots FROM details_achats d "
                "JOIN produits p ON p.id = d.produitId WHERE d.achatGroupeId = ? ORDER BY d.id"),
            {m_dernierId});
        if (lignes.isEmpty())
            continue;
        std::optional<QString> supplierSyncId;
        const QVariant fournisseurId = achat.value(QStringLiteral("fournisseurId"));
        if (!fournisseurId.isNull()) {
            // A supplier without a row or without a syncId gives a null supplierSyncId;
            // fournisseurNom still names it.
            const auto f = m_executor.firstRow(
                QStringLiteral("SELECT syncId FROM fournisseurs WHERE id = ? LIMIT 1"), {fournisseurId});
            if (f)
                supplierSyncId = optionnel(f->value(QStringLiteral("syncId")));
        }
        const QString dateAchat = achat.value(QStringLiteral("dateAchat")).toString();

        ordered_json lines = ordered_json::array();
        for (const SqlRow& l : lignes) {
            // Built from the reference and the line's row id, A12 and 34 giving "A12-34", so
            // reading the purchase again yields the same id.
            const QString lineSyncId = reference + u'-' + l.value(QStringLiteral("id")).toString();
            const bool suivi = l.value(QStringLiteral("suiviLots")).toInt() == 1;
            const double quantite =
                demiUnites(l.value(QStringLiteral("quantiteX2")), l.value(QStringLiteral("quantite"))) / 2.0;
            ordered_json j;
            j["lineSyncId"] = texte(lineSyncId);
            j["productSyncId"] = texte(l.value(QStringLiteral("productSyncId")).toString().trimmed());
            j["nomProduit"] = texte(l.value(QStringLiteral("nomProduit")).toString());
            j["quantite"] = quantite;
            j["prixAchatUnitaire"] = decimal(l.value(QStringLiteral("prixAchatUnitaire")));
            j["sousTotal"] = decimal(l.value(QStringLiteral("sousTotal")));
            j["codeBarres"] = texteOuNull(l.value(QStringLiteral("codeBarres")));
            j["suiviLots"] = suivi;
            // Dates are compared on their first ten characters, the day: a lot entered at 18:00
            // still qualifies for a purchase made at 09:00 the same day. Between lots with the
            // same entry date, the highest id wins.
            if (suivi) {
                // The lot this purchase filled: the product's newest lot that entered by the
                // purchase's day.
                const auto lot = m_executor.firstRow(
                    QStringLiteral("SELECT syncId, numeroLot, dateEntree, dateFabrication, datePeremption, "
                                   "prixAchat FROM lots WHERE produitId = ? AND entrepriseId = ? AND "
                                   "etablissementId = ? AND substr(dateEntree, 1, 10) <= substr(?, 1, 10) "
                                   "ORDER BY dateEntree DESC, id DESC LIMIT 1"),
                    {l.value(QStringLiteral("produitId")), m_entreprise, m_etablissement, dateAchat});
                // Without a matching lot the key lotAllocations is absent although suiviLots is
                // true. With one, the line's whole quantity goes to that lot, in a single
                // allocation whose id ends in "-1".
                if (lot) {
                    ordered_json a;
                    a["allocationSyncId"] = texte(lineSyncId + QStringLiteral("-1"));
                    a["lotSyncId"] = texte(lot->value(QStringLiteral("syncId")).toString().trimmed());
                    a["numeroLot"] = texte(lot->value(QStringLiteral("numeroLot")).toString().trimmed());
                    a["quantite"] = quantite;
                    a["dateEntree"] = texteOuNull(lot->value(QStringLiteral("dateEntree")));
                    a["dateFabrication"] = texteOuNull(lot->value(QStringLiteral("dateFabrication")));
                    a["datePeremption"] = texteOuNull(lot->value(QStringLiteral("datePeremption")));
                    const QVariant prix = lot->value(QStringLiteral("prixAchat"));
                    // A missing price stays null here, where decimal would send a price of 0.
                    a["prixAchat"] = prix.isNull() ? ordered_json(nullptr) : ordered_json(prix.toDouble());
                    j["lotAllocations"] = ordered_json::array({std::move(a)});
                }
            }
            lines.push_back(std::move(j));
        }

        // ordered_json writes the keys in the order they are set, so moving one of these
        // assignments changes the JSON text.
        ordered_json p;
        p["schema"] = "ZELVAN_PURCHASE_AGGREGATE";
        p["version"] = 1;
        p["aggregateSyncId"] = texte(reference);
        p["action"] = "purchase";
        p["dateAchat"] = texte(dateAchat);
        p["reference"] = texte(reference);
        p["supplierSyncId"] = supplierSyncId ? texte(*supplierSyncId) : ordered_json(nullptr);
        p["fournisseurNom"] = texteOuNull(achat.value(QStringLiteral("fournisseurNom")));
        p["modePaiement"] = texteOuNull(achat.value(QStringLiteral("modePaiement")));
        p["montantTotal"] = decimal(achat.value(QStringLiteral("montantTotal")));
        p["montantDecaisse"] = decimal(achat.value(QStringLiteral("montantDecaisse")));
        p["resteAPayer"] = decimal(achat.value(QStringLiteral("resteAPayer")));
        p["nombreArticles"] = achat.value(QStringLiteral("nombreArticles")).toLongLong();
        p["lines"] = lines;
        // Purchases are marked ANNULE and sales ANNULEE; the two spellings are not
        // interchangeable.
        const bool annule = achat.value(QStringLiteral("statut")).toString() == QLatin1String("ANNULE");
        if (!annule) {
            m_enAttente.push_back(std::move(p));
            continue;
        }
        // A cancelled purchase goes up as the purchase then its cancellation, dated by the
        // cancellation, so that its stock never counts anywhere.
        const QString idAnnulation = QStringLiteral("ANN-") + reference;
        // Copied before p is moved into the queue; after the move its content would be gone.
        ordered_json annulation = p;
        annulation["aggregateSyncId"] = texte(idAnnulation);
        annulation["action"] = "cancellation";
        m_enAttente.push_back(std::move(p));
        // ordered_json adds a new key at the end, so the object is rebuilt key by key to place
        // originalAggregateSyncId straight after action.
        ordered_json rangee;
        for (auto it = annulation.begin(); it != annulation.end(); ++it) {
            rangee[it.key()] = it.value();
            if (it.key() == "action")
                rangee["originalAggregateSyncId"] = texte(reference);
        }
        // The key exists already, so it keeps its place and only the value changes; a purchase
        // without a cancellation date gets null.
        rangee["dateAchat"] = texteOuNull(achat.value(QStringLiteral("dateAnnulation")));
        // Lines and allocations get ids of their own, "A12-34-1" becoming "ANN-A12-34-1", so they
        // do not clash with the purchase's. Quantities stay as in the purchase: the action tells
        // the direction.
        for (auto& ligne : rangee["lines"]) {
            const std::string id = ligne["lineSyncId"].get<std::string>();
            ligne["lineSyncId"] = "ANN-" + id;
            if (ligne.contains("lotAllocations"))
                for (auto& a : ligne["lotAllocations"])
                    a["allocationSyncId"] = "ANN-" + a["allocationSyncId"].get<std::string>();
        }
        m_enAttente.push_back(std::move(rangee));
    }
}

// Serves receivables and payables alike: both queries give the same aliases to the origin, a sale
// or a purchase, and to the party, a client or a supplier. An account whose origin or party row is
// missing is left out by the joins.
void SynchronisationBootstrapItems::Lecteur::lireComptes(bool creances) {
    const SqlRows comptes = m_executor.rawQuery(
        creances
            ? QStringLiteral("SELECT c.*, v.reference AS originReference, p.syncId AS partySyncId, '' AS "
                             "partyName FROM creances_clients c JOIN ventes_groupes v ON v.id = "
                             "c.venteGroupeId JOIN clients p ON p.id = c.clientId WHERE c.entrepriseId = ? "
                             "AND c.etablissementId = ? AND c.id > ? ORDER BY c.id LIMIT ?")
            : QStringLiteral("SELECT c.*, v.reference AS originReference, p.syncId AS partySyncId FROM "
                             "dettes_fournisseurs c JOIN achats_groupes v ON v.id = c.achatGroupeId JOIN "
                             "fournisseurs p ON p.id = c.fournisseurId WHERE c.entrepriseId = ? AND "
                             "c.etablissementId = ? AND c.id > ? ORDER BY c.id LIMIT ?"),
        {m_entreprise, m_etablissement, m_dernierId, taillePage});
    const char* schema = creances ? "ZELVAN_RECEIVABLE_AGGREGATE" : "ZELVAN_PAYABLE_AGGREGATE";
    for (const SqlRow& c : comptes) {
        m_dernierId = c.value(QStringLiteral("id")).toLongLong();
        const QString reference = c.value(QStringLiteral("reference")).toString().trimmed();
        // The reference is the id that the account's payments point to, so an account without one
        // raises an error, where a sale or a purchase would be skipped.
        if (reference.isEmpty())
            throw FormatError(messageCompteSansReference());
        const double paye = decimal(c.value(QStringLiteral("montantPaye")));
        const double reste = decimal(c.value(QStringLiteral("resteDu")));
        const QString statut = c.value(QStringLiteral("statut")).toString();
        QString partie = c.value(QStringLiteral("partyName")).toString();
        // Receivables select an empty partyName and payables none at all; a supplier's name is
        // then found in fournisseurNom.
        if (partie.isEmpty())
            partie = c.value(QStringLiteral("fournisseurNom")).toString();
        // Puts the account's present figures on each of its items, not running ones. An account of
        // 100 with payments of 30 and 20 gives three items that all carry paid 50 and balance 50,
        // so the figures agree whichever item comes last.
        const auto apres = [&](ordered_json& j) {
            j["serverPaidAfter"] = paye;
            j["serverBalanceAfter"] = reste;
            j["serverStatusAfter"] = texte(statut);
        };

        ordered_json compte;
        compte["schema"] = schema;
        compte["version"] = 1;
        compte["aggregateSyncId"] = texte(reference);
        compte["action"] = "create";
        compte["accountSyncId"] = texte(reference);
        compte["originReference"] = texte(c.value(QStringLiteral("originReference")).toString());
        compte["partySyncId"] = texteOuNull(c.value(QStringLiteral("partySyncId")));
        compte["partyName"] = texte(partie);
        compte["initialAmount"] = decimal(c.value(QStringLiteral("montantInitial")));
        compte["paidAmount"] = paye;
        compte["balance"] = reste;
        compte["status"] = texte(statut);
        compte["createdAt"] = texte(c.value(QStringLiteral("dateCreation")).toString());
        apres(compte);
        m_enAttente.push_back(std::move(compte));

        // All the account's payments are queued in the same read, since the next batch starts
        // after this account's id. They may exceed a page; pageSuivante then spreads them over the
        // following ones.
        const SqlRows paiements = m_executor.rawQuery(
            creances
                ? QStringLiteral("SELECT * FROM paiements_creances WHERE creanceId = ? ORDER BY id")
                : QStringLiteral("SELECT * FROM paiements_dettes_fournisseurs WHERE detteFournisseurId = ? "
                                 "ORDER BY id"),
            {m_dernierId});
        for (const SqlRow& p : paiements) {
            const QString refPaiement = p.value(QStringLiteral("reference")).toString().trimmed();
            // The reference becomes the payment's own id, so it is required here as it is for the
            // account.
            if (refPaiement.isEmpty())
                throw FormatError(messageCompteSansReference());
            ordered_json j;
            j["schema"] = schema;
            j["version"] = 1;
            j["aggregateSyncId"] = texte(refPaiement);
            j["action"] = "payment";
            j["accountSyncId"] = texte(reference);
            j["paymentSyncId"] = texte(refPaiement);
            j["paymentAmount"] = decimal(p.value(QStringLiteral("montant")));
            j["paymentMode"] = texte(p.value(QStringLiteral("modePaiement")).toString());
            j["paymentDate"] = texte(p.value(QStringLiteral("datePaiement")).toString());
            j["observation"] = texte(p.value(QStringLiteral("observation")).toString());
            apres(j);
            const QVariant dateAnnulation = p.value(QStringLiteral("dateAnnulation"));
            // A blank date counts as no cancellation, like NULL.
            const bool annule = !dateAnnulation.isNull() && !dateAnnulation.toString().trimmed().isEmpty();
            if (!annule) {
                m_enAttente.push_back(std::move(j));
                continue;
            }
            // A cancelled payment goes up with the cancellation that compensates it: the
            // account's figures already leave it out.
            ordered_json annulation;
            // The cancellation is an item of its own, tied to the payment by
            // compensatesPaymentSyncId. Its amount keeps the payment's sign; the action
            // paymentCancellation marks it as a reversal.
            const QString idAnnulation = QStringLiteral("ANN-") + refPaiement;
            annulation["schema"] = schema;
            annulation["version"] = 1;
            annulation["aggregateSyncId"] = texte(idAnnulation);
            annulation["action"] = "paymentCancellation";
            annulation["accountSyncId"] = texte(reference);
            annulation["paymentSyncId"] = texte(idAnnulation);
            annulation["paymentAmount"] = decimal(p.value(QStringLiteral("montant")));
            annulation["paymentMode"] = texte(p.value(QStringLiteral("modePaiement")).toString());
            annulation["paymentDate"] = texte(dateAnnulation.toString());
            annulation["observation"] = texte(p.value(QStringLiteral("motifAnnulation")).toString());
            annulation["compensatesPaymentSyncId"] = texte(refPaiement);
            apres(annulation);
            // The payment goes first, since the cancellation refers to its id.
            m_enAttente.push_back(std::move(j));
            m_enAttente.push_back(std::move(annulation));
        }
    }
}

// Reaches a page by reading from the start, so the cost grows with its number; a whole upload
// keeps one Lecteur instead. Pages count from 0: for page 2, the loop reads twice more after the
// first call. A page past the end comes back empty.
std::vector<ordered_json> SynchronisationBootstrapItems::items(DatabaseExecutor& executor,
                                                               const QString& type, qint64 entrepriseId,
                                                               qint64 etablissementId, qint64 page,
                                                               Options options) {
    Lecteur lecteur(executor, type, entrepriseId, etablissementId, options);
    // The enterprise and the establishment are one row whatever the page asked.
    if (type == typeEntreprise || type == typeEtablissement)
        return lecteur.pageSuivante();
    std::vector<ordered_json> items = lecteur.pageSuivante();
    while (lecteur.page() <= page)
        items = lecteur.pageSuivante();
    return items;
}

// Sums, by product syncId, what the sales waiting in the outbox took from the stock, less what
// waiting cancellations gave back. It reads all the context's waiting sales, so lireEntites calls
// it once for a batch of products, not once for each.
QHash<QString, double> SynchronisationBootstrapItems::pendingSaleQuantities(DatabaseExecutor& executor,
                                                                            qint64 entrepriseId,
                                                                            qint64 etablissementId,
                                                                            Options options) {
    QVariantList arguments{typeVente, entrepriseId, etablissementId, synced};
    const QString filtre = filtreEnAttente(options, arguments);
    QHash<QString, double> quantites;
    executor.rawQueryEach(
        QStringLiteral("SELECT payload FROM sync_outbox WHERE entityType = ? AND entrepriseId = ? "
                       "AND etablissementId = ? AND status <> ?") +
            filtre,
        arguments, [&](const SqlRowView& r) {
            // Unlike in objetStocke, a payload that cannot be parsed raises no error: it is passed
            // over, as are lines without a product id, and adds nothing to the sums.
            const ordered_json p = ordered_json::parse(r.text(0).toStdString(), nullptr, false);
            if (!p.is_object())
                return;
            // A waiting sale of 3 and a waiting cancellation of 1 for the same product add up to
            // 2.
            const double signe = p.value("action", std::string()) == "cancellation" ? -1.0 : 1.0;
            const auto lignes = p.find("lines");
            if (lignes == p.end() || !lignes->is_array())
                return;
            for (const auto& l : *lignes) {
                if (!l.is_object() || !l.contains("productSyncId") || !l["productSyncId"].is_string())
                    continue;
                const auto q = l.find("quantite");
                const auto x2 = l.find("quantiteX2");
                double quantite = 0.0;
                // The half-unit figure wins when both are present, 5 giving 2.5; a line with
                // neither counts as 0.
                if (x2 != l.end() && x2->is_number())
                    quantite = x2->get<double>() / 2.0;
                else if (q != l.end() && q->is_number())
                    quantite = q->get<double>();
                // A product met for the first time starts at 0, and further lines or events for it
                // add to the same entry.
                quantites[QString::fromStdString(l["productSyncId"].get<std::string>())] += signe * quantite;
            }
        });
    return quantites;
}

double SynchronisationBootstrapItems::pendingSaleQuantity(DatabaseExecutor& executor,
                                                          const QString& productSyncId, qint64 entrepriseId,
                                                          qint64 etablissementId, Options options) {
    // Goes through all the waiting sales for a single product and gives 0 when none concerns it;
    // for several products, one call of pendingSaleQuantities does the same work once.
    return pendingSaleQuantities(executor, entrepriseId, etablissementId, options).value(productSyncId, 0.0);
}

} // namespace zelvan
