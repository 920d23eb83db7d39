#pragma once

#include <QStringList>
#include <functional>

namespace zelvan {

class ArretBase;
class DatabaseHelper;
class InvalidationSession;
class PermissionAuthorizer;

// Wipes the business data of the local database and leaves it as a fresh installation
// has it: the default enterprise and establishment, the permission catalogue and the
// system roles, no account, and only the interface language, the legal acceptance and the
// device identifier among the settings. The session is then forgotten, so the next screen
// is the creation of the first administrator.
class ReinitialisationDonneesCommercialesService {
public:
    ReinitialisationDonneesCommercialesService(DatabaseHelper& databaseHelper, ArretBase& arret,
                                               InvalidationSession& session,
                                               PermissionAuthorizer& permissionAuthorizer);

    // Requires "parametres.modifier". Runs through the maintenance stop: with the file closed
    // and no other task running, everything is deleted in one transaction on a connection of
    // its own, with the foreign keys checked at commit; any failure rolls it back whole and
    // reaches the caller once the file is open again. After the commit the sign-in is invalidated and
    // `callback` runs on the way, before the signed-out state is published.
    void reinitialiser(const std::function<void()>& callback);

    // Emptied first, in this order. The document numbering ("compteurs_references") is not
    // among them: a number once given is never given again, also after a reset on a device
    // that rejoins its server.
    static const QStringList& tablesMetier();
    // Emptied next, in this order.
    static const QStringList& tablesSecurite();
    // The settings that survive the reset (the device identifier among them).
    static const QStringList& clesConservees();

private:
    DatabaseHelper& m_db;
    ArretBase& m_arret;
    InvalidationSession& m_session;
    PermissionAuthorizer& m_authorizer;
};

} // namespace zelvan
