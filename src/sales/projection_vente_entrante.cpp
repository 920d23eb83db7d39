/*
 * Writes sales and cancellations received from the server into the local tables, with their stock,
 * lots and journal. `appliquerDansTransaction` is the entry: it stops replays, sends this device's
 * own aggregates to a stock-only update and the others to the sale or cancellation path, then
 * records what was applied so that the next pull recognises it. Where the server gives a stock
 * figure, the target is that figure plus the effect of this device's pending aggregates, counted
 * in half units. Everything runs in the caller's transaction, and a refusal is thrown, sometimes
 * after rows were written, so the caller must roll back.
 */
#include "sales/projection_vente_entrante.h"

#include "core/horloge.h"
#include "core/zelvan_exception.h"
#include "sales/vente_service.h"
#include "stock/mouvement_lot.h"
#include "stock/mouvement_stock_produit.h"
#include "stock/mouvement_stock_service.h"
#include "sync/agregats_appliques.h"
#include "sync/stock_non_acquitte.h"
#include "sync/sync_failure.h"
#include "sync/sync_json_lecture.h"
#include "sync/sync_sale_aggregate.h"

#include <cmath>

namespace zelvan {

namespace {

using nlohmann::ordered_json;
using sync_json::texte;

// The key under which sale aggregates are looked up and recorded in `AgregatsAppliques`; changing
// it would make the aggregates already recorded look new.
const QString typeVente = QStringLiteral("saleAggregate");
// In units. A lot figure of -0.0000005 is taken as rounding noise and becomes 0 half units;
// anything below -0.000001 is refused.
constexpr double tolerance = 0.000001;

// As this never returns, the code after a test such as `if (!produit)` can use the value without
// an else.
[[noreturn]] void refuser(const QString& message) {
    throw ZelvanException(message);
}

// Keeps the JSON type for the SQL parameter. A missing key and a null both give an empty QVariant,
// so an amount the server did not send is not turned into 0.
QVariant valeur(const ordered_json& objet, const char* cle) {
    const auto it = objet.find(cle);
    if (it == objet.end() || it->is_null())
        return {};
    // Must come before the general number test, which also accepts integers: read as a double, an
    // integer beyond 2^53 would lose digits.
    if (it->is_number_integer())
        return QVariant(it->get<qint64>());
    if (it->is_number())
        return QVariant(it->get<double>());
    if (it->is_boolean())
        return QVariant(it->get<bool>());
    return QVariant(texte(objet, cle));
}

// Missing reads as 0 here. Where absence has a meaning of its own, the callers test for the key
// first or call `sync_json::nombre` themselves.
double nombre(const ordered_json& objet, const char* cle) {
    return sync_json::nombre(objet, cle).value_or(0.0);
}

// A line's half units: its `quantiteX2`, or twice its decimal quantity rounded.
qint64 demiUnitesLigne(const ordered_json& ligne) {
    // `quantiteX2` wins when both are present. Without it, a quantity of 1.5 gives 3.
    if (const auto x2 = sync_json::nombre(ligne, "quantiteX2"))
        return std::llround(*x2);
    return std::llround(nombre(ligne, "quantite") * 2.0);
}

// A half rounds away from zero: 1.25 units become 2.5, then 3 half units.
qint64 demiUnites(double quantite) {
    return std::llround(quantite * 2.0);
}

// Returns a reference, so the empty array is static; a local one would be gone before the caller's
// loop starts. An aggregate without a "lines" array is thus walked as one with no lines.
const ordered_json& lignes(const ordered_json& agregat) {
    static const ordered_json vide = ordered_json::array();
    const auto it = agregat.find("lines");
    return it != agregat.end() && it->is_array() ? *it : vide;
}

// Same rule as `lignes`: a line without lots gives an empty array, and the loops over its lots do
// nothing.
const ordered_json& allocations(const ordered_json& ligne) {
    static const ordered_json vide = ordered_json::array();
    const auto it = ligne.find("lotAllocations");
    return it != ligne.end() && it->is_array() ? *it : vide;
}

// The local id with the stock as it was read. The stock is kept because a relative change hands it
// back as `lu`, and the journal needs it when no stock moves.
struct ProduitLu {
    qint64 id = 0;
    StockProduitLu stock;
};

// Empty when the company and establishment have no product with this `syncId`; the callers refuse
// the change in that case.
std::optional<ProduitLu> lireProduit(DatabaseExecutor& transaction, const QString& syncId,
                                     qint64 entrepriseId, qint64 etablissementId) {
    std::optional<ProduitLu> produit;
    transaction.rawQueryEach(
        QStringLiteral("SELECT id, stock, stockX2 FROM produits WHERE entrepriseId = ? AND "
                       "etablissementId = ? AND syncId = ? LIMIT 1"),
        {entrepriseId, etablissementId, syncId}, [&produit](const SqlRowView& l) {
            // The positions follow the order of the SELECT: id, then the two stock columns.
            produit = ProduitLu{l.integer(0), {l.value(1), l.value(2)}};
        });
    return produit;
}

// With a product id, a lot of another product is not found; without one, the `? IS NULL` test
// lifts that condition. The id is therefore bound twice, once for each placeholder.
std::optional<qint64> lireLot(DatabaseExecutor& transaction, const QString& syncId,
                              std::optional<qint64> produitId, qint64 entrepriseId, qint64 etablissementId) {
    std::optional<qint64> lot;
    transaction.rawQueryEach(
        QStringLiteral("SELECT id FROM lots WHERE syncId = ? AND (? IS NULL OR produitId = ?) "
                       "AND entrepriseId = ? AND etablissementId = ? LIMIT 1"),
        {syncId, produitId ? QVariant(*produitId) : QVariant(), produitId ? QVariant(*produitId) : QVariant(),
         entrepriseId, etablissementId},
        [&lot](const SqlRowView& l) { lot = l.integer(0); });
    return lot;
}

// The server's figure for a product, in half units, with this device's pending aggregates
// on top.
qint64 cibleProduit(DatabaseExecutor& transaction, double figureServeur, const QString& productSyncId,
                    qint64 entrepriseId, qint64 etablissementId, const QString& exclu) {
    // With a server figure of 10 units and a pending sum of -3, the target is 20 - 3 = 17 half
    // units, or 8.5 units. `exclu` names an aggregate to leave out of the sum because the server's
    // figure already holds it.
    const qint64 cible =
        demiUnites(figureServeur) +
        StockNonAcquitte::produitX2(transaction, entrepriseId, etablissementId, productSyncId, exclu);
    // A stock below zero is not written: the whole change is refused.
    if (cible < 0)
        refuser(QStringLiteral("Projection de stock distante non appliquee."));
    return cible;
}

// The fields shared by sales, cancellations and returns. Product id, direction and quantities are
// left to the stock primitives or to the caller that writes the journal itself. Both dates are the
// aggregate's, not the time of the pull.
MouvementStock mouvementVente(const QString& nomProduit, const QString& date, const QString& reference,
                              qint64 sourceId, const QString& motif, const QString& observation) {
    MouvementStock m;
    m.produitNom = nomProduit;
    m.typeMouvement = QStringLiteral("vente");
    m.dateMouvement = date;
    m.dateCreation = date;
    m.reference = reference;
    m.sourceType = QStringLiteral("vente");
    m.sourceId = sourceId;
    m.motif = motif;
    m.observation = observation;
    return m;
}

} // namespace

ProjectionVenteEntrante::ProjectionVenteEntrante(MouvementStockService& mouvements, VenteService& ventes,
                                                 Horloge& horloge)
    : m_mouvements(mouvements), m_ventes(ventes), m_horloge(horloge) {}

QString ProjectionVenteEntrante::typeEntite() const {
    return typeVente;
}

// Used for both conflicts: another event named for this device's aggregate, and a received sale
// whose reference is already in the table.
QString ProjectionVenteEntrante::messageReferenceUtilisee() {
    return QStringLiteral("Référence déjà utilisée par un autre appareil.");
}

// With `appliquerStock` false, a sale or cancellation still gets its rows and journal, but product
// and lot quantities stay as they are. A return without an exception can also mean that there was
// nothing left to do.
void ProjectionVenteEntrante::appliquerDansTransaction(DatabaseExecutor& transaction,
                                                       const SyncRemoteChange& changement,
                                                       qint64 entrepriseId, qint64 etablissementId,
                                                       bool appliquerStock) {
    // A sale is undone by an aggregate whose action is "cancellation", which keeps the sale and
    // its history.
    if (changement.operation == SyncOperation::Delete)
        refuser(QStringLiteral("Une vente synchronisee ne peut pas etre supprimee."));
    const QString entiteId = changement.entityId;
    // The record separates three cases: none means the aggregate is new here, one without an event
    // id means it was pulled before, and one with an event id means this device produced it.
    const auto enregistre =
        AgregatsAppliques::lire(transaction, typeVente, entiteId, entrepriseId, etablissementId);
    // A pulled aggregate already applied: a replay.
    if (enregistre && !enregistre->eventId)
        return;

    std::optional<QString> eventIdDistant;
    const ordered_json agregat = AgregatsAppliques::json(changement.data, &eventIdDistant);
    // Comes before the fields are read, since the helpers above turn missing values into 0 or an
    // empty list without complaint.
    SyncSaleAggregate::validate(agregat);
    // The aggregate is recorded under `entiteId`; content bearing another id would later make the
    // wrong aggregate pass for a replay.
    if (texte(agregat, "aggregateSyncId") != entiteId)
        refuser(QStringLiteral("Identifiant d’agregat de vente incoherent."));

    if (enregistre) {
        // This device's own aggregate, unless the server names another event for it.
        if (eventIdDistant && *eventIdDistant != *enregistre->eventId)
            throw SyncFailure(SyncFailureCategory::BusinessConflict, messageReferenceUtilisee());
        // The same text means the same figures, already taken into account.
        if (enregistre->payload == AgregatsAppliques::texte(agregat))
            return;
        // The rows of the sale were written when this device made it, so what the server adds is
        // its stock figures.
        if (appliquerStock)
            appliquerRetour(transaction, entiteId, agregat, entrepriseId, etablissementId);
        // Storing the server's text is what makes the comparison above succeed on the next pull,
        // so that the figures are not set a second time.
        AgregatsAppliques::remplacerPayload(transaction, typeVente, entiteId, agregat, entrepriseId,
                                            etablissementId);
        return;
    }
    if (sync_json::egal(agregat, "action", "cancellation")) {
        appliquerAnnulation(transaction, entiteId, agregat, entrepriseId, etablissementId, appliquerStock);
    } else {
        appliquerVente(transaction, entiteId, agregat, entrepriseId, etablissementId, appliquerStock);
    }
    // Comes last, once the projection has succeeded. It is also reached when a cancellation finds
    // its sale already cancelled, so that aggregate is known as a replay from then on.
    AgregatsAppliques::enregistrer(transaction, typeVente, entiteId, agregat, entrepriseId, etablissementId);
}

// Writes the sale's header, then for each line the stock, the detail, its lots, the row in
// `ventes` and, if still needed, the journal. The order follows the ids: details need the
// header's, and lot rows need the detail's.
void ProjectionVenteEntrante::appliquerVente(DatabaseExecutor& transaction, const QString& entiteId,
                                             const ordered_json& vente, qint64 entrepriseId,
                                             qint64 etablissementId, bool appliquerStock) {
    (void)entiteId;
    const QString reference = texte(vente, "reference");
    // A sale of this reference that is not this aggregate belongs to another device: taking
    // one for the other would lose a sale, inserting would fail on the unique reference.
    const auto existante = transaction.scalar(
        QStringLiteral("SELECT id FROM ventes_groupes WHERE reference = ? AND entrepriseId = ? AND "
                       "etablissementId = ? LIMIT 1"),
        {reference, entrepriseId, etablissementId});
    if (existante)
        throw SyncFailure(SyncFailureCategory::BusinessConflict, messageReferenceUtilisee());

    // Stays empty for a sale without a client. A client that is named but not found refuses the
    // sale, so the link is not lost silently.
    QVariant clientId;
    const QString clientSyncId = texte(vente, "clientSyncId").trimmed();
    if (!clientSyncId.isEmpty()) {
        const auto client = transaction.scalar(
            QStringLiteral(
                "SELECT id FROM clients WHERE entrepriseId = ? AND etablissementId = ? AND syncId = ?"),
            {entrepriseId, etablissementId, clientSyncId});
        if (!client)
            refuser(QStringLiteral("Client de la vente distante introuvable."));
        clientId = *client;
    }
    const QString dateVente = texte(vente, "dateVente");
    const QString clientNom = texte(vente, "clientNom");
    // The amounts are stored as received and not recomputed from the lines. The new id then ties
    // the details, the `ventes` rows and the journal to this sale.
    const qint64 venteId = transaction.rawInsert(
        QStringLiteral(
            "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, nombreArticles, "
            "clientId, clientNom, modePaiement, reference, statut, entrepriseId, etablissementId) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'VALIDE', ?, ?)"),
        {dateVente, valeur(vente, "montantTotal"), valeur(vente, "coutTotal"), valeur(vente, "benefice"),
         valeur(vente, "nombreArticles"), clientId, valeur(vente, "clientNom"), valeur(vente, "modePaiement"),
         reference, entrepriseId, etablissementId});

    MouvementStockProduit stock(m_mouvements);
    MouvementLot lotsPrimitive;
    // Read once, so that the lots of this sale share the same instant.
    const QDateTime instant = m_horloge.maintenant();
    for (const auto& ligne : lignes(vente)) {
        const QString productSyncId = texte(ligne, "productSyncId");
        // Read again for each line: when two lines name the same product, the second sees the
        // stock left by the first.
        const auto produit = lireProduit(transaction, productSyncId, entrepriseId, etablissementId);
        if (!produit)
            refuser(QStringLiteral("Produit de la vente distante introuvable."));
        const qint64 h = demiUnitesLigne(ligne);
        const QString nomProduit = texte(ligne, "nomProduit");
        const MouvementStock modele = mouvementVente(nomProduit, dateVente, reference, venteId,
                                                     QStringLiteral("Vente synchronisee"), clientNom);
        // True once a stock primitive has been given the movement to write; otherwise the end of
        // the loop writes it, so that a line is journalled once.
        bool journalise = false;
        // A figure from the server sets the stock to an absolute value, so a gap in the local
        // stock is corrected instead of carried along.
        if (appliquerStock && sync_json::contient(ligne, "serverStockAfter")) {
            FixationStockProduit fixation;
            fixation.produitId = produit->id;
            fixation.cibleX2 = cibleProduit(transaction, nombre(ligne, "serverStockAfter"), productSyncId,
                                            entrepriseId, etablissementId, QString());
            fixation.mouvement = modele;
            const StockFixe fixe =
                stock.fixerDansTransaction(transaction, entrepriseId, etablissementId, fixation);
            if (!fixe.trouve)
                refuser(QStringLiteral("Projection de stock distante non appliquee."));
            journalise = true;
        } else if (appliquerStock) {
            // Without a server figure the sale is subtracted from the local stock, which must
            // cover it: 3 half units sold out of 2 is refused.
            if (produit->stock.x2() < h)
                refuser(QStringLiteral("Stock local incoherent avec la vente acceptee par le serveur."));
            // The change carries the stock just read and the `Suffisant` guard, so the primitive
            // has both to check against when it writes.
            ChangementStockProduit retrait;
            retrait.produitId = produit->id;
            retrait.lu = produit->stock;
            retrait.variationX2 = -h;
            retrait.garde = GardeStock::Suffisant;
            retrait.mouvement = modele;
            // A line of zero moves no stock and skips the primitive. `journalise` then stays
            // false, and the line is journalled below with a quantity of 0.
            if (h != 0 &&
                !stock.appliquerDansTransaction(transaction, entrepriseId, etablissementId, retrait))
                refuser(QStringLiteral("Projection de stock distante non appliquee."));
            journalise = h != 0;
        }

        // `quantite` holds whole units rounded up while `quantiteX2` keeps the exact value: h = 3
        // is stored as 2 and 3.
        const qint64 detailId = transaction.rawInsert(
            QStringLiteral(
                "INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, quantiteX2, "
                "prixAchatUnitaire, prixVenteUnitaire, sousTotal, beneficeLigne, codeBarres) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {venteId, produit->id, nomProduit, (h + 1) / 2, h, valeur(ligne, "prixAchatUnitaire"),
             valeur(ligne, "prixVenteUnitaire"), valeur(ligne, "sousTotal"), valeur(ligne, "beneficeLigne"),
             valeur(ligne, "codeBarres")});

        for (const auto& allocation : allocations(ligne)) {
            const QString lotSyncId = texte(allocation, "lotSyncId");
            // The line's product is part of the search, so an allocation naming a lot of another
            // product refuses the sale.
            const auto lotId = lireLot(transaction, lotSyncId, produit->id, entrepriseId, etablissementId);
            if (!lotId)
                refuser(QStringLiteral("Lot distant introuvable ou incohérent."));
            if (appliquerStock) {
                // Read without the 0 default of `nombre`: a missing figure must refuse the sale,
                // not empty the lot. It is required even when the product's stock was computed
                // locally.
                const auto figure = sync_json::nombre(allocation, "serverQuantityAfter");
                if (!figure || *figure < -tolerance)
                    refuser(QStringLiteral("Projection distante du lot invalide."));
                // The same sum as for a product: 4 units on the server with -1 pending give 8 - 1
                // = 7 half units.
                const qint64 cible =
                    demiUnites(*figure) +
                    StockNonAcquitte::lotX2(transaction, entrepriseId, etablissementId, lotSyncId);
                if (cible < 0 ||
                    !lotsPrimitive.fixerDansTransaction(transaction, entrepriseId, etablissementId, *lotId,
                                                        produit->id, cible, instant, dateVente))
                    refuser(QStringLiteral("Projection distante du lot invalide."));
            }
            // An allocation's half units come from its decimal quantity: 0.5 is stored with a
            // `quantiteX2` of 1.
            const double quantite = nombre(allocation, "quantite");
            transaction.rawInsert(
                QStringLiteral("INSERT INTO details_vente_lots (venteDetailId, lotId, quantite, quantiteX2, "
                               "numeroLot, datePeremption, dateCreation) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {detailId, *lotId, quantite, demiUnites(quantite), valeur(allocation, "numeroLot"),
                 valeur(allocation, "datePeremption"), dateVente});
        }

        // One more row per line, with the quantities and amounts of the detail, tied to the header
        // by `venteGroupeId`.
        transaction.rawInsert(
            QStringLiteral(
                "INSERT INTO ventes (produitId, produitNom, quantite, quantiteX2, prixAchat, prixVente, "
                "total, benefice, date, venteGroupeId, reference, entrepriseId, etablissementId) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {produit->id, nomProduit, (h + 1) / 2, h, valeur(ligne, "prixAchatUnitaire"),
             valeur(ligne, "prixVenteUnitaire"), valeur(ligne, "sousTotal"), valeur(ligne, "beneficeLigne"),
             dateVente, venteId, reference, entrepriseId, etablissementId});

        if (!journalise) {
            // A first snapshot's figures already hold the sale: the journal still tells it,
            // with the stock as it stands.
            MouvementStock m = modele;
            m.produitId = produit->id;
            m.sens = QStringLiteral("sortie");
            m.quantite = static_cast<double>(h) / 2.0;
            m.quantiteX2 = h;
            // Before and after are equal because nothing moved here: a sale of 3 half units on a
            // stock of 20 is written as 20 and 20.
            m.stockAvantX2 = produit->stock.x2();
            m.stockApresX2 = produit->stock.x2();
            m.stockAvant = m.stockApres = static_cast<double>(produit->stock.x2()) / 2.0;
            m_mouvements.insererMouvementDansTransactionPourContexte(transaction, m, entrepriseId,
                                                                     etablissementId);
        }
    }
}

// Gives the stock back line by line, then marks the original sale as cancelled. The sale's own
// rows are kept.
void ProjectionVenteEntrante::appliquerAnnulation(DatabaseExecutor& transaction, const QString& entiteId,
                                                  const ordered_json& annulation, qint64 entrepriseId,
                                                  qint64 etablissementId, bool appliquerStock) {
    (void)entiteId;
    // The original sale is searched by reference: this identifier is compared with the `reference`
    // column.
    const QString origine = texte(annulation, "originalAggregateSyncId");
    std::optional<std::pair<qint64, QString>> entete;
    transaction.rawQueryEach(
        QStringLiteral("SELECT id, statut FROM ventes_groupes WHERE reference = ? AND entrepriseId = ? AND "
                       "etablissementId = ? LIMIT 1"),
        {origine, entrepriseId, etablissementId},
        [&entete](const SqlRowView& l) { entete = std::make_pair(l.integer(0), l.text(1)); });
    if (!entete)
        refuser(QStringLiteral("Vente d’origine de l’annulation introuvable."));
    // Stops before any stock is touched, so a sale already cancelled on this device does not get
    // its goods back twice.
    if (entete->second.trimmed().toUpper() == QStringLiteral("ANNULEE"))
        return;

    // In a cancellation this field dates the cancellation itself; it goes to the journal and to
    // `dateAnnulation`.
    const QString date = texte(annulation, "dateVente");
    MouvementStockProduit stock(m_mouvements);
    for (const auto& ligne : lignes(annulation)) {
        const QString productSyncId = texte(ligne, "productSyncId");
        const auto produit = lireProduit(transaction, productSyncId, entrepriseId, etablissementId);
        if (!produit)
            refuser(QStringLiteral("Produit de l’annulation distante introuvable."));
        const qint64 h = demiUnitesLigne(ligne);
        const MouvementStock modele =
            mouvementVente(texte(ligne, "nomProduit"), date, origine, entete->first,
                           QStringLiteral("Annulation de vente synchronisee"), QString());
        bool journalise = false;
        // The figure is set as it stands, without adding the returned quantity: the server has
        // already counted the return.
        if (appliquerStock && sync_json::contient(ligne, "serverStockAfter")) {
            FixationStockProduit fixation;
            fixation.produitId = produit->id;
            fixation.cibleX2 = cibleProduit(transaction, nombre(ligne, "serverStockAfter"), productSyncId,
                                            entrepriseId, etablissementId, QString());
            fixation.mouvement = modele;
            if (!stock.fixerDansTransaction(transaction, entrepriseId, etablissementId, fixation).trouve)
                refuser(QStringLiteral("Projection de stock distante non appliquee."));
            journalise = true;
        } else if (appliquerStock && h != 0) {
            // The reverse of the sale's withdrawal, with +h. No guard is chosen, as an addition
            // needs no stock to cover it.
            ChangementStockProduit retour;
            retour.produitId = produit->id;
            retour.lu = produit->stock;
            retour.variationX2 = h;
            retour.mouvement = modele;
            if (!stock.appliquerDansTransaction(transaction, entrepriseId, etablissementId, retour))
                refuser(QStringLiteral("Projection de stock distante non appliquee."));
            journalise = true;
        }
        // Lots have no local fallback: each allocation must carry its server quantity, even when
        // the product's own stock was raised by h.
        if (appliquerStock)
            appliquerProjectionsLots(transaction, ligne, entrepriseId, etablissementId, date);
        // Reached when stock is not applied or the line's quantity is zero. The return is
        // journalled as an entry, with the same stock before and after.
        if (!journalise) {
            MouvementStock m = modele;
            m.produitId = produit->id;
            m.sens = QStringLiteral("entree");
            m.quantite = static_cast<double>(h) / 2.0;
            m.quantiteX2 = h;
            m.stockAvantX2 = m.stockApresX2 = produit->stock.x2();
            m.stockAvant = m.stockApres = static_cast<double>(produit->stock.x2()) / 2.0;
            m_mouvements.insererMouvementDansTransactionPourContexte(transaction, m, entrepriseId,
                                                                     etablissementId);
        }
    }
    // Done after the lines, in the same transaction. This status is what the test at the top looks
    // for if another cancellation of the sale arrives.
    transaction.rawUpdate(QStringLiteral("UPDATE ventes_groupes SET statut = 'ANNULEE', dateAnnulation = ? "
                                         "WHERE id = ? AND entrepriseId = ? AND etablissementId = ?"),
                          {date, entete->first, entrepriseId, etablissementId});
}

// Brings the stock to the server's figures for an aggregate this device produced. No sale row is
// written, as these exist already.
void ProjectionVenteEntrante::appliquerRetour(DatabaseExecutor& transaction, const QString& entiteId,
                                              const ordered_json& agregat, qint64 entrepriseId,
                                              qint64 etablissementId) {
    const QString date = texte(agregat, "dateVente");
    MouvementStockProduit stock(m_mouvements);
    for (const auto& ligne : lignes(agregat)) {
        // A line without a product figure is skipped with its lots; this device has already moved
        // that stock itself.
        if (!sync_json::contient(ligne, "serverStockAfter"))
            continue;
        const QString productSyncId = texte(ligne, "productSyncId");
        const auto produit = lireProduit(transaction, productSyncId, entrepriseId, etablissementId);
        if (!produit)
            refuser(QStringLiteral("Produit de la vente distante introuvable."));
        // With 10 units on the server after a sale of 1.5, the target is 20 half units. Counting
        // that sale as still pending would take its 3 half units off again and give 17.
        FixationStockProduit fixation;
        fixation.produitId = produit->id;
        // The server's figure holds this aggregate even when its acknowledgement was lost.
        fixation.cibleX2 = cibleProduit(transaction, nombre(ligne, "serverStockAfter"), productSyncId,
                                        entrepriseId, etablissementId, entiteId);
        fixation.mouvement = mouvementVente(texte(ligne, "nomProduit"), date, texte(agregat, "reference"), 0,
                                            QStringLiteral("Stock serveur après la vente"), QString());
        // Removes the 0 passed just above, so that the movement points to no sale row instead of a
        // row numbered 0.
        fixation.mouvement.sourceId.reset();
        if (!stock.fixerDansTransaction(transaction, entrepriseId, etablissementId, fixation).trouve)
            refuser(QStringLiteral("Projection de stock distante non appliquee."));
        // The lots leave out the same aggregate as the product; otherwise their quantities would
        // count this sale twice and no longer agree with its stock.
        appliquerProjectionsLots(transaction, ligne, entrepriseId, etablissementId, date, entiteId);
    }
}

// Sets the lots of one line for cancellations and for this device's own aggregates. `exclu`
// matters to the latter, whose effect is already in the server's figures.
void ProjectionVenteEntrante::appliquerProjectionsLots(DatabaseExecutor& transaction,
                                                       const ordered_json& ligne, qint64 entrepriseId,
                                                       qint64 etablissementId, const QString& date,
                                                       const QString& exclu) {
    MouvementLot lotsPrimitive;
    const QDateTime instant = m_horloge.maintenant();
    for (const auto& allocation : allocations(ligne)) {
        const QString lotSyncId = texte(allocation, "lotSyncId");
        // Searched without a product, unlike in a sale: the lot's `syncId` is enough within the
        // company and establishment.
        const auto lotId = lireLot(transaction, lotSyncId, std::nullopt, entrepriseId, etablissementId);
        if (!lotId)
            refuser(QStringLiteral("Lot de compensation introuvable."));
        // A missing quantity refuses the change, while a genuine 0 passes and sets the lot to what
        // the pending aggregates leave.
        const auto figure = sync_json::nombre(allocation, "serverQuantityAfter");
        if (!figure || *figure < -tolerance)
            refuser(QStringLiteral("Projection de lot compensée invalide."));
        const qint64 cible = demiUnites(*figure) + StockNonAcquitte::lotX2(transaction, entrepriseId,
                                                                           etablissementId, lotSyncId, exclu);
        // The sign is tested first, so a negative target never reaches the primitive. A false
        // answer from it refuses the whole change, product stock included.
        if (cible < 0 || !lotsPrimitive.fixerDansTransaction(transaction, entrepriseId, etablissementId,
                                                             *lotId, std::nullopt, cible, instant, date))
            refuser(QStringLiteral("Projection de lot compensée invalide."));
    }
}

// Settles a conflict in the server's favour: the local operation is undone first, then the
// server's version, if there is one, is applied.
void ProjectionVenteEntrante::garderServeurDansTransaction(
    DatabaseExecutor& transaction, const QString& entiteId, const QVariantMap& donneesLocales,
    const std::optional<SyncRemoteChange>& versionServeur, qint64 entrepriseId, qint64 etablissementId) {
    const ordered_json local = AgregatsAppliques::json(donneesLocales);
    // The local data choose the way back: a refused cancellation restores its sale, and a refused
    // sale is cancelled.
    if (sync_json::egal(local, "action", "cancellation")) {
        m_ventes.retablirVenteDansTransaction(transaction, texte(local, "originalAggregateSyncId"));
        // With no server version to follow, the refused cancellation is no longer recorded as
        // applied. Otherwise its record is not removed here, and `appliquerDansTransaction` looks
        // it up below.
        if (!versionServeur)
            AgregatsAppliques::oublier(transaction, typeVente, entiteId, entrepriseId, etablissementId);
    } else
        m_ventes.annulerRefuseeParServeurDansTransaction(transaction, texte(local, "reference"));
    // Must follow the undoing, so that the figures set by the server have the last word on the
    // stock. Stock is applied here whatever the caller, as the flag is fixed to true.
    if (versionServeur)
        appliquerDansTransaction(transaction, *versionServeur, entrepriseId, etablissementId, true);
}

} // namespace zelvan
