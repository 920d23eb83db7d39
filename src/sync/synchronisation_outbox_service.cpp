#include "sync/synchronisation_outbox_service.h"

#include "core/uuid_local.h"
#include "core/zelvan_exception.h"

#include "core/cles_parametres.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/settings_store.h"
#include "sync/sync_entity_registry.h"
#include "sync/sync_financial_aggregate.h"
#include "sync/sync_id_generator.h"
#include "sync/sync_payload_builder.h"
#include "sync/sync_purchase_aggregate.h"
#include "sync/sync_sale_aggregate.h"
#include "sync/sync_stock_adjustment_aggregate.h"

#include <algorithm>

namespace zelvan {

const QString SynchronisationOutboxService::cleIdentifiantAppareil = cles::deviceIdSynchronisation;

SynchronisationOutboxService::SynchronisationOutboxService(DatabaseHelper& databaseHelper,
                                                           PermissionAuthorizer& permissionAuthorizer)
    : m_databaseHelper(databaseHelper), m_permissionAuthorizer(permissionAuthorizer) {}

bool SynchronisationOutboxService::modeLocal(const QVariant& mode) {
    // A missing value, or a name outside local / hybride / online, reads as local.
    if (mode.isNull())
        return true;
    const QString nom = mode.toString();
    return nom != QStringLiteral("hybride") && nom != QStringLiteral("online");
}

QString SynchronisationOutboxService::identifiantAppareil(DatabaseExecutor& txn, const QVariant& lu) {
    if (!lu.isNull()) {
        if (QString valeur = lu.toString(); !valeur.isEmpty())
            return valeur;
    }
    // An existing row holding an empty text is kept as it is.
    SettingsStore::ecrireSiAbsent(txn, cleIdentifiantAppareil, genererUuidLocal(), DateIso::maintenantUtc());
    return SettingsStore::lire(txn, cleIdentifiantAppareil).value_or(QString());
}

std::optional<QString> SynchronisationOutboxService::enqueue(const QVariant& entityId,
                                                             const QString& entityType, qint64 entrepriseId,
                                                             qint64 etablissementId, DatabaseExecutor& txn,
                                                             SyncOperation operation,
                                                             const QVariantMap& payload,
                                                             std::optional<qint64> expectedServerVersion) {
    return inserer(
        entityId, entityType, entrepriseId, etablissementId, txn, operation,
        [&] { return SyncPayloadBuilder::build(entityType, payload); }, expectedServerVersion);
}

std::optional<QString> SynchronisationOutboxService::enqueue(const QVariant& entityId,
                                                             const QString& entityType, qint64 entrepriseId,
                                                             qint64 etablissementId, DatabaseExecutor& txn,
                                                             SyncOperation operation,
                                                             const nlohmann::ordered_json& payload,
                                                             std::optional<qint64> expectedServerVersion) {
    return enqueueJson(entityId, entityType, entrepriseId, etablissementId, txn, operation, payload, nullptr,
                       false, expectedServerVersion);
}

std::optional<QString> SynchronisationOutboxService::enqueueCreation(
    const QVariant& entityId, const QString& entityType, qint64 entrepriseId, qint64 etablissementId,
    DatabaseExecutor& txn, const nlohmann::ordered_json& payload, const QString& texte, bool contratVerifie) {
    return enqueueJson(entityId, entityType, entrepriseId, etablissementId, txn, SyncOperation::Create,
                       payload, &texte, contratVerifie, std::nullopt);
}

std::optional<QString>
SynchronisationOutboxService::enqueueCreationTexte(const QVariant& entityId, const QString& entityType,
                                                   qint64 entrepriseId, qint64 etablissementId,
                                                   DatabaseExecutor& txn, const QString& texte) {
    // A plain entity is cut down to its registry fields, which needs its values, not a text.
    if (SyncEntityRegistry::supports(entityType) && !SyncEntityRegistry::definition(entityType).payloadWhole)
        throw StateError(QStringLiteral("Type synchronisé attendu en entier : ") + entityType);
    return inserer(
        entityId, entityType, entrepriseId, etablissementId, txn, SyncOperation::Create,
        [&] { return texte; }, std::nullopt);
}

std::optional<QString> SynchronisationOutboxService::enqueueJson(
    const QVariant& entityId, const QString& entityType, qint64 entrepriseId, qint64 etablissementId,
    DatabaseExecutor& txn, SyncOperation operation, const nlohmann::ordered_json& payload,
    const QString* texte, bool contratVerifie, std::optional<qint64> expectedServerVersion) {
    // Checked before the mode is read: an aggregate that breaks its contract is a fault of
    // its writer whether or not this context synchronises.
    if (!contratVerifie && operation != SyncOperation::Delete &&
        entityType == QLatin1String("stockAdjustmentAggregate")) {
        SyncStockAdjustmentAggregate::validate(payload);
    }
    return inserer(
        entityId, entityType, entrepriseId, etablissementId, txn, operation,
        [&] {
            // A sale or receivable "create" meets its contract before it is stored; the
            // check runs only where the event is written (never in local mode).
            if (!contratVerifie && operation == SyncOperation::Create) {
                if (entityType == SyncSaleAggregate::entityType)
                    SyncSaleAggregate::validate(payload);
                else if (entityType == SyncPurchaseAggregate::entityType)
                    SyncPurchaseAggregate::validate(payload);
                else if (entityType == SyncFinancialAggregate::receivableEntityType)
                    SyncFinancialAggregate::validate(entityType, payload);
            }
            if (SyncEntityRegistry::supports(entityType) &&
                !SyncEntityRegistry::definition(entityType).payloadWhole) {
                // A plain entity keeps only its registry fields, in ascending order.
                QStringList champs = SyncPayloadBuilder::fieldsFor(entityType);
                std::sort(champs.begin(), champs.end());
                auto objet = nlohmann::ordered_json::object();
                for (const auto& champ : champs) {
                    const std::string cle = champ.toStdString();
                    if (payload.contains(cle))
                        objet[cle] = payload.at(cle);
                }
                return SyncPayloadBuilder::texte(objet);
            }
            return texte ? *texte : SyncPayloadBuilder::texte(payload);
        },
        expectedServerVersion);
}

std::optional<QString> SynchronisationOutboxService::inserer(
    const QVariant& entityId, const QString& entityType, qint64 entrepriseId, qint64 etablissementId,
    DatabaseExecutor& txn, SyncOperation operation, const std::function<QString()>& construireContenu,
    std::optional<qint64> expectedServerVersion) {
    const QString idEntite = entityId.toString();
    const std::optional<qint64> utilisateur = m_utilisateurCourant ? m_utilisateurCourant() : std::nullopt;
    const QVariant idUtilisateur = utilisateur ? QVariant(*utilisateur) : QVariant();
    // Everything the event reads, in one statement: none of it changes between the reads.
    // The mode and the enabled cloud context; the device id; the signed-in user's cloud id
    // (within the company) and whether the user exists at all; the entity's last local
    // revision and the server version last known for it.
    const SqlRow lu = *txn.firstRow(
        QStringLiteral(
            "SELECT (SELECT valeur FROM parametres WHERE cle = ? LIMIT 1) AS mode, "
            "(SELECT valeur FROM parametres WHERE cle = ? LIMIT 1) AS appareil, "
            "c.present, c.tenantId, c.establishmentCloudId, "
            "(SELECT uuid FROM utilisateurs WHERE id = ? AND entrepriseId = ? LIMIT 1) AS cloudUserId, "
            "EXISTS (SELECT 1 FROM utilisateurs WHERE id = ?) AS utilisateurConnu, "
            "(SELECT localRevision FROM sync_local_entity_state WHERE entrepriseId = ? AND etablissementId = "
            "? "
            "AND entityType = ? AND entityId = ? LIMIT 1) AS derniereRevision, "
            "(SELECT serverVersion FROM sync_entity_state WHERE entrepriseId = ? AND etablissementId = ? "
            "AND entityType = ? AND entityId = ? LIMIT 1) AS versionServeur "
            "FROM (SELECT 1) AS u LEFT JOIN (SELECT 1 AS present, tenantId, establishmentCloudId "
            "FROM sync_cloud_context WHERE entrepriseId = ? AND etablissementId = ? AND captureEnabled = 1 "
            "LIMIT 1) AS c"),
        {QStringLiteral("synchronisation.mode.%1.%2").arg(entrepriseId).arg(etablissementId),
         cleIdentifiantAppareil, idUtilisateur, entrepriseId, idUtilisateur, entrepriseId, etablissementId,
         entityType, idEntite, entrepriseId, etablissementId, entityType, idEntite, entrepriseId,
         etablissementId});
    const bool cloud = !lu.value(QStringLiteral("present")).isNull();
    if (modeLocal(lu.value(QStringLiteral("mode"))) && !cloud)
        return std::nullopt;

    const QString eventId = genererUuidLocal();
    const QString maintenant = DateIso::maintenantUtc();
    const bool suppression = operation == SyncOperation::Delete;

    QVariant cloudUserId;
    if (utilisateur)
        cloudUserId = lu.value(QStringLiteral("cloudUserId"));

    // The entity's local revision: one more than the last one, 1 for a new entity.
    const QVariant derniere = lu.value(QStringLiteral("derniereRevision"));
    const qint64 revision = derniere.isNull() ? 1 : derniere.toLongLong() + 1;
    txn.rawInsert(
        QStringLiteral("INSERT OR REPLACE INTO sync_local_entity_state (entrepriseId, etablissementId, "
                       "entityType, entityId, localRevision, tombstone, deletedAtUtc, deletedByCloudUserId, "
                       "updatedAtUtc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {entrepriseId, etablissementId, entityType, idEntite, revision, suppression ? 1 : 0,
         suppression ? QVariant(maintenant) : QVariant(), suppression ? cloudUserId : QVariant(),
         DateIso::maintenantUtc()});

    QVariant versionServeur;
    if (expectedServerVersion) {
        versionServeur = *expectedServerVersion;
    } else if (const QVariant connue = lu.value(QStringLiteral("versionServeur")); !connue.isNull()) {
        versionServeur = connue.toLongLong();
    }

    const QString contenu =
        suppression ? SyncPayloadBuilder::tombstone(idEntite, entityType) : construireContenu();

    QVariant userId;
    if (utilisateur && lu.value(QStringLiteral("utilisateurConnu")).toLongLong() != 0)
        userId = *utilisateur;

    const QString appareil = identifiantAppareil(txn, lu.value(QStringLiteral("appareil")));

    txn.rawInsert(
        QStringLiteral(
            "INSERT INTO sync_outbox (eventId, entityType, entityId, operation, payload, status, "
            "attemptCount, "
            "createdAtUtc, updatedAtUtc, sourceDeviceId, scope, tenantId, establishmentCloudId, cloudUserId, "
            "entrepriseId, etablissementId, userId, localVersion, expectedServerVersion, serverVersion, "
            "deletedAtUtc, deletedByCloudUserId) "
            "VALUES (?, ?, ?, ?, ?, 'pending', 0, ?, ?, ?, 'establishment', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?)"),
        {eventId, entityType, idEntite, nomSyncOperation(operation), contenu, maintenant, maintenant,
         appareil, lu.value(QStringLiteral("tenantId")), lu.value(QStringLiteral("establishmentCloudId")),
         cloudUserId, entrepriseId, etablissementId, userId, revision, versionServeur, versionServeur,
         suppression ? QVariant(maintenant) : QVariant(), suppression ? cloudUserId : QVariant()});
    return eventId;
}

bool SynchronisationOutboxService::contexteSynchronise(DatabaseExecutor& txn, qint64 entrepriseId,
                                                       qint64 etablissementId) {
    const SqlRow lu =
        *txn.firstRow(QStringLiteral("SELECT (SELECT valeur FROM parametres WHERE cle = ? LIMIT 1) AS mode, "
                                     "EXISTS (SELECT 1 FROM sync_cloud_context WHERE entrepriseId = ? AND "
                                     "etablissementId = ? AND captureEnabled = 1) AS cloud"),
                      {QStringLiteral("synchronisation.mode.%1.%2").arg(entrepriseId).arg(etablissementId),
                       entrepriseId, etablissementId});
    return !modeLocal(lu.value(QStringLiteral("mode"))) ||
           lu.value(QStringLiteral("cloud")).toLongLong() != 0;
}

QString SynchronisationOutboxService::nouveauSyncId(const QString& genre) {
    return SyncIdGenerator::generate(genre);
}

QString SynchronisationOutboxService::syncIdAuPremierEnvoi(DatabaseExecutor& txn, RangeeSyncId rangee,
                                                           qint64 id, const QVariant& lu, qint64 entrepriseId,
                                                           qint64 etablissementId, FormeSyncId forme) {
    const QString present = lu.isNull() ? QString() : lu.toString().trimmed();
    if (!present.isEmpty()) {
        return present;
    }
    const QString genre =
        rangee == RangeeSyncId::Produit ? QStringLiteral("product") : QStringLiteral("batch");
    const QString syncId =
        forme == FormeSyncId::Heritee
            ? QStringLiteral("%1-legacy-%2-%3-%4").arg(genre).arg(entrepriseId).arg(etablissementId).arg(id)
            : SyncIdGenerator::generate(genre);
    if (rangee == RangeeSyncId::Produit) {
        txn.rawUpdate(QStringLiteral("UPDATE produits SET syncId = ? WHERE id = ? AND entrepriseId = ? AND "
                                     "etablissementId = ?"),
                      {syncId, id, entrepriseId, etablissementId});
    } else {
        // A lot is reached through its product, already read in the caller's context.
        txn.rawUpdate(QStringLiteral("UPDATE lots SET syncId = ? WHERE id = ?"), {syncId, id});
    }
    return syncId;
}

} // namespace zelvan
