#pragma once

#include "security/auth_result.h"
#include "sync_engine/etat_synchronisation.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace zelvan {

class AuditWriter;
class PermissionAuthorizer;
struct EnterpriseContext;

// Reads and writes the synchronisation mode of each enterprise and establishment, kept in
// the settings under "synchronisation.mode.<entreprise>.<établissement>".
class SynchronisationSettingsService : public QObject {
    Q_OBJECT
public:
    using Lecteur = std::function<std::optional<QString>(const QString& cle)>;
    using Ecrivain = std::function<void(const QString& cle, const QString& valeur)>;

    SynchronisationSettingsService(Lecteur lire, Ecrivain ecrire, PermissionAuthorizer& autorisations,
                                   AuditWriter* audit = nullptr, QObject* parent = nullptr);

    static QString cle(qint64 entrepriseId, qint64 etablissementId);

    ModeSynchronisation lireMode(qint64 entrepriseId, qint64 etablissementId);
    // Requires "parametres.modifier" before anything is written; records the change in the
    // audit journal. Every mode is accepted: the run refuses "online" itself.
    void changerMode(qint64 entrepriseId, qint64 etablissementId, ModeSynchronisation mode);

    // The mode last read or written through this instance; starts local.
    ModeSynchronisation mode() const { return m_mode; }

signals:
    void modeChange(zelvan::ModeSynchronisation mode);

private:
    void publier(ModeSynchronisation mode);

    Lecteur m_lire;
    Ecrivain m_ecrire;
    PermissionAuthorizer& m_autorisations;
    AuditWriter* m_audit;
    ModeSynchronisation m_mode = ModeSynchronisation::Local;
};

// Whether the signed-in session may synchronise a context. The run asks it before every
// exchange; this is the right of a run, so a cashier of the establishment synchronises
// without holding the settings right.
class SynchronisationRuntimeAccessService {
public:
    using Session = std::function<std::optional<AuthResult>()>;

    explicit SynchronisationRuntimeAccessService(Session sessionCourante);

    // Never throws: any missing piece is a refusal.
    static bool autorise(const std::optional<AuthResult>& session,
                         const std::optional<EnterpriseContext>& contexte);
    // Whether synchronisation starts at all for this context: only in hybride mode, and only
    // for a session `autorise` accepts (local never exchanges, online is refused by the run).
    static bool doitSynchroniser(const std::optional<AuthResult>& session,
                                 const std::optional<EnterpriseContext>& contexte, ModeSynchronisation mode) {
        return mode == ModeSynchronisation::Hybride && autorise(session, contexte);
    }
    // Throws the SyncFailure of the refusal (authentication, deviceRevoked, authorization).
    void exiger(const EnterpriseContext& contexte) const;

private:
    Session m_session;
};

} // namespace zelvan
