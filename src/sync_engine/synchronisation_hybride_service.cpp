#include "sync_engine/synchronisation_hybride_service.h"

#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "security/enterprise_security_local_apply_service.h"
#include "sync/sync_entity_registry.h"
#include "sync/sync_outbox_event.h"
#include "sync/synchronisation_outbox_service.h"
#include "sync/synchronisation_remote_gateway.h"
#include "sync_engine/synchronisation_mode.h"

#include <QHash>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace zelvan {

namespace {

// A database step of the run waits at most this long for the worker.
constexpr auto kDelaiEtape = std::chrono::seconds(60);

QString texteErreur(const std::exception_ptr& erreur) {
    try {
        std::rethrow_exception(erreur);
    } catch (const ZelvanException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Erreur inconnue.");
    }
}

} // namespace

SynchronisationHybrideService::SynchronisationHybrideService(Collaborateurs collaborateurs)
    : m_c(std::move(collaborateurs)), m_conflits(m_c.database, m_c.horloge) {
    if (!m_c.appliquerSnapshot)
        m_c.appliquerSnapshot = [this](const QList<QVariantMap>& utilisateurs, qint64 entrepriseId,
                                       qint64 revision) {
            return appliquerSnapshotSecuriteEntreprise(entrepriseId, utilisateurs, revision);
        };
    m_entrant = std::make_unique<ApplicationEntranteService>(
        ApplicationEntranteService::Collaborateurs{m_c.database,
                                                   m_c.projections,
                                                   m_conflits,
                                                   m_c.horloge,
                                                   m_c.verifierPortee,
                                                   m_c.appliquerSnapshot,
                                                   m_c.rechargerSecurite,
                                                   {}});
    m_entrant->setChangementsSecurite([this](const QList<QVariantMap>& utilisateurs, qint64 entrepriseId) {
        return m_c.database.worker().executer(
            [&] {
                EnterpriseSecurityLocalApplyService service(m_c.database, m_c.horloge);
                return service.applyChanges(entrepriseId, utilisateurs).refuses;
            },
            TacheBase::Horloge::now() + kDelaiEtape);
    });
    m_resolution = std::make_unique<ConflitsSynchronisation>(
        ConflitsSynchronisation::Collaborateurs{m_c.contexte, m_c.database, m_c.outbox, m_c.autorisations,
                                                m_conflits, *m_entrant, m_c.projections, m_c.verifierPortee});
}

SynchronisationHybrideService::~SynchronisationHybrideService() = default;

template <typename Action> auto SynchronisationHybrideService::surBase(Action&& action) {
    return m_c.database.worker().executer(std::forward<Action>(action),
                                          TacheBase::Horloge::now() + kDelaiEtape);
}

// The run's own bookkeeping (its claim, a push's answers, the context's state and cursor)
// commits without waiting for the disk: after a power cut a lost claim is claimed again, a lost
// answer is pushed again and answered again from the server's record of the event, and a lost
// cursor pulls again what it had pulled, whose versions are then skipped. The log keeps each commit whole and
// in order, and the next commit of the file with its full synchronisation (a sale's) or its checkpoint puts
// them on disk. The till's own writes keep their full synchronisation.
template <typename Action> auto SynchronisationHybrideService::surBaseSansAttente(Action&& action) {
    return surBase([&] {
        const auto base = m_c.database.database();
        const qint64 niveau = std::clamp<qint64>(
            base->scalar(QStringLiteral("PRAGMA synchronous")).value_or(2).toLongLong(), 0, 3);
        base->execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
        struct Retour {
            std::shared_ptr<DatabaseConnection> base;
            qint64 niveau;
            ~Retour() {
                try {
                    base->execute(QStringLiteral("PRAGMA synchronous = %1").arg(niveau));
                } catch (...) {
                    // The connection is closing; it opens again with its own settings.
                }
            }
        } retour{base, niveau};
        return action();
    });
}

void SynchronisationHybrideService::lancer(std::function<void(IssueRunSynchronisation)> fin) {
    IssueRunSynchronisation issue;
    try {
        issue.resultat = synchroniserMaintenant();
    } catch (...) {
        issue.erreur = std::current_exception();
    }
    fin(std::move(issue));
}

SynchronisationRunResult SynchronisationHybrideService::synchroniserMaintenant() {
    if (m_enCours.exchange(true))
        throw SynchronisationHybrideException(messageDejaEnCours());
    struct Liberation {
        std::atomic<bool>& drapeau;
        ~Liberation() { drapeau = false; }
    } liberation{m_enCours};
    return executer();
}

void SynchronisationHybrideService::executerExclusif(
    const std::function<void(const SyncAuthContext& auth)>& operation) {
    if (m_enCours.exchange(true))
        throw SynchronisationHybrideException(messageDejaEnCours());
    struct Liberation {
        std::atomic<bool>& drapeau;
        ~Liberation() { drapeau = false; }
    } liberation{m_enCours};
    m_c.verifierPortee();
    const EnterpriseContext contexte = surBase([&] { return m_c.contexte.charger(); });
    m_c.acces.exiger(contexte);
    operation(auth(contexte.entrepriseId(), contexte.etablissementId()));
}

SyncAuthContext SynchronisationHybrideService::auth(qint64 entrepriseId, qint64 etablissementId) {
    SyncAuthContext contexte;
    contexte.token = m_c.jeton();
    contexte.deviceId = m_c.identifiantAppareil ? m_c.identifiantAppareil() : QString();
    contexte.entrepriseId = entrepriseId;
    contexte.etablissementId = etablissementId;
    if (m_c.utilisateur)
        contexte.userId = m_c.utilisateur();
    return contexte;
}

SynchronisationRunResult SynchronisationHybrideService::executer() {
    m_c.verifierPortee();
    const EnterpriseContext contexte = surBase([&] { return m_c.contexte.charger(); });
    m_c.acces.exiger(contexte);
    const qint64 e = contexte.entrepriseId();
    const qint64 s = contexte.etablissementId();

    const ModeSynchronisation mode = m_c.reglages.lireMode(e, s);
    if (mode == ModeSynchronisation::Local)
        return {};
    if (mode != ModeSynchronisation::Hybride)
        throw SynchronisationHybrideException(messageEnLigne());

    m_c.verifierPortee();
    const SyncAuthContext authentification = auth(e, s);
    if (m_amorcage)
        m_amorcage(contexte, authentification);

    m_c.verifierPortee();
    const SyncServerStatus statut = m_c.passerelle.status(authentification).result();
    m_c.verifierPortee();
    if (!statut.available) {
        if (statut.failure)
            throw *statut.failure;
        throw SynchronisationHybrideException(statut.message.value_or(messageIndisponible()));
    }

    const QList<SyncOutboxEvent> reclames = surBaseSansAttente([&] {
        const qint64 maintenant = m_c.horloge.maintenantMicros();
        // A retry time only ever follows a push that failed on its way: the principal device has
        // just answered, so they go now rather than leave a run that succeeds with the last
        // failure still showing (and "Réessayer maintenant" retrying nothing).
        m_c.outbox.rendreDusLesReessais(*m_c.database.database(), e, s, maintenant);
        return m_c.outbox.claimEligible(*m_c.database.database(), e, s, maintenant);
    });

    SyncPushResult reponse;
    try {
        m_c.verifierPortee();
        if (!reclames.isEmpty())
            reponse = m_c.passerelle.push(SyncPushBatch{authentification, reclames}).result();
    } catch (...) {
        const std::exception_ptr erreur = std::current_exception();
        const SyncFailureCategory categorie = SyncFailureClassifier::classify(erreur);
        const QString texte = SynchronisationOutboxService::erreurSure(texteErreur(erreur));
        surBase([&] {
            auto base = m_c.database.database();
            for (const SyncOutboxEvent& evenement : reclames)
                m_c.outbox.markFailure(*base, evenement.eventId, categorie, texte);
        });
        _saveState(e, s, false, std::nullopt, texte, false);
        std::rethrow_exception(erreur);
    }

    m_c.verifierPortee();
    QHash<QString, SyncOutboxEvent> parId;
    for (const SyncOutboxEvent& evenement : reclames)
        parId.insert(evenement.eventId, evenement);
    // The answers to one push are written in one transaction, one commit for the batch: the
    // server keeps what it accepted, and a batch whose answers were not all written is claimed
    // again and answered again.
    surBaseSansAttente([&] {
        m_c.database.database()->transaction([&](DatabaseExecutor& transaction) {
            for (const SyncEventAck& ack : reponse.accepted) {
                const auto it = parId.constFind(ack.eventId);
                if (it == parId.cend())
                    continue;
                // An aggregate's stock effect stays on top of the server's figures until its own
                // copy comes back in a pull (the figures pulled before it do not hold it); a
                // transfer's copy comes back without its event and counts in no figure.
                const bool revient = ApplicationEntranteService::estAgregat(it->entityType) &&
                                     it->entityType != QLatin1String("stockTransferAggregate");
                m_c.outbox.markSynced(transaction, ack.eventId, ack.serverVersion,
                                      revient ? SynchronisationOutboxService::Reglement::AuRetourDeSaCopie
                                              : SynchronisationOutboxService::Reglement::ALAcquittement);
                // An aggregate's own copy comes back in the pull with the server's stock figures
                // after it; holding its version now would skip them and leave this device's stock
                // short of the other devices' operations the server put before it.
                if (ack.serverVersion && !ApplicationEntranteService::estAgregat(it->entityType))
                    m_entrant->_saveEntityVersionWithExecutor(transaction, it->entityType, it->entityId,
                                                              *ack.serverVersion, it->entrepriseId,
                                                              it->etablissementId);
            }
            for (const SyncEventAck& ack : reponse.rejected) {
                if (parId.contains(ack.eventId))
                    m_c.outbox.markFailure(transaction, ack.eventId, SyncFailureCategory::ContractPermanent,
                                           ack.message.value_or(messageRejet()));
            }
            for (const SyncEventAck& ack : reponse.conflicts) {
                const auto it = parId.constFind(ack.eventId);
                if (it == parId.cend())
                    continue;
                m_conflits.upsert(transaction, *it, ack.message.value_or(QStringLiteral("{}")),
                                  ack.serverVersion.value_or(0));
                // No claim takes it again before the conflict is settled.
                m_c.outbox.markConflict(transaction, ack.eventId, messageConflit(),
                                        ack.serverVersion.value_or(0));
            }
        });
    });

    qint64 recus = 0;
    std::optional<QString> curseur = surBase([&] { return _cursor(e, s); });
    const bool premier = !curseur.has_value();
    for (;;) {
        m_c.verifierPortee();
        SyncPullResult page = m_c.passerelle.pull(authentification, curseur, m_taillePage).result();
        m_c.verifierPortee();
        // A paged pull without a cursor is the change log from its start, not the state: one
        // account may come in it at several versions, and the revision it carries is the
        // enterprise's latest, which the page may not reach. Its account snapshots are applied
        // as any later pull's, one security revision after another from the one each expected.
        page.securityRevision.reset();
        m_entrant->_applyPull(e, s, page, premier);
        recus += page.changes.size();
        // The page's last slice has committed: a replay starts after it.
        if (!page.cursor.isEmpty())
            curseur = page.cursor;
        if (!page.hasMore || page.changes.isEmpty())
            break;
        _saveState(e, s, true, curseur, std::nullopt, false);
    }

    m_c.verifierPortee();
    _saveState(e, s, true, curseur, std::nullopt, true);
    return {static_cast<qint64>(reponse.accepted.size()), static_cast<qint64>(reponse.rejected.size()),
            static_cast<qint64>(reponse.conflicts.size()), recus};
}

std::optional<QString> SynchronisationHybrideService::_cursor(qint64 entrepriseId, qint64 etablissementId) {
    const auto ligne = m_c.database.database()->firstRow(
        QStringLiteral("SELECT serverId, serverCursor FROM sync_context_state WHERE entrepriseId = ? AND "
                       "etablissementId = ?"),
        {entrepriseId, etablissementId});
    if (!ligne)
        return std::nullopt;
    const QString attendu = m_c.serverId.trimmed();
    if (!attendu.isEmpty() && ligne->value(QStringLiteral("serverId")).toString().trimmed() != attendu)
        return std::nullopt;
    const QVariant curseur = ligne->value(QStringLiteral("serverCursor"));
    if (curseur.isNull())
        return std::nullopt;
    return curseur.toString();
}

void SynchronisationHybrideService::_saveState(qint64 entrepriseId, qint64 etablissementId,
                                               bool serverAvailable, const std::optional<QString>& cursor,
                                               const std::optional<QString>& error, bool success) {
    surBaseSansAttente([&] {
        m_c.database.database()->transaction([&](DatabaseExecutor& t) {
            const auto actuel = t.firstRow(
                QStringLiteral(
                    "SELECT * FROM sync_context_state WHERE entrepriseId = ? AND etablissementId = ?"),
                {entrepriseId, etablissementId});
            const auto valeur = [&](const char* colonne) {
                return actuel ? actuel->value(QLatin1String(colonne)) : QVariant();
            };
            const QString maintenant = m_c.horloge.texteUtc();
            QVariant serverId = valeur("serverId");
            if (success && !m_c.serverId.trimmed().isEmpty())
                serverId = m_c.serverId.trimmed();
            QVariant curseur = cursor ? QVariant(*cursor) : (success ? QVariant() : valeur("serverCursor"));
            // The bearer credential never reaches the stored error.
            const QVariant erreur =
                error ? QVariant(SynchronisationOutboxService::erreurSure(*error)) : QVariant();
            t.execute(
                QStringLiteral("INSERT OR REPLACE INTO sync_context_state (entrepriseId, etablissementId, "
                               "serverId, serverCursor, lastSyncAtUtc, lastSuccessAtUtc, lastError, "
                               "serverAvailable) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {entrepriseId, etablissementId, serverId, curseur, maintenant,
                 success ? QVariant(maintenant) : valeur("lastSuccessAtUtc"), erreur,
                 serverAvailable ? 1 : 0});
        });
    });
}

QHash<QString, QString> SynchronisationHybrideService::appliquerSnapshotSecuriteEntreprise(
    qint64 entrepriseId, const QList<QVariantMap>& utilisateurs, qint64 revision) {
    return surBase([&] {
        EnterpriseSecurityLocalApplyService service(m_c.database, m_c.horloge);
        return service.applySnapshot(entrepriseId, utilisateurs, revision).refuses;
    });
}

QList<SyncConflict> SynchronisationHybrideService::conflicts() {
    return m_resolution->conflicts();
}

void SynchronisationHybrideService::keepLocal(const SyncConflict& conflit) {
    m_resolution->keepLocal(conflit);
}

void SynchronisationHybrideService::keepServer(const SyncConflict& conflit) {
    m_resolution->keepServer(conflit);
}

} // namespace zelvan
