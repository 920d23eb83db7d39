#pragma once

#include "sync_engine/sync_conflict.h"

#include <QList>
#include <functional>
#include <nlohmann/json.hpp>

namespace zelvan {

class ApplicationEntranteService;
class DatabaseExecutor;
class DatabaseHelper;
class EnterpriseContextService;
class PermissionAuthorizer;
class ProjectionEntrante;
class SqliteConflictRepository;
class SynchronisationOutboxService;

// The open conflicts of the active context and their settlement, behind
// "parametres.modifier". The client run uses it for its own scope; the conflicts page uses the
// engine owner's instance, which lives as long as the program, so that a page left open
// across a change of scope never holds a run that is gone. Each step runs on the business
// database's worker (inline when called there).
class ConflitsSynchronisation {
public:
    struct Collaborateurs {
        EnterpriseContextService& contexte;
        DatabaseHelper& database;
        SynchronisationOutboxService& outbox;
        PermissionAuthorizer& autorisations;
        SqliteConflictRepository& conflits;
        // Applies the server's side of a conflict through the owners' projections.
        ApplicationEntranteService& entrant;
        // The owners' projections, for "Garder serveur" on a sale, a purchase or a payment.
        std::function<ProjectionEntrante*(const QString& typeEntite)> projections;
        // Throws once the caller's scope is no longer current; empty outside a run.
        std::function<void()> verifierPortee;
    };

    explicit ConflitsSynchronisation(Collaborateurs collaborateurs);

    // The open conflicts of the active context, newest first.
    QList<SyncConflict> conflicts();
    // "Garder local" (push conflict): the device's version is queued again, expecting the
    // server's; the contested event is closed and the conflict superseded. "Ignorer" for an
    // inbound conflict: the pulled change is dropped.
    void keepLocal(const SyncConflict& conflit);
    // "Garder serveur" (push conflict): the contested event is closed and the server's data
    // applied. "Réessayer" for an inbound conflict: the pulled change is applied again; a
    // second refusal leaves the conflict open with that refusal.
    void keepServer(const SyncConflict& conflit);

    static QString messageRemplaceLocal() { return QStringLiteral("Remplacé par une résolution locale."); }

private:
    void verifier();
    template <typename Action> auto surBase(Action&& action);
    // "Garder serveur" on an aggregate of this device, in the resolution's transaction.
    void garderServeurAgregat(DatabaseExecutor& transaction, const SyncConflict& conflit,
                              const nlohmann::ordered_json& donneesServeur);

    Collaborateurs m_c;
};

} // namespace zelvan
