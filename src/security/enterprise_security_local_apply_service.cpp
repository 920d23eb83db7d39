/*
 * Applies the user accounts of one enterprise, received as variant maps, to the local database, in
 * two ways: applySnapshot takes the complete set of users at one security revision, and
 * applyChanges takes single-user changes that each name the revision they build on. Both validate
 * the items before opening a transaction, then use preparer to resolve role, establishment and
 * permission codes to local rows, and ecrireUtilisateur to write the account. The stored revision
 * decides whether input is old, next in line or beyond a gap. Accounts whose login is held by
 * another local account are returned in `refuses`; other obstacles raise
 * EnterpriseSecurityLocalApplyException.
 */
#include "security/enterprise_security_local_apply_service.h"

#include "core/database_exception.h"
#include "core/database_helper.h"
#include "core/format_error.h"
#include "core/horloge.h"
#include "sync/sync_enterprise_security_aggregate.h"
#include "sync/sync_payload_builder.h"

#include <QSet>
#include <algorithm>

namespace zelvan {

namespace {

using nlohmann::ordered_json;

// A missing key and a value of another type both give a null string, so callers test isEmpty() and
// cannot tell the two cases apart.
QString texte(const ordered_json& objet, const char* cle) {
    const auto it = objet.find(cle);
    return it != objet.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Entries that are not strings are skipped and a missing key gives an empty list; order and
// duplicates are kept, which matters for preparer's choice of a primary establishment.
QStringList textes(const ordered_json& objet, const char* cle) {
    QStringList liste;
    const auto it = objet.find(cle);
    if (it != objet.end() && it->is_array())
        for (const auto& v : *it)
            if (v.is_string())
                liste << QString::fromStdString(v.get<std::string>());
    return liste;
}

// An account counts as active only with an explicit JSON true; an absent or non-boolean value
// reads as inactive.
bool actif(const ordered_json& objet) {
    const auto it = objet.find("active");
    return it != objet.end() && it->is_boolean() && it->get<bool>();
}

// The snapshot's "must change password" flag as a bound value: 1 or 0, NULL when it carries none.
QVariant aChanger(const ordered_json& objet) {
    const auto it = objet.find("mustChangePassword");
    // The null value is what the COALESCE in ecrireUtilisateur relies on: it keeps the stored flag
    // of an existing account and falls back to 0 for a new one.
    if (it == objet.end() || !it->is_boolean())
        return {};
    return it->get<bool>() ? 1 : 0;
}

// Yields 0 for a missing key and for anything not stored as an integer, including a float such as
// 3.0. Where 0 would be mistaken for a real revision, the caller has to check for presence first,
// as applyChanges does.
qint64 entier(const ordered_json& objet, const char* cle) {
    const auto it = objet.find(cle);
    return it != objet.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

// One validated item together with the local row ids its codes and UUIDs resolve to. It is filled
// inside the transaction that uses it, so the ids match the rows being written.
struct Prepare {
    ordered_json item;
    QString uuid;
    QString login;
    QString roleCode;
    qint64 roleId = 0;
    // True when the role row belongs to the enterprise, false for a shared role (entrepriseId
    // NULL). Only the former may have its role_permissions rewritten.
    bool roleDeLEntreprise = false;
    // A set, so an establishment listed twice yields a single link row.
    QSet<qint64> etablissements;
    qint64 principal = 0;
};

// Turns one item into local ids using reads only, and throws if the role, an establishment or a
// permission cannot be found. Running it before an item's writes means ecrireUtilisateur can take
// every reference as resolved.
Prepare preparer(DatabaseExecutor& t, qint64 entrepriseId, const ordered_json& item) {
    Prepare p;
    p.item = item;
    p.uuid = texte(item, "userUuid");
    p.login = texte(item, "login");
    p.roleCode = texte(item, "roleCode");
    // `entrepriseId IS NULL` evaluates to 0 for the enterprise's own role and 1 for a shared one,
    // so the ascending sort prefers the enterprise's role when both carry the same code.
    const auto role =
        t.firstRow(QStringLiteral("SELECT id, entrepriseId FROM roles WHERE code = ? AND actif = 1 AND "
                                  "(entrepriseId = ? OR entrepriseId IS NULL) ORDER BY entrepriseId IS "
                                  "NULL ASC LIMIT 1"),
                   {p.roleCode, entrepriseId});
    if (!role)
        throw EnterpriseSecurityLocalApplyException(
            EnterpriseSecurityLocalApplyService::messageRoleIntrouvable());
    p.roleId = role->value(QStringLiteral("id")).toLongLong();
    p.roleDeLEntreprise = !role->value(QStringLiteral("entrepriseId")).isNull();
    const QStringList uuids = textes(item, "establishmentUuids");
    if (uuids.isEmpty())
        throw EnterpriseSecurityLocalApplyException(
            EnterpriseSecurityLocalApplyService::messageSansEtablissement());
    const QString principal = texte(item, "primaryEstablishmentUuid");
    for (const QString& uuid : uuids) {
        // The UUID is matched without regard to case, but only among active establishments of this
        // enterprise; a single unknown one rejects the whole call.
        const auto id = t.scalar(QStringLiteral("SELECT id FROM etablissements WHERE uuid = ? COLLATE NOCASE "
                                                "AND entrepriseId = ? AND actif = 1 LIMIT 1"),
                                 {uuid, entrepriseId});
        if (!id)
            throw EnterpriseSecurityLocalApplyException(
                EnterpriseSecurityLocalApplyService::messageEtablissementIntrouvable());
        p.etablissements.insert(id->toLongLong());
        // Without a named primary, the first listed establishment wins, because p.principal is 0
        // only until then. With UUIDs A and B resolving to ids 7 and 9, an empty primary gives 7
        // and a primary of "b" gives 9.
        if (uuid.compare(principal, Qt::CaseInsensitive) == 0 || (principal.isEmpty() && p.principal == 0))
            p.principal = id->toLongLong();
    }
    // Needed because the later INSERT ... SELECT into role_permissions would add no row for an
    // unknown code and raise no error.
    for (const QString& code : textes(item, "permissionCodes"))
        if (!t.scalar(QStringLiteral("SELECT id FROM permissions WHERE code = ? LIMIT 1"), {code}))
            throw EnterpriseSecurityLocalApplyException(
                EnterpriseSecurityLocalApplyService::messagePermissionIntrouvable());
    return p;
}

// Collects one id column as a set, so that comparisons ignore row order and duplicates.
QSet<qint64> ensemble(const SqlRows& lignes, const QString& colonne) {
    QSet<qint64> s;
    for (const SqlRow& l : lignes)
        s.insert(l.value(colonne).toLongLong());
    return s;
}

// Tells whether the database already holds what a snapshot of the same revision describes. It
// writes nothing and stops at the first difference in the account, its establishment links, its
// role's permissions or its recorded user revision.
bool rejoue(DatabaseExecutor& t, qint64 entrepriseId, const QList<Prepare>& prepares) {
    // COUNT(*) returns a row even for an empty table, so the result can be dereferenced directly.
    // Comparing totals catches recorded users that the snapshot lacks, which the loop below would
    // not visit.
    if (t.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_enterprise_security_users WHERE entrepriseId = ?"),
                 {entrepriseId})
            ->toLongLong() != prepares.size())
        return false;
    for (const Prepare& p : prepares) {
        const auto u = t.firstRow(
            QStringLiteral("SELECT * FROM utilisateurs WHERE entrepriseId = ? AND uuid = ? LIMIT 1"),
            {entrepriseId, p.uuid});
        if (!u)
            return false;
        if (u->value(QStringLiteral("nomUtilisateurNormalise")).toString() != p.login ||
            u->value(QStringLiteral("nomComplet")).toString() != texte(p.item, "displayName") ||
            u->value(QStringLiteral("motDePasseHash")).toString() != texte(p.item, "passwordHash") ||
            u->value(QStringLiteral("motDePasseSalt")).toString() != texte(p.item, "passwordSalt") ||
            u->value(QStringLiteral("roleId")).toLongLong() != p.roleId ||
            (u->value(QStringLiteral("actif")).toLongLong() != 0) != actif(p.item) ||
            u->value(QStringLiteral("etablissementId")).toLongLong() != p.principal)
            return false;
        const qint64 id = u->value(QStringLiteral("id")).toLongLong();
        // Both sides are sets of local ids, since preparer has already translated the snapshot's
        // establishment UUIDs.
        if (ensemble(t.rawQuery(QStringLiteral("SELECT etablissementId FROM utilisateur_etablissements WHERE "
                                               "utilisateurId = ?"),
                                {id}),
                     QStringLiteral("etablissementId")) != p.etablissements)
            return false;
        QSet<QString> codes;
        for (const SqlRow& l :
             t.rawQuery(QStringLiteral("SELECT p.code FROM role_permissions rp JOIN permissions p ON "
                                       "p.id = rp.permissionId WHERE rp.roleId = ?"),
                        {p.roleId}))
            codes.insert(l.value(QStringLiteral("code")).toString());
        const QStringList attendus = textes(p.item, "permissionCodes");
        if (codes != QSet<QString>(attendus.cbegin(), attendus.cend()))
            return false;
        const auto revision =
            t.scalar(QStringLiteral("SELECT userRevision FROM sync_enterprise_security_users WHERE "
                                    "entrepriseId = ? AND userUuid = ?"),
                     {entrepriseId, p.uuid});
        if (!revision || revision->toLongLong() != entier(p.item, "userRevision"))
            return false;
    }
    return true;
}

// Creates or updates the account identified by enterprise and UUID, replaces its establishment
// links and records its revision and origin. The caller must have ruled out a login conflict and
// must run this inside its transaction.
void ecrireUtilisateur(DatabaseExecutor& t, qint64 entrepriseId, const Prepare& p,
                       const QString& maintenant) {
    const auto existant =
        t.firstRow(QStringLiteral("SELECT id FROM utilisateurs WHERE entrepriseId = ? AND uuid = ? LIMIT 1"),
                   {entrepriseId, p.uuid});
    const QVariant modification = texte(p.item, "modifiedAtUtc");
    qint64 id = 0;
    if (existant) {
        id = existant->value(QStringLiteral("id")).toLongLong();
        // Its creation date stays as this device holds it, and so does its "must change
        // password" flag when the snapshot does not carry one.
        t.rawUpdate(
            QStringLiteral("UPDATE utilisateurs SET etablissementId = ?, nomComplet = ?, nomUtilisateur = ?, "
                           "nomUtilisateurNormalise = ?, motDePasseHash = ?, motDePasseSalt = ?, roleId = ?, "
                           "actif = ?, doitChangerMotDePasse = COALESCE(?, doitChangerMotDePasse), "
                           "dateModification = ? WHERE id = ? AND entrepriseId = ?"),
            {p.principal, texte(p.item, "displayName"), p.login, p.login, texte(p.item, "passwordHash"),
             texte(p.item, "passwordSalt"), p.roleId, actif(p.item) ? 1 : 0, aChanger(p.item), modification,
             id, entrepriseId});
        // The links are removed and then inserted again below, so an establishment dropped from
        // the item loses its link. A new account has none to remove.
        t.rawDelete(QStringLiteral("DELETE FROM utilisateur_etablissements WHERE utilisateurId = ?"), {id});
    } else {
        id = t.rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation, dateModification) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, COALESCE(?, 0), ?, ?)"),
            {p.uuid, entrepriseId, p.principal, texte(p.item, "displayName"), p.login, p.login,
             texte(p.item, "passwordHash"), texte(p.item, "passwordSalt"), p.roleId, actif(p.item) ? 1 : 0,
             aChanger(p.item), maintenant, modification});
    }
    QList<qint64> etablissements(p.etablissements.cbegin(), p.etablissements.cend());
    // QSet iteration order is unspecified; sorting makes the rows go in by ascending establishment
    // id on every run.
    std::sort(etablissements.begin(), etablissements.end());
    for (qint64 etablissement : etablissements)
        t.rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateur_etablissements (utilisateurId, etablissementId) VALUES (?, ?)"),
            {id, etablissement});
    const QString source = texte(p.item, "sourceDeviceId");
    const QString auteur = texte(p.item, "authorUserUuid");
    // An empty device or author is stored as NULL rather than as an empty string. The userRevision
    // recorded here is the one rejoue compares on a replay.
    t.execute(QStringLiteral("INSERT OR REPLACE INTO sync_enterprise_security_users (entrepriseId, userUuid, "
                             "userRevision, sourceDeviceId, authorUserUuid) VALUES (?, ?, ?, ?, ?)"),
              {entrepriseId, p.uuid, entier(p.item, "userRevision"),
               source.isEmpty() ? QVariant() : QVariant(source),
               auteur.isEmpty() ? QVariant() : QVariant(auteur)});
}

// Looks at the stored accounts rather than at received items, so it also counts administrators
// that the current batch does not mention. The role code is lowered first, so its case does not
// matter.
bool administrateurActif(DatabaseExecutor& t, qint64 entrepriseId) {
    return t
        .scalar(QStringLiteral("SELECT 1 FROM utilisateurs u JOIN roles r ON r.id = u.roleId WHERE "
                               "u.entrepriseId = ? AND u.actif = 1 AND LOWER(r.code) IN ('administrateur', "
                               "'super_admin') LIMIT 1"),
                {entrepriseId})
        .has_value();
}

} // namespace

EnterpriseSecurityLocalApplyService::EnterpriseSecurityLocalApplyService(DatabaseHelper& database,
                                                                         const Horloge& horloge)
    : m_database(database), m_horloge(horloge) {}

// Brings the enterprise to the state of a complete user list. Checks that need no database come
// first: arguments, format, unique UUIDs, one permission set per role and at least one active
// administrator. The transaction then compares revisions, resolves references, sets login
// conflicts aside and writes roles, deactivations, accounts and finally the new revision.
EnterpriseSecurityLocalApplyResult
EnterpriseSecurityLocalApplyService::applySnapshot(qint64 entrepriseId,
                                                   const QList<QVariantMap>& utilisateurs, qint64 revision) {
    // Revision 0 is accepted, but an empty user list is not: it would otherwise read as an order
    // to deactivate every recorded account.
    if (entrepriseId <= 0 || revision < 0 || utilisateurs.isEmpty())
        throw EnterpriseSecurityLocalApplyException(messageIncomplet());
    std::vector<ordered_json> items;
    try {
        for (const QVariantMap& u : utilisateurs)
            items.push_back(SyncEnterpriseSecurityAggregate::validate(SyncPayloadBuilder::versJson(u)));
    } catch (const FormatError&) {
        throw EnterpriseSecurityLocalApplyException(messageInvalide());
    }
    QSet<QString> uuids;
    bool administrateur = false;
    // Holds one permission set for each distinct role code, in order of first appearance; it
    // drives the role_permissions rewrite inside the transaction.
    QList<QPair<QString, QSet<QString>>> roles;
    for (const ordered_json& item : items) {
        const QString uuid = texte(item, "userUuid");
        if (uuids.contains(uuid))
            throw EnterpriseSecurityLocalApplyException(messageSansAdministrateur());
        uuids.insert(uuid);
        administrateur = administrateur || SyncEnterpriseSecurityAggregate::isActiveAdmin(item);
        const QStringList codes = textes(item, "permissionCodes");
        const QSet<QString> permissions(codes.cbegin(), codes.cend());
        const QString role = texte(item, "roleCode");
        // Permissions are stored per role, not per user, so two users of one role must carry the
        // same set. If one "vendeur" lists {a, b} and another {a}, the snapshot is refused,
        // because the result would depend on which was written last. Order within a list does not
        // matter.
        const auto vu =
            std::find_if(roles.cbegin(), roles.cend(), [&](const auto& r) { return r.first == role; });
        if (vu == roles.cend())
            roles.append({role, permissions});
        else if (vu->second != permissions)
            throw EnterpriseSecurityLocalApplyException(messagePermissionsIncoherentes());
    }
    if (!administrateur)
        throw EnterpriseSecurityLocalApplyException(messageSansAdministrateur());

    EnterpriseSecurityLocalApplyResult resultat;
    try {
        m_database.database()->transaction([&](DatabaseExecutor& t) {
            // Cleared on entry so that the result describes only this run of the callback.
            resultat = {};
            const auto stockee = t.scalar(
                QStringLiteral(
                    "SELECT securityRevision FROM sync_enterprise_security_state WHERE entrepriseId = ?"),
                {entrepriseId});
            // With revision 5 stored, 4 is refused as obsolete, 5 is checked as a replay, 6 is
            // applied and 7 is refused because 6 was not seen. With nothing stored, any revision
            // that passed the argument check is applied.
            if (stockee && revision < stockee->toLongLong())
                throw EnterpriseSecurityLocalApplyException(messageObsolete());
            if (stockee && revision > stockee->toLongLong() + 1)
                throw EnterpriseSecurityLocalApplyException(messageRevisionIncomplete());
            // All items are resolved before the first write, so an unknown role, establishment or
            // permission is found while the tables are still untouched.
            QList<Prepare> prepares;
            for (const ordered_json& item : items)
                prepares << preparer(t, entrepriseId, item);
            // A replay of the stored revision must match the local state; it then returns without
            // writing, which leaves appliedAtUtc as it was.
            if (stockee && revision == stockee->toLongLong()) {
                if (!rejoue(t, entrepriseId, prepares))
                    throw EnterpriseSecurityLocalApplyException(messageReplayDivergent());
                return;
            }
            // A login this device gives to another account is not taken over: that user waits as
            // a conflict, the others are applied.
            QList<Prepare> retenus;
            bool administrateurRetenu = false;
            for (const Prepare& p : prepares) {
                // The query runs before any account of this snapshot is written, so a login that
                // the same snapshot would free still counts as taken.
                if (t.scalar(QStringLiteral("SELECT 1 FROM utilisateurs WHERE entrepriseId = ? AND "
                                            "nomUtilisateurNormalise = ? AND uuid <> ? LIMIT 1"),
                             {entrepriseId, p.login, p.uuid})) {
                    resultat.refuses.insert(p.uuid, messageLoginPris());
                    continue;
                }
                administrateurRetenu =
                    administrateurRetenu || SyncEnterpriseSecurityAggregate::isActiveAdmin(p.item);
                retenus << p;
            }
            // The earlier check covered all received users; this one covers those that remain. A
            // snapshot whose only active administrator has a login conflict is stopped here,
            // before the first write.
            if (!administrateurRetenu)
                throw EnterpriseSecurityLocalApplyException(messageSansAdministrateur());
            // One time is read and shared by the creations, deactivations and applied-state row of
            // this call.
            const QString maintenant = m_horloge.texteUtc();
            for (const auto& [code, permissions] : roles) {
                // Any retained user of the role will do, since users with the same role code were
                // resolved to the same role row. A role whose users were all refused has no match
                // here and keeps its permissions.
                const auto premier = std::find_if(retenus.cbegin(), retenus.cend(),
                                                  [&](const Prepare& p) { return p.roleCode == code; });
                // The shared roles are this program's own, the same on every device.
                if (premier == retenus.cend() || !premier->roleDeLEntreprise)
                    continue;
                // Deleting first makes this a replacement: a permission missing from the snapshot
                // is withdrawn from the role.
                t.rawDelete(QStringLiteral("DELETE FROM role_permissions WHERE roleId = ?"),
                            {premier->roleId});
                for (const QString& permission : permissions)
                    t.execute(QStringLiteral(
                                  "INSERT INTO role_permissions (roleId, permissionId) SELECT ?, id FROM "
                                  "permissions WHERE code = ? LIMIT 1"),
                              {premier->roleId, permission});
            }
            // Only accounts recorded by an earlier apply are candidates, so an account that exists
            // just on this device is left alone. Those absent from the snapshot are deactivated,
            // not deleted.
            for (const SqlRow& l :
                 t.rawQuery(QStringLiteral(
                                "SELECT userUuid FROM sync_enterprise_security_users WHERE entrepriseId = ?"),
                            {entrepriseId})) {
                const QString uuid = l.value(QStringLiteral("userUuid")).toString();
                // `uuids` holds every received user, including those refused for their login, so a
                // conflict does not also deactivate the account.
                if (!uuids.contains(uuid))
                    t.rawUpdate(QStringLiteral("UPDATE utilisateurs SET actif = 0, dateModification = ? "
                                               "WHERE entrepriseId = ? AND uuid = ?"),
                                {maintenant, entrepriseId, uuid});
            }
            for (const Prepare& p : retenus)
                ecrireUtilisateur(t, entrepriseId, p, maintenant);
            // Written in the same transaction as the accounts, so the stored revision moves
            // together with the data it describes.
            t.execute(QStringLiteral("INSERT OR REPLACE INTO sync_enterprise_security_state (entrepriseId, "
                                     "securityRevision, appliedAtUtc) VALUES (?, ?, ?)"),
                      {entrepriseId, revision, maintenant});
        });
    } catch (const DatabaseException&) {
        // Callers get a storage failure as this service's own exception type, like the other
        // failures raised here.
        throw EnterpriseSecurityLocalApplyException(messageBase());
    }
    return resultat;
}

// Applies an ordered run of single-user changes, each advancing the security revision by one.
// Unlike applySnapshot, it leaves accounts that are not mentioned untouched, so the administrator
// rule is checked on the database after the writes rather than on the items.
EnterpriseSecurityLocalApplyResult
EnterpriseSecurityLocalApplyService::applyChanges(qint64 entrepriseId,
                                                  const QList<QVariantMap>& utilisateurs) {
    if (entrepriseId <= 0 || utilisateurs.isEmpty())
        throw EnterpriseSecurityLocalApplyException(messageIncomplet());
    std::vector<ordered_json> items;
    try {
        for (const QVariantMap& u : utilisateurs)
            items.push_back(SyncEnterpriseSecurityAggregate::validate(SyncPayloadBuilder::versJson(u)));
    } catch (const FormatError&) {
        throw EnterpriseSecurityLocalApplyException(messageInvalide());
    }
    // Checked up front because entier would turn a missing value into 0, which would then pass for
    // a real revision.
    for (const ordered_json& item : items)
        if (!item.contains("expectedSecurityRevision") ||
            !item["expectedSecurityRevision"].is_number_integer())
            throw EnterpriseSecurityLocalApplyException(messageIncomplet());

    EnterpriseSecurityLocalApplyResult resultat;
    try {
        m_database.database()->transaction([&](DatabaseExecutor& t) {
            // Drops refusals gathered by any earlier run of this callback.
            resultat = {};
            const auto stockee = t.scalar(
                QStringLiteral(
                    "SELECT securityRevision FROM sync_enterprise_security_state WHERE entrepriseId = ?"),
                {entrepriseId});
            // None applied yet: the first change given starts the count.
            qint64 revision =
                stockee ? stockee->toLongLong() : entier(items.front(), "expectedSecurityRevision");
            const QString maintenant = m_horloge.texteUtc();
            // The items must come in ascending revision order. With 5 stored, expected revisions
            // 4, 5, 6 skip the first, apply the other two and store 7; the sequence 5, 7 throws at
            // the second, because the count stands at 6.
            for (const ordered_json& item : items) {
                const qint64 attendue = entier(item, "expectedSecurityRevision");
                if (attendue < revision)
                    continue; // held already
                if (attendue > revision)
                    throw EnterpriseSecurityLocalApplyException(messageRevisionIncomplete());
                // Advanced before the skips below, so a change that is set aside still counts as
                // seen. Otherwise the next item would look like a gap and stop the batch.
                revision = attendue + 1;
                // Runs ahead of both skips, so an unresolvable role, establishment or permission
                // fails the call even for a user that would have been set aside.
                const Prepare p = preparer(t, entrepriseId, item);
                // While the outbox still holds an entry for this user in one of these states, the
                // local account is kept as it is. The skip is not reported in `refuses`.
                if (t.scalar(QStringLiteral("SELECT 1 FROM sync_outbox WHERE entityType = ? AND entityId = ? "
                                            "AND status IN ('pending', 'processing', 'error') LIMIT 1"),
                             {SyncEnterpriseSecurityAggregate::entityType, p.uuid}))
                    continue;
                // Items are written one by one here, so this check does see logins changed or
                // freed by earlier items of the same batch.
                if (t.scalar(QStringLiteral("SELECT 1 FROM utilisateurs WHERE entrepriseId = ? AND "
                                            "nomUtilisateurNormalise = ? AND uuid <> ? LIMIT 1"),
                             {entrepriseId, p.login, p.uuid})) {
                    resultat.refuses.insert(p.uuid, messageLoginPris());
                    continue;
                }
                // The snapshot carries its role's whole permission set; the shared roles keep theirs.
                if (p.roleDeLEntreprise) {
                    // Affects every user of the role, not just the one in this item. When several
                    // items share a role, the last one applied decides its permissions.
                    t.rawDelete(QStringLiteral("DELETE FROM role_permissions WHERE roleId = ?"), {p.roleId});
                    for (const QString& permission : textes(p.item, "permissionCodes"))
                        t.execute(
                            QStringLiteral("INSERT INTO role_permissions (roleId, permissionId) SELECT ?, "
                                           "id FROM permissions WHERE code = ? LIMIT 1"),
                            {p.roleId, permission});
                }
                ecrireUtilisateur(t, entrepriseId, p, maintenant);
            }
            // Runs after all the writes because a batch may demote or deactivate the last
            // administrator, which only the resulting table shows. It also runs when every item
            // was skipped.
            if (!administrateurActif(t, entrepriseId))
                throw EnterpriseSecurityLocalApplyException(messageSansAdministrateur());
            // Stores the revision reached by the loop. If every item was already held, the number
            // is unchanged and only the applied time moves.
            t.execute(QStringLiteral("INSERT OR REPLACE INTO sync_enterprise_security_state (entrepriseId, "
                                     "securityRevision, appliedAtUtc) VALUES (?, ?, ?)"),
                      {entrepriseId, revision, maintenant});
        });
    } catch (const DatabaseException&) {
        throw EnterpriseSecurityLocalApplyException(messageBase());
    }
    return resultat;
}

} // namespace zelvan
