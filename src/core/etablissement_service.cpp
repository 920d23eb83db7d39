/*
 * Lists, adds and edits establishments, each tied to one enterprise. Writes check the permission
 * and the required texts first, then do all their database work in one transaction and record it
 * in the journal after that transaction has returned. Adding depends on the enterprise being
 * active; editing matches on both the establishment and its enterprise. An edit also resolves the
 * active context in the same transaction and queues an outbox entry when the edited establishment
 * is the active one.
 */
#include "core/etablissement_service.h"

#include "core/audit_writer.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/outbox_writer.h"
#include "core/permission_authorizer.h"
#include "core/zelvan_exception.h"

#include "core/uuid_local.h"

namespace zelvan {

namespace {
const QString kModifier = QStringLiteral("parametres.modifier");
} // namespace

// Stores references only, so the collaborators must outlive the service.
EtablissementService::EtablissementService(DatabaseHelper& databaseHelper,
                                           PermissionAuthorizer& permissionAuthorizer,
                                           EnterpriseContextService& contexte, AuditWriter& journal,
                                           OutboxWriter& outbox, Horloge& horloge)
    : m_db(databaseHelper), m_authorizer(permissionAuthorizer), m_contexte(contexte), m_journal(journal),
      m_outbox(outbox), m_horloge(horloge) {}

EtablissementService::~EtablissementService() = default;

// Both texts are required, and the code is checked first, so when both are blank the message is
// about the code. Only blankness is tested here.
void EtablissementService::valider(const Etablissement& etablissement) {
    if (etablissement.code.trimmed().isEmpty()) {
        throw ArgumentError(QStringLiteral("Le code est obligatoire."));
    }
    if (etablissement.nom.trimmed().isEmpty()) {
        throw ArgumentError(QStringLiteral("Le nom est obligatoire."));
    }
}

QList<Etablissement> EtablissementService::recupererEtablissements(std::optional<qint64> entrepriseId) {
    QueryOptions options;
    // Without an enterprise id no filter is set and the establishments of all enterprises are
    // returned. The id is passed as a bound argument, not written into the SQL text.
    if (entrepriseId) {
        options.where = QStringLiteral("entrepriseId = ?");
        options.whereArgs = {*entrepriseId};
    }
    // The principal flag outranks the active one: an inactive principal establishment comes before
    // an active secondary one. When several enterprises are listed together, their establishments
    // are mixed, since the enterprise is not part of the sort.
    options.orderBy = QStringLiteral("principal DESC, actif DESC, nom COLLATE NOCASE");
    QList<Etablissement> etablissements;
    for (const auto& ligne : m_db.database()->query(QStringLiteral("etablissements"), options)) {
        etablissements << Etablissement::fromMap(ligne);
    }
    return etablissements;
}

// The caller's id and dates are replaced, and its uuid is kept when not blank. The enterprise id
// is taken as given and is only checked inside the transaction.
Etablissement EtablissementService::ajouterEtablissement(const Etablissement& etablissement) {
    m_authorizer.exiger(kModifier);
    valider(etablissement);
    Etablissement nouveau = etablissement;
    const QDateTime maintenant = m_horloge.maintenant();
    nouveau.id.reset();
    nouveau.uuid = etablissement.uuid.trimmed().isEmpty() ? genererUuidLocal() : etablissement.uuid.trimmed();
    nouveau.dateCreation = maintenant;
    nouveau.dateModification = maintenant;
    nouveau = m_db.database()->transaction([&](DatabaseExecutor& txn) {
        // Checked in the same transaction as the insert, so that the enterprise cannot be
        // deactivated in between.
        if (!txn.firstRow(QStringLiteral("SELECT id FROM entreprises WHERE id = ? AND actif = 1 LIMIT 1"),
                          {etablissement.entrepriseId})) {
            // An unknown enterprise and a deactivated one give the same error, because the query
            // looks for both conditions at once. Nothing has been inserted at this point.
            throw StateError(QStringLiteral("Entreprise active introuvable."));
        }
        const qint64 id = txn.insert(QStringLiteral("etablissements"), nouveau.toMap());
        // The result is the row as stored (code upper-cased, texts trimmed).
        return Etablissement::fromMap(
            txn.firstRow(QStringLiteral("SELECT * FROM etablissements WHERE id = ? LIMIT 1"), {id})
                .value_or(SqlRow()));
    });
    // Placed after the transaction so that a failed insert leaves no journal entry. `nouveau` now
    // holds the stored row, so the entry shows the upper-cased code and the new id.
    m_journal.enregistrerSilencieusement(
        QStringLiteral("creation"), QStringLiteral("Création de l’établissement ") + nouveau.nom,
        QStringLiteral("etablissements"),
        {QStringLiteral("etablissement"), nouveau.id, std::nullopt, nouveau.toMap()});
    return nouveau;
}

void EtablissementService::modifierEtablissement(const Etablissement& etablissement) {
    m_authorizer.exiger(kModifier);
    if (!etablissement.id) {
        throw ArgumentError(QStringLiteral("Établissement invalide."));
    }
    valider(etablissement);
    Etablissement modifie = etablissement;
    modifie.dateModification = m_horloge.maintenant();
    // The update map is the full row minus what must not change. The enterprise id is removed here
    // but still serves below to find the row. The remaining columns are all overwritten, including
    // `principal` and `actif`, so the caller should start from a loaded establishment.
    QVariantMap ligne = modifie.toMap();
    ligne.remove(QStringLiteral("id"));
    ligne.remove(QStringLiteral("uuid"));
    ligne.remove(QStringLiteral("entrepriseId"));
    ligne.remove(QStringLiteral("dateCreation"));

    const QVariantMap ancien = m_db.database()->transaction([&](DatabaseExecutor& txn) {
        // Matches on the pair, not on the id alone. If establishment 7 belongs to enterprise 2 and
        // the caller passes enterprise 3, no row is found and the edit fails instead of moving the
        // establishment. This read must precede the update, since it supplies the old state for
        // the journal.
        const auto avant = txn.firstRow(
            QStringLiteral("SELECT * FROM etablissements WHERE id = ? AND entrepriseId = ? LIMIT 1"),
            {*etablissement.id, etablissement.entrepriseId});
        if (txn.update(QStringLiteral("etablissements"), ligne, QStringLiteral("id = ? AND entrepriseId = ?"),
                       {*etablissement.id, etablissement.entrepriseId}) != 1 ||
            !avant) {
            throw StateError(QStringLiteral("Établissement introuvable."));
        }
        // Joining the transaction makes the resolution see the row just updated. If it finds no
        // usable pair, its StateError leaves the block and the edit does not complete.
        const EnterpriseContext actif = m_contexte.exigerAvecExecutor(txn);
        if (actif.etablissementId() == *etablissement.id) {
            // Read after the update to queue the stored values. The join adds the enterprise's
            // uuid to the row under the name entrepriseUuid, so the queued entry identifies the
            // enterprise by more than its numeric id.
            const auto stocke = txn.firstRow(
                QStringLiteral("SELECT e.*, en.uuid AS entrepriseUuid FROM etablissements e "
                               "JOIN entreprises en ON en.id = e.entrepriseId WHERE e.id = ? LIMIT 1"),
                {*etablissement.id});
            if (!stocke) {
                throw StateError(QStringLiteral("Établissement introuvable."));
            }
            // Passing `txn` ties the queue entry to the edit itself, so it belongs to the same
            // transaction as the update.
            m_outbox.enqueue(stocke->value(QStringLiteral("uuid")).toString(),
                             QStringLiteral("establishment"), actif.entrepriseId(), actif.etablissementId(),
                             txn, SyncOperation::Update, *stocke);
        }
        return *avant;
    });

    // Compares the flag stored before the edit with the requested one. From 0 to true is logged as
    // "activation", from 1 to false as "desactivation"; with no change of flag it is a plain
    // "modification".
    const bool etaitActif = ancien.value(QStringLiteral("actif")).toLongLong() == 1;
    QString action = QStringLiteral("modification");
    QString description = QStringLiteral("Modification de l’établissement ");
    if (etaitActif != modifie.actif) {
        action = modifie.actif ? QStringLiteral("activation") : QStringLiteral("desactivation");
        description = modifie.actif ? QStringLiteral("Activation de l’établissement ")
                                    : QStringLiteral("Désactivation de l’établissement ");
    }
    // The name is trimmed here because `modifie` still holds the caller's text; the cleaned form
    // exists only in `ligne` and in the database.
    m_journal.enregistrerSilencieusement(action, description + modifie.nom.trimmed(),
                                         QStringLiteral("etablissements"),
                                         {QStringLiteral("etablissement"), etablissement.id, ancien, ligne});
}

} // namespace zelvan
