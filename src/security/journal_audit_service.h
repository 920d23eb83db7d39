#pragma once

#include "core/audit_writer.h"
#include "core/database_executor.h"
#include "security/entree_journal_audit.h"

#include <QVariant>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class SecurityContextService;

// The persistent trail of sensitive actions. Writers call `enregistrerSilencieusement`
// after their own commit; it never fails them.
class JournalAuditService : public AuditWriter {
public:
    // `securityContext` gives the signed-in session and checks the readings; `contexte`
    // gives the pair the readings list.
    JournalAuditService(DatabaseHelper& databaseHelper, SecurityContextService& securityContext,
                        EnterpriseContextService& contexte, Horloge& horloge);
    ~JournalAuditService() override;

    // Writes one entry for the signed-in user, enterprise and active establishment; writes
    // nothing without a sign-in; never throws. Secret-looking keys of the value maps are
    // dropped, nested maps included.
    void enregistrerSilencieusement(const QString& action, const QString& description, const QString& module,
                                    const DetailsEntreeAudit& details = {}) noexcept override;
    // Writes nothing without a sign-in; throws what the insert throws.
    void enregistrerDansTransaction(DatabaseExecutor& transaction, const QString& action,
                                    const QString& description, const QString& module,
                                    const DetailsEntreeAudit& details = {}) override;

    // Every matching entry of the active pair, newest first. Requires "audit.consulter".
    QList<EntreeJournalAudit> consulter(const FiltresJournalAudit& filtres = {});
    // One page of at most `taille` entries, newest first, starting after `apres`; so that
    // years of entries are never loaded at once. Requires "audit.consulter".
    PageJournalAudit consulterPage(const FiltresJournalAudit& filtres, int taille,
                                   const std::optional<CurseurJournalAudit>& apres = std::nullopt);

    // The cleaning of a value map: absent when nothing is left.
    static std::optional<QVariantMap> nettoyer(const std::optional<QVariantMap>& valeurs);
    static bool cleSecrete(const QString& cle);

private:
    // The row of an entry for the signed-in user; none without a sign-in.
    std::optional<QVariantMap> ligneEntree(const QString& action, const QString& description,
                                           const QString& module, const DetailsEntreeAudit& details);
    SqlRows lire(const FiltresJournalAudit& filtres, std::optional<int> limite,
                 const std::optional<CurseurJournalAudit>& apres);

    DatabaseHelper& m_db;
    SecurityContextService& m_security;
    EnterpriseContextService& m_contexte;
    Horloge& m_horloge;
};

} // namespace zelvan
