#pragma once

#include "core/entreprise.h"

#include <QList>
#include <memory>

namespace zelvan {

class AuditWriter;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class OutboxWriter;
class PermissionAuthorizer;

// Lists, adds and edits enterprises. Writes require "parametres.modifier" and are written
// to the audit journal after their commit; an edit of the active enterprise is queued for
// synchronisation as "enterprise" in the same transaction.
class EntrepriseService {
public:
    EntrepriseService(DatabaseHelper& databaseHelper, PermissionAuthorizer& permissionAuthorizer,
                      EnterpriseContextService& contexte, AuditWriter& journal, OutboxWriter& outbox,
                      Horloge& horloge);
    ~EntrepriseService();

    // Every enterprise, active first, then by trade name.
    QList<Entreprise> recupererEntreprises();
    // The stored enterprise with its id, uuid and dates.
    Entreprise ajouterEntreprise(const Entreprise& entreprise);
    // Changing `actif` activates or deactivates the enterprise.
    void modifierEntreprise(const Entreprise& entreprise);

private:
    static void valider(const Entreprise& entreprise);

    DatabaseHelper& m_db;
    PermissionAuthorizer& m_authorizer;
    EnterpriseContextService& m_contexte;
    AuditWriter& m_journal;
    OutboxWriter& m_outbox;
    Horloge& m_horloge;
};

} // namespace zelvan
