#pragma once

#include "sync/sync_wire.h"
#include "sync_engine/application_entrante_service.h"
#include "sync_engine/conflits_synchronisation.h"
#include "sync_engine/sqlite_conflict_repository.h"
#include "sync_engine/synchronisation_echecs.h"
#include "sync_engine/synchronisation_resilience_scheduler.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class PermissionAuthorizer;
class SynchronisationOutboxService;
class SynchronisationRemoteGateway;
class SynchronisationRuntimeAccessService;
class SynchronisationSettingsService;
struct EnterpriseContext;

// The synchronisation of a joining device with its principal device, one run at a time: the
// scope and the runtime right, the first-server step, the principal device's status, the
// claim of up to 50 waiting events, their push and the answers recorded event by event, then
// the pull page after page, each page applied by the inbound loop and its cursor kept after
// the page's last slice. It runs on the sync thread: the exchanges wait there and each
// database step is a task of the business database's worker, so a till never waits for it.
//
// The same object lists and settles the conflicts.
class SynchronisationHybrideService : public ExecutionSynchronisation {
public:
    struct Collaborateurs {
        EnterpriseContextService& contexte;
        // The paired principal device's id; may be empty.
        QString serverId;
        DatabaseHelper& database;
        std::function<QString()> identifiantAppareil;
        // Throws SyncRunCancelled once the scope of the run is no longer current.
        std::function<void()> verifierPortee;
        SynchronisationRemoteGateway& passerelle;
        SynchronisationRuntimeAccessService& acces;
        SynchronisationSettingsService& reglages;
        SynchronisationOutboxService& outbox;
        // The pairing's bearer credential; throws when there is none.
        std::function<QString()> jeton;
        // Who is signed in, for the exchanges' information only.
        std::function<std::optional<qint64>()> utilisateur;
        // "parametres.modifier" for the conflicts.
        PermissionAuthorizer& autorisations;
        const Horloge& horloge;
        ApplicationEntranteService::Projections projections;
        ApplicationEntranteService::SnapshotSecurite appliquerSnapshot;
        std::function<void()> rechargerSecurite;
    };
    // The first-server step, run before anything else is exchanged: it may upload this
    // device's data to an empty server or apply a first snapshot. None: nothing to do.
    using AmorcageServeur =
        std::function<void(const EnterpriseContext& contexte, const SyncAuthContext& auth)>;

    explicit SynchronisationHybrideService(Collaborateurs collaborateurs);
    ~SynchronisationHybrideService() override;

    // One run; a second call while one is under way starts nothing and says so.
    SynchronisationRunResult synchroniserMaintenant();
    // The scheduler's face: one run, its outcome handed to `fin` on this thread.
    void lancer(std::function<void(IssueRunSynchronisation)> fin) override;

    void setAmorcage(AmorcageServeur amorcage) { m_amorcage = std::move(amorcage); }
    // An operation of the run's own kind (the explicit first upload, the reconciliation)
    // under the run's single-flight slot, scope guard and runtime right, given the
    // exchanges' context of the active enterprise and establishment.
    void executerExclusif(const std::function<void(const SyncAuthContext& auth)>& operation);
    // Pull pages of at most this many changes.
    void setTaillePage(int taille) { m_taillePage = taille; }

    // "parametres.modifier": the open conflicts of the active context, newest first.
    QList<SyncConflict> conflicts();
    // "Garder local" (push conflict): the device's version is queued again, expecting the
    // server's; the contested event is closed and the conflict superseded. "Ignorer" for an
    // inbound conflict: the pulled change is dropped.
    void keepLocal(const SyncConflict& conflit);
    // "Garder serveur" (push conflict): the contested event is closed and the server's data
    // applied. "Réessayer" for an inbound conflict: the pulled change is applied again.
    void keepServer(const SyncConflict& conflit);

    // The security snapshot of a first pull, on the business database's worker; returns the
    // users it left out (a login taken here by another account).
    QHash<QString, QString> appliquerSnapshotSecuriteEntreprise(qint64 entrepriseId,
                                                                const QList<QVariantMap>& utilisateurs,
                                                                qint64 revision);

    ApplicationEntranteService& entrant() { return *m_entrant; }
    SqliteConflictRepository& depotConflits() { return m_conflits; }

    // The cursor to pull from: none before the first pull, or when the state belongs to
    // another principal device.
    std::optional<QString> _cursor(qint64 entrepriseId, qint64 etablissementId);
    void _saveState(qint64 entrepriseId, qint64 etablissementId, bool serverAvailable,
                    const std::optional<QString>& cursor = std::nullopt,
                    const std::optional<QString>& error = std::nullopt, bool success = false);

    static QString messageDejaEnCours() { return QStringLiteral("Une synchronisation est déjà en cours."); }
    static QString messageEnLigne() { return QStringLiteral("Le mode En ligne sera finalisé dans SYNC4."); }
    static QString messageIndisponible() { return QStringLiteral("Serveur indisponible."); }
    static QString messageRejet() { return QStringLiteral("Événement rejeté."); }
    static QString messageConflit() { return QStringLiteral("Conflit de version serveur."); }
    static QString messageRemplaceLocal() { return ConflitsSynchronisation::messageRemplaceLocal(); }

private:
    SynchronisationRunResult executer();
    SyncAuthContext auth(qint64 entrepriseId, qint64 etablissementId);
    // Runs one database step on the business database's worker and waits for it.
    template <typename Action> auto surBase(Action&& action);
    template <typename Action> auto surBaseSansAttente(Action&& action);

    Collaborateurs m_c;
    SqliteConflictRepository m_conflits;
    std::unique_ptr<ApplicationEntranteService> m_entrant;
    std::unique_ptr<ConflitsSynchronisation> m_resolution;
    AmorcageServeur m_amorcage;
    int m_taillePage = kSyncPullLimitDefault;
    std::atomic<bool> m_enCours{false};
};

} // namespace zelvan
