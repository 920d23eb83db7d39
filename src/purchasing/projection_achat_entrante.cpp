/*
 * Applies purchases and purchase cancellations received from the server to the local tables,
 * inside the caller's transaction. `appliquerDansTransaction` checks the aggregate, compares it
 * with the one recorded under the same id, then creates the purchase, cancels it, or takes over
 * the server's later figures for one already known. Stock and lots are set to the figures the
 * server sends rather than moved by the line's quantity. `garderServeurDansTransaction` handles a
 * local purchase the server refused: it takes the local effects back by quantity first, then
 * applies the server's version. A refusal is an exception, so the steps after it do not run.
 */
#include "purchasing/projection_achat_entrante.h"

#include "cash/caisse_service.h"
#include "cash/origines_mouvement_caisse.h"
#include "cash/types_mouvement_caisse.h"
#include "core/date_iso.h"
#include "core/horloge.h"
#include "core/zelvan_exception.h"
#include "stock/figures_serveur.h"
#include "stock/mouvement_lot.h"
#include "stock/mouvement_stock_produit.h"
#include "stock/mouvement_stock_service.h"
#include "sync/agregats_appliques.h"
#include "sync/sync_failure.h"
#include "sync/sync_json_lecture.h"
#include "sync/sync_purchase_aggregate.h"

#include <cmath>

namespace zelvan {

namespace {

using nlohmann::ordered_json;
using sync_json::texte;

const QString typeAchat = QStringLiteral("purchaseAggregate");
const QString messageProjection = QStringLiteral("Projection de stock distante non appliquee.");

// Marked as not returning, which is why callers use an optional right after testing it with this
// call.
[[noreturn]] void refuser(const QString& message) {
    throw ZelvanException(message);
}

QVariant valeur(const ordered_json& objet, const char* cle) {
    return AgregatsAppliques::valeur(objet, cle);
}

// A missing number becomes 0. Where missing and zero must be told apart, as for the server's
// figures, the code calls `sync_json::nombre` and keeps the optional.
double nombre(const ordered_json& objet, const char* cle) {
    return sync_json::nombre(objet, cle).value_or(0.0);
}

// Returns a reference, so the empty array is static and outlives the call. A missing key or a
// value that is not an array gives no lines to loop over.
const ordered_json& liste(const ordered_json& objet, const char* cle) {
    static const ordered_json vide = ordered_json::array();
    const auto it = objet.find(cle);
    return it != objet.end() && it->is_array() ? *it : vide;
}

// A product as it stood when its line was reached. `stock` keeps both stored columns as they were
// read, because the withdrawal in `annulerAchatRefuse` hands them on as the stock it started from.
struct ProduitLu {
    qint64 id = 0;
    StockProduitLu stock;
    double prixAchat = 0.0;
    // Half units to units: 7 becomes 3.5.
    double stockDecimal() const { return static_cast<double>(stock.x2()) / 2.0; }
};

// Finds the product by its sync id within one enterprise and establishment, since the row id
// belongs to the local database. It is called once per line, not once per purchase: when two lines
// name the same product, the second sees the stock and cost left by the first.
std::optional<ProduitLu> lireProduit(DatabaseExecutor& transaction, const QString& syncId,
                                     qint64 entrepriseId, qint64 etablissementId) {
    std::optional<ProduitLu> produit;
    transaction.rawQueryEach(
        QStringLiteral("SELECT id, stock, stockX2, prixAchat FROM produits WHERE entrepriseId = ? AND "
                       "etablissementId = ? AND syncId = ? LIMIT 1"),
        {entrepriseId, etablissementId, syncId}, [&produit](const SqlRowView& l) {
            produit = ProduitLu{l.integer(0), {l.value(1), l.value(2)}, l.real(3)};
        });
    return produit;
}

// Fills what the movements of a purchase share: labels, dates, reference and source. Product,
// direction, quantities and stock figures stay unset here, because they depend on whether the
// stock really moves.
MouvementStock mouvementAchat(const QString& nomProduit, const QString& date, const QString& reference,
                              qint64 sourceId, const QString& motif, const QString& observation) {
    MouvementStock m;
    m.produitNom = nomProduit;
    m.typeMouvement = QStringLiteral("achat");
    m.dateMouvement = date;
    m.dateCreation = date;
    m.reference = reference;
    m.sourceType = QStringLiteral("achat");
    m.sourceId = sourceId;
    m.motif = motif;
    m.observation = observation;
    return m;
}

// The journal's line when the stock does not move (a first snapshot, or a line without the
// server's figure): the quantity, with the stock as it stands.
void journaliserSansMouvement(MouvementStockService& mouvements, DatabaseExecutor& transaction,
                              MouvementStock m, qint64 produitId, const QString& sens, double quantite,
                              qint64 stockX2, qint64 entrepriseId, qint64 etablissementId) {
    m.produitId = produitId;
    m.sens = sens;
    m.quantite = quantite;
    // The quantity is kept in both forms: 1.5 units is also written as 3 half units.
    m.quantiteX2 = std::llround(quantite * 2.0);
    // Before and after are the same figure, so the journal shows the quantity without claiming a
    // change of stock.
    m.stockAvantX2 = m.stockApresX2 = stockX2;
    m.stockAvant = m.stockApres = static_cast<double>(stockX2) / 2.0;
    mouvements.insererMouvementDansTransactionPourContexte(transaction, m, entrepriseId, etablissementId);
}

} // namespace

ProjectionAchatEntrante::ProjectionAchatEntrante(MouvementStockService& mouvements, CaisseService& caisse,
                                                 Horloge& horloge)
    : m_mouvements(mouvements), m_caisse(caisse), m_horloge(horloge) {}

QString ProjectionAchatEntrante::typeEntite() const {
    return typeAchat;
}

QString ProjectionAchatEntrante::messageReferenceUtilisee() {
    return QStringLiteral("Référence déjà utilisée par un autre appareil.");
}

// Control runs from cheap refusals to writes: deletion, record lookup, validation, identity, then
// one of three paths. With `appliquerStock` false, the purchase rows and journal lines are still
// written, but product stock, cost and the quantities of existing lots are left alone.
void ProjectionAchatEntrante::appliquerDansTransaction(DatabaseExecutor& transaction,
                                                       const SyncRemoteChange& changement,
                                                       qint64 entrepriseId, qint64 etablissementId,
                                                       bool appliquerStock) {
    if (changement.operation == SyncOperation::Delete)
        refuser(QStringLiteral("Un achat synchronise ne peut pas etre supprime."));
    const QString entiteId = changement.entityId;
    const auto enregistre =
        AgregatsAppliques::lire(transaction, typeAchat, entiteId, entrepriseId, etablissementId);
    // A record without an event id ends the call before the payload is read: neither its figures
    // nor its stored text are replaced.
    if (enregistre && !enregistre->eventId)
        return;

    std::optional<QString> eventIdDistant;
    const ordered_json agregat = AgregatsAppliques::json(changement.data, &eventIdDistant);
    // Validated before any field is read, as the methods below turn missing values into zeros or
    // empty text.
    SyncPurchaseAggregate::validate(agregat);
    // The id of the change and the id inside the aggregate must agree, because the record is
    // looked up and stored under the first.
    if (texte(agregat, "aggregateSyncId") != entiteId)
        refuser(QStringLiteral("Identifiant d’agregat achat incoherent."));

    // A known aggregate does not reach `appliquerAchat` again, which would insert its rows twice.
    // A different event id under the same entity is a conflict; a payload that brings no event id
    // skips that test.
    if (enregistre) {
        if (eventIdDistant && *eventIdDistant != *enregistre->eventId)
            throw SyncFailure(SyncFailureCategory::BusinessConflict, messageReferenceUtilisee());
        // The same text received again changes nothing, so a repeated delivery leaves no extra
        // journal line.
        if (enregistre->payload == AgregatsAppliques::texte(agregat))
            return;
        // The text differs, for example because the server's figures have been added: they are
        // applied, then the new payload replaces the old one to serve as the next comparison.
        if (appliquerStock)
            appliquerRetour(transaction, entiteId, agregat, entrepriseId, etablissementId);
        AgregatsAppliques::remplacerPayload(transaction, typeAchat, entiteId, agregat, entrepriseId,
                                            etablissementId);
        return;
    }
    // Any action other than "cancellation" that passed validation is treated as a purchase.
    if (sync_json::egal(agregat, "action", "cancellation"))
        appliquerAnnulation(transaction, agregat, entrepriseId, etablissementId, appliquerStock);
    else
        appliquerAchat(transaction, agregat, entrepriseId, etablissementId, appliquerStock);
    // Recorded after the effects, so a refusal on the way leaves no record saying that the
    // aggregate was applied.
    AgregatsAppliques::enregistrer(transaction, typeAchat, entiteId, agregat, entrepriseId, etablissementId);
}

// Writes the header, then for each line sets the product, its lots, the two detail rows and, if
// needed, a journal line. The header comes first because the lines and movements carry its id.
void ProjectionAchatEntrante::appliquerAchat(DatabaseExecutor& transaction, const ordered_json& achat,
                                             qint64 entrepriseId, qint64 etablissementId,
                                             bool appliquerStock) {
    const QString reference = texte(achat, "reference");
    // The reference must be free in this context, as later lookups by reference read a single row.
    // Cancelled purchases count too, since the query does not look at the status.
    if (transaction.scalar(
            QStringLiteral("SELECT id FROM achats_groupes WHERE reference = ? AND entrepriseId = ? "
                           "AND etablissementId = ? LIMIT 1"),
            {reference, entrepriseId, etablissementId}))
        throw SyncFailure(SyncFailureCategory::BusinessConflict, messageReferenceUtilisee());

    // Stays null for a purchase without a supplier, and the column is then stored as NULL. A
    // supplier that is named but unknown here is refused instead of losing its link silently.
    QVariant fournisseurId;
    const QString supplierSyncId = texte(achat, "supplierSyncId").trimmed();
    if (!supplierSyncId.isEmpty()) {
        const auto fournisseur = transaction.scalar(
            QStringLiteral(
                "SELECT id FROM fournisseurs WHERE entrepriseId = ? AND etablissementId = ? AND syncId = ?"),
            {entrepriseId, etablissementId, supplierSyncId});
        if (!fournisseur)
            refuser(QStringLiteral("Fournisseur de l’achat distant introuvable."));
        fournisseurId = *fournisseur;
    }
    const QString dateAchat = texte(achat, "dateAchat");
    const QString fournisseurNom = texte(achat, "fournisseurNom");
    const qint64 achatId = transaction.rawInsert(
        QStringLiteral(
            "INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, fournisseurId, "
            "fournisseurNom, modePaiement, reference, montantDecaisse, resteAPayer, statut, entrepriseId, "
            "etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'VALIDE', ?, ?)"),
        {dateAchat, valeur(achat, "montantTotal"), valeur(achat, "nombreArticles"), fournisseurId,
         valeur(achat, "fournisseurNom"), valeur(achat, "modePaiement"), reference,
         valeur(achat, "montantDecaisse"), valeur(achat, "resteAPayer"), entrepriseId, etablissementId});

    MouvementStockProduit stock(m_mouvements);
    MouvementLot lots;
    // One instant for the whole purchase, so its lots share the same time.
    const QDateTime instant = m_horloge.maintenant();
    for (const auto& ligne : liste(achat, "lines")) {
        const QString productSyncId = texte(ligne, "productSyncId");
        const auto produit = lireProduit(transaction, productSyncId, entrepriseId, etablissementId);
        if (!produit)
            refuser(QStringLiteral("Produit de l’achat distant introuvable."));
        const double quantite = nombre(ligne, "quantite");
        const QString nomProduit = texte(ligne, "nomProduit");
        const MouvementStock modele = mouvementAchat(nomProduit, dateAchat, reference, achatId,
                                                     QStringLiteral("Achat synchronise"), fournisseurNom);
        const auto stockServeur = sync_json::nombre(ligne, "serverStockAfter");
        const auto coutServeur = sync_json::nombre(ligne, "serverAverageCostAfter");
        // The figures as read are the default: if nothing is applied below, the detail row shows
        // the same stock and cost before and after.
        double nouveauStock = produit->stockDecimal();
        double nouveauPrix = produit->prixAchat;
        bool journalise = false;
        // Three cases: a stock figure sets the stock and perhaps the cost, a cost alone sets the
        // cost, and otherwise the product is not touched. With 4 units in stock, a line of 3 and a
        // server figure of 6, the stock becomes 6 and not 7, since the server may have counted
        // other movements.
        if (appliquerStock && stockServeur) {
            const StockFixe fixe = FiguresServeur::fixerProduit(
                stock, transaction, entrepriseId, etablissementId, produit->id, productSyncId, *stockServeur,
                modele, QString(), coutServeur, messageProjection);
            // No movement means the stock already stood at the server's figure, so the value read
            // still holds.
            nouveauStock = fixe.mouvement ? fixe.mouvement->stockApres : produit->stockDecimal();
            // A returned movement stands for this line in the journal; without one, the line is
            // journalled at the end of the loop.
            journalise = fixe.mouvement.has_value();
            if (coutServeur)
                nouveauPrix = *coutServeur;
        } else if (appliquerStock && coutServeur) {
            // The cost alone: the stock keeps its figure, as the line brought none.
            FixationStockProduit prix;
            prix.produitId = produit->id;
            // The target is the stock just read, so this call changes the cost and not the
            // quantity.
            prix.cibleX2 = produit->stock.x2();
            prix.prixAchat = coutServeur;
            static_cast<void>(stock.fixerDansTransaction(transaction, entrepriseId, etablissementId, prix));
            nouveauPrix = *coutServeur;
        }

        for (const auto& allocation : liste(ligne, "lotAllocations")) {
            const QString lotSyncId = texte(allocation, "lotSyncId");
            const auto lotId = transaction.scalar(
                QStringLiteral(
                    "SELECT id FROM lots WHERE syncId = ? AND entrepriseId = ? AND etablissementId = ? "
                    "LIMIT 1"),
                {lotSyncId, entrepriseId, etablissementId});
            const auto figure = sync_json::nombre(allocation, "serverQuantityAfter");
            // When stock is applied, a lot must come with a figure of zero or more; zero is a lot
            // already used up. This test is also what allows `*figure` to be read further down.
            if (appliquerStock && (!figure || *figure < 0.0))
                refuser(QStringLiteral("Projection distante du lot invalide."));
            // An unknown lot is created in both modes, while a known lot is left as it is when
            // stock is not applied.
            if (!lotId) {
                NouveauLot lot;
                lot.syncId = lotSyncId;
                lot.produitId = produit->id;
                lot.numeroLot = texte(allocation, "numeroLot");
                // Without stock application the server's figure is not used, and the lot starts
                // with the quantity this purchase allotted to it.
                lot.quantite = appliquerStock ? *figure : nombre(allocation, "quantite");
                lot.dateEntree = valeur(allocation, "dateEntree");
                lot.dateFabrication = valeur(allocation, "dateFabrication");
                const QString peremption = texte(allocation, "datePeremption");
                // Keeps the first ten characters, the yyyy-MM-dd part of an ISO timestamp, so a
                // time of day does not shift the expiry. Empty text leaves the lot without one.
                if (!peremption.isEmpty())
                    lot.datePeremption = QDateTime::fromString(peremption.left(10), Qt::ISODate);
                lot.prixAchat = nombre(allocation, "prixAchat");
                lot.dateCreation = valeur(allocation, "dateEntree");
                lot.dateModification = dateAchat;
                lot.entrepriseId = entrepriseId;
                lot.etablissementId = etablissementId;
                lot.instant = instant;
                static_cast<void>(lots.creerDansTransaction(transaction, lot));
            } else if (appliquerStock) {
                // The lot's own fields follow the purchase; its quantity goes through the lot
                // primitive, whatever product it belonged to.
                lots.reprendreChampsDansTransaction(
                    transaction, entrepriseId, etablissementId, lotId->toLongLong(), produit->id,
                    texte(allocation, "numeroLot"), valeur(allocation, "dateEntree"),
                    valeur(allocation, "dateFabrication"), valeur(allocation, "datePeremption"),
                    nombre(allocation, "prixAchat"));
                // Runs after the lot's fields were taken over, so the lot is already tied to this
                // product when its quantity is set. A false answer stops the whole purchase.
                if (!FiguresServeur::fixerLot(transaction, lotId->toLongLong(), produit->id, lotSyncId,
                                              *figure, entrepriseId, etablissementId, instant, dateAchat,
                                              QString()))
                    refuser(QStringLiteral("Projection distante du lot invalide."));
            }
        }

        // Keeps the stock and cost before and after the line. They come from `produit`, read
        // before the update, and from the two values set above, so reading the product again here
        // would lose the old figures.
        transaction.rawInsert(
            QStringLiteral("INSERT INTO details_achats (achatGroupeId, produitId, nomProduit, quantite, "
                           "prixAchatUnitaire, sousTotal, ancienStock, nouveauStock, ancienPrixAchat, "
                           "nouveauPrixAchatMoyen, codeBarres) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {achatId, produit->id, nomProduit, quantite, valeur(ligne, "prixAchatUnitaire"),
             valeur(ligne, "sousTotal"), produit->stockDecimal(), nouveauStock, produit->prixAchat,
             nouveauPrix, valeur(ligne, "codeBarres")});
        // The same line also goes to `achats`, which repeats the supplier's name, date and
        // reference on each row and links back through `achatGroupeId`.
        transaction.rawInsert(
            QStringLiteral(
                "INSERT INTO achats (produitId, produitNom, fournisseur, adresse, telephone, quantite, "
                "prixAchat, date, achatGroupeId, reference, entrepriseId, etablissementId) "
                "VALUES (?, ?, ?, '', '', ?, ?, ?, ?, ?, ?, ?)"),
            {produit->id, nomProduit, fournisseurNom, quantite, valeur(ligne, "prixAchatUnitaire"), dateAchat,
             achatId, reference, entrepriseId, etablissementId});
        // Covers the lines that gave no movement, so that each line of the purchase leaves a
        // journal entry. The stock is turned back into half units: 3.5 gives 7.
        if (!journalise)
            journaliserSansMouvement(m_mouvements, transaction, modele, produit->id, QStringLiteral("entree"),
                                     quantite, std::llround(nouveauStock * 2.0), entrepriseId,
                                     etablissementId);
    }
}

// Cancels a purchase already present here: the lines set product and lot figures from the server,
// then the header changes status. The purchase's detail rows stay as they are.
void ProjectionAchatEntrante::appliquerAnnulation(DatabaseExecutor& transaction,
                                                  const ordered_json& annulation, qint64 entrepriseId,
                                                  qint64 etablissementId, bool appliquerStock) {
    // The original's aggregate id is searched in the `reference` column, so the cancellation finds
    // its purchase only where the two values are equal.
    const QString origine = texte(annulation, "originalAggregateSyncId");
    std::optional<std::pair<qint64, QString>> entete;
    transaction.rawQueryEach(
        QStringLiteral("SELECT id, statut FROM achats_groupes WHERE reference = ? AND entrepriseId = ? AND "
                       "etablissementId = ? LIMIT 1"),
        {origine, entrepriseId, etablissementId},
        [&entete](const SqlRowView& l) { entete = std::make_pair(l.integer(0), l.text(1)); });
    if (!entete)
        refuser(QStringLiteral("Achat d’origine de la compensation introuvable."));
    // Nothing is applied twice to a purchase already cancelled. This is a plain return and not a
    // refusal, so the caller still records the cancellation as received.
    if (entete->second.trimmed().toUpper() == QStringLiteral("ANNULE"))
        return;

    const QString date = texte(annulation, "dateAchat");
    const QDateTime instant = m_horloge.maintenant();
    MouvementStockProduit stock(m_mouvements);
    for (const auto& ligne : liste(annulation, "lines")) {
        const QString productSyncId = texte(ligne, "productSyncId");
        const auto produit = lireProduit(transaction, productSyncId, entrepriseId, etablissementId);
        if (!produit)
            refuser(QStringLiteral("Produit introuvable."));
        const double quantite = nombre(ligne, "quantite");
        const MouvementStock modele =
            mouvementAchat(texte(ligne, "nomProduit"), date, origine, entete->first,
                           QStringLiteral("Annulation achat synchronisee"), QString());
        bool journalise = false;
        if (appliquerStock) {
            // Stricter than for a purchase: with stock applied, a line without the server's figure
            // is refused, since the header would otherwise say cancelled while the stock kept the
            // goods.
            const auto figure = sync_json::nombre(ligne, "serverStockAfter");
            if (!figure)
                refuser(messageProjection);
            // No cost is passed, as a cancellation line is read for its stock figure only.
            journalise = FiguresServeur::fixerProduit(stock, transaction, entrepriseId, etablissementId,
                                                      produit->id, productSyncId, *figure, modele, QString(),
                                                      std::nullopt, messageProjection)
                             .mouvement.has_value();
            FiguresServeur::fixerLotsDeLigne(transaction, ligne, entrepriseId, etablissementId, instant, date,
                                             QString(), QStringLiteral("Lot de compensation introuvable."),
                                             QStringLiteral("Projection de lot compensée invalide."));
        }
        // Without a movement the stock read at the start of the line still holds, so it can serve
        // as both the before and after figure.
        if (!journalise)
            journaliserSansMouvement(m_mouvements, transaction, modele, produit->id, QStringLiteral("sortie"),
                                     quantite, produit->stock.x2(), entrepriseId, etablissementId);
    }
    transaction.rawUpdate(
        QStringLiteral("UPDATE achats_groupes SET statut = 'ANNULE', dateAnnulation = ? WHERE id = ? "
                       "AND entrepriseId = ? AND etablissementId = ?"),
        {date, entete->first, entrepriseId, etablissementId});
}

// Takes over the server's figures for a purchase already recorded. No purchase row is inserted or
// changed; only product, cost and lots follow.
void ProjectionAchatEntrante::appliquerRetour(DatabaseExecutor& transaction, const QString& entiteId,
                                              const ordered_json& agregat, qint64 entrepriseId,
                                              qint64 etablissementId) {
    const QString date = texte(agregat, "dateAchat");
    const QDateTime instant = m_horloge.maintenant();
    MouvementStockProduit stock(m_mouvements);
    for (const auto& ligne : liste(agregat, "lines")) {
        const auto figure = sync_json::nombre(ligne, "serverStockAfter");
        // A line without a stock figure is passed over with its cost and its lots.
        if (!figure)
            continue;
        const QString productSyncId = texte(ligne, "productSyncId");
        const auto produit = lireProduit(transaction, productSyncId, entrepriseId, etablissementId);
        if (!produit)
            refuser(QStringLiteral("Produit de l’achat distant introuvable."));
        MouvementStock modele = mouvementAchat(texte(ligne, "nomProduit"), date, texte(agregat, "reference"),
                                               0, QStringLiteral("Stock serveur après l’achat"), QString());
        // The helper asks for a source id, but this method has not looked up the local purchase
        // row, so the 0 is removed rather than kept as a false link.
        modele.sourceId.reset();
        static_cast<void>(FiguresServeur::fixerProduit(
            stock, transaction, entrepriseId, etablissementId, produit->id, productSyncId, *figure, modele,
            entiteId, sync_json::nombre(ligne, "serverAverageCostAfter"), messageProjection));
        FiguresServeur::fixerLotsDeLigne(transaction, ligne, entrepriseId, etablissementId, instant, date,
                                         entiteId, QStringLiteral("Lot de compensation introuvable."),
                                         QStringLiteral("Projection de lot compensée invalide."));
    }
}

// The order matters: the undo subtracts quantities, while the server's version sets absolute
// figures. Undoing second would take the refused quantities off figures that are already right.
// Without a server version, only the undo takes place.
void ProjectionAchatEntrante::garderServeurDansTransaction(
    DatabaseExecutor& transaction, const QString& entiteId, const QVariantMap& donneesLocales,
    const std::optional<SyncRemoteChange>& versionServeur, qint64 entrepriseId, qint64 etablissementId) {
    (void)entiteId;
    const ordered_json local = AgregatsAppliques::json(donneesLocales);
    // This device makes no purchase cancellation of its own: only a purchase has anything to undo.
    if (sync_json::egal(local, "action", "purchase")) {
        const QString reference = texte(local, "reference");
        std::optional<std::pair<qint64, QString>> entete;
        // A header with a null status is read as valid, so it is undone like the others.
        transaction.rawQueryEach(
            QStringLiteral(
                "SELECT id, COALESCE(statut, 'VALIDE') FROM achats_groupes WHERE reference = ? AND "
                "entrepriseId = ? AND etablissementId = ? LIMIT 1"),
            {reference, entrepriseId, etablissementId},
            [&entete](const SqlRowView& l) { entete = std::make_pair(l.integer(0), l.text(1)); });
        // A purchase not found or already cancelled has nothing to take back; skipping it keeps a
        // second call from withdrawing the same quantities again.
        if (entete && entete->second.trimmed().toUpper() != QStringLiteral("ANNULE"))
            annulerAchatRefuse(transaction, local, entete->first, entrepriseId, etablissementId);
    }
    if (versionServeur)
        appliquerDansTransaction(transaction, *versionServeur, entrepriseId, etablissementId, true);
}

// Reverses a local purchase from its own payload: product stock, lots, cash, then status. There
// are no server figures to set here, so each quantity is subtracted from what is in stock now, and
// a shortage stops the undo by an exception.
void ProjectionAchatEntrante::annulerAchatRefuse(DatabaseExecutor& transaction, const ordered_json& achat,
                                                 qint64 achatId, qint64 entrepriseId,
                                                 qint64 etablissementId) {
    const QString reference = texte(achat, "reference");
    const QDateTime instant = m_horloge.maintenant();
    const QString date = DateIso::local(instant);
    MouvementStockProduit stock(m_mouvements);
    MouvementLot lots;
    for (const auto& ligne : liste(achat, "lines")) {
        const auto produit =
            lireProduit(transaction, texte(ligne, "productSyncId"), entrepriseId, etablissementId);
        // A product no longer found is skipped along with its lots, so it does not block the rest
        // of the undo.
        if (!produit)
            continue;
        const QString nom = texte(ligne, "nomProduit");
        const qint64 x2 = std::llround(nombre(ligne, "quantite") * 2.0);
        // A line of 2.5 units takes back 5 half units. A zero or negative quantity is left out, as
        // negating it would add stock; the lots of the line are still handled below.
        if (x2 > 0) {
            ChangementStockProduit retrait;
            retrait.produitId = produit->id;
            // The stock as read goes with the change, and the guard asks for enough of it. If part
            // of the goods has been sold since, a false answer becomes a refusal naming the
            // product.
            retrait.lu = produit->stock;
            retrait.variationX2 = -x2;
            retrait.garde = GardeStock::Suffisant;
            retrait.mouvement = mouvementAchat(nom, date, reference, achatId, motifRefusServeur(), QString());
            if (!stock.appliquerDansTransaction(transaction, entrepriseId, etablissementId, retrait))
                refuser(QStringLiteral("Stock insuffisant pour retirer l’achat refusé : %1.").arg(nom));
        }
        for (const auto& allocation : liste(ligne, "lotAllocations")) {
            std::optional<std::pair<qint64, QVariant>> lot;
            transaction.rawQueryEach(
                QStringLiteral(
                    "SELECT id, quantiteDisponible FROM lots WHERE syncId = ? AND entrepriseId = ? "
                    "AND etablissementId = ? LIMIT 1"),
                {texte(allocation, "lotSyncId"), entrepriseId, etablissementId},
                [&lot](const SqlRowView& l) { lot = std::make_pair(l.integer(0), l.value(1)); });
            const qint64 lotX2 = std::llround(nombre(allocation, "quantite") * 2.0);
            // A lot that is gone, or an allotment that rounds to zero or less, has nothing to
            // withdraw.
            if (!lot || lotX2 <= 0)
                continue;
            ChangementLot changement;
            changement.lotId = lot->first;
            // The quantity is passed as it was stored, unconverted, next to a change counted in
            // half units: 1.5 units gives -3.
            changement.quantiteLue = lot->second;
            changement.variationX2 = -lotX2;
            changement.demiUnitesAdmises = true;
            changement.instant = instant;
            changement.horodatage = date;
            if (!lots.appliquerDansTransaction(transaction, entrepriseId, etablissementId, changement))
                refuser(QStringLiteral("Quantité insuffisante dans le lot %1.")
                            .arg(texte(allocation, "numeroLot")));
        }
    }
    // The cash the purchase paid out comes back into the register.
    const auto paye = transaction.scalar(
        QStringLiteral(
            "SELECT montant FROM mouvements_caisse WHERE reference = ? AND origine = ? AND type = ? "
            "AND entrepriseId = ? AND etablissementId = ? ORDER BY id DESC LIMIT 1"),
        {reference, OriginesMouvementCaisse::achat, TypesMouvementCaisse::sortie, entrepriseId,
         etablissementId});
    // A purchase that paid nothing out has no such movement and brings nothing back. The amount
    // comes from the latest matching cash outflow, not from the payload, so the register gets back
    // what that movement took.
    if (paye && !paye->isNull() && paye->toDouble() > 0.0)
        m_caisse.insererMouvementDansTransactionPourContexte(
            transaction, entrepriseId, etablissementId,
            motifRefusServeur() + QStringLiteral(" : ") + reference, OriginesMouvementCaisse::achat,
            reference, TypesMouvementCaisse::entree, paye->toDouble());
    // Closes the undo. The status set here is what makes `garderServeurDansTransaction` skip this
    // purchase next time, and the cancellation date is the device's own clock, as no server
    // cancellation supplies one.
    transaction.rawUpdate(
        QStringLiteral("UPDATE achats_groupes SET statut = 'ANNULE', dateAnnulation = ? WHERE id = ? "
                       "AND entrepriseId = ? AND etablissementId = ?"),
        {date, achatId, entrepriseId, etablissementId});
}

} // namespace zelvan
