/*
 * Gathers the synchronisation state of the active context and passes user requests on to the parts
 * that carry them out. The state is rebuilt at each call from the outbox, the context's state row,
 * the conflicts, the stored mode and the device id; nothing is cached here. An immediate run is
 * handed to the scheduler's thread and answered by a signal, while a reconciliation blocks its
 * caller and both returns and signals its outcome. In both, an error becomes a presenter's message
 * before it leaves.
 */
#include "sync_engine/synchronisation_service.h"

#include "sync/sync_failure.h"

#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "sync/sync_outbox_event.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_engine/synchronisation_resilience_scheduler.h"
#include "sync_engine/synchronisation_statut.h"

#include <QMetaObject>

namespace zelvan {

namespace {

std::optional<QDateTime> temps(const QVariant& valeur) {
    if (valeur.isNull())
        return std::nullopt;
    const QString texte = valeur.toString();
    if (texte.isEmpty())
        return std::nullopt;
    // An unreadable stored time shows as no time rather than failing the whole state.
    std::optional<QDateTime> lu = DateIso::lire(texte);
    // Brought to UTC whatever offset was stored: 10:00 at +01:00 becomes 09:00.
    if (lu)
        *lu = lu->toUTC();
    return lu;
}

} // namespace

SynchronisationService::SynchronisationService(DatabaseHelper& database, EnterpriseContextService& contexte,
                                               SynchronisationSettingsService& reglages,
                                               std::function<QString()> appareilId, QObject* parent)
    : QObject(parent), m_database(database), m_contexte(contexte), m_reglages(reglages),
      m_appareilId(std::move(appareilId)) {
    // Qt needs both types registered to carry them through queued signals, as when runTermine is
    // emitted on the scheduler's thread for a receiver on another.
    qRegisterMetaType<EtatSynchronisation>();
    qRegisterMetaType<IssueSynchronisationMaintenant>();
}

QString SynchronisationService::messageDejaEnCours() {
    return QStringLiteral("Une synchronisation est déjà en cours.");
}

EtatSynchronisation SynchronisationService::etatActuel() {
    return etatActuel(*m_database.database());
}

EtatSynchronisation SynchronisationService::etatActuel(DatabaseExecutor& db) {
    // The ids come through the same executor as the queries below, so a call inside a transaction
    // finds the context and its rows on one connection.
    const auto [entreprise, etablissement] = m_contexte.exigerIdsAvecExecutor(db);
    EtatSynchronisation e;
    e.entrepriseId = entreprise;
    e.etablissementId = etablissement;
    // The mode comes through the settings service, not through `db`, and this read may emit
    // modeChange.
    e.mode = m_reglages.lireMode(entreprise, etablissement);

    // One count per status the state shows, each a range of the context's status index: the
    // synced history, most of a long-lived queue, is never walked.
    const auto compter = [&](SyncOutboxStatus statut) {
        return db
            .scalar(QStringLiteral(
                        "SELECT COUNT(*) FROM sync_outbox WHERE entrepriseId = ? AND etablissementId = ? "
                        "AND status = ?"),
                    {entreprise, etablissement, nomSyncOutboxStatus(statut)})
            .value_or(0)
            .toLongLong();
    };
    e.evenementsEnAttente = compter(SyncOutboxStatus::Pending);
    e.synchronisationEnCours = compter(SyncOutboxStatus::Processing) > 0;
    e.evenementsBloques = compter(SyncOutboxStatus::DeadLetter);
    // Dead letters are counted in both totals: 2 errors and 3 dead letters give 3 blocked and 5 in
    // error, so the two fields must not be added together.
    e.evenementsEnErreur = compter(SyncOutboxStatus::Error) + e.evenementsBloques;

    // A context without a state row keeps the structure's own defaults for the connection and both
    // times.
    if (const auto ligne = db.firstRow(
            QStringLiteral("SELECT serverAvailable, lastSyncAtUtc, lastSuccessAtUtc FROM sync_context_state "
                           "WHERE entrepriseId = ? AND etablissementId = ? LIMIT 1"),
            {entreprise, etablissement})) {
        const QVariant disponible = ligne->value(QStringLiteral("serverAvailable"));
        // A null leaves the default; 1 is available, 0 unavailable, and another number counts as
        // unknown.
        if (!disponible.isNull())
            e.etatConnexion = disponible.toLongLong() == 1   ? EtatConnexionSynchronisation::Disponible
                              : disponible.toLongLong() == 0 ? EtatConnexionSynchronisation::Indisponible
                                                             : EtatConnexionSynchronisation::Inconnue;
        e.derniereSynchronisation = temps(ligne->value(QStringLiteral("lastSyncAtUtc")));
        e.dernierSucces = temps(ligne->value(QStringLiteral("lastSuccessAtUtc")));
    }
    e.conflitsOuverts =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_conflicts WHERE entrepriseId = ? AND "
                                 "etablissementId = ? AND status = 'open'"),
                  {entreprise, etablissement})
            .value_or(0)
            .toLongLong();
    // MIN over no rows gives NULL, which temps turns into no time. Dead letters are left out, as
    // their status is not 'error'.
    e.prochaineTentative = temps(
        db.scalar(QStringLiteral("SELECT MIN(nextRetryAtUtc) FROM sync_outbox WHERE entrepriseId = ? AND "
                                 "etablissementId = ? AND status = 'error'"),
                  {entreprise, etablissement})
            .value_or(QVariant()));
    e.appareilId = m_appareilId ? m_appareilId() : QString();
    return e;
}

EtatSynchronisation SynchronisationService::changerMode(ModeSynchronisation mode) {
    const auto [entreprise, etablissement] = m_contexte.exigerIdsAvecExecutor(*m_database.database());
    // Written before the state is read again, so the signal and the returned value carry the new
    // mode. etatChange follows even when the mode is the same as before, unlike modeChange.
    m_reglages.changerMode(entreprise, etablissement, mode);
    EtatSynchronisation etat = etatActuel();
    emit etatChange(etat);
    return etat;
}

void SynchronisationService::brancherPlanificateur(SynchronisationResilienceScheduler* planificateur) {
    // Held by a QPointer, which becomes null when the scheduler is destroyed; later requests then
    // meet the same exception as when none was plugged in.
    m_planificateur = planificateur;
}

bool SynchronisationService::refusParServeurNonVide(const std::exception_ptr& echec) {
    if (!echec)
        return false;
    // An exception_ptr gives no direct access to its error, so it is rethrown here and caught by
    // type. The category and the prefix must both match: a BusinessConflict with another text
    // answers false.
    try {
        std::rethrow_exception(echec);
    } catch (const SyncFailure& e) {
        return e.category() == SyncFailureCategory::BusinessConflict &&
               e.message().startsWith(QStringLiteral("BOOTSTRAP_CONFLICT"));
    } catch (...) {
        return false;
    }
}

IssueSynchronisationMaintenant SynchronisationService::reconcilier() {
    if (!m_rapprochement)
        throw SynchronisationHybrideException(
            QStringLiteral("Aucun serveur de synchronisation n’est configuré."));
    // Set to started from the outset: a failed reconciliation keeps demarree true and is told by
    // its message. The result stays empty even on success.
    IssueSynchronisationMaintenant issue{.demarree = true, .resultat = std::nullopt, .message = {}};
    try {
        // A cancellation goes straight to the caller, with neither signal; any other error is
        // turned into a message and both signals follow.
        m_rapprochement();
    } catch (const SyncRunCancelled&) {
        throw;
    } catch (...) {
        // Only the presenter's own sentences reach the user, never an error's raw text.
        const MessageSynchronisationUx m =
            SynchronisationMessagePresenter::presenterErreur(std::current_exception());
        issue.message = m.titre + QStringLiteral(" : ") + m.texte;
    }
    emit runTermine(issue);
    emit etatChange(etatActuel());
    return issue;
}

void SynchronisationService::synchroniserMaintenant() {
    SynchronisationResilienceScheduler* planificateur = m_planificateur.data();
    if (!planificateur)
        throw SynchronisationHybrideException(
            QStringLiteral("Aucun serveur de synchronisation n’est configuré."));
    QPointer<SynchronisationService> moi(this);
    // Runs at once if the caller is on the scheduler's thread, otherwise it is queued there. With
    // the scheduler as context object, Qt drops the queued call if the scheduler is destroyed
    // first.
    QMetaObject::invokeMethod(planificateur, [planificateur, moi] {
        if (!moi)
            return;
        // Tested first because runNow would join the current run and later report its result. Both
        // calls share the scheduler's thread, so no run can start between them.
        if (planificateur->estEnCours()) {
            emit moi->runTermine(IssueSynchronisationMaintenant{
                .demarree = false, .resultat = std::nullopt, .message = messageDejaEnCours()});
            return;
        }
        // Forced, so a back-off delay does not hold the user up. A paused scheduler still refuses:
        // the callback then gets nothing, and the failure that caused the pause supplies the
        // message.
        planificateur->runNow(true, [planificateur, moi](std::optional<SynchronisationRunResult> r) {
            if (!moi)
                return;
            // demarree follows the result, so a refused run and a run that started and then failed
            // both report false.
            IssueSynchronisationMaintenant issue{.demarree = r.has_value(), .resultat = r, .message = {}};
            if (!r) {
                // Only the presenter's own sentences reach the user, never an error's raw text.
                const std::exception_ptr echec = planificateur->lastFailure();
                // A suspended scheduler can refuse before a failure was ever recorded; the unknown
                // category then supplies the text.
                const MessageSynchronisationUx m =
                    echec ? SynchronisationMessagePresenter::presenterErreur(echec)
                          : SynchronisationMessagePresenter::presenterCategorie(
                                CategorieMessageSynchronisation::Inconnue);
                issue.message = m.titre + QStringLiteral(" : ") + m.texte;
                issue.serveurContientDonnees = refusParServeurNonVide(echec);
            }
            emit moi->runTermine(issue);
        });
    });
}

} // namespace zelvan
