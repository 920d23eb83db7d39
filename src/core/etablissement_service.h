#pragma once

#include "core/etablissement.h"

#include <QList>
#include <memory>
#include <optional>

namespace zelvan {

class AuditWriter;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class OutboxWriter;
class PermissionAuthorizer;

// Lists, adds and edits establishments. Writes require "parametres.modifier" and are
// written to the audit journal after their commit; an edit of the active establishment is
// queued for synchronisation as "establishment" in the same transaction.
class EtablissementService {
public:
    EtablissementService(DatabaseHelper& databaseHelper, PermissionAuthorizer& permissionAuthorizer,
                         EnterpriseContextService& contexte, AuditWriter& journal, OutboxWriter& outbox,
                         Horloge& horloge);
    ~EtablissementService();

    // The establishments of one enterprise, or of all: principal first, active first, by name.
    QList<Etablissement> recupererEtablissements(std::optional<qint64> entrepriseId = std::nullopt);
    // The stored establishment with its id, uuid and dates; its enterprise must be active.
    Etablissement ajouterEtablissement(const Etablissement& etablissement);
    // Never moves the establishment to another enterprise; changing `actif` activates or
    // deactivates it.
    void modifierEtablissement(const Etablissement& etablissement);

private:
    static void valider(const Etablissement& etablissement);

    DatabaseHelper& m_db;
    PermissionAuthorizer& m_authorizer;
    EnterpriseContextService& m_contexte;
    AuditWriter& m_journal;
    OutboxWriter& m_outbox;
    Horloge& m_horloge;
};

} // namespace zelvan
