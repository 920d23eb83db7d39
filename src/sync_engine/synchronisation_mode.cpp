/*
 * Keeps the synchronisation mode of each establishment as text behind two injected functions, and
 * decides whether a session may synchronise a given context. A mode read or written passes through
 * publier, which holds the last value and signals a change. Changing a mode runs the permission
 * check, the read of the former value, the write and the audit entry, in that order. The access
 * rules stand apart: autorise gives a yes or no, and exiger turns a refusal into a SyncFailure
 * whose category names the cause.
 */
#include "sync_engine/synchronisation_mode.h"

#include "core/audit_writer.h"
#include "core/enterprise_context.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "sync/sync_failure.h"

namespace zelvan {

SynchronisationSettingsService::SynchronisationSettingsService(Lecteur lire, Ecrivain ecrire,
                                                               PermissionAuthorizer& autorisations,
                                                               AuditWriter* audit, QObject* parent)
    : QObject(parent), m_lire(std::move(lire)), m_ecrire(std::move(ecrire)), m_autorisations(autorisations),
      m_audit(audit) {}

QString SynchronisationSettingsService::cle(qint64 entrepriseId, qint64 etablissementId) {
    // Enterprise 3 and establishment 7 give "synchronisation.mode.3.7".
    return QStringLiteral("synchronisation.mode.%1.%2").arg(entrepriseId).arg(etablissementId);
}

ModeSynchronisation SynchronisationSettingsService::lireMode(qint64 entrepriseId, qint64 etablissementId) {
    const ModeSynchronisation mode =
        ModeSynchronisationLibelle::depuis(m_lire(cle(entrepriseId, etablissementId)));
    // Reading has an effect too: a mode that differs from the last one held replaces it and emits
    // modeChange, even when the two belong to different establishments.
    publier(mode);
    return mode;
}

void SynchronisationSettingsService::changerMode(qint64 entrepriseId, qint64 etablissementId,
                                                 ModeSynchronisation mode) {
    m_autorisations.exiger(PermissionsApplication::parametresModifier);
    // Read before the write below replaces it, since the audit entry needs both values.
    const ModeSynchronisation avant =
        ModeSynchronisationLibelle::depuis(m_lire(cle(entrepriseId, etablissementId)));
    m_ecrire(cle(entrepriseId, etablissementId), ModeSynchronisationLibelle::nom(mode));
    if (m_audit) {
        // Turning synchronisation on or off decides where the shop's data goes: an act to trace.
        m_audit->enregistrerSilencieusement(
            QStringLiteral("SYNC_MODE_CHANGE"),
            QStringLiteral("Mode de synchronisation de l’établissement %1 : %2")
                .arg(etablissementId)
                .arg(ModeSynchronisationLibelle::nom(mode)),
            QStringLiteral("synchronisation"),
            DetailsEntreeAudit{.entiteType = QStringLiteral("parametres"),
                               .entiteId = std::nullopt,
                               .anciennesValeurs = QVariantMap{{QStringLiteral("mode"),
                                                                ModeSynchronisationLibelle::nom(avant)}},
                               .nouvellesValeurs = QVariantMap{
                                   {QStringLiteral("mode"), ModeSynchronisationLibelle::nom(mode)}}});
    }
    publier(mode);
}

void SynchronisationSettingsService::publier(ModeSynchronisation mode) {
    // The instance starts at Local, so a first read that gives Local emits nothing.
    if (mode == m_mode)
        return;
    // Set before the signal, so a slot called directly already sees the new value in mode().
    m_mode = mode;
    emit modeChange(mode);
}

SynchronisationRuntimeAccessService::SynchronisationRuntimeAccessService(Session sessionCourante)
    : m_session(std::move(sessionCourante)) {}

bool SynchronisationRuntimeAccessService::autorise(const std::optional<AuthResult>& session,
                                                   const std::optional<EnterpriseContext>& contexte) {
    if (!session || !contexte || !contexte->entreprise.id || !contexte->etablissement.id)
        return false;
    if (!session->utilisateur.actif || !session->role.actif)
        return false;
    const qint64 entreprise = contexte->entrepriseId();
    // The user's own enterprise and the session's must both match: a user of 3 in a session of 3
    // is refused for a context of 4.
    if (session->utilisateur.entrepriseId != entreprise || session->entreprise.id != entreprise)
        return false;
    return session->idsEtablissementsAutorises().contains(contexte->etablissementId());
}

// The order of the checks sets the category: autorise would refuse all three cases alike, so the
// absent session and the inactive user or role are told apart first.
void SynchronisationRuntimeAccessService::exiger(const EnterpriseContext& contexte) const {
    const std::optional<AuthResult> session = m_session();
    if (!session)
        throw SyncFailure(SyncFailureCategory::Authentication,
                          QStringLiteral("Authentification requise pour la synchronisation LAN."));
    if (!session->utilisateur.actif || !session->role.actif)
        throw SyncFailure(SyncFailureCategory::DeviceRevoked,
                          QStringLiteral("Session de synchronisation révoquée."));
    if (!autorise(session, contexte))
        throw SyncFailure(SyncFailureCategory::Authorization,
                          QStringLiteral("Contexte non autorisé pour la synchronisation LAN."));
}

} // namespace zelvan
