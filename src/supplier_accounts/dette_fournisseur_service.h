#pragma once

#include "supplier_accounts/dette_fournisseur.h"

#include <QList>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class PermissionAuthorizer;

// The supplier debts of an enterprise and one of its establishments. For now it answers
// the reads of the home page.
class DetteFournisseurService {
public:
    DetteFournisseurService(DatabaseHelper& databaseHelper, PermissionAuthorizer& autorisations);

    // Requires "dettes_fournisseurs.voir". The debts of that enterprise and establishment
    // (without establishment: those that have none), newest first by creation then id.
    QList<DetteFournisseur> listerDettes(qint64 entrepriseId, std::optional<qint64> etablissementId);

private:
    DatabaseHelper& m_databaseHelper;
    PermissionAuthorizer& m_autorisations;
};

} // namespace zelvan
