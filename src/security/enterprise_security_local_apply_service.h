#pragma once

#include "core/zelvan_exception.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace zelvan {

class DatabaseHelper;
class Horloge;

class EnterpriseSecurityLocalApplyException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

// What an application left out: the users whose login belongs here to another account, by
// their uuid, with the sentence their conflict shows. The rest of the snapshot was applied.
struct EnterpriseSecurityLocalApplyResult {
    QHash<QString, QString> refuses;
};

// Applies the principal device's security snapshot of one enterprise to this device's users,
// role permissions and user establishments, in one transaction: the next revision, or the one
// already applied as a replay that must match exactly. A snapshot that would leave this device
// without an active administrator is never applied; the shared roles (those of no enterprise)
// keep their permissions; a user's "must change password" flag stays as this device holds it.
class EnterpriseSecurityLocalApplyService {
public:
    EnterpriseSecurityLocalApplyService(DatabaseHelper& database, const Horloge& horloge);

    // `utilisateurs`: one snapshot item per user, as pulled.
    EnterpriseSecurityLocalApplyResult applySnapshot(qint64 entrepriseId,
                                                     const QList<QVariantMap>& utilisateurs, qint64 revision);

    // The account snapshots a later pull brings, in the server's order: each one is the change
    // that took the enterprise from its `expectedSecurityRevision` to the next revision. Those
    // this device already holds are skipped, the next ones applied one after another, and a gap
    // refuses them all ("Révision de sécurité entreprise incomplète."); on a device that holds no
    // revision yet the first one given starts the count. An account with its own change still
    // queued here keeps this device's rows (the queued change goes after it on the server). The
    // whole is refused when it would leave this device without an active administrator.
    EnterpriseSecurityLocalApplyResult applyChanges(qint64 entrepriseId,
                                                    const QList<QVariantMap>& utilisateurs);

    static QString messageIncomplet() { return QStringLiteral("Snapshot de sécurité entreprise incomplet."); }
    static QString messageInvalide() { return QStringLiteral("Snapshot de sécurité entreprise invalide."); }
    static QString messageSansAdministrateur() {
        return QStringLiteral("Snapshot de sécurité entreprise incomplet ou sans administrateur.");
    }
    static QString messagePermissionsIncoherentes() {
        return QStringLiteral("Permissions incohérentes pour un rôle de sécurité.");
    }
    static QString messageObsolete() { return QStringLiteral("Révision de sécurité entreprise obsolète."); }
    static QString messageRevisionIncomplete() {
        return QStringLiteral("Révision de sécurité entreprise incomplète.");
    }
    static QString messageReplayDivergent() {
        return QStringLiteral("Replay divergent de sécurité entreprise.");
    }
    static QString messageRoleIntrouvable() {
        return QStringLiteral("Rôle de sécurité entreprise introuvable.");
    }
    static QString messageEtablissementIntrouvable() {
        return QStringLiteral("Établissement de sécurité entreprise introuvable.");
    }
    static QString messageSansEtablissement() {
        return QStringLiteral("Aucun établissement autorisé pour un utilisateur.");
    }
    static QString messagePermissionIntrouvable() {
        return QStringLiteral("Permission de sécurité entreprise introuvable.");
    }
    static QString messageBase() {
        return QStringLiteral("Application locale de la sécurité entreprise impossible.");
    }
    static QString messageLoginPris() {
        return QStringLiteral("Identifiant déjà utilisé par un autre compte de cet appareil.");
    }

private:
    DatabaseHelper& m_database;
    const Horloge& m_horloge;
};

} // namespace zelvan
