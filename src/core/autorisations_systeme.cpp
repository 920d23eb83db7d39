#include "core/autorisations_systeme.h"

#include "core/sql_liste.h"

#include "core/date_iso.h"
#include "core/permissions_application.h"
#include "core/zelvan_exception.h"

#include <QHash>
#include <QSet>

namespace zelvan {

namespace {

// The role of this code for the target (NULL: the global role), inserted when missing.
qint64 roleSysteme(DatabaseExecutor& db, const DefinitionRoleSysteme& role, const QVariant& entrepriseId,
                   const QString& maintenant) {
    db.rawInsert(
        QStringLiteral("INSERT OR IGNORE INTO roles (entrepriseId, code, nom, description, systeme, actif, "
                       "dateCreation) VALUES (?, ?, ?, ?, 1, 1, ?)"),
        {entrepriseId, role.code, role.nom, role.description, maintenant});
    const auto roleId =
        entrepriseId.isNull()
            ? db.scalar(QStringLiteral("SELECT id FROM roles WHERE entrepriseId IS NULL AND code = ? "
                                       "ORDER BY id LIMIT 1"),
                        {role.code})
            : db.scalar(QStringLiteral("SELECT id FROM roles WHERE entrepriseId = ? AND code = ? "
                                       "ORDER BY id LIMIT 1"),
                        {entrepriseId, role.code});
    if (!roleId)
        throw StateError(QStringLiteral("Rôle système introuvable : %1").arg(role.code));
    return roleId->toLongLong();
}

// One statement per role: the catalogue has just been written, so every code of a
// definition resolves.
void accorder(DatabaseExecutor& db, qint64 roleId, const QStringList& codes) {
    if (codes.isEmpty())
        return;
    db.rawUpdate(QStringLiteral("INSERT OR IGNORE INTO role_permissions (roleId, permissionId) "
                                "SELECT ?, id FROM permissions WHERE code IN (%1) ORDER BY id")
                     .arg(marqueursIn(codes.size())),
                 QVariantList{roleId} + valeursIn(codes));
}

} // namespace

void AutorisationsSysteme::ecrirePermissions(DatabaseExecutor& db) {
    // One statement for the whole catalogue: this runs at every sign-in and every opening,
    // where one statement per entry would cost more than the rest of the seeding. Its rows
    // go in in catalogue order, so on a new file the ids follow it.
    const auto& catalogue = PermissionsApplication::catalogue();
    if (catalogue.isEmpty())
        return;
    QStringList lignes;
    QVariantList arguments;
    lignes.reserve(catalogue.size());
    arguments.reserve(catalogue.size() * 4);
    for (const auto& entree : catalogue) {
        lignes << QStringLiteral("(?, ?, ?, ?)");
        arguments << entree.code << entree.module << entree.action << entree.description;
    }
    db.rawInsert(
        QStringLiteral("INSERT OR IGNORE INTO permissions (code, module, action, description) VALUES ") +
            lignes.join(QStringLiteral(", ")),
        arguments);
}

namespace {

// One system role of the run: its definition, its enterprise (NULL for the global role)
// and whether it is given its grants.
struct Cible {
    const DefinitionRoleSysteme* role;
    QVariant entrepriseId;
    bool accorder;
};

QList<Cible> cibles(DatabaseExecutor& db, const PorteeAutorisationsSysteme& portee) {
    QVariantList entreprises;
    if (portee.entrepriseId) {
        entreprises << *portee.entrepriseId;
    } else {
        for (const auto& row : db.rawQuery(QStringLiteral("SELECT id FROM entreprises ORDER BY id")))
            entreprises << row.value(QStringLiteral("id"));
    }
    // Once an enterprise's security data is replicated, its grants are those of the
    // replication, which also rewrites the global role's grants when it replicates a
    // super administrator.
    QSet<qint64> repliquees;
    if (portee.respecterReplication && db.hasTable(QStringLiteral("sync_enterprise_security_state"))) {
        for (const auto& row :
             db.rawQuery(QStringLiteral("SELECT entrepriseId FROM sync_enterprise_security_state")))
            repliquees.insert(row.value(QStringLiteral("entrepriseId")).toLongLong());
    }
    QList<Cible> liste;
    for (const auto& role : PermissionsApplication::definitions()) {
        if (role.global && portee.entrepriseId)
            continue;
        const QVariantList entreprisesDuRole = role.global ? QVariantList{QVariant()} : entreprises;
        for (const auto& entrepriseId : entreprisesDuRole) {
            const bool repliquee =
                role.global ? !repliquees.isEmpty() : repliquees.contains(entrepriseId.toLongLong());
            liste.append(Cible{&role, entrepriseId, !repliquee});
        }
    }
    return liste;
}

} // namespace

void AutorisationsSysteme::initialiser(DatabaseExecutor& db, const PorteeAutorisationsSysteme& portee) {
    ecrirePermissions(db);
    const QString maintenant = portee.horodatage ? *portee.horodatage : DateIso::maintenantLocal();
    for (const auto& cible : cibles(db, portee)) {
        const qint64 roleId = roleSysteme(db, *cible.role, cible.entrepriseId, maintenant);
        if (cible.accorder)
            accorder(db, roleId, cible.role->permissions);
    }
}

bool AutorisationsSysteme::estAJour(DatabaseExecutor& db, const PorteeAutorisationsSysteme& portee) {
    QSet<QString> codes;
    for (const auto& row : db.rawQuery(QStringLiteral("SELECT code FROM permissions")))
        codes.insert(row.value(QStringLiteral("code")).toString());
    for (const auto& entree : PermissionsApplication::catalogue())
        if (!codes.contains(entree.code))
            return false;

    // "<entrepriseId or empty>/<code>" -> role id.
    const auto cle = [](const QVariant& entrepriseId, const QString& code) {
        return (entrepriseId.isNull() ? QString() : entrepriseId.toString()) + QLatin1Char('/') + code;
    };
    QHash<QString, qint64> roles;
    for (const auto& row :
         db.rawQuery(QStringLiteral("SELECT id, entrepriseId, code FROM roles ORDER BY id DESC")))
        roles.insert(
            cle(row.value(QStringLiteral("entrepriseId")), row.value(QStringLiteral("code")).toString()),
            row.value(QStringLiteral("id")).toLongLong());
    QHash<qint64, QSet<QString>> accordees;
    for (const auto& row : db.rawQuery(QStringLiteral("SELECT rp.roleId, p.code FROM role_permissions rp "
                                                      "JOIN permissions p ON p.id = rp.permissionId")))
        accordees[row.value(QStringLiteral("roleId")).toLongLong()].insert(
            row.value(QStringLiteral("code")).toString());

    for (const auto& cible : cibles(db, portee)) {
        const auto role = roles.constFind(cle(cible.entrepriseId, cible.role->code));
        if (role == roles.cend())
            return false;
        if (!cible.accorder)
            continue;
        const auto& tenues = accordees[*role];
        for (const auto& code : cible.role->permissions)
            if (!tenues.contains(code))
                return false;
    }
    return true;
}

} // namespace zelvan
