/*
 * Records the withdrawal of whole units from one lot as a loss, and lists the recorded losses. A
 * withdrawal is checked outside the transaction first; then a single transaction reads the lot
 * with its product, lowers the lot, inserts the loss, lowers the product stock with its journal
 * movement, and queues the synchronisation and audit entries. An exception at any of these steps
 * abandons them all. The order matters, because the movement needs the loss id and the loss then
 * needs the movement id. Lot and product are both lowered by the same number of half-units,
 * computed once.
 */
#include "stock/perte_stock_service.h"

#include "core/audit_writer.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/outbox_writer.h"
#include "core/permission_authorizer.h"
#include "core/texte_saisi.h"
#include "core/utilisateur_connecte.h"
#include "core/valeur_ligne.h"
#include "stock/lot.h"
#include "stock/mouvement_lot.h"
#include "stock/mouvement_stock.h"
#include "stock/perte_stock_exception.h"
#include "stock/texte_quantite_lot.h"
#include "sync/sync_stock_adjustment_aggregate.h"

#include <QStringList>
#include <cmath>
#include <nlohmann/json.hpp>

namespace zelvan {

namespace {

// Slack for a lot quantity stored as a double: with 2.9999999 available, withdrawing 3 is still
// accepted.
constexpr double tolerance = 1e-6;
const QString colonnesContexte = QStringLiteral("entrepriseId = ? AND etablissementId = ?");

// The JSON library expects UTF-8 in its strings, which is what `toStdString` produces.
std::string utf8(const QString& texte) {
    return texte.toStdString();
}

// The name under which the signed-in user's actions are recorded.
QString nomUtilisateurConnecte(const std::optional<IdentiteUtilisateur>& courant) {
    // With nobody signed in the name is empty, and the withdrawal goes on without one. A full name
    // made only of spaces falls back to the login name.
    if (!courant) {
        return {};
    }
    const QString complet = courant->nomComplet.trimmed();
    return complet.isEmpty() ? courant->nomUtilisateur.trimmed() : complet;
}

} // namespace

PerteStockService::PerteStockService(DatabaseHelper& databaseHelper, EnterpriseContextService& contextService,
                                     PermissionAuthorizer& autorisations, UtilisateurConnecte& utilisateur,
                                     MouvementStockService& mouvements, OutboxWriter& outbox,
                                     AuditWriter& journal, Horloge& horloge)
    : m_db(databaseHelper), m_contextService(contextService), m_autorisations(autorisations),
      m_utilisateur(utilisateur), m_stock(mouvements), m_outbox(outbox), m_journal(journal),
      m_horloge(horloge) {}

// Permission comes first, then the inputs, and the database transaction opens only once they pass.
// These checks stand outside the `try`, so their errors reach the caller with their own message.
PerteStock PerteStockService::enregistrerRetrait(qint64 lotId, double quantite, TypePerteStock type,
                                                 const QString& motif, const QString& observation,
                                                 const QString& nomDeclare) {
    m_autorisations.exiger(QStringLiteral("pertes.creer"));
    const QString motifNettoye = TexteSaisi::exiger(motif, TexteSaisi::Genre::Note, TexteSaisi::longueurMotif,
                                                    QStringLiteral("Le motif"));
    if (lotId < 1) {
        throw PerteStockException(QStringLiteral("Lot invalide."));
    }
    // Each test has its case: 2.5 differs from its rounding, 0 and -1 aren't positive, and
    // infinity, which is positive and equal to its own rounding, is stopped only by `isfinite`.
    if (!std::isfinite(quantite) || !(quantite > 0) || quantite != std::round(quantite)) {
        throw PerteStockException(
            QStringLiteral("La quantité retirée doit être un nombre entier strictement positif."));
    }
    if (motifNettoye.isEmpty()) {
        throw PerteStockException(QStringLiteral("Le motif est obligatoire."));
    }
    // Who withdrew comes from the session, never from a field of the page: a typed name is
    // a note of the declaration only.
    const auto courant = m_utilisateur.utilisateurConnecte();
    const QString utilisateur = nomUtilisateurConnecte(courant);
    QStringList notes;
    const QString note = TexteSaisi::exiger(observation, TexteSaisi::Genre::Note, TexteSaisi::longueurMotif,
                                            QStringLiteral("L’observation"));
    const QString declarant =
        TexteSaisi::exiger(nomDeclare, TexteSaisi::Genre::Nom, QStringLiteral("Le nom déclaré"));
    if (!note.isEmpty()) {
        notes << note;
    }
    if (!declarant.isEmpty()) {
        notes << QStringLiteral("Déclaré par : ") + declarant;
    }
    // Only non-empty parts were added, so no separator is left dangling: a note "Carton mouillé"
    // and a declared name "Magasin 2" give "Carton mouillé · Déclaré par : Magasin 2", and neither
    // gives an empty text.
    const QString observationJointe = notes.join(QStringLiteral(" · "));

    try {
        return enregistrerDansTransaction(lotId, quantite, type, motifNettoye, observationJointe, utilisateur,
                                          courant ? courant->id : std::nullopt);
    } catch (const PerteStockException&) {
        // Refusals already carry a sentence meant for the page, so they pass unchanged; this
        // clause must stay ahead of the general one.
        throw;
    } catch (const std::exception&) {
        // Other failures are reduced to one sentence saying that no stock was modified. That holds
        // because every write below belongs to the transaction the exception ends.
        throw PerteStockException(PerteStockException::messageEchec());
    }
}

PerteStock PerteStockService::enregistrerDansTransaction(qint64 lotId, double quantite, TypePerteStock type,
                                                         const QString& motif, const QString& observation,
                                                         const QString& utilisateur,
                                                         std::optional<qint64> utilisateurId) {
    return m_db.database()->transaction([&](DatabaseExecutor& tx) {
        // The context is read through the transaction itself, and this one pair then serves every
        // read and write below.
        const EnterpriseContext contexte = m_contextService.exigerAvecExecutor(tx);
        const qint64 ent = contexte.entrepriseId();
        const qint64 etab = contexte.etablissementId();
        // Lot and product must both belong to the active pair, so a lot of another establishment
        // is refused exactly like one that doesn't exist. The aliases keep the product's stock and
        // `syncId` apart from the lot's own columns, which `l.*` returns in the same row.
        const auto ligne = tx.firstRow(
            QStringLiteral(
                "SELECT l.*, p.nom AS produitNomJoint, p.stock AS produitStock, p.stockX2 AS produitStockX2, "
                "p.syncId AS produitSyncId FROM lots l JOIN produits p ON p.id = l.produitId "
                "WHERE l.id = ? AND l.entrepriseId = ? AND l.etablissementId = ? "
                "AND p.entrepriseId = ? AND p.etablissementId = ? LIMIT 1"),
            {lotId, ent, etab, ent, etab});
        if (!ligne) {
            throw PerteStockException(QStringLiteral("Lot ou produit introuvable."));
        }
        const Lot lot = Lot::fromMap(*ligne);
        const double disponible = lot.quantiteDisponible;
        const double prix = lot.prixAchat;

        // Both identifiers are obtained through `tx`, before the quantity checks: whatever is
        // written for them goes away with the transaction if a later check refuses.
        const QString produitSyncId =
            m_outbox.syncIdAuPremierEnvoi(tx, RangeeSyncId::Produit, lot.produitId,
                                          ligne->value(QStringLiteral("produitSyncId")), ent, etab);
        const QString lotSyncId = m_outbox.syncIdAuPremierEnvoi(
            tx, RangeeSyncId::Lot, lotId, ligne->value(QStringLiteral("syncId")), ent, etab);
        QString nom = ligne->value(QStringLiteral("produitNomJoint")).toString().trimmed();
        if (nom.isEmpty()) {
            nom = QStringLiteral("Produit");
        }
        if (quantite > disponible + tolerance) {
            throw PerteStockException(QStringLiteral("Quantité insuffisante dans le lot ") + lot.numeroLot +
                                      QStringLiteral(". Disponible : ") + texteQuantiteLot(disponible) +
                                      QStringLiteral("."));
        }
        // Keeps the two stock columns as read, because they serve twice: for the computation here
        // and for the unchanged-stock guard at the time of writing.
        const StockProduitLu stockLu{ligne->value(QStringLiteral("produitStock")),
                                     ligne->value(QStringLiteral("produitStockX2"))};
        // Product stock is compared in half-units, as integers, so no tolerance is needed. With a
        // stock of 10 and 3 withdrawn, `avantX2` is 20, `retraitX2` is 6 and `apresX2` is 14, that
        // is 7 units.
        const qint64 avantX2 = stockLu.x2();
        const qint64 retraitX2 = std::llround(quantite * 2.0);
        if (avantX2 < retraitX2) {
            throw PerteStockException(QStringLiteral("Le stock global de ") + nom +
                                      QStringLiteral(" est insuffisant."));
        }
        const qint64 apresX2 = avantX2 - retraitX2;

        // The clock is read once, so the loss, its movement and its reference share one moment.
        // `instant` keeps milliseconds only, while the reference keeps the microseconds:
        // 1700000000123456 gives PER-1700000000123456 for an expiry and DES-1700000000123456 for
        // any other type.
        const qint64 micro = m_horloge.maintenantMicros();
        const QDateTime instant = QDateTime::fromMSecsSinceEpoch(micro / 1000);
        const QString horodatage = Horloge::texteLocal(micro);
        const QString reference =
            (type == TypePerteStock::peremption ? QStringLiteral("PER-") : QStringLiteral("DES-")) +
            QString::number(micro);

        // Both writes repeat the values read: a change by another writer in between ends the
        // operation instead of journalling figures that no longer hold.
        ChangementLot retrait;
        retrait.lotId = lotId;
        // The raw column value, not the double held by `lot`, so that the guard compares with what
        // the row contained.
        retrait.quantiteLue = ligne->value(QStringLiteral("quantiteDisponible"));
        retrait.datePeremption = lot.datePeremption;
        retrait.variationX2 = -retraitX2;
        retrait.garde = GardeLot::InchangeDepuisLecture;
        // Losses are counted in whole units.
        retrait.demiUnitesAdmises = false;
        retrait.instant = instant;
        retrait.horodatage = horodatage;
        // An empty result means the lot was not written under the guard. The throw then ends the
        // transaction instead of continuing with an outdated quantity.
        const auto lotEcrit = m_lots.appliquerDansTransaction(tx, ent, etab, retrait);
        if (!lotEcrit) {
            throw PerteStockException(
                QStringLiteral("La quantité du lot a changé. Recommencez l’opération."));
        }
        const double resteLot = lotEcrit->quantite;
        PerteStock perte;
        perte.reference = reference;
        perte.produitId = lot.produitId;
        perte.produitNom = nom;
        perte.lotId = lotId;
        perte.numeroLot = lot.numeroLot.trimmed();
        perte.type = type;
        perte.quantite = quantite;
        perte.coutUnitaire = prix;
        // The value is fixed at the lot's purchase price of this moment: 3 units at 250 give 750,
        // and a later price change leaves it alone.
        perte.valeurPerte = quantite * prix;
        perte.motif = motif;
        perte.observation = observation;
        perte.utilisateur = utilisateur;
        perte.dateCreation = instant;
        QVariantMap lignePerte = perte.toMap();
        // `toMap` gives a null `id` here; it is removed so that the database assigns one. The
        // context columns are then added, and the date is replaced by the very text the movement
        // will carry.
        lignePerte.remove(QStringLiteral("id"));
        lignePerte.insert(contexte.valeursSql());
        lignePerte.insert(QStringLiteral("dateCreation"), horodatage);
        // The loss has to be inserted before the movement, which stores this new id as its source.
        // Until then `mouvementId` stays null in the row.
        perte = perte.copyWith(tx.insert(QStringLiteral("pertes_stock"), lignePerte));

        QStringList parties{QStringLiteral("Lot ") + perte.numeroLot,
                            QStringLiteral("Coût unitaire : ") + texteDecimal(prix),
                            QStringLiteral("Valeur de la perte : ") + texteDecimal(perte.valeurPerte)};
        // Added only when present, so that the joined text doesn't end with an empty part.
        if (!observation.isEmpty()) {
            parties << observation;
        }
        ChangementStockProduit changement;
        changement.produitId = lot.produitId;
        changement.lu = stockLu;
        // The same half-units as taken from the lot, so the lot and the product total go down
        // together.
        changement.variationX2 = -retraitX2;
        // Besides requiring an unchanged stock, the guard requires a sufficient one, which repeats
        // at the time of writing the check made above on the values read.
        changement.garde = GardeStock::InchangeEtSuffisant;
        MouvementStock& mouvement = changement.mouvement;
        mouvement.produitNom = nom;
        mouvement.typeMouvement = valeurTypePerteStock(type);
        mouvement.dateMouvement = horodatage;
        mouvement.reference = reference;
        mouvement.sourceType = QStringLiteral("perte_stock");
        mouvement.sourceId = perte.id;
        mouvement.motif = motif;
        mouvement.observation = parties.join(QStringLiteral(" · "));
        mouvement.utilisateur = utilisateur;
        mouvement.annule = false;
        mouvement.dateCreation = horodatage;
        const auto ecrit = m_stock.appliquerDansTransaction(tx, ent, etab, changement);
        // The lot and the loss are already written at this point; throwing is what undoes them.
        if (!ecrit) {
            throw PerteStockException(
                QStringLiteral("Le stock du produit a changé. Recommencez l’opération."));
        }
        // Closes the link in the other direction: the copy keeps its id and receives the
        // movement's, and the update brings the stored row into line.
        perte = perte.copyWith(std::nullopt, ecrit->id);
        tx.rawUpdate(QStringLiteral("UPDATE pertes_stock SET mouvementId = ? WHERE id = ?"),
                     {ValeurLigne::ouNull(ecrit->id), ValeurLigne::ouNull(perte.id)});

        const QString aggregateSyncId = m_outbox.nouveauSyncId(QStringLiteral("stock-loss"));
        // The ordered variant keeps the keys in the order they are assigned, so the stored payload
        // follows the sequence below.
        nlohmann::ordered_json agregat;
        agregat["schema"] = "ZELVAN_STOCK_ADJUSTMENT_AGGREGATE";
        agregat["version"] = 1;
        agregat["aggregateSyncId"] = utf8(aggregateSyncId);
        agregat["action"] = "loss";
        agregat["reference"] = utf8(reference);
        agregat["productSyncId"] = utf8(produitSyncId);
        agregat["lotSyncId"] = utf8(lotSyncId);
        // Half-units go back to units here, since the aggregate speaks in units throughout. For 3
        // withdrawn from a lot of 5 and a product stock of 10: reference stock 10, reference lot
        // quantity 5, delta -3, then 7 and 2 afterwards.
        agregat["referenceStock"] = static_cast<double>(avantX2) / 2.0;
        agregat["referenceLotQuantity"] = disponible;
        agregat["delta"] = -quantite;
        agregat["reason"] = utf8(motif);
        agregat["observation"] = utf8(observation);
        agregat["user"] = utf8(utilisateur);
        agregat["occurredAt"] = utf8(horodatage);
        agregat["lossType"] = utf8(valeurTypePerteStock(type));
        agregat["serverStockAfter"] = static_cast<double>(apresX2) / 2.0;
        // The remaining lot quantity comes from the write itself, whereas the remaining product
        // stock is computed from the value read, which the guard has confirmed.
        agregat["serverLotQuantityAfter"] = resteLot;
        // Validated before it is queued: an exception here cancels the whole withdrawal, stock
        // changes included.
        SyncStockAdjustmentAggregate::validate(agregat);
        m_outbox.enqueue(aggregateSyncId, QStringLiteral("stockAdjustmentAggregate"), ent, etab, tx,
                         SyncOperation::Create, agregat);
        // Keeps a local trace of the adjustment under the same identifier and with the same
        // content as the queued aggregate. `variation` is in units, negative for a withdrawal, and
        // the time is in UTC, unlike the local text in `occurredAt`.
        tx.insert(QStringLiteral("stock_adjustments_sync"),
                  {{QStringLiteral("aggregateSyncId"), aggregateSyncId},
                   {QStringLiteral("action"), QStringLiteral("loss")},
                   {QStringLiteral("reference"), reference},
                   {QStringLiteral("produitId"), lot.produitId},
                   {QStringLiteral("lotId"), lotId},
                   {QStringLiteral("variation"), -quantite},
                   {QStringLiteral("motif"), motif},
                   {QStringLiteral("payload"), QString::fromStdString(agregat.dump())},
                   {QStringLiteral("appliedAtUtc"), DateIso::utc(instant)},
                   {QStringLiteral("entrepriseId"), ent},
                   {QStringLiteral("etablissementId"), etab}});
        // The entry commits with the withdrawal, or neither does.
        QVariantMap nouvelles{{QStringLiteral("produitId"), perte.produitId},
                              {QStringLiteral("lotId"), perte.lotId},
                              {QStringLiteral("quantite"), perte.quantite},
                              {QStringLiteral("type"), valeurTypePerteStock(perte.type)}};
        // Without a known user id the key is left out of the audit details rather than stored as
        // null.
        if (utilisateurId) {
            nouvelles.insert(QStringLiteral("utilisateurId"), *utilisateurId);
        }
        m_journal.enregistrerDansTransaction(
            tx, QStringLiteral("creation"),
            libelleTypePerteStock(type) + QStringLiteral(" du lot ") + perte.numeroLot,
            QStringLiteral("pertes"),
            DetailsEntreeAudit{QStringLiteral("perte_stock"), perte.id, std::nullopt, nouvelles});
        return perte;
    });
}

// The permission is checked before the connection is requested. Without a type, the losses of
// every type are listed.
QList<PerteStock> PerteStockService::recupererPertes(std::optional<TypePerteStock> type) {
    m_autorisations.exiger(QStringLiteral("pertes.voir"));
    auto connexion = m_db.database();
    const EnterpriseContext contexte = m_contextService.exigerAvecExecutor(*connexion);
    QString sql = QStringLiteral("SELECT * FROM pertes_stock WHERE entrepriseId = ? AND etablissementId = ?");
    QVariantList arguments{contexte.entrepriseId(), contexte.etablissementId()};
    if (type) {
        sql += QStringLiteral(" AND type = ?");
        arguments << valeurTypePerteStock(*type);
    }
    // The id settles the order of losses that share a date, so the list doesn't shift from one
    // call to the next.
    sql += QStringLiteral(" ORDER BY dateCreation DESC, id DESC");
    QList<PerteStock> pertes;
    for (const SqlRow& ligne : connexion->rawQuery(sql, arguments)) {
        // A row without `produitId` or `lotId` makes the conversion throw, which ends the whole
        // listing; here the error isn't turned into a loss exception.
        pertes.append(PerteStock::fromMap(ligne));
    }
    return pertes;
}

} // namespace zelvan
