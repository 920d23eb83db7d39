/*
 * Settles synchronisation conflicts one at a time, for the device's copy or the server's. Both
 * settlements check scope and rights on the caller's thread, then move to the database worker and
 * do their work in one transaction: confirm the conflict is still open, act on the outbox or the
 * projections, close the conflict. A kept local copy goes back through the outbox, while a kept
 * server copy is rebuilt as a pulled change and handed to the inbound service. Inbound conflicts
 * take a separate branch that leaves the outbox alone, and aggregates kept from the server go
 * through their own projection.
 */
#include "sync_engine/conflits_synchronisation.h"

#include "core/database_helper.h"
#include "core/database_worker.h"
#include "core/enterprise_context_service.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/zelvan_exception.h"
#include "sync/projection_entrante.h"
#include "sync/sync_entity_registry.h"
#include "sync/sync_outbox_event.h"
#include "sync/sync_wire.h"
#include "sync/synchronisation_outbox_service.h"
#include "sync_engine/application_entrante_service.h"
#include "sync_engine/sqlite_conflict_repository.h"
#include "sync_engine/synchronisation_echecs.h"

#include <nlohmann/json.hpp>

namespace zelvan {

namespace {

using nlohmann::ordered_json;

// A settlement waits at most this long for the worker.
constexpr auto kDelaiEtape = std::chrono::seconds(60);

// A JSON value that does not convert to a map comes out as an empty map, with no error.
QVariantMap versMap(const ordered_json& objet) {
    return sync_json::versVariant(objet).toMap();
}

// Parsing runs with exceptions off, so malformed or empty text gives a discarded value. That value
// fails is_object() just as an array or a number does, and one check turns them all into the same
// exception; `quoi` names the side at fault.
ordered_json objet(const QString& texte, const char* quoi) {
    ordered_json json = ordered_json::parse(texte.toStdString(), nullptr, false);
    if (!json.is_object())
        throw SynchronisationHybrideException(
            QStringLiteral("Données %1 du conflit illisibles.").arg(QLatin1String(quoi)));
    return json;
}

// Only a boolean true counts: {"tombstone": true} is a deletion, while {"tombstone": 1},
// {"tombstone": false} or a missing key is not.
bool estSuppression(const ordered_json& donnees) {
    const auto tombstone = donnees.find("tombstone");
    return tombstone != donnees.end() && tombstone->is_boolean() && tombstone->get<bool>();
}

} // namespace

ConflitsSynchronisation::ConflitsSynchronisation(Collaborateurs collaborateurs)
    : m_c(std::move(collaborateurs)) {}

// The return type is deduced from the action, so this definition has to stay above its callers.
// The deadline is computed at each call and so covers one step, not a sequence of them.
template <typename Action> auto ConflitsSynchronisation::surBase(Action&& action) {
    return m_c.database.worker().executer(std::forward<Action>(action),
                                          TacheBase::Horloge::now() + kDelaiEtape);
}

// The scope is checked before the right, so a run that has lost its scope stops there. Neither
// call's result is read: a refusal has to arrive as an exception.
void ConflitsSynchronisation::verifier() {
    if (m_c.verifierPortee)
        m_c.verifierPortee();
    m_c.autorisations.exiger(PermissionsApplication::parametresModifier);
}

// The context is loaded inside the worker task, next to the query that uses it.
QList<SyncConflict> ConflitsSynchronisation::conflicts() {
    verifier();
    return surBase([&] {
        const EnterpriseContext contexte = m_c.contexte.charger();
        return m_c.conflits.ouverts(contexte.entrepriseId(), contexte.etablissementId());
    });
}

void ConflitsSynchronisation::keepLocal(const SyncConflict& conflit) {
    verifier();
    surBase([&] {
        m_c.database.database()->transaction([&](DatabaseExecutor& t) {
            // The caller's conflict is a copy read earlier. Testing it again inside the
            // transaction makes a second settlement of the same conflict do nothing.
            if (!m_c.conflits.estOuvert(t, conflit))
                return;
            if (conflit.kind() == SyncConflictKind::Inbound) {
                // "Ignorer": the pulled change is dropped; the next change of the entity
                // overwrites it anyway.
                m_c.conflits.fermer(t, conflit.id, SyncConflictStatus::Resolved);
                return;
            }
            const ordered_json local = objet(conflit.localData, "locales");
            // The operation is not stored apart; it is read back from the data. A local copy
            // holding {"tombstone": true} is queued as a Delete, anything else as an Update.
            const SyncOperation operation =
                estSuppression(local) ? SyncOperation::Delete : SyncOperation::Update;
            // Closing comes before queuing because it targets the entity, not one event: run
            // afterwards, it could not tell the new event from the contested one.
            m_c.outbox.closeResolved(t, conflit.entrepriseId, conflit.etablissementId, conflit.entityType,
                                     conflit.entityId, messageRemplaceLocal());
            // Whole payloads stay ordered JSON and keep their key order; a QVariantMap sorts its
            // keys. Both branches pass the conflict's server version as the expected one: a
            // conflict seen at version 7 queues an edit based on 7.
            if (SyncEntityRegistry::definition(conflit.entityType).payloadWhole)
                m_c.outbox.enqueue(conflit.entityId, conflit.entityType, conflit.entrepriseId,
                                   conflit.etablissementId, t, operation, local, conflit.serverVersion);
            else
                m_c.outbox.enqueue(conflit.entityId, conflit.entityType, conflit.entrepriseId,
                                   conflit.etablissementId, t, operation, versMap(local),
                                   conflit.serverVersion);
            m_c.conflits.fermer(t, conflit.id, SyncConflictStatus::Superseded);
        });
    });
}

void ConflitsSynchronisation::keepServer(const SyncConflict& conflit) {
    verifier();
    surBase([&] {
        m_c.database.database()->transaction([&](DatabaseExecutor& t) {
            if (!m_c.conflits.estOuvert(t, conflit))
                return;
            SyncRemoteChange serveur;
            if (conflit.kind() == SyncConflictKind::Inbound) {
                serveur = SqliteConflictRepository::changementEntrant(conflit);
                // The savepoint lets a refused change lose its partial writes while the outer
                // transaction survives to record the refusal.
                t.execute(QStringLiteral("SAVEPOINT reessai_entrant"));
                try {
                    m_c.entrant._applyChange(t, serveur, conflit.entrepriseId, conflit.etablissementId, true);
                    // Saved only once the projection has accepted the change, and under the same
                    // savepoint, so the data and its version stand or fall together.
                    m_c.entrant._saveEntityVersionWithExecutor(t, serveur.entityType, serveur.entityId,
                                                               serveur.serverVersion, conflit.entrepriseId,
                                                               conflit.etablissementId);
                    t.execute(QStringLiteral("RELEASE reessai_entrant"));
                    m_c.conflits.fermer(t, conflit.id, SyncConflictStatus::Resolved);
                } catch (const ZelvanException& erreur) {
                    // ROLLBACK TO undoes the writes but leaves the savepoint on the stack; the
                    // RELEASE after it removes it.
                    t.execute(QStringLiteral("ROLLBACK TO reessai_entrant"));
                    t.execute(QStringLiteral("RELEASE reessai_entrant"));
                    // The refusal is stored, not rethrown, so keepServer returns normally and
                    // callers must read the conflicts again to see it. Exceptions of other types
                    // are not caught here.
                    m_c.conflits.upsertEntrant(t, serveur, conflit.entrepriseId, conflit.etablissementId,
                                               erreur.message());
                }
                return;
            }
            const ordered_json donnees = objet(conflit.serverData, "du serveur");
            // Aggregates leave before the outbox is touched here, since garderServeurAgregat
            // closes the event and the conflict itself.
            if (ApplicationEntranteService::estAgregat(conflit.entityType)) {
                garderServeurAgregat(t, conflit, donnees);
                return;
            }
            const bool suppression = estSuppression(donnees);
            // With a server version of 0, this close and the final fermer are all that runs, and
            // no projection is called.
            m_c.outbox.closeResolved(t, conflit.entrepriseId, conflit.etablissementId, conflit.entityType,
                                     conflit.entityId, std::nullopt);
            // Nothing to take from a server that holds no version: the local event is dropped.
            if (conflit.serverVersion > 0) {
                serveur.entityType = conflit.entityType;
                serveur.entityId = conflit.entityId;
                serveur.operation = suppression ? SyncOperation::Delete : SyncOperation::Update;
                serveur.serverVersion = conflit.serverVersion;
                // A deletion travels with empty data; the entity's type and id identify what to
                // remove.
                if (!suppression)
                    serveur.data = versMap(donnees);
                serveur.scope = QStringLiteral("establishment");
                // No savepoint here, unlike the inbound retry: a refusal leaves the lambda as an
                // exception before the conflict is closed.
                m_c.entrant._applyChange(t, serveur, conflit.entrepriseId, conflit.etablissementId, true);
                m_c.entrant._saveEntityVersionWithExecutor(t, serveur.entityType, serveur.entityId,
                                                           serveur.serverVersion, conflit.entrepriseId,
                                                           conflit.etablissementId);
            }
            m_c.conflits.fermer(t, conflit.id, SyncConflictStatus::Resolved);
        });
    });
}

// Runs inside keepServer's transaction and relies on its check that the conflict is still open.
void ConflitsSynchronisation::garderServeurAgregat(DatabaseExecutor& t, const SyncConflict& conflit,
                                                   const ordered_json& donnees) {
    // A sale, a purchase or a payment cannot be overwritten in place: its owner undoes it
    // through its own cancellation path, then takes the server's copy when there is one (a
    // business refusal carries none).
    ProjectionEntrante* projection = m_c.projections ? m_c.projections(conflit.entityType) : nullptr;
    // Tested before any write, and covers both an unset lookup and a type with no projection.
    if (!projection)
        throw SynchronisationHybrideException(QStringLiteral("Type non encore pris en charge."));
    std::optional<SyncRemoteChange> serveur;
    // All three conditions must hold for a server copy to exist. At version 4, {} or an object
    // with "businessConflict" still gives none, and the projection then receives an empty
    // optional.
    if (conflit.serverVersion > 0 && !donnees.contains("businessConflict") && !donnees.empty()) {
        SyncRemoteChange c;
        c.entityType = conflit.entityType;
        c.entityId = conflit.entityId;
        c.operation = SyncOperation::Update;
        c.serverVersion = conflit.serverVersion;
        c.data = versMap(donnees);
        c.scope = QStringLiteral("establishment");
        serveur = std::move(c);
    }
    m_c.outbox.closeResolved(t, conflit.entrepriseId, conflit.etablissementId, conflit.entityType,
                             conflit.entityId, std::nullopt);
    // The projection gets the local data as well, because it has to undo what this device recorded
    // before taking the server's copy.
    projection->garderServeurDansTransaction(t, conflit.entityId,
                                             versMap(objet(conflit.localData, "locales")), serveur,
                                             conflit.entrepriseId, conflit.etablissementId);
    // Without a server copy there is no version to record, so the one already held is not touched
    // here.
    if (serveur)
        m_c.entrant._saveEntityVersionWithExecutor(t, serveur->entityType, serveur->entityId,
                                                   serveur->serverVersion, conflit.entrepriseId,
                                                   conflit.etablissementId);
    m_c.conflits.fermer(t, conflit.id, SyncConflictStatus::Resolved);
}

} // namespace zelvan
