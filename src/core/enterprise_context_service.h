#pragma once

#include "core/cles_parametres.h"
#include "core/database_executor.h"
#include "core/enterprise_context.h"
#include "core/enterprise_context_notifier.h"
#include "core/session_restriction.h"

#include <QList>
#include <QSet>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace zelvan {

class DatabaseHelper;
class Horloge;

// Keeps, persists ("contexte.entrepriseId", "contexte.etablissementId"), changes and
// publishes the active enterprise and establishment, and resolves them inside a caller's
// transaction. There is one instance, owned by the composition root: the one owner of the
// active pair, which screens observe, sign-in restricts and business services resolve with.
class EnterpriseContextService {
public:
    static QString cleEntreprise() { return cles::entrepriseActive; }
    static QString cleEtablissement() { return cles::etablissementActif; }

    // While `session` publishes a sign-in, the fallback of a resolution stays within that
    // user's enterprise and allowed establishments. `horloge` stamps the pair written back.
    EnterpriseContextService(DatabaseHelper& databaseHelper, const SourceRestrictionSession& session,
                             Horloge& horloge);

    // Resolves the pair on the given executor (a transaction joins it): the persisted pair
    // when it is still active, consistent and allowed; else the fallback, which is written
    // back. Never publishes. Throws StateError when no pair can be found.
    EnterpriseContext exigerAvecExecutor(DatabaseExecutor& executor);
    // The ids alone (enterprise, establishment), resolved by the same rules. When the
    // persisted pair is still valid it costs one small read and no record is built: the
    // scan lookup resolves the context at every reading.
    std::pair<qint64, qint64> exigerIdsAvecExecutor(DatabaseExecutor& executor);
    // Runs the read `lecture(entrepriseId, etablissementId)` with the ids resolved by the
    // same rules, and returns its result. The pair found by an earlier call is reused
    // without reading the keys again while the executor's data version shows that nothing
    // changed since it was resolved; the version is checked again after the read, which
    // runs once more with a fresh resolution when a change came in meanwhile. So a repeated
    // read of the home page costs its own query only. `lecture` must only read.
    template <typename Lecture>
    auto lireAvecIds(DatabaseExecutor& executor, Lecture&& lecture)
        -> std::invoke_result_t<Lecture&, qint64, qint64>;
    // Resolves on the database handle and publishes the result when it changed.
    EnterpriseContext charger();
    // Sign-in: checks the pair against the allowed ids, remembers the restriction,
    // persists and publishes.
    EnterpriseContext activerPourUtilisateur(qint64 entrepriseId, qint64 etablissementId,
                                             const QList<qint64>& etablissementsAutorises);
    // The user's change of establishment: checks and persists in one transaction, then
    // publishes once it has committed.
    void changerEtablissement(qint64 etablissementId);
    // A joining device adopts its principal device's pair inside the caller's transaction;
    // the caller publishes with `charger` after its commit.
    EnterpriseContext adopterSelectionAvecExecutor(DatabaseExecutor& transaction, qint64 entrepriseId,
                                                   qint64 etablissementId);
    // Sign-out: forgets the restriction, deletes both keys, publishes "absent".
    void vider();

    EnterpriseContextNotifier& contexte() { return m_contexte; }

private:
    struct Restriction {
        qint64 entrepriseId = 0;
        QSet<qint64> etablissements;
    };

    struct PaireMemorisee {
        std::pair<qint64, qint64> ids;
        DataVersion version;
    };

    std::optional<Restriction> restrictionEffective() const;
    // The remembered pair when it was resolved at `version` and the restriction still
    // allows it.
    std::optional<std::pair<qint64, qint64>> paireMemorisee(const DataVersion& version) const;
    void memoriser(const std::pair<qint64, qint64>& ids, const DataVersion& version);
    static std::optional<qint64> lireEntier(DatabaseExecutor& executor, const QString& cle,
                                            std::optional<QString>* texteLu = nullptr);
    static std::optional<EnterpriseContext> chercher(DatabaseExecutor& executor,
                                                     std::optional<qint64> entrepriseId,
                                                     std::optional<qint64> etablissementId);
    static EnterpriseContext contexteParDefaut(DatabaseExecutor& executor);
    static EnterpriseContext contexteAutorise(DatabaseExecutor& executor, const Restriction& restriction);
    void persister(DatabaseExecutor& executor, const EnterpriseContext& contexte) const;
    void notifierSiModifie(const EnterpriseContext& contexte);

    DatabaseHelper& m_db;
    const SourceRestrictionSession& m_session;
    Horloge& m_horloge;
    EnterpriseContextNotifier m_contexte;
    mutable std::mutex m_mutex;
    std::optional<qint64> m_entrepriseUtilisateur;
    std::optional<QSet<qint64>> m_etablissementsAutorises;
    std::optional<PaireMemorisee> m_paireMemorisee;
};

template <typename Lecture>
auto EnterpriseContextService::lireAvecIds(DatabaseExecutor& executor, Lecture&& lecture)
    -> std::invoke_result_t<Lecture&, qint64, qint64> {
    if (const auto avant = executor.dataVersion()) {
        if (const auto ids = paireMemorisee(*avant)) {
            auto resultat = lecture(ids->first, ids->second);
            // Another connection's commit is only seen once a read has begun: the check
            // after the read is the one that proves the pair held for what it read.
            if (executor.dataVersion() == avant) {
                return resultat;
            }
        }
    }
    const auto version = executor.dataVersion();
    const auto ids = exigerIdsAvecExecutor(executor);
    if (version) {
        // A resolution that rewrote the keys moved the version on: that mark never matches
        // again and the next call resolves (and remembers) afresh.
        memoriser(ids, *version);
    }
    return lecture(ids.first, ids.second);
}

} // namespace zelvan
