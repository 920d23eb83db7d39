#pragma once

#include "core/app_settings_service.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "security/auth_session_notifier.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"
#include "sync/synchronisation_outbox_service.h"

namespace zelvan::test {

// What a service under test takes around it, over the test's own database: a session
// notifier with nobody signed in unless the test publishes one, its security context, the
// enterprise context, the outbox, the audit journal and the clock they stamp with (the
// machine's, as the program has it). `autorisations` answers the
// permission checks: the test's own authorizer when given, else the security context.
struct CollaborateursDeTest {
    explicit CollaborateursDeTest(DatabaseHelper& db, PermissionAuthorizer* autorisationsDonnees = nullptr)
        : securite(session), autorisations(autorisationsDonnees ? *autorisationsDonnees : securite),
          contexte(db, session, horloge), outbox(db, autorisations),
          journal(db, securite, contexte, horloge) {
        outbox.setUtilisateurCourant([this]() -> std::optional<qint64> {
            const auto courant = securite.courant();
            return courant ? courant->utilisateur.id : std::nullopt;
        });
    }

    AuthSessionNotifier session;
    SecurityContextService securite;
    PermissionAuthorizer& autorisations;
    HorlogeSysteme horloge;
    EnterpriseContextService contexte;
    SynchronisationOutboxService outbox;
    JournalAuditService journal;
};

// The settings service over such collaborators.
struct ReglagesDeTest {
    explicit ReglagesDeTest(DatabaseHelper& db, PermissionAuthorizer* autorisations = nullptr)
        : autour(db, autorisations),
          reglages(db, autour.autorisations, autour.contexte, autour.outbox, autour.journal, autour.horloge) {
    }

    CollaborateursDeTest autour;
    AppSettingsService reglages;
};

} // namespace zelvan::test
