#include "sync_engine/producteur_securite_entreprise.h"

#include "core/database_executor.h"
#include "core/format_error.h"
#include "core/horloge.h"
#include "core/outbox_writer.h"
#include "core/sync_operation.h"
#include "sync/sync_enterprise_security_aggregate.h"

#include <QSet>
#include <nlohmann/json.hpp>

namespace zelvan {

namespace {

using nlohmann::ordered_json;

std::string texte(const QVariant& v) {
    return v.toString().toStdString();
}

} // namespace

ProducteurSecuriteEntreprise::ProducteurSecuriteEntreprise(OutboxWriter& outbox, const Horloge& horloge,
                                                           std::function<bool()> principal)
    : m_outbox(outbox), m_horloge(horloge), m_principal(std::move(principal)) {}

void ProducteurSecuriteEntreprise::securiteModifiee(DatabaseExecutor& txn, qint64 entrepriseId,
                                                    qint64 etablissementId,
                                                    const QList<qint64>& utilisateurIds) {
    if (!m_principal || !m_principal() || !m_outbox.contexteSynchronise(txn, entrepriseId, etablissementId))
        return;
    const QString entityType = SyncEnterpriseSecurityAggregate::entityType;
    const QString maintenant = m_horloge.texteUtc();
    // The server keeps an active administrator at every step, and it learns the accounts only
    // from these snapshots: the enterprise's first one sends every account, its administrators
    // first, so that the server holds the whole list before anyone's change.
    QList<qint64> ids = utilisateurIds;
    QSet<qint64> autres;
    const bool premier =
        !txn.scalar(
            QStringLiteral("SELECT 1 FROM sync_outbox WHERE entityType = ? AND entrepriseId = ? LIMIT 1"),
            {entityType, entrepriseId}) &&
        !txn.scalar(QStringLiteral("SELECT 1 FROM sync_enterprise_security_state WHERE entrepriseId = ?"),
                    {entrepriseId});
    if (premier) {
        ids.clear();
        const QSet<qint64> changes(utilisateurIds.cbegin(), utilisateurIds.cend());
        for (const auto& l : txn.rawQuery(
                 QStringLiteral(
                     "SELECT u.id FROM utilisateurs u JOIN roles r ON r.id = u.roleId WHERE "
                     "u.entrepriseId = ? ORDER BY LOWER(r.code) IN ('administrateur', 'super_admin') "
                     "DESC, u.actif DESC, u.id"),
                 {entrepriseId})) {
            const qint64 id = l.value(QStringLiteral("id")).toLongLong();
            ids << id;
            if (!changes.contains(id))
                autres.insert(id);
        }
    }
    for (const qint64 id : ids) {
        const auto compte = txn.firstRow(
            QStringLiteral("SELECT u.uuid, u.nomUtilisateur, u.nomComplet, u.actif, u.doitChangerMotDePasse, "
                           "u.motDePasseHash, "
                           "u.motDePasseSalt, u.etablissementId, r.code AS roleCode FROM utilisateurs u "
                           "JOIN roles r ON r.id = u.roleId WHERE u.id = ? AND u.entrepriseId = ?"),
            {id, entrepriseId});
        if (!compte)
            continue;
        const QString uuid = compte->value(QStringLiteral("uuid")).toString();
        ordered_json permissions = ordered_json::array();
        for (const auto& l : txn.rawQuery(
                 QStringLiteral("SELECT p.code FROM role_permissions rp JOIN permissions p ON p.id = "
                                "rp.permissionId JOIN utilisateurs u ON u.roleId = rp.roleId WHERE u.id = ? "
                                "ORDER BY p.code"),
                 {id}))
            permissions.push_back(texte(l.value(QStringLiteral("code"))));
        ordered_json etablissements = ordered_json::array();
        for (const auto& l : txn.rawQuery(
                 QStringLiteral(
                     "SELECT e.uuid FROM utilisateur_etablissements ue JOIN etablissements e ON e.id = "
                     "ue.etablissementId WHERE ue.utilisateurId = ? ORDER BY e.uuid"),
                 {id}))
            etablissements.push_back(texte(l.value(QStringLiteral("uuid"))));
        ordered_json principal = nullptr;
        if (const QVariant e = compte->value(QStringLiteral("etablissementId")); !e.isNull()) {
            if (const auto u =
                    txn.scalar(QStringLiteral("SELECT uuid FROM etablissements WHERE id = ?"), {e}))
                principal = texte(*u);
        }
        // The server takes one account snapshot per security revision, in order: each expects
        // the revision this device last applied, or the one just past the snapshot queued
        // before it, so that several changes made between two runs go up one after another.
        const qint64 revisionAttendue =
            txn.scalar(QStringLiteral(
                           "SELECT COALESCE(MAX(r), 0) FROM (SELECT securityRevision AS r FROM "
                           "sync_enterprise_security_state WHERE entrepriseId = ? UNION ALL SELECT "
                           "json_extract(payload, '$.expectedSecurityRevision') + 1 FROM sync_outbox WHERE "
                           "entityType = ? AND entrepriseId = ?)"),
                       {entrepriseId, entityType, entrepriseId})
                .value_or(0)
                .toLongLong();
        const qint64 precedentes =
            txn.scalar(
                   QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entityType = ? AND entityId = ?"),
                   {entityType, uuid})
                .value_or(0)
                .toLongLong();

        ordered_json s = ordered_json::object();
        s["schema"] = SyncEnterpriseSecurityAggregate::schema.toStdString();
        s["version"] = 1;
        s["userUuid"] = uuid.toStdString();
        s["login"] = texte(compte->value(QStringLiteral("nomUtilisateur")));
        s["displayName"] = texte(compte->value(QStringLiteral("nomComplet")));
        s["active"] = compte->value(QStringLiteral("actif")).toInt() != 0;
        // A temporary password given here must be changed at the first sign-in on every device.
        s["mustChangePassword"] = compte->value(QStringLiteral("doitChangerMotDePasse")).toInt() != 0;
        s["passwordHash"] = texte(compte->value(QStringLiteral("motDePasseHash")));
        s["passwordSalt"] = texte(compte->value(QStringLiteral("motDePasseSalt")));
        s["passwordAlgorithm"] = "argon2id-v1";
        s["argonMemory"] = 19456;
        s["argonIterations"] = 2;
        s["argonParallelism"] = 1;
        s["argonHashLength"] = 32;
        s["roleCode"] = texte(compte->value(QStringLiteral("roleCode")));
        s["permissionCodes"] = std::move(permissions);
        s["establishmentUuids"] = std::move(etablissements);
        s["primaryEstablishmentUuid"] = std::move(principal);
        s["userRevision"] = precedentes + 1;
        s["expectedSecurityRevision"] = revisionAttendue;
        s["modifiedAtUtc"] = maintenant.toStdString();
        // The canonical form is what travels; a snapshot the contract refuses fails the change.
        // An account sent only because it is the first list (one whose password was never set
        // here, say) stays off it rather than failing someone else's change.
        ordered_json canonique;
        try {
            canonique = SyncEnterpriseSecurityAggregate::validate(s);
        } catch (const FormatError&) {
            if (!autres.contains(id))
                throw;
            continue;
        }
        // The account's version on the server once the snapshots queued before this one are
        // taken: several changes of one account between two runs go up in one push.
        const QVariant versionServeur =
            txn.scalar(QStringLiteral(
                           "SELECT MAX(v) FROM (SELECT serverVersion AS v FROM sync_entity_state WHERE "
                           "entrepriseId = ? AND etablissementId = ? AND entityType = ? AND entityId = ? "
                           "UNION ALL SELECT COALESCE(expectedServerVersion, 0) + 1 FROM sync_outbox "
                           "WHERE entityType = ? AND entityId = ? AND entrepriseId = ?)"),
                       {entrepriseId, etablissementId, entityType, uuid, entityType, uuid, entrepriseId})
                .value_or(QVariant());
        m_outbox.enqueue(uuid, entityType, entrepriseId, etablissementId, txn,
                         precedentes == 0 ? SyncOperation::Create : SyncOperation::Update, canonique,
                         versionServeur.isNull() ? std::nullopt
                                                 : std::optional<qint64>(versionServeur.toLongLong()));
    }
}

} // namespace zelvan
