/*
 * Brings a device and its principal device to a common starting state: either it pulls the
 * principal device's data page by page, or it uploads its own, type by type.
 * ensureCurrentServerBootstrap chooses between the two from the stored server id, the context
 * state and the outbox; uploadInitial drives uploadType, which reads pages through a Lecteur and
 * records a checkpoint after each accepted reply. Database steps go through surBase to the worker,
 * while network calls block the sync thread outside it. In both directions the server is marked as
 * bootstrapped only after the last page.
 */
#include "sync_engine/synchronisation_bootstrap_initial.h"

#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/database_worker.h"
#include "core/date_iso.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/settings_store.h"
#include "sync/sync_failure.h"
#include "sync/synchronisation_outbox_service.h"
#include "sync/synchronisation_remote_gateway.h"
#include "sync_engine/application_changements_entrants.h"
#include "sync_engine/synchronisation_bootstrap_items.h"
#include "sync_engine/synchronisation_echecs.h"

#include <QFuture>

namespace zelvan {

namespace {

// Checkpoint states as stored: a running row can be resumed, while a completed one makes
// checkpoint start the type afresh at page 0.
const QString statutTermine = QStringLiteral("completed");
const QString statutEnCours = QStringLiteral("running");

// Blocks the sync thread until the reply is there; an exception stored in the future is thrown to
// the caller. It is called outside surBase, so the database worker stays free during a slow
// network call.
template <typename T> T attendre(QFuture<T> future) {
    future.waitForFinished();
    return future.result();
}

} // namespace

// Dependances holds references, so the services behind them must outlive this object.
SynchronisationBootstrapInitial::SynchronisationBootstrapInitial(Dependances dependances)
    : m_d(std::move(dependances)) {}

// Every database step runs on the business database's worker, so that the sync thread never
// holds the connection itself.
template <typename Action> auto SynchronisationBootstrapInitial::surBase(Action&& action) {
    // The lambda captures by reference and callers use the result at once, so executer has to
    // finish the action before it returns.
    return m_d.database.worker().executer([&]() {
        return std::forward<Action>(action)(static_cast<DatabaseExecutor&>(*m_d.database.database()));
    });
}

// One key for each context: enterprise 3 and establishment 7 give
// "synchronisation.bootstrap.server.3.7".
QString SynchronisationBootstrapInitial::bootstrapServerKey(qint64 entrepriseId, qint64 etablissementId) {
    return QStringLiteral("synchronisation.bootstrap.server.%1.%2").arg(entrepriseId).arg(etablissementId);
}

// True when the stored id is exactly this server's. A context never bootstrapped, or bootstrapped
// with another principal device, gives false, so pairing with a new one starts over.
bool SynchronisationBootstrapInitial::contexteInitialise(qint64 entrepriseId, qint64 etablissementId,
                                                         const QString& serverId) {
    const auto valeur = surBase([&](DatabaseExecutor& db) {
        return SettingsStore::lire(db, bootstrapServerKey(entrepriseId, etablissementId));
    });
    return valeur && *valeur == serverId;
}

// Tries the snapshot first, and uploads when none was taken and this server was not yet marked. On
// a marked server without a snapshot to take, nothing is done here.
void SynchronisationBootstrapInitial::ensureCurrentServerBootstrap(const SyncAuthContext& auth) {
    const QString serverId = m_d.serverId().trimmed();
    if (serverId.isEmpty())
        return;
    const bool initialise = contexteInitialise(auth.entrepriseId, auth.etablissementId, serverId);
    if (tryInitialInboundSnapshot(auth, initialise))
        return;
    if (!initialise)
        uploadInitial(auth);
}

// Returns true once the whole snapshot is applied, and false, with nothing applied, when a guard
// turns it down; an error part way leaves through an exception. `dejaInitialise` lifts the guards
// on pending events and on an empty first page, but not the one on a success already recorded.
bool SynchronisationBootstrapInitial::tryInitialInboundSnapshot(const SyncAuthContext& auth,
                                                                bool dejaInitialise) {
    const QString serverId = m_d.serverId().trimmed();
    const qint64 e = auth.entrepriseId;
    const qint64 et = auth.etablissementId;
    const auto [dejaSynchronise, enAttente] = surBase([&](DatabaseExecutor& db) {
        const auto etat =
            db.firstRow(QStringLiteral("SELECT serverId, lastSuccessAtUtc FROM sync_context_state WHERE "
                                       "entrepriseId = ? AND etablissementId = ? LIMIT 1"),
                        {e, et});
        // A success counts only together with the server it was reached with: a row naming another
        // principal device does not stop a new snapshot.
        const bool succes = etat &&
                            etat->value(QStringLiteral("serverId")).toString().trimmed() == serverId &&
                            !etat->value(QStringLiteral("lastSuccessAtUtc")).toString().trimmed().isEmpty();
        // Any status other than synced counts as waiting, an event in error as much as a fresh
        // one.
        const qint64 n =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entrepriseId = ? AND "
                                     "etablissementId = ? AND status <> ?"),
                      {e, et, QStringLiteral("synced")})
                .value_or(0)
                .toLongLong();
        return std::pair{succes, n};
    });
    if (dejaSynchronise)
        return false;
    // Events recorded before the first run are this device's own data: a snapshot would bury
    // them. The upload carries them to an empty principal device; one that holds data answers
    // BOOTSTRAP_CONFLICT and the user reconciles.
    if (enAttente > 0 && !dejaInitialise)
        return false;

    // The scope is checked on both sides of each blocking pull: the active context may change
    // during the wait, and a page pulled for the old one must not be written.
    m_d.verifierPortee();
    SyncPullResult page = attendre(m_d.gateway.pull(auth, std::nullopt, limitePull));
    m_d.verifierPortee();
    // An empty first page with nothing after it means the principal device has nothing to give, so
    // the caller may upload instead.
    if (page.changes.isEmpty() && !page.hasMore && !dejaInitialise)
        return false;
    for (;;) {
        // The snapshot's figures already hold the stock: the projections set them, never add.
        m_d.entrants.appliquerPage(auth, page.changes, false);
        // Saved after the page is applied: in the other order, a failure between the two would
        // leave a cursor past changes this device never stored.
        enregistrerCurseur(auth, serverId, page.cursor);
        if (!page.hasMore)
            break;
        m_d.verifierPortee();
        page = attendre(m_d.gateway.pull(auth, page.cursor, limitePull));
        m_d.verifierPortee();
    }
    // The success is what makes the next call skip the snapshot, so it waits for the last page;
    // the mark that follows keeps ensureCurrentServerBootstrap from uploading.
    enregistrerSucces(auth, serverId, page.cursor);
    markCurrentServerBootstrapped(e, et);
    return true;
}

// Sends all types under one session, then marks the server, releases the conflicts about missing
// references and marks the events the pages covered. If a type throws, none of these closing steps
// run.
void SynchronisationBootstrapInitial::uploadInitial(const SyncAuthContext& auth, bool rapprocher) {
    const qint64 e = auth.entrepriseId;
    const qint64 et = auth.etablissementId;
    // The events the upload itself carries: those recorded before it started. Later ones
    // travel on their own and their sales stay out of the pages.
    const qint64 inclusJusqua = surBase([&](DatabaseExecutor& db) {
        return db
            .scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM sync_outbox WHERE entrepriseId = ? AND "
                                   "etablissementId = ?"),
                    {e, et})
            .value_or(0)
            .toLongLong();
    });
    // With a highest outbox id of 120, a sale whose event is 118 goes into the pages and one whose
    // unsynced event is 121 stays out; an empty outbox gives 0.
    const SynchronisationBootstrapItems::Options options{inclusJusqua};

    // One session for the whole upload: the principal device tells apart what it held before
    // the upload from what the upload itself brought, so a session per type would read the
    // first types' pages as data it already held. An interrupted upload goes on under its own.
    m_sessionUpload = surBase([&](DatabaseExecutor& db) -> std::optional<QString> {
        // Looks at the unfinished rows of any type, since the upload may have stopped at any of
        // them; the LIKE prefix leaves out sessions opened with another server.
        const auto rangee = db.firstRow(
            QStringLiteral(
                "SELECT sessionId FROM sync_bootstrap_checkpoint WHERE entrepriseId = ? AND "
                "etablissementId = ? AND status <> ? AND sessionId LIKE ? ORDER BY sessionId LIMIT 1"),
            {e, et, statutTermine,
             QStringLiteral("bootstrap-") + m_d.serverId().trimmed() + QStringLiteral("-%")});
        if (!rangee)
            return std::nullopt;
        return rangee->value(QStringLiteral("sessionId")).toString();
    });
    // A new session id takes the server, the device and the current microseconds, so that two
    // uploads between the same devices are told apart.
    if (!m_sessionUpload)
        m_sessionUpload = QStringLiteral("bootstrap-%1-%2-%3")
                              .arg(m_d.serverId().trimmed(), auth.deviceId)
                              .arg(DateIso::microsecondesMaintenant());
    // Clears the shared session on every way out, exceptions included; otherwise a later direct
    // call of uploadType would reuse a past upload's session.
    struct Fin {
        std::optional<QString>& session;
        ~Fin() { session.reset(); }
    } fin{m_sessionUpload};
    for (const QString& type : SynchronisationBootstrapItems::types())
        uploadType(auth, type, rapprocher, options);
    // Reached only when each type has had its last page accepted, so the mark stands for a
    // complete upload.
    markCurrentServerBootstrapped(e, et);
    makeMissingReferenceConflictsRetryable(e, et);
    // Runs last: done earlier, a failed upload could leave events marked as carried whose data
    // never went up.
    surBase([&](DatabaseExecutor&) {
        m_d.database.database()->transaction([&](DatabaseExecutor& txn) {
            m_d.outbox.markIncludedInUpload(txn, e, et, inclusJusqua, messageInclus());
        });
    });
}

// Sends one type from its checkpoint to its last page and returns the items sent by this call,
// without those of an earlier, interrupted one. Called outside uploadInitial, it opens a session
// of its own.
qint64 SynchronisationBootstrapInitial::uploadType(const SyncAuthContext& auth, const QString& type,
                                                   bool rapprocher,
                                                   const SynchronisationBootstrapItems::Options& options) {
    const QString serverId = m_d.serverId().trimmed();
    const qint64 e = auth.entrepriseId;
    const qint64 et = auth.etablissementId;
    auto [session, page] = checkpoint(e, et, type);
    // No session also covers a type already completed: an upload run again sends it from page 0,
    // under the shared session when there is one.
    if (!session) {
        session = m_sessionUpload ? *m_sessionUpload
                                  : QStringLiteral("bootstrap-%1-%2-%3")
                                        .arg(serverId, auth.deviceId)
                                        .arg(DateIso::microsecondesMaintenant());
        page = 0;
    }
    // The reader goes forward by row id; a resumed type reads its sent pages once more to
    // find where it stopped, without sending them.
    std::optional<SynchronisationBootstrapItems::Lecteur> lecteur;
    // The reader keeps using this executor in later worker calls, so the database object must stay
    // alive until the type is done.
    surBase([&](DatabaseExecutor& db) { lecteur.emplace(db, type, e, et, options); });
    // A checkpoint at page 2 makes the reader build pages 0 and 1 and drop them.
    while (lecteur->page() < page)
        surBase([&](DatabaseExecutor&) { lecteur->pageSuivante(); });
    qint64 envoyes = 0;
    for (;;) {
        m_d.verifierPortee();
        // Taken before the read, because pageSuivante moves the number on.
        const qint64 numero = lecteur->page();
        SyncBootstrapPage envoi;
        envoi.sessionId = *session;
        envoi.entityType = type;
        envoi.page = numero;
        envoi.items = surBase([&](DatabaseExecutor&) { return lecteur->pageSuivante(); });
        // A short page is the last one. With pages of 50, 120 items make pages of 50, 50 and 20,
        // while 100 items make two full pages and an empty third that closes the type; a type
        // without rows still sends one empty page.
        envoi.isLastPage = std::ssize(envoi.items) < SynchronisationBootstrapItems::taillePage;
        m_d.verifierPortee();
        const SyncBootstrapResult reponse = attendre(m_d.gateway.bootstrap(auth, envoi));
        m_d.verifierPortee();
        // Checked before `accepted`, so that a principal device holding data is reported as a
        // business conflict rather than as a refused page.
        if (reponse.serverHasData && !rapprocher)
            throw SyncFailure(SyncFailureCategory::BusinessConflict, messageConflit());
        if (!reponse.accepted)
            throw SynchronisationHybrideException(messagePageRefusee());
        envoyes += std::ssize(envoi.items);
        // The checkpoint holds the next page, not the one just sent: after page 2 with 20 items it
        // stores page 3 and a progress of 2 * 50 + 20 = 120. Written after the reply, it can make
        // an interrupted page go twice, but not be skipped.
        saveCheckpoint(e, et, type, *session, numero + 1,
                       numero * SynchronisationBootstrapItems::taillePage + std::ssize(envoi.items),
                       envoi.isLastPage ? statutTermine : statutEnCours);
        if (envoi.isLastPage)
            return envoyes;
    }
}

void SynchronisationBootstrapInitial::bootstrapInitial(const SyncAuthContext& auth) {
    m_d.verifierPortee();
    m_d.autorisations.exiger(PermissionsApplication::parametresModifier);
    const auto mode = surBase([&](DatabaseExecutor& db) {
        return SettingsStore::lire(
            db,
            QStringLiteral("synchronisation.mode.%1.%2").arg(auth.entrepriseId).arg(auth.etablissementId));
    });
    // A mode that was never stored is refused like any mode other than hybride, before anything is
    // uploaded.
    if (!mode || mode->trimmed() != QLatin1String("hybride"))
        throw SynchronisationHybrideException(messageModeHybride());
    m_d.verifierPortee();
    uploadInitial(auth);
}

// Asks for the same permission as the explicit upload but does not look at the mode. The upload
// must come before the pull, so that this device's own entities have gone up before the principal
// device's copies are taken.
void SynchronisationBootstrapInitial::rapprocher(const SyncAuthContext& auth) {
    m_d.verifierPortee();
    m_d.autorisations.exiger(PermissionsApplication::parametresModifier);
    uploadInitial(auth, true);
    // The principal device's copies won where both held an entity: take them back.
    tryInitialInboundSnapshot(auth, true);
}

// Gives the session and the next page to send, or no session and 0 when the type has to start
// afresh: no row, a completed row, or a session opened with another server.
std::pair<std::optional<QString>, qint64>
SynchronisationBootstrapInitial::checkpoint(qint64 entrepriseId, qint64 etablissementId,
                                            const QString& entityType) {
    // The closing dash keeps server A1 from taking over a session of server A12.
    const QString prefixe = QStringLiteral("bootstrap-") + m_d.serverId().trimmed() + u'-';
    const auto rangee = surBase([&](DatabaseExecutor& db) {
        return db.firstRow(
            QStringLiteral("SELECT sessionId, page, status FROM sync_bootstrap_checkpoint WHERE "
                           "entrepriseId = ? AND etablissementId = ? AND entityType = ? LIMIT 1"),
            {entrepriseId, etablissementId, entityType});
    });
    if (!rangee)
        return {std::nullopt, 0};
    const QString session = rangee->value(QStringLiteral("sessionId")).toString();
    if (!session.startsWith(prefixe) || rangee->value(QStringLiteral("status")).toString() == statutTermine)
        return {std::nullopt, 0};
    return {session, rangee->value(QStringLiteral("page")).toLongLong()};
}

// `page` is the next page to send and `progress` the items sent so far. Each save also clears
// lastError.
void SynchronisationBootstrapInitial::saveCheckpoint(qint64 entrepriseId, qint64 etablissementId,
                                                     const QString& entityType, const QString& sessionId,
                                                     qint64 page, qint64 progress, const QString& status) {
    surBase([&](DatabaseExecutor& db) {
        db.execute(
            QStringLiteral("INSERT OR REPLACE INTO sync_bootstrap_checkpoint (sessionId, entrepriseId, "
                           "etablissementId, entityType, page, progress, status, lastError, updatedAtUtc) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, NULL, ?)"),
            {sessionId, entrepriseId, etablissementId, entityType, page, progress, status,
             DateIso::maintenantUtc()});
    });
}

// Writes the value that contexteInitialise compares; without a paired server there is nothing to
// write.
void SynchronisationBootstrapInitial::markCurrentServerBootstrapped(qint64 entrepriseId,
                                                                    qint64 etablissementId) {
    const QString serverId = m_d.serverId().trimmed();
    if (serverId.isEmpty())
        return;
    surBase([&](DatabaseExecutor&) {
        m_d.database.database()->transaction([&](DatabaseExecutor& txn) {
            SettingsStore::ecrire(txn, bootstrapServerKey(entrepriseId, etablissementId), serverId,
                                  DateIso::maintenantUtc());
        });
    });
}

// An open conflict whose answer contains "introuvable" is about something the principal device
// could not find. The upload has just brought this device's entities, so the events concerned get
// another try.
void SynchronisationBootstrapInitial::makeMissingReferenceConflictsRetryable(qint64 entrepriseId,
                                                                             qint64 etablissementId) {
    surBase([&](DatabaseExecutor&) {
        m_d.database.database()->transaction([&](DatabaseExecutor& txn) {
            const SqlRows conflits = txn.rawQuery(
                QStringLiteral(
                    "SELECT id, entityType, entityId FROM sync_conflicts WHERE entrepriseId = ? AND "
                    "etablissementId = ? AND status = 'open' AND serverData LIKE '%introuvable%'"),
                {entrepriseId, etablissementId});
            for (const SqlRow& c : conflits) {
                // The retry and the closing share one transaction, so a conflict is not closed
                // without its events being released.
                m_d.outbox.retryErrorsOfEntity(txn, entrepriseId, etablissementId,
                                               c.value(QStringLiteral("entityType")).toString(),
                                               c.value(QStringLiteral("entityId")).toString());
                txn.execute(QStringLiteral("UPDATE sync_conflicts SET status = 'resolved' WHERE id = ?"),
                            {c.value(QStringLiteral("id"))});
            }
        });
    });
}

// The context state the run reads: the cursor after each committed page, then the success.
void SynchronisationBootstrapInitial::enregistrerCurseur(const SyncAuthContext& auth, const QString& serverId,
                                                         const QString& curseur) {
    // ON CONFLICT updates the context's row in place, where INSERT OR REPLACE would wipe the
    // columns not listed here, such as lastSyncAtUtc.
    surBase([&](DatabaseExecutor& db) {
        db.execute(QStringLiteral(
                       "INSERT INTO sync_context_state (entrepriseId, etablissementId, serverId, "
                       "serverCursor) VALUES (?, ?, ?, ?) ON CONFLICT (entrepriseId, etablissementId) "
                       "DO UPDATE SET serverId = excluded.serverId, serverCursor = excluded.serverCursor"),
                   {auth.entrepriseId, auth.etablissementId, serverId, curseur});
    });
}

void SynchronisationBootstrapInitial::enregistrerSucces(const SyncAuthContext& auth, const QString& serverId,
                                                        const QString& curseur) {
    // One timestamp serves both columns, so the sync and its success carry exactly the same time.
    const QString t = DateIso::maintenantUtc();
    surBase([&](DatabaseExecutor& db) {
        db.execute(
            QStringLiteral("INSERT INTO sync_context_state (entrepriseId, etablissementId, serverId, "
                           "serverCursor, lastSyncAtUtc, lastSuccessAtUtc, lastError, serverAvailable) "
                           "VALUES (?, ?, ?, ?, ?, ?, NULL, 1) ON CONFLICT (entrepriseId, etablissementId) "
                           "DO UPDATE SET serverId = excluded.serverId, serverCursor = "
                           "excluded.serverCursor, lastSyncAtUtc = excluded.lastSyncAtUtc, "
                           "lastSuccessAtUtc = excluded.lastSuccessAtUtc, lastError = NULL, "
                           "serverAvailable = 1"),
            {auth.entrepriseId, auth.etablissementId, serverId, curseur, t, t});
    });
}

} // namespace zelvan
