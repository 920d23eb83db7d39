/*
 * Applies a physical inventory received from the server to the local tables, and puts stock back
 * when the server refuses one of this device's own. On the way in, a page is validated, matched to
 * its identity and dropped if already recorded; its inventory row is then found or created, its
 * lines are applied one by one, and the page is recorded last. The refusal path walks the same
 * payload shape but writes the reference figures instead of the counted ones. Both work on the
 * caller's executor and open no transaction themselves, so a thrown refusal relies on the caller
 * rolling back.
 */
#include "inventory/projection_inventaire_entrante.h"

#include "core/horloge.h"
#include "core/zelvan_exception.h"
#include "stock/figures_serveur.h"
#include "stock/mouvement_stock_produit.h"
#include "stock/mouvement_stock_service.h"
#include "sync/agregats_appliques.h"
#include "sync/stock_non_acquitte.h"
#include "sync/sync_failure.h"
#include "sync/sync_inventory_aggregate.h"
#include "sync/sync_json_lecture.h"

#include <QDateTime>
#include <cmath>

namespace zelvan {

namespace {

using nlohmann::ordered_json;
using sync_json::texte;

// Pages are looked up and recorded as applied under this key, which is also what typeEntite()
// answers. If the lookup and the recording used different keys, a replayed page would not be
// recognised.
const QString typeInventaire = QStringLiteral("inventoryAggregate");
const QString motifInventaire = QStringLiteral("Validation d’inventaire physique synchronisée");
// Stock is compared as a whole doubled figure divided by 2, so it moves in steps of 0.5. A gap
// below this threshold is rounding of doubles, not a difference in stock.
constexpr double tolerance = 0.000001;

// Being [[noreturn]], it lets callers dereference a looked-up row right after the check. A
// reference already taken is the one refusal here thrown as SyncFailure instead, because it
// carries a category.
[[noreturn]] void refuser(const QString& message) {
    throw ZelvanException(message);
}

QVariant valeur(const ordered_json& objet, const char* cle) {
    return AgregatsAppliques::valeur(objet, cle);
}

// An absent number reads as 0.0, so callers cannot tell a missing figure from a real zero.
double nombre(const ordered_json& objet, const char* cle) {
    return sync_json::nombre(objet, cle).value_or(0.0);
}

// A missing or non-array field gives the shared empty array, so a line without lots simply loops
// zero times. Otherwise the reference points into `objet`, which must outlive the loop over it.
const ordered_json& liste(const ordered_json& objet, const char* cle) {
    static const ordered_json vide = ordered_json::array();
    const auto it = objet.find(cle);
    return it != objet.end() && it->is_array() ? *it : vide;
}

QString maintenantUtc() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Fills only what both paths share. Product, direction and quantities stay unset, and the
// journal-only branch below sets them itself. The movement is dated from the closing on the device
// that counted, while its creation date is the local time of writing.
MouvementStock mouvementInventaire(const ordered_json& inventaire, const ordered_json& ligne,
                                   qint64 inventaireId, const QString& instant) {
    MouvementStock m;
    m.produitNom = texte(ligne, "productName");
    m.typeMouvement = QStringLiteral("inventaire");
    m.dateMouvement = texte(inventaire, "closedAt");
    m.dateCreation = instant;
    m.reference = texte(inventaire, "reference");
    m.sourceType = QStringLiteral("inventaire");
    m.sourceId = inventaireId;
    m.motif = motifInventaire;
    m.utilisateur = texte(inventaire, "user");
    return m;
}

} // namespace

ProjectionInventaireEntrante::ProjectionInventaireEntrante(MouvementStockService& mouvements,
                                                           Horloge& horloge)
    : m_mouvements(mouvements), m_horloge(horloge) {}

QString ProjectionInventaireEntrante::typeEntite() const {
    return typeInventaire;
}

void ProjectionInventaireEntrante::appliquerDansTransaction(DatabaseExecutor& transaction,
                                                            const SyncRemoteChange& changement,
                                                            qint64 entrepriseId, qint64 etablissementId,
                                                            bool appliquerStock) {
    if (changement.operation == SyncOperation::Delete)
        refuser(QStringLiteral("Un inventaire synchronisé ne peut pas être supprimé."));
    const ordered_json inventaire = AgregatsAppliques::json(changement.data);
    // Has to come before the reads below, since nombre() and liste() would quietly turn missing
    // fields into zeros and empty lists.
    SyncInventoryAggregate::validate(inventaire);
    const QString aggregateSyncId = texte(inventaire, "aggregateSyncId");
    // A payload without a page object counts as page 1, so a small inventory and the first page of
    // a large one get their identity in the same way.
    int page = 1;
    if (const auto it = inventaire.find("page"); it != inventaire.end() && it->is_object())
        page = (*it)["index"].get<int>();
    // The aggregate id is common to all pages while the entity id belongs to one page. The two
    // must agree because the entity id alone decides below whether this page was already applied.
    if (SyncInventoryAggregate::entityIdDePage(aggregateSyncId, page) != changement.entityId)
        refuser(QStringLiteral("Identité d’inventaire incohérente."));
    // Replayed, or this device's own inventory coming back: its rows are here.
    if (AgregatsAppliques::lire(transaction, typeInventaire, changement.entityId, entrepriseId,
                                etablissementId))
        return;

    const QString instant = maintenantUtc();
    const QString reference = texte(inventaire, "reference");
    qint64 inventaireId = 0;
    // The reference is searched across every establishment, the aggregate id only within this one.
    // A row found through the reference but belonging to another inventory raises the conflict; a
    // row of this same inventory, left by an earlier page, supplies the id to reuse.
    transaction.rawQueryEach(
        QStringLiteral("SELECT id, aggregateSyncId, entrepriseId, etablissementId FROM inventaires WHERE "
                       "reference = ? OR (aggregateSyncId = ? AND entrepriseId = ? AND etablissementId = ?)"),
        {reference, aggregateSyncId, entrepriseId, etablissementId}, [&](const SqlRowView& l) {
            // A reference numbered by another device for another inventory.
            if (l.text(1) != aggregateSyncId || l.integer(2) != entrepriseId ||
                l.integer(3) != etablissementId)
                throw SyncFailure(SyncFailureCategory::BusinessConflict,
                                  QStringLiteral("Référence déjà utilisée par un autre appareil."));
            inventaireId = l.integer(0);
        });
    // Zero means that no page has created the row yet. It is written directly as 'valide', without
    // a draft stage, and its creation and modification dates are the opening and closing times of
    // the inventory, not the local time.
    if (inventaireId == 0) {
        inventaireId = transaction.rawInsert(
            QStringLiteral(
                "INSERT INTO inventaires (aggregateSyncId, reference, dateInventaire, dateCloture, statut, "
                "observation, utilisateur, dateCreation, dateModification, entrepriseId, etablissementId) "
                "VALUES (?, ?, ?, ?, 'valide', ?, ?, ?, ?, ?, ?)"),
            {aggregateSyncId, reference, valeur(inventaire, "openedAt"), valeur(inventaire, "closedAt"),
             texte(inventaire, "observation"), texte(inventaire, "user"), valeur(inventaire, "openedAt"),
             valeur(inventaire, "closedAt"), entrepriseId, etablissementId});
    }

    MouvementStockProduit stock(m_mouvements);
    const QDateTime maintenant = m_horloge.maintenant();
    const QString closedAt = texte(inventaire, "closedAt");
    for (const auto& ligne : liste(inventaire, "lines")) {
        const QString lineSyncId = texte(ligne, "lineSyncId");
        // Checked before any stock work, so a line already present touches neither stock, lots nor
        // journal a second time.
        if (transaction.scalar(
                QStringLiteral("SELECT id FROM details_inventaire WHERE inventaireId = ? AND lineSyncId = ?"),
                {inventaireId, lineSyncId}))
            continue;
        const QString productSyncId = texte(ligne, "productSyncId");
        const auto produit = transaction.firstRow(
            QStringLiteral(
                "SELECT id, stock, stockX2, unite FROM produits WHERE syncId = ? AND entrepriseId = ? AND "
                "etablissementId = ?"),
            {productSyncId, entrepriseId, etablissementId});
        // An unknown product stops the whole page instead of skipping the line, so products must
        // have arrived before the inventories that count them.
        if (!produit)
            refuser(QStringLiteral("Produit d’inventaire distant introuvable."));
        const qint64 produitId = produit->value(QStringLiteral("id")).toLongLong();
        const double reference_ = nombre(ligne, "referenceStock");
        const double compte = nombre(ligne, "countedStock");
        const double delta = nombre(ligne, "delta");
        const StockProduitLu lu{produit->value(QStringLiteral("stock")),
                                produit->value(QStringLiteral("stockX2"))};
        const MouvementStock modele = mouvementInventaire(inventaire, ligne, inventaireId, instant);
        // Tells the end of the loop whether fixerProduit already returned a movement, so that one
        // difference is not journalled twice. It stays false when stock is not applied.
        bool journalise = false;
        if (appliquerStock) {
            // The count was made on the stock the server knew: this device's own pending
            // aggregates are set apart before comparing, and put back on the count.
            const qint64 enAttente =
                StockNonAcquitte::produitX2(transaction, entrepriseId, etablissementId, productSyncId);
            // For example, a local stock of 13 (doubled 26) with -4 doubled units pending gives
            // (26 + 4) / 2 = 15, which must match a referenceStock of 15. The comparison uses the
            // figure read before fixerProduit changes it.
            if (std::abs(static_cast<double>(lu.x2() - enAttente) / 2.0 - reference_) > tolerance)
                refuser(QStringLiteral("Référence de stock distante obsolète."));
            journalise =
                FiguresServeur::fixerProduit(stock, transaction, entrepriseId, etablissementId, produitId,
                                             productSyncId, compte, modele, QString(), std::nullopt,
                                             QStringLiteral("Projection de stock distante non appliquee."))
                    .mouvement.has_value();
        }
        // The theoretical and counted figures come from the payload, not from the local stock,
        // which may include pending aggregates. The new row's id is needed by the lot rows below.
        const qint64 detailId = transaction.rawInsert(
            QStringLiteral(
                "INSERT INTO details_inventaire (inventaireId, produitId, produitSyncId, lineSyncId, "
                "produitNom, unite, stockTheorique, stockPhysique, ecart, dateCreation, dateModification) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {inventaireId, produitId, productSyncId, lineSyncId, texte(ligne, "productName"),
             produit->value(QStringLiteral("unite")), reference_, compte, delta,
             valeur(inventaire, "openedAt"), valeur(inventaire, "closedAt")});

        for (const auto& lotLigne : liste(ligne, "lotLines")) {
            const QString lotSyncId = texte(lotLigne, "lotSyncId");
            // The lot must also belong to the product of the line; a matching sync id under
            // another product counts as not found.
            const auto lot = transaction.firstRow(
                QStringLiteral(
                    "SELECT id, quantiteDisponible FROM lots WHERE syncId = ? AND produitId = ? AND "
                    "entrepriseId = ? AND etablissementId = ?"),
                {lotSyncId, produitId, entrepriseId, etablissementId});
            if (!lot)
                refuser(QStringLiteral("Lot d’inventaire distant introuvable."));
            const qint64 lotId = lot->value(QStringLiteral("id")).toLongLong();
            if (appliquerStock) {
                const qint64 enAttente =
                    StockNonAcquitte::lotX2(transaction, entrepriseId, etablissementId, lotSyncId);
                const double lotLu = lot->value(QStringLiteral("quantiteDisponible")).toDouble();
                // The lot's quantity is in plain units while the pending figure is doubled, so
                // only the latter is halved: 7.5 on hand with 3 pending gives 6, to be compared
                // with referenceQuantity.
                if (std::abs(lotLu - static_cast<double>(enAttente) / 2.0 -
                             nombre(lotLigne, "referenceQuantity")) > tolerance)
                    refuser(QStringLiteral("Référence de lot distante obsolète."));
            }
            transaction.rawInsert(
                QStringLiteral("INSERT INTO details_inventaire_lots (inventaireId, detailInventaireId, "
                               "lineSyncId, lotId, "
                               "lotSyncId, quantiteTheorique, quantitePhysique, ecart, dateCreation) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {inventaireId, detailId, texte(lotLigne, "lineSyncId"), lotId, lotSyncId,
                 nombre(lotLigne, "referenceQuantity"), nombre(lotLigne, "countedQuantity"),
                 nombre(lotLigne, "delta"), instant});
            // Without stock application the lot is left as it is and only its detail row is kept.
            // A false answer is refused after that row was inserted, so the rollback has to remove
            // it too.
            if (appliquerStock && !FiguresServeur::fixerLot(transaction, lotId, produitId, lotSyncId,
                                                            nombre(lotLigne, "countedQuantity"), entrepriseId,
                                                            etablissementId, maintenant, closedAt, QString()))
                refuser(QStringLiteral("Référence de lot distante obsolète."));
        }

        // With a reference of 10 and a count of 7, delta is -3: a "sortie" of 3, doubled 6, from
        // 10 to 7, doubled 20 to 14. A line whose count equals its reference gets no movement
        // here.
        if (!journalise && std::abs(delta) > tolerance) {
            // A first snapshot's figures already hold the count; the journal still tells it.
            MouvementStock m = modele;
            m.produitId = produitId;
            m.sens = delta > 0 ? QStringLiteral("entree") : QStringLiteral("sortie");
            m.quantite = std::abs(delta);
            // Rounded rather than truncated, so that a double just under a half step, such as
            // 2.4999999, still gives 5.
            m.quantiteX2 = std::llround(std::abs(delta) * 2.0);
            m.stockAvant = reference_;
            m.stockApres = compte;
            m.stockAvantX2 = std::llround(reference_ * 2.0);
            m.stockApresX2 = std::llround(compte * 2.0);
            m_mouvements.insererMouvementDansTransactionPourContexte(transaction, m, entrepriseId,
                                                                     etablissementId);
        }
    }
    // Recorded once every line is in, since this record is what makes a replay return early. It is
    // keyed by page, so the other pages of the same inventory can still be applied.
    AgregatsAppliques::enregistrer(transaction, typeInventaire, changement.entityId, inventaire, entrepriseId,
                                   etablissementId);
}

// Works from this device's own payload; the server's version is not read. A product or lot no
// longer found is passed over rather than refused, so the remaining lines are still put back.
void ProjectionInventaireEntrante::garderServeurDansTransaction(
    DatabaseExecutor& transaction, const QString& entiteId, const QVariantMap& donneesLocales,
    const std::optional<SyncRemoteChange>& versionServeur, qint64 entrepriseId, qint64 etablissementId) {
    (void)versionServeur;
    const ordered_json inventaire = AgregatsAppliques::json(donneesLocales);
    const QString instant = maintenantUtc();
    const QDateTime maintenant = m_horloge.maintenant();
    MouvementStockProduit stock(m_mouvements);
    const auto inventaireId = transaction.scalar(
        QStringLiteral("SELECT id FROM inventaires WHERE aggregateSyncId = ? AND entrepriseId = ? AND "
                       "etablissementId = ?"),
        {texte(inventaire, "aggregateSyncId"), entrepriseId, etablissementId});
    for (const auto& ligne : liste(inventaire, "lines")) {
        const QString productSyncId = texte(ligne, "productSyncId");
        const auto produitId = transaction.scalar(
            QStringLiteral(
                "SELECT id FROM produits WHERE syncId = ? AND entrepriseId = ? AND etablissementId = ?"),
            {productSyncId, entrepriseId, etablissementId});
        if (!produitId)
            continue;
        // The figure the server still holds is the one the count started from; this device's
        // other pending aggregates stay on top, the refused count itself no longer does.
        MouvementStock modele =
            mouvementInventaire(inventaire, ligne, inventaireId ? inventaireId->toLongLong() : 0, instant);
        // The 0 used above is only a placeholder; without an inventory row the movement must carry
        // no source id at all.
        if (!inventaireId)
            modele.sourceId.reset();
        // The undo takes effect now, so the closing time set by mouvementInventaire is replaced.
        modele.dateMouvement = instant;
        modele.motif = QStringLiteral("Inventaire refusé par le serveur");
        // For a count of 12 that started from 15, the figure passed is 15. The result is dropped
        // because nothing later in the loop depends on whether a movement was written.
        static_cast<void>(FiguresServeur::fixerProduit(
            stock, transaction, entrepriseId, etablissementId, produitId->toLongLong(), productSyncId,
            nombre(ligne, "referenceStock"), modele, entiteId, std::nullopt,
            QStringLiteral("Projection de stock distante non appliquee.")));
        for (const auto& lotLigne : liste(ligne, "lotLines")) {
            const QString lotSyncId = texte(lotLigne, "lotSyncId");
            const auto lotId = transaction.scalar(
                QStringLiteral(
                    "SELECT id FROM lots WHERE syncId = ? AND entrepriseId = ? AND etablissementId = ?"),
                {lotSyncId, entrepriseId, etablissementId});
            // The product id is left out, as the lot was looked up by its sync id alone, and the
            // answer is not tested, so one lot does not stop the others.
            if (lotId)
                static_cast<void>(FiguresServeur::fixerLot(transaction, lotId->toLongLong(), std::nullopt,
                                                           lotSyncId, nombre(lotLigne, "referenceQuantity"),
                                                           entrepriseId, etablissementId, maintenant, instant,
                                                           entiteId));
        }
    }
}

} // namespace zelvan
