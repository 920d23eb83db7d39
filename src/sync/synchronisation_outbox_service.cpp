#include "sync/synchronisation_outbox_service.h"

#include "core/uuid_local.h"

#include "core/cles_parametres.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/settings_store.h"
#include "sync/sync_entity_registry.h"
#include "sync/sync_payload_builder.h"
#include "sync/sync_financial_aggregate.h"
#include "sync/sync_sale_aggregate.h"
#include "sync/sync_stock_adjustment_aggregate.h"

#include <algorithm>


namespace zelvan {

const QString SynchronisationOutboxService::cleIdentifiantAppareil = cles::deviceIdSynchronisation;

SynchronisationOutboxService::SynchronisationOutboxService(DatabaseHelper& databaseHelper,
                                                           PermissionAuthorizer& permissionAuthorizer)
    : m_databaseHelper(databaseHelper), m_permissionAuthorizer(permissionAuthorizer) {}

bool SynchronisationOutboxService::modeLocal(DatabaseExecutor& txn, qint64 entrepriseId,
                                             qint64 etablissementId) {
    // A missing value, or a name outside local / hybride / online, reads as local.
    const auto mode =
        SettingsStore::lire(txn, QStringLiteral("synchronisation.mode.%1.%2").arg(entrepriseId).arg(etablissementId));
    if (!mode)
        return true;
    const QString nom = *mode;
    return nom != QStringLiteral("hybride") && nom != QStringLiteral("online");
}

QString SynchronisationOutboxService::identifiantAppareil(DatabaseExecutor& txn) {
    if (const auto valeur = SettingsStore::lire(txn, cleIdentifiantAppareil); valeur && !valeur->isEmpty())
        return *valeur;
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
    return inserer(entityId, entityType, entrepriseId, etablissementId, txn, operation,
                   [&] { return SyncPayloadBuilder::build(entityType, payload); }, expectedServerVersion);
}

std::optional<QString> SynchronisationOutboxService::enqueue(const QVariant& entityId,
                                                            const QString& entityType, qint64 entrepriseId,
                                                            qint64 etablissementId, DatabaseExecutor& txn,
                                                            SyncOperation operation,
                                                            const nlohmann::ordered_json& payload,
                                                            std::optional<qint64> expectedServerVersion) {
    // Checked before the mode is read: an aggregate that breaks its contract is a fault of
    // its writer whether or not this context synchronises.
    if (operation != SyncOperation::Delete && entityType == QLatin1String("stockAdjustmentAggregate")) {
        SyncStockAdjustmentAggregate::validate(payload);
    }
    return inserer(entityId, entityType, entrepriseId, etablissementId, txn, operation,
                   [&] {
                       // A sale or receivable "create" meets its contract before it is stored; the
                       // check runs only where the event is written (never in local mode).
                       if (operation == SyncOperation::Create) {
                           if (entityType == SyncSaleAggregate::entityType)
                               SyncSaleAggregate::validate(payload);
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
                       return SyncPayloadBuilder::texte(payload);
                   },
                   expectedServerVersion);
}

std::optional<QString> SynchronisationOutboxService::inserer(const QVariant& entityId, const QString& entityType,
                                                            qint64 entrepriseId, qint64 etablissementId,
                                                            DatabaseExecutor& txn, SyncOperation operation,
                                                            const std::function<QString()>& construireContenu,
                                                            std::optional<qint64> expectedServerVersion) {
    const auto cloud =
        txn.firstRow(QStringLiteral("SELECT tenantId, establishmentCloudId FROM sync_cloud_context "
                                    "WHERE entrepriseId = ? AND etablissementId = ? AND captureEnabled = 1 "
                                    "LIMIT 1"),
                     {entrepriseId, etablissementId});
    if (modeLocal(txn, entrepriseId, etablissementId) && !cloud)
        return std::nullopt;

    const QString eventId = genererUuidLocal();
    const QString maintenant = DateIso::maintenantUtc();
    const QString idEntite = entityId.toString();
    const bool suppression = operation == SyncOperation::Delete;

    const std::optional<qint64> utilisateur = m_utilisateurCourant ? m_utilisateurCourant() : std::nullopt;
    QVariant cloudUserId;
    if (utilisateur) {
        if (const auto uuid =
                txn.scalar(QStringLiteral("SELECT uuid FROM utilisateurs WHERE id = ? AND entrepriseId = ? "
                                          "LIMIT 1"),
                           {*utilisateur, entrepriseId}))
            cloudUserId = *uuid;
    }

    // The entity's local revision: one more than the last one, 1 for a new entity.
    const auto derniere =
        txn.scalar(QStringLiteral("SELECT localRevision FROM sync_local_entity_state WHERE "
                                  "entrepriseId = ? AND etablissementId = ? AND entityType = ? "
                                  "AND entityId = ? LIMIT 1"),
                   {entrepriseId, etablissementId, entityType, idEntite});
    const qint64 revision = derniere ? derniere->toLongLong() + 1 : 1;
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
    } else if (const auto connue =
                   txn.scalar(QStringLiteral("SELECT serverVersion FROM sync_entity_state WHERE "
                                             "entrepriseId = ? AND etablissementId = ? AND entityType = ? "
                                             "AND entityId = ? LIMIT 1"),
                              {entrepriseId, etablissementId, entityType, idEntite});
               connue && !connue->isNull()) {
        versionServeur = connue->toLongLong();
    }

    const QString contenu = suppression ? SyncPayloadBuilder::tombstone(idEntite, entityType)
                                        : construireContenu();

    QVariant userId;
    if (utilisateur &&
        txn.scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE id = ? LIMIT 1"), {*utilisateur}))
        userId = *utilisateur;

    const QString appareil = identifiantAppareil(txn);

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
         appareil, cloud ? cloud->value(QStringLiteral("tenantId")) : QVariant(),
         cloud ? cloud->value(QStringLiteral("establishmentCloudId")) : QVariant(), cloudUserId, entrepriseId,
         etablissementId, userId, revision, versionServeur, versionServeur,
         suppression ? QVariant(maintenant) : QVariant(), suppression ? cloudUserId : QVariant()});
    return eventId;
}

} // namespace zelvan
