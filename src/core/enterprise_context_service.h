#pragma once

#include "core/database_executor.h"
#include "core/enterprise_context.h"
#include "core/enterprise_context_notifier.h"
#include "core/cles_parametres.h"
#include "core/session_restriction.h"

#include <QList>
#include <QSet>
#include <mutex>
#include <optional>
#include <utility>

namespace zelvan {

class DatabaseHelper;

// Keeps, persists ("contexte.entrepriseId", "contexte.etablissementId"), changes and
// publishes the active enterprise and establishment, and resolves them inside a caller's
// transaction. There is one instance, owned by the composition root: the one owner of the
// active pair, which screens observe, sign-in restricts and business services resolve with.
class EnterpriseContextService {
public:
    static QString cleEntreprise() { return cles::entrepriseActive; }
    static QString cleEtablissement() { return cles::etablissementActif; }

    // While `session` publishes a sign-in, the fallback of a resolution stays within that
    // user's enterprise and allowed establishments.
    EnterpriseContextService(DatabaseHelper& databaseHelper, const SourceRestrictionSession& session);

    // Resolves the pair on the given executor (a transaction joins it): the persisted pair
    // when it is still active, consistent and allowed; else the fallback, which is written
    // back. Never publishes. Throws StateError when no pair can be found.
    EnterpriseContext exigerAvecExecutor(DatabaseExecutor& executor);
    // The ids alone (enterprise, establishment), resolved by the same rules. When the
    // persisted pair is still valid it costs one small read and no record is built: the
    // scan lookup resolves the context at every reading.
    std::pair<qint64, qint64> exigerIdsAvecExecutor(DatabaseExecutor& executor);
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

    std::optional<Restriction> restrictionEffective() const;
    static std::optional<qint64> lireEntier(DatabaseExecutor& executor, const QString& cle,
                                            std::optional<QString>* texteLu = nullptr);
    static std::optional<EnterpriseContext> chercher(DatabaseExecutor& executor,
                                                     std::optional<qint64> entrepriseId,
                                                     std::optional<qint64> etablissementId);
    static EnterpriseContext contexteParDefaut(DatabaseExecutor& executor);
    static EnterpriseContext contexteAutorise(DatabaseExecutor& executor, const Restriction& restriction);
    static void persister(DatabaseExecutor& executor, const EnterpriseContext& contexte);
    void notifierSiModifie(const EnterpriseContext& contexte);

    DatabaseHelper& m_db;
    const SourceRestrictionSession& m_session;
    EnterpriseContextNotifier m_contexte;
    mutable std::mutex m_mutex;
    std::optional<qint64> m_entrepriseUtilisateur;
    std::optional<QSet<qint64>> m_etablissementsAutorises;
};

} // namespace zelvan
