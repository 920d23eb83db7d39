/*
 * Keeps the outgoing queue of synchronisation in the table `sync_outbox`, from the local write
 * that creates an event to the record of what became of it. The enqueue methods differ in the form
 * of payload they take, but they all end in `inserer`, which writes the event within the caller's
 * transaction, or nothing when the context is local. `claimEligible` then hands due events out as
 * "processing", and the caller reports each outcome through `markSynced`, `markFailure` or
 * `markConflict`. An event with a retry date comes back by itself, while one without waits for an
 * explicit retry or closing. `settledAtUtc` is kept apart from the status, since an acknowledged
 * event may be settled later. Dates are compared as text, so they must share one fixed format.
 */
#include "sync/synchronisation_outbox_service.h"

#include "core/uuid_local.h"
#include "core/zelvan_exception.h"

#include "core/audit_writer.h"
#include "core/cles_parametres.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/secure_random.h"
#include "core/settings_store.h"
#include "sync/sync_enterprise_security_aggregate.h"
#include "sync/sync_entity_registry.h"
#include "sync/sync_financial_aggregate.h"
#include "sync/sync_id_generator.h"
#include "sync/sync_inventory_aggregate.h"
#include "sync/sync_payload_builder.h"
#include "sync/sync_purchase_aggregate.h"
#include "sync/sync_sale_aggregate.h"
#include "sync/sync_stock_adjustment_aggregate.h"
#include "sync/sync_stock_transfer_aggregate.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace zelvan {

// The key of the `parametres` row that holds this device's id: `inserer` reads it together with
// the rest of the event's data, and `identifiantAppareil` fills it when it is missing.
const QString SynchronisationOutboxService::cleIdentifiantAppareil = cles::deviceIdSynchronisation;

namespace {

// A static local, so the reference handed to the constructor stays valid after this function
// returns, and the services built without a clock of their own share one.
const HorlogeSysteme& horlogeMachine() {
    static const HorlogeSysteme horloge;
    return horloge;
}

// The aggregates whose payload travels whole through their contract; every other type is a
// plain entity of the registry.
bool estAgregat(const QString& entityType) {
    // The names are matched exactly, case included. `enqueue` with a map consults this list: a
    // type missing from it goes through `SyncPayloadBuilder::build` and does not meet the contract
    // checks of `enqueueJson`.
    static const QStringList agregats{
        QStringLiteral("saleAggregate"),          QStringLiteral("purchaseAggregate"),
        QStringLiteral("inventoryAggregate"),     QStringLiteral("stockAdjustmentAggregate"),
        QStringLiteral("stockTransferAggregate"), QStringLiteral("receivableAggregate"),
        QStringLiteral("payableAggregate"),       QStringLiteral("enterpriseSecurity")};
    return agregats.contains(entityType);
}

// Every column of an event as `SyncOutboxEvent::fromMap` reads it.
const QString colonnesEvenement = QStringLiteral(
    "id, eventId, entityType, entityId, operation, payload, status, attemptCount, createdAtUtc, "
    "updatedAtUtc, "
    "lastAttemptAtUtc, nextRetryAtUtc, lastError, sourceDeviceId, scope, tenantId, establishmentCloudId, "
    "cloudUserId, entrepriseId, etablissementId, userId, localVersion, expectedServerVersion, deletedAtUtc, "
    "deletedByCloudUserId, serverVersion, syncedAtUtc");

} // namespace

// Delegates with the machine's clock and the system's random source. With the other constructor
// the caller sets both, and so controls the event dates and the spread of the retries; event ids
// and the device id do not come from them.
SynchronisationOutboxService::SynchronisationOutboxService(DatabaseHelper& databaseHelper,
                                                           PermissionAuthorizer& permissionAuthorizer)
    : SynchronisationOutboxService(databaseHelper, permissionAuthorizer, horlogeMachine(),
                                   SecureRandom::systeme()) {}

SynchronisationOutboxService::SynchronisationOutboxService(DatabaseHelper& databaseHelper,
                                                           PermissionAuthorizer& permissionAuthorizer,
                                                           const Horloge& horloge, SecureRandom& aleatoire)
    : m_databaseHelper(databaseHelper), m_permissionAuthorizer(permissionAuthorizer), m_horloge(horloge),
      m_aleatoire(aleatoire) {}

QString SynchronisationOutboxService::maintenant() const {
    // Six fraction digits everywhere: the claim and the retry compare these texts as text.
    return Horloge::texteUtc(m_horloge.maintenantMicros());
}

bool SynchronisationOutboxService::modeLocal(const QVariant& mode) {
    // A missing value, or a name outside local / hybride / online, reads as local.
    if (mode.isNull())
        return true;
    // The comparison is exact: "hybride" synchronises, while "Hybride" or an empty text matches
    // neither name and counts as local.
    const QString nom = mode.toString();
    return nom != QStringLiteral("hybride") && nom != QStringLiteral("online");
}

// `lu` is the value `inserer` has already read, so an event on a device that has its id costs no
// further query. Otherwise an id is made, written if the row is absent, and read back.
QString SynchronisationOutboxService::identifiantAppareil(DatabaseExecutor& txn, const QVariant& lu) {
    if (!lu.isNull()) {
        if (QString valeur = lu.toString(); !valeur.isEmpty())
            return valeur;
    }
    // An existing row holding an empty text is kept as it is.
    SettingsStore::ecrireSiAbsent(txn, cleIdentifiantAppareil, genererUuidLocal(), DateIso::maintenantUtc());
    // The stored value is returned and not the id just generated: when a row already existed, the
    // write above changed nothing, and the event must carry what the table holds.
    return SettingsStore::lire(txn, cleIdentifiantAppareil).value_or(QString());
}

// A plain entity passes a function instead of a finished payload, so the text is built at the
// moment `inserer` needs it: not in local mode, and not for a deletion. An aggregate goes as JSON
// to `enqueueJson`, with no ready text and its contract still to be checked.
std::optional<QString> SynchronisationOutboxService::enqueue(const QVariant& entityId,
                                                             const QString& entityType, qint64 entrepriseId,
                                                             qint64 etablissementId, DatabaseExecutor& txn,
                                                             SyncOperation operation,
                                                             const QVariantMap& payload,
                                                             std::optional<qint64> expectedServerVersion) {
    if (estAgregat(entityType))
        return enqueueJson(entityId, entityType, entrepriseId, etablissementId, txn, operation,
                           SyncPayloadBuilder::versJson(payload), nullptr, false, expectedServerVersion);
    return inserer(
        entityId, entityType, entrepriseId, etablissementId, txn, operation,
        [&] { return SyncPayloadBuilder::build(entityType, payload); }, expectedServerVersion);
}

// The payload is already JSON, so the type is not sorted here: `enqueueJson` itself cuts a plain
// entity down to its registry fields. The result is the event's id, or none in local mode, as for
// the other enqueue methods.
std::optional<QString> SynchronisationOutboxService::enqueue(const QVariant& entityId,
                                                             const QString& entityType, qint64 entrepriseId,
                                                             qint64 etablissementId, DatabaseExecutor& txn,
                                                             SyncOperation operation,
                                                             const nlohmann::ordered_json& payload,
                                                             std::optional<qint64> expectedServerVersion) {
    return enqueueJson(entityId, entityType, entrepriseId, etablissementId, txn, operation, payload, nullptr,
                       false, expectedServerVersion);
}

// For a writer that already holds the payload's text, which saves writing it again. `texte` must
// say the same as `payload`, since nothing here compares them: the checks and the paging read the
// JSON, while the row receives the text. The text is left aside for a plain entity, a paged
// inventory and a security snapshot, whose stored form is rebuilt from the JSON.
std::optional<QString> SynchronisationOutboxService::enqueueCreation(
    const QVariant& entityId, const QString& entityType, qint64 entrepriseId, qint64 etablissementId,
    DatabaseExecutor& txn, const nlohmann::ordered_json& payload, const QString& texte, bool contratVerifie) {
    return enqueueJson(entityId, entityType, entrepriseId, etablissementId, txn, SyncOperation::Create,
                       payload, &texte, contratVerifie, std::nullopt);
}

// Takes the text alone, and no contract check runs on this path: the caller must have met the
// contract before. A type whose registry definition does not keep the payload whole is refused
// with an exception, before anything is written.
std::optional<QString>
SynchronisationOutboxService::enqueueCreationTexte(const QVariant& entityId, const QString& entityType,
                                                   qint64 entrepriseId, qint64 etablissementId,
                                                   DatabaseExecutor& txn, const QString& texte) {
    // A plain entity is cut down to its registry fields, which needs its values, not a text.
    if (SyncEntityRegistry::supports(entityType) && !SyncEntityRegistry::definition(entityType).payloadWhole)
        throw StateError(QStringLiteral("Type synchronisé attendu en entier : ") + entityType);
    if (entityType == SyncInventoryAggregate::entityType) {
        // A large inventory travels in pages, which needs its lines.
        const auto json = nlohmann::ordered_json::parse(texte.toStdString());
        // The contract is passed on as already checked. An inventory that fits in one event goes
        // on below with its original text; the parsed tree has then served for this decision
        // alone.
        if (SyncInventoryAggregate::enPages(json))
            return enqueueJson(entityId, entityType, entrepriseId, etablissementId, txn,
                               SyncOperation::Create, json, nullptr, true, std::nullopt);
    }
    // The text reaches the row exactly as received, with no parse and rewrite that could change
    // its bytes.
    return inserer(
        entityId, entityType, entrepriseId, etablissementId, txn, SyncOperation::Create,
        [&] { return texte; }, std::nullopt);
}

// The writer has already produced the texts, so `payload` is read for the contract check and for
// nothing else; the two must describe the same inventory. The check comes before the mode is
// known, as in `enqueueJson`, so a broken inventory fails in local mode too.
std::optional<QString> SynchronisationOutboxService::enqueueCreationInventaire(
    const QVariant& entityId, qint64 entrepriseId, qint64 etablissementId, DatabaseExecutor& txn,
    const nlohmann::ordered_json& payload, const SyncInventoryAggregate::Textes& textes,
    bool contratVerifie) {
    if (!contratVerifie)
        SyncInventoryAggregate::validate(payload);
    // Pages take precedence: when there are some, `entier` is not read. An empty page list means
    // that the inventory travels as one event under its own entity id.
    if (!textes.pages.isEmpty())
        return insererPagesInventaire(entityId, entrepriseId, etablissementId, txn, SyncOperation::Create,
                                      textes);
    return inserer(
        entityId, SyncInventoryAggregate::entityType, entrepriseId, etablissementId, txn,
        SyncOperation::Create, [&] { return textes.entier; }, std::nullopt);
}

// One event per page of one aggregate; the first page's event stands for the inventory (its
// id is the one the aggregate's record keeps). Each page holds the whole header, which the
// aggregate's check covered, a slice of its lines and a page key made here: the pages need
// no check of their own.
std::optional<QString> SynchronisationOutboxService::insererPagesInventaire(
    const QVariant& entityId, qint64 entrepriseId, qint64 etablissementId, DatabaseExecutor& txn,
    SyncOperation operation, const SyncInventoryAggregate::Textes& textes) {
    const QString aggregateId = entityId.toString();
    std::optional<QString> premier;
    // The list counts from 0 and the pages from 1: three pages ask `entityIdDePage` for 1, 2 and
    // 3, with the same aggregate id each time.
    for (qsizetype k = 0; k < textes.pages.size(); ++k) {
        // The pages share the caller's transaction. If the third one throws, the two already
        // written disappear only with the caller's rollback, and without it the queue would hold
        // part of an inventory.
        const std::optional<QString> id = inserer(
            SyncInventoryAggregate::entityIdDePage(aggregateId, static_cast<int>(k + 1)),
            SyncInventoryAggregate::entityType, entrepriseId, etablissementId, txn, operation,
            [&] { return textes.pages.at(k); }, std::nullopt);
        if (!id)
            return std::nullopt; // local mode: no page is written
        if (!premier)
            premier = id;
    }
    // An empty list gives none, which a caller cannot tell from local mode;
    // `enqueueCreationInventaire` therefore tests for pages before calling.
    return premier;
}

// Sorts the payload by type before `inserer`. Stock adjustments, inventories and security
// snapshots are validated at once; the other checks wait in the function that builds the text, and
// run if the event is really written. A deletion skips the contracts, because a tombstone replaces
// its payload. `texte` may be null, in which case the text is written from `payload`; both need to
// live no longer than this call, since `inserer` builds the content before it returns.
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
    if (operation != SyncOperation::Delete && entityType == SyncInventoryAggregate::entityType) {
        if (!contratVerifie)
            SyncInventoryAggregate::validate(payload);
        // `expectedServerVersion` is not passed to the pages: each one takes the server version
        // last known for its own entity id, if there is one.
        if (SyncInventoryAggregate::enPages(payload))
            return insererPagesInventaire(entityId, entrepriseId, etablissementId, txn, operation,
                                          SyncInventoryAggregate::textes(payload));
    }
    // `contratVerifie` is not consulted here, because `validate` does more than check: it returns
    // the form that gets stored. It therefore runs even for a payload already verified, and a
    // ready text is not used.
    if (operation != SyncOperation::Delete && entityType == SyncEnterpriseSecurityAggregate::entityType) {
        // A snapshot is stored in its canonical form only.
        const nlohmann::ordered_json canonique = SyncEnterpriseSecurityAggregate::validate(payload);
        return inserer(
            entityId, entityType, entrepriseId, etablissementId, txn, operation,
            [&] { return SyncPayloadBuilder::texte(canonique); }, expectedServerVersion);
    }
    // `inserer` calls this function after it has written the entity's new revision. A contract
    // failure thrown from here must therefore roll the caller's transaction back, or the revision
    // would have moved on with no event to carry it.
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
            // Unlike the group above, which is checked on creation, a stock transfer meets its
            // contract on an update as well.
            if (!contratVerifie && operation != SyncOperation::Delete &&
                entityType == SyncStockTransferAggregate::entityType)
                SyncStockTransferAggregate::validate(payload);
            // The registry is asked whether it knows the type before its definition is read. A
            // type it does not know, or one marked `payloadWhole`, skips the cut and keeps all its
            // keys.
            if (SyncEntityRegistry::supports(entityType) &&
                !SyncEntityRegistry::definition(entityType).payloadWhole) {
                // A plain entity keeps only its registry fields, in ascending order.
                QStringList champs = SyncPayloadBuilder::fieldsFor(entityType);
                // An `ordered_json` object keeps its keys in the order of insertion, so this sort
                // decides the order in the stored text: fields listed as "nom", "id" are written
                // as "id", "nom", whatever order the payload had.
                std::sort(champs.begin(), champs.end());
                auto objet = nlohmann::ordered_json::object();
                for (const auto& champ : champs) {
                    const std::string cle = champ.toStdString();
                    // A field absent from the payload stays absent from the text, while one
                    // present with a null value is kept as null, so the two cases remain distinct
                    // for the reader. Keys outside the registry's list are dropped.
                    if (payload.contains(cle))
                        objet[cle] = payload.at(cle);
                }
                return SyncPayloadBuilder::texte(objet);
            }
            // The ready text is used here, past the cut to the registry fields: returned any
            // earlier, it would let a plain entity's extra keys through.
            return texte ? *texte : SyncPayloadBuilder::texte(payload);
        },
        expectedServerVersion);
}

// The one place that writes an event. It reads the context, leaves without writing if nothing
// synchronises, raises the entity's revision, builds the content, then inserts the row. `txn` must
// be a transaction the caller commits or rolls back whole, since the revision and the event are
// two writes that have to stand or fall together. `construireContenu` runs once at most, and may
// throw.
std::optional<QString> SynchronisationOutboxService::inserer(
    const QVariant& entityId, const QString& entityType, qint64 entrepriseId, qint64 etablissementId,
    DatabaseExecutor& txn, SyncOperation operation, const std::function<QString()>& construireContenu,
    std::optional<qint64> expectedServerVersion) {
    // Entity ids arrive as numbers or as texts; one text form serves the lookups and both tables,
    // so 42 and "42" name the same entity.
    const QString idEntite = entityId.toString();
    // Without a source of the current user, or with nobody signed in, the id is bound as null: the
    // query then finds no user, and the event is written without an author.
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
    // The query starts from a table of one row and joins the cloud context to the left, so it
    // yields a row even when no enabled context exists; `present` is then null. The unchecked
    // dereference of the first row rests on that shape.
    const bool cloud = !lu.value(QStringLiteral("present")).isNull();
    // Either reason is enough to write the event. A context in local mode with cloud capture
    // enabled still queues, and a "hybride" one without cloud context queues too, with its tenant
    // and cloud establishment left null.
    if (modeLocal(lu.value(QStringLiteral("mode"))) && !cloud)
        return std::nullopt;

    const QString eventId = genererUuidLocal();
    // Read once for the whole event, so the revision row, the creation date and the deletion date
    // carry the same instant.
    const QString maintenant = this->maintenant();
    const bool suppression = operation == SyncOperation::Delete;

    // Stays null when nobody is signed in, and also when the user does not belong to this company,
    // because the query looks the cloud id up by both ids.
    QVariant cloudUserId;
    if (utilisateur)
        cloudUserId = lu.value(QStringLiteral("cloudUserId"));

    // The entity's local revision: one more than the last one, 1 for a new entity.
    const QVariant derniere = lu.value(QStringLiteral("derniereRevision"));
    // With a last revision of 4 the event gets 5. A deletion counts as a revision like any other
    // write.
    const qint64 revision = derniere.isNull() ? 1 : derniere.toLongLong() + 1;
    // The row is rewritten whole: a creation that follows a deletion puts the tombstone back to 0
    // and the two deletion columns to null, while the count goes on. A deletion at revision 5
    // followed by a creation gives revision 6, not 1.
    txn.rawInsert(
        QStringLiteral("INSERT OR REPLACE INTO sync_local_entity_state (entrepriseId, etablissementId, "
                       "entityType, entityId, localRevision, tombstone, deletedAtUtc, deletedByCloudUserId, "
                       "updatedAtUtc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {entrepriseId, etablissementId, entityType, idEntite, revision, suppression ? 1 : 0,
         suppression ? QVariant(maintenant) : QVariant(), suppression ? cloudUserId : QVariant(),
         maintenant});

    // The version the caller expects comes first, then the one last known for the entity; null
    // means that neither exists. If the caller gives 7 and the table knows 9, the event carries 7.
    // The value goes to both `expectedServerVersion` and `serverVersion`, the second being
    // replaced once the server's answer is recorded.
    QVariant versionServeur;
    if (expectedServerVersion) {
        versionServeur = *expectedServerVersion;
    } else if (const QVariant connue = lu.value(QStringLiteral("versionServeur")); !connue.isNull()) {
        versionServeur = connue.toLongLong();
    }

    // For a deletion `construireContenu` is not called at all, so neither its contract checks nor
    // its choice of fields apply: the tombstone needs just the entity's id and type.
    const QString contenu =
        suppression ? SyncPayloadBuilder::tombstone(idEntite, entityType) : construireContenu();

    // The local user id is kept if that user has a row, whatever the company, whereas the cloud id
    // above also requires the company. A signed-in user of another company thus gives a `userId`
    // without a `cloudUserId`.
    QVariant userId;
    if (utilisateur && lu.value(QStringLiteral("utilisateurConnu")).toLongLong() != 0)
        userId = *utilisateur;

    // This may create the device id, so it comes after the local-mode exit: an event that is not
    // written must not leave a setting behind.
    const QString appareil = identifiantAppareil(txn, lu.value(QStringLiteral("appareil")));

    // The event starts as "pending" with no attempt and no retry date, and the claim takes such a
    // row without looking at its dates. The bound values follow the column order, except for the
    // status and the attempt count, which stand in the statement itself: a new column must be
    // added at the same place in both lists.
    txn.rawInsert(
        QStringLiteral(
            "INSERT INTO sync_outbox (eventId, entityType, entityId, operation, payload, status, "
            "attemptCount, "
            "createdAtUtc, updatedAtUtc, sourceDeviceId, scope, tenantId, establishmentCloudId, cloudUserId, "
            "entrepriseId, etablissementId, userId, localVersion, expectedServerVersion, serverVersion, "
            "deletedAtUtc, deletedByCloudUserId) "
            "VALUES (?, ?, ?, ?, ?, 'pending', 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?)"),
        {eventId, entityType, idEntite, nomSyncOperation(operation), contenu, maintenant, maintenant,
         appareil,
         // A user's security snapshot holds for the whole enterprise: the server takes it only so.
         entityType == SyncEnterpriseSecurityAggregate::entityType ? QStringLiteral("enterprise")
                                                                   : QStringLiteral("establishment"),
         lu.value(QStringLiteral("tenantId")), lu.value(QStringLiteral("establishmentCloudId")), cloudUserId,
         entrepriseId, etablissementId, userId, revision, versionServeur, versionServeur,
         suppression ? QVariant(maintenant) : QVariant(), suppression ? cloudUserId : QVariant()});
    return eventId;
}

// Tells in advance whether `inserer` would write an event for this context. It repeats the same
// rule, mode or enabled cloud capture, so the two must change together. The query has no table of
// its own to search, hence its single row even when neither the setting nor the context exists.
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

// Reads an event with the columns `SyncOutboxEvent::fromMap` expects, or gives none for an unknown
// id. `markFailure` uses it both before and after its update.
std::optional<SqlRow> SynchronisationOutboxService::lireParEventId(DatabaseExecutor& executor,
                                                                   const QString& eventId) {
    return executor.firstRow(
        QStringLiteral("SELECT %1 FROM sync_outbox WHERE eventId = ? LIMIT 1").arg(colonnesEvenement),
        {eventId});
}

// Marks and reads in a single statement, so an event is already "processing" when the caller
// receives it. If its outcome is not recorded, it becomes due again once its last attempt is older
// than the resume delay. The claim leaves `attemptCount` alone, since `markFailure` does the
// counting. An error without a retry date, such as a conflict, is not picked up.
QList<SyncOutboxEvent> SynchronisationOutboxService::claimEligible(DatabaseExecutor& executor,
                                                                   qint64 entrepriseId,
                                                                   qint64 etablissementId,
                                                                   qint64 maintenantMicros) {
    const QString maintenant = Horloge::texteUtc(maintenantMicros);
    // `delaiReprise` is in seconds and the clock in microseconds: a delay of 60, for instance,
    // sets the limit 60,000,000 microseconds before now.
    const QString reprise = Horloge::texteUtc(maintenantMicros - delaiReprise * 1000000);
    // The eligibility is stated twice, in the choice and again as the UPDATE's guard, so that
    // a row another claim changed in between is left alone. The status list leads the
    // context-and-status index, so the choice reads only the context's due rows.
    const QString eligible = QStringLiteral(
        "entrepriseId = ? AND etablissementId = ? AND status IN ('pending', 'error', 'processing') AND "
        "(status = 'pending' OR (status = 'error' AND nextRetryAtUtc IS NOT NULL AND nextRetryAtUtc <= ?) OR "
        "(status = 'processing' AND (lastAttemptAtUtc IS NULL OR lastAttemptAtUtc <= ?)))");
    // In the order of the placeholders in `eligible`: the context, the instant a retry must have
    // reached, then the limit before which an unfinished attempt counts as abandoned.
    const QVariantList arguments{entrepriseId, etablissementId, maintenant, reprise};
    QVariantList tous{maintenant, maintenant};
    // The condition appears twice in the statement, so its four values are bound twice, between
    // the two dates of the SET and the LIMIT. A placeholder added to `eligible` needs its value in
    // `arguments`, which then serves both places.
    tous << arguments << arguments << tailleReclamation;
    const SqlRows lignes = executor.rawQuery(
        QStringLiteral("UPDATE sync_outbox SET status = 'processing', lastAttemptAtUtc = ?, updatedAtUtc = ? "
                       "WHERE %1 AND id IN (SELECT id FROM sync_outbox WHERE %1 "
                       "ORDER BY createdAtUtc ASC, id ASC LIMIT ?) RETURNING %2")
            .arg(eligible, colonnesEvenement),
        tous);
    QList<SyncOutboxEvent> evenements;
    evenements.reserve(lignes.size());
    for (const SqlRow& ligne : lignes)
        evenements << SyncOutboxEvent::fromMap(ligne);
    // RETURNING gives no order: the claim's order is the queue's.
    std::sort(evenements.begin(), evenements.end(), [](const SyncOutboxEvent& a, const SyncOutboxEvent& b) {
        // The same order as the choice made in the statement: oldest first, with the id deciding
        // between two events of the same instant. Comparing the dates as text gives the order of
        // time because they have the same width.
        return a.createdAtUtc != b.createdAtUtc ? a.createdAtUtc < b.createdAtUtc : a.id < b.id;
    });
    return evenements;
}

// Brings future retries forward to now, for instance from 10:05 to 10:00, without touching status
// or attempt count; the next claim finds them due. Retries already due keep their date, and errors
// with no retry date are left waiting. Returns the number of events moved.
int SynchronisationOutboxService::rendreDusLesReessais(DatabaseExecutor& executor, qint64 entrepriseId,
                                                       qint64 etablissementId, qint64 maintenantMicros) {
    const QString maintenant = Horloge::texteUtc(maintenantMicros);
    return executor.rawUpdate(
        QStringLiteral(
            "UPDATE sync_outbox SET nextRetryAtUtc = ?, updatedAtUtc = ? WHERE entrepriseId = ? AND "
            "etablissementId = ? AND status = 'error' AND nextRetryAtUtc IS NOT NULL AND "
            "nextRetryAtUtc > ?"),
        {maintenant, maintenant, entrepriseId, etablissementId, maintenant});
}

// Closes an event the server has acknowledged. With `AuRetourDeSaCopie` the settlement date is
// left as it is, for `marquerRegle` to set later; otherwise it is set now, unless the event
// already has one. A `serverVersion` of none writes null over the earlier value. The attempt count
// is kept.
void SynchronisationOutboxService::markSynced(DatabaseExecutor& executor, const QString& eventId,
                                              std::optional<qint64> serverVersion, Reglement reglement) {
    const QString t = maintenant();
    const int n = executor.rawUpdate(
        QStringLiteral("UPDATE sync_outbox SET status = 'synced', syncedAtUtc = ?, serverVersion = ?, "
                       "lastError = NULL, nextRetryAtUtc = NULL, updatedAtUtc = ?, "
                       "settledAtUtc = CASE WHEN ? THEN COALESCE(settledAtUtc, ?) ELSE settledAtUtc END "
                       "WHERE eventId = ?"),
        {t, serverVersion ? QVariant(*serverVersion) : QVariant(), t,
         reglement == Reglement::AuRetourDeSaCopie ? 0 : 1, t, eventId});
    // No row changed means that the id is unknown, as the status is not part of the condition: an
    // event already synced can be marked again without an error.
    if (n == 0)
        throw StateError(QStringLiteral("Événement de synchronisation introuvable : %1").arg(eventId));
}

// Records a failed attempt, with one of three results. A retryable failure with attempts left
// becomes an error with a retry date; one that reaches the maximum becomes a dead letter; a
// failure that cannot be retried stays an error without a date. The claim takes up the first kind
// alone.
SyncOutboxEvent SynchronisationOutboxService::markFailure(DatabaseExecutor& executor, const QString& eventId,
                                                          SyncFailureCategory categorie,
                                                          const QString& message) {
    const std::optional<SqlRow> ligne = lireParEventId(executor, eventId);
    if (!ligne)
        throw StateError(QStringLiteral("Événement de synchronisation introuvable : %1").arg(eventId));
    const qint64 n = ligne->value(QStringLiteral("attemptCount")).toLongLong();
    const bool reessayable = estReessayable(categorie);
    // `n` counts the failures before this one, so the present failure is number n + 1. With a
    // maximum of 8, for example, the event dies on the failure that finds `n` at 7.
    const bool mort = reessayable && n + 1 >= tentativesMaximum;
    // One reading of the clock serves both the attempt's date and the retry date, so the delay
    // between the two stored texts is exactly the one computed.
    const qint64 micros = m_horloge.maintenantMicros();
    const QString t = Horloge::texteUtc(micros);
    QVariant prochain;
    if (reessayable && !mort) {
        // The first failure takes entry 0 of the delays and the fifth takes entry 4, which then
        // serves for each later one: `n` at 6 still reads entry 4. The factor 1000 turns seconds
        // into milliseconds.
        const qint64 base = delaisReessai.at(static_cast<std::size_t>(std::min<qint64>(n, 4))) * 1000;
        const double r = m_aleatoire.uniforme();
        // Spreads the delay by 20% either way for `r` between 0 and 1, so that events failing
        // together do not all come due together. A base of 60,000 ms gives 48,000 at 0, 60,000 at
        // 0.5 and close to 72,000 near 1.
        const qint64 delaiMs = std::llround(static_cast<double>(base) * (0.8 + 0.4 * r));
        prochain = Horloge::texteUtc(micros + delaiMs * 1000);
    }
    // The category comes first, so a long message loses its end to the length limit and not the
    // kind of failure. The joined text is masked as a whole.
    const QString erreur = erreurSure(nomSyncFailureCategory(categorie) + QStringLiteral(": ") + message);
    // A failure that cannot be retried does not become a dead letter: it keeps the status "error",
    // and its empty retry date is what holds it back from the claim.
    const QString statut = nomSyncOutboxStatus(mort ? SyncOutboxStatus::DeadLetter : SyncOutboxStatus::Error);
    // Guarded by the count read: a failure recorded in between is not overwritten.
    const int changes = executor.rawUpdate(
        QStringLiteral(
            "UPDATE sync_outbox SET status = ?, attemptCount = ?, lastAttemptAtUtc = ?, "
            "nextRetryAtUtc = ?, lastError = ?, updatedAtUtc = ? WHERE eventId = ? AND attemptCount = ?"),
        {statut, n + 1, t, prochain, erreur, t, eventId, n});
    // The count no longer matches, or the event is gone. The exception tells the caller that this
    // failure was not recorded, instead of counting two failures as one.
    if (changes == 0)
        throw StateError(
            QStringLiteral("Événement de synchronisation modifié entre-temps : %1").arg(eventId));
    return SyncOutboxEvent::fromMap(*lireParEventId(executor, eventId));
}

// A conflict is an error without a retry date: sending it again unchanged is not left to the
// clock. It waits for `retryErrorsOfEntity`, `remettreEnAttente` or `closeResolved`. A missing
// server version is written as 0, where `markSynced` would write null. The attempt count does not
// move, so a conflict brings the event no closer to being a dead letter.
void SynchronisationOutboxService::markConflict(DatabaseExecutor& executor, const QString& eventId,
                                                const QString& message, std::optional<qint64> serverVersion) {
    const QString t = maintenant();
    const int n = executor.rawUpdate(
        QStringLiteral("UPDATE sync_outbox SET status = 'error', serverVersion = ?, lastError = ?, "
                       "nextRetryAtUtc = NULL, updatedAtUtc = ? WHERE eventId = ?"),
        {serverVersion.value_or(0), erreurSure(message), t, eventId});
    if (n == 0)
        throw StateError(QStringLiteral("Événement de synchronisation introuvable : %1").arg(eventId));
}

// Closes the entity's events in error, those awaiting a retry as well as the conflicts, while
// pending, processing and dead-letter ones are left alone. The message stays in `lastError` of the
// closed row, and none clears it. An earlier settlement date is preserved. Finding nothing to
// close returns 0 and is not a failure.
int SynchronisationOutboxService::closeResolved(DatabaseExecutor& executor, qint64 entrepriseId,
                                                qint64 etablissementId, const QString& entityType,
                                                const QString& entityId,
                                                const std::optional<QString>& message) {
    const QString t = maintenant();
    return executor.rawUpdate(
        QStringLiteral(
            "UPDATE sync_outbox SET status = 'synced', syncedAtUtc = ?, updatedAtUtc = ?, lastError = ?, "
            "nextRetryAtUtc = NULL, settledAtUtc = COALESCE(settledAtUtc, ?) WHERE entrepriseId = ? AND "
            "etablissementId = ? AND entityType = ? AND entityId = ? AND status = 'error'"),
        {t, t, message ? QVariant(erreurSure(*message)) : QVariant(), t, entrepriseId, etablissementId,
         entityType, entityId});
}

// Dates the settlement without touching the status. The event must match by entity as well as by
// id, so an id that belongs to another entity changes nothing. The first date stands: a second
// call for the same event returns 0.
int SynchronisationOutboxService::marquerRegle(DatabaseExecutor& executor, const QString& eventId,
                                               const QString& entityType, const QString& entityId,
                                               const QString& instantUtc) {
    return executor.rawUpdate(
        QStringLiteral("UPDATE sync_outbox SET settledAtUtc = ? WHERE eventId = ? AND entityType = ? AND "
                       "entityId = ? AND settledAtUtc IS NULL"),
        {instantUtc, eventId, entityType, entityId});
}

// Closes what a full upload already contains, up to the id `jusquaId`; events queued after it keep
// their turn. Pending, processing, failed and dead-letter events are all taken. Security snapshots
// are left out of this closing, so those not yet acknowledged remain to be sent.
int SynchronisationOutboxService::markIncludedInUpload(DatabaseExecutor& executor, qint64 entrepriseId,
                                                       qint64 etablissementId, qint64 jusquaId,
                                                       const QString& message) {
    const QString t = maintenant();
    const int n = executor.rawUpdate(
        QStringLiteral("UPDATE sync_outbox SET status = 'synced', lastError = ?, nextRetryAtUtc = NULL, "
                       "syncedAtUtc = ?, updatedAtUtc = ?, settledAtUtc = COALESCE(settledAtUtc, ?) WHERE "
                       "entrepriseId = ? AND etablissementId = ? AND status <> 'synced' AND id <= ? AND "
                       "entityType <> 'enterpriseSecurity'"),
        {erreurSure(message), t, t, t, entrepriseId, etablissementId, jusquaId});
    // The upload's figures are this device's own: an event acknowledged before it (by a server
    // this device no longer follows) is in them too, and its copy will not come back.
    executor.rawUpdate(
        QStringLiteral("UPDATE sync_outbox SET settledAtUtc = ? WHERE entrepriseId = ? AND "
                       "etablissementId = ? AND settledAtUtc IS NULL AND status = 'synced' AND "
                       "id <= ?"),
        {t, entrepriseId, etablissementId, jusquaId});
    // Counts the events closed by the first statement. Those that were already synced and merely
    // received a settlement date from the second are not included.
    return n;
}

// Makes the entity's failed events due at once, conflicts included. The attempt count is kept, so
// the next failure continues from it: an event with three failures behind it takes the fourth
// delay, not the first.
int SynchronisationOutboxService::retryErrorsOfEntity(DatabaseExecutor& executor, qint64 entrepriseId,
                                                      qint64 etablissementId, const QString& entityType,
                                                      const QString& entityId) {
    return executor.rawUpdate(
        QStringLiteral(
            "UPDATE sync_outbox SET status = 'pending', nextRetryAtUtc = NULL, lastError = NULL, "
            "updatedAtUtc = ? WHERE entrepriseId = ? AND etablissementId = ? AND entityType = ? AND "
            "entityId = ? AND status = 'error'"),
        {maintenant(), entrepriseId, etablissementId, entityType, entityId});
}

// Prepares a text for `lastError`, which is stored and shown with the event. Line breaks go first,
// so the text holds on one line; the masks follow, and the cut comes last so that the limit
// applies to the masked text. "401\nAuthorization: Bearer abc123" becomes "401 Authorization:
// Bearer [masqué]".
QString SynchronisationOutboxService::erreurSure(const QString& texte) {
    static const QRegularExpression sauts(QStringLiteral("[\r\n]+"));
    // A bearer credential, and the value of anything named like a secret (token, secret,
    // password, credential), however the failure's text quotes it.
    static const QRegularExpression porteur(QStringLiteral("(?i)\\b(bearer)\\s+[^\\s,;\"'<>]+"));
    // The name and its separator are captured and put back, and the value alone is replaced:
    // "token=abc&x=1" gives "token=[masqué]&x=1", and "accessToken":"abc" keeps its quotes around
    // the mask. The negative lookahead passes over a value already masked, so cleaning the same
    // text again does not alter it.
    static const QRegularExpression secret(QStringLiteral(
        "(?i)\\b([a-z_]*(?:token|secret|password|credential|motdepasse)[a-z_]*)(\\s*[\"']?\\s*[:=]\\s*[\"']?)"
        "(?!\\[masqué\\])[^\\s,;\"'&}<>]+"));
    QString t = texte;
    t.replace(sauts, QStringLiteral(" "));
    t.replace(porteur, QStringLiteral("\\1 [masqué]"));
    t.replace(secret, QStringLiteral("\\1\\2[masqué]"));
    return t.trimmed().left(longueurErreurMaximum);
}

// The permission is required before the database is read. A status without events has no row in
// the grouped result, so it is absent from the map and not present with 0.
SyncOutboxCounts SynchronisationOutboxService::counts(qint64 entrepriseId, qint64 etablissementId) {
    m_permissionAuthorizer.exiger(PermissionsApplication::parametresModifier);
    SyncOutboxCounts resultat;
    const SqlRows lignes = m_databaseHelper.database()->rawQuery(
        QStringLiteral(
            "SELECT status, COUNT(*) AS n FROM sync_outbox WHERE entrepriseId = ? AND etablissementId = ? "
            "GROUP BY status"),
        {entrepriseId, etablissementId});
    for (const SqlRow& l : lignes)
        resultat.parStatut.insert(syncOutboxStatusDeNom(l.value(QStringLiteral("status")).toString()),
                                  l.value(QStringLiteral("n")).toLongLong());
    return resultat;
}

// One page of the queue for display, oldest first, with any status unless a filter is given. To go
// on, the caller passes the id of the last event it received as `afterId`.
QList<SyncOutboxEvent>
SynchronisationOutboxService::listForContext(qint64 entrepriseId, qint64 etablissementId,
                                             std::optional<SyncOutboxStatus> statusFilter, int limit,
                                             std::optional<qint64> afterId) {
    m_permissionAuthorizer.exiger(PermissionsApplication::parametresModifier);
    // A size out of range is refused and not brought back within it: 1 and 500 pass, 0 and 501
    // throw.
    if (limit < 1 || limit > 500)
        throw ArgumentError(QStringLiteral("Taille de page invalide : %1").arg(limit));
    QString sql = QStringLiteral("SELECT %1 FROM sync_outbox WHERE entrepriseId = ? AND etablissementId = ?")
                      .arg(colonnesEvenement);
    QVariantList arguments{entrepriseId, etablissementId};
    if (statusFilter) {
        sql += QStringLiteral(" AND status = ?");
        arguments << nomSyncOutboxStatus(*statusFilter);
    }
    // The pair is compared date first, then id: after event 7, event 9 of the same instant still
    // follows, where a comparison of dates alone would skip it.
    if (afterId) {
        // The page goes on after that event in the queue's order; an event of another
        // context, or none, starts from the beginning of nothing: no row follows it.
        sql += QStringLiteral(
            " AND (createdAtUtc, id) > (SELECT createdAtUtc, id FROM sync_outbox WHERE id = ? AND "
            "entrepriseId = ? AND etablissementId = ?)");
        arguments << *afterId << entrepriseId << etablissementId;
    }
    // This order has to stay the one the pair comparison uses, or successive pages would repeat or
    // miss events.
    sql += QStringLiteral(" ORDER BY createdAtUtc ASC, id ASC LIMIT ?");
    arguments << limit;
    QList<SyncOutboxEvent> evenements;
    for (const SqlRow& l : m_databaseHelper.database()->rawQuery(sql, arguments))
        evenements << SyncOutboxEvent::fromMap(l);
    return evenements;
}

// Adds the permission check to `remettreEnAttente`, which has none: code that calls that method
// directly with its own executor answers for the permission itself.
SyncOutboxEvent SynchronisationOutboxService::retry(qint64 entrepriseId, qint64 etablissementId, qint64 id) {
    m_permissionAuthorizer.exiger(PermissionsApplication::parametresModifier);
    return remettreEnAttente(*m_databaseHelper.database(), entrepriseId, etablissementId, id);
}

// The current status is not part of the condition, so a dead letter returns to the queue as an
// error does. The attempt count is kept: a dead letter put back gets one more attempt, and another
// retryable failure makes it a dead letter again at once, since the count is already at the
// maximum.
SyncOutboxEvent SynchronisationOutboxService::remettreEnAttente(DatabaseExecutor& executor,
                                                                qint64 entrepriseId, qint64 etablissementId,
                                                                qint64 id) {
    const QString t = maintenant();
    const SqlRows lignes = executor.rawQuery(
        QStringLiteral(
            "UPDATE sync_outbox SET status = 'pending', nextRetryAtUtc = NULL, lastError = NULL, "
            "updatedAtUtc = ? WHERE id = ? AND entrepriseId = ? AND etablissementId = ? RETURNING %1")
            .arg(colonnesEvenement),
        {t, id, entrepriseId, etablissementId});
    // An event of another company or establishment is reported as not found, just like an id that
    // does not exist.
    if (lignes.isEmpty())
        throw StateError(QStringLiteral("Événement de synchronisation introuvable : %1").arg(id));
    // The audit is optional: without a writer the event is put back all the same. The entry comes
    // after the update has found its row, so a failed request leaves no trace of a retry.
    if (m_audit) {
        // The act and the row, never the payload: it may hold personal data.
        m_audit->enregistrerSilencieusement(
            QStringLiteral("SYNC_OUTBOX_RETRY"),
            QStringLiteral("Événement remis en attente pour une future tentative"),
            QStringLiteral("synchronisation"),
            DetailsEntreeAudit{.entiteType = QStringLiteral("sync_outbox"),
                               .entiteId = id,
                               .anciennesValeurs = std::nullopt,
                               .nouvellesValeurs = std::nullopt});
    }
    return SyncOutboxEvent::fromMap(lignes.first());
}

// Newest first and for a single status, the reverse of `listForContext`. The order is that of the
// ids and not of the creation dates, which lets one id serve as the mark between pages.
QList<SyncOutboxEvent> SynchronisationOutboxService::pageRecente(DatabaseExecutor& executor,
                                                                 qint64 entrepriseId, qint64 etablissementId,
                                                                 SyncOutboxStatus statut, int limit,
                                                                 std::optional<qint64> avantId) {
    if (limit < 1 || limit > 500)
        throw ArgumentError(QStringLiteral("Taille de page invalide : %1").arg(limit));
    // One status and the id order walk the context-and-status index backwards, with no sort,
    // however long the queue's history grows.
    QString sql =
        QStringLiteral(
            "SELECT %1 FROM sync_outbox WHERE entrepriseId = ? AND etablissementId = ? AND status = ?")
            .arg(colonnesEvenement);
    QVariantList arguments{entrepriseId, etablissementId, nomSyncOutboxStatus(statut)};
    // The caller passes the smallest id of the page it holds: after a page from 90 down to 81,
    // `avantId` 81 continues at 80 or below. Events added meanwhile with higher ids do not shift
    // the pages that follow.
    if (avantId) {
        sql += QStringLiteral(" AND id < ?");
        arguments << *avantId;
    }
    sql += QStringLiteral(" ORDER BY id DESC LIMIT ?");
    arguments << limit;
    QList<SyncOutboxEvent> evenements;
    for (const SqlRow& l : executor.rawQuery(sql, arguments))
        evenements << SyncOutboxEvent::fromMap(l);
    return evenements;
}

} // namespace zelvan
