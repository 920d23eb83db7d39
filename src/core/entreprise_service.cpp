/*
 * Lists, adds and edits enterprises over the shared database handle. A write checks the
 * permission, validates, stamps the dates from the injected clock, then runs its statements in one
 * transaction; the journal entry is made only once that transaction has returned. An edit also
 * resolves the active context inside the transaction and queues an outbox entry when the edited
 * enterprise is the active one. Errors inside the transaction block are thrown out of it, so
 * neither the journal call nor the return is reached.
 */
#include "core/entreprise_service.h"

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

// The collaborators are kept as references, not owned: each must outlive this service.
EntrepriseService::EntrepriseService(DatabaseHelper& databaseHelper,
                                     PermissionAuthorizer& permissionAuthorizer,
                                     EnterpriseContextService& contexte, AuditWriter& journal,
                                     OutboxWriter& outbox, Horloge& horloge)
    : m_db(databaseHelper), m_authorizer(permissionAuthorizer), m_contexte(contexte), m_journal(journal),
      m_outbox(outbox), m_horloge(horloge) {}

EntrepriseService::~EntrepriseService() = default;

// One name is enough: a blank legal name with the trade name "Soleil" passes, while "" with "   "
// is refused. It runs before any database access, on the texts as given by the caller.
void EntrepriseService::valider(const Entreprise& entreprise) {
    if (entreprise.raisonSociale.trimmed().isEmpty() && entreprise.nomCommercial.trimmed().isEmpty()) {
        throw ArgumentError(QStringLiteral("La raison sociale ou le nom commercial est obligatoire."));
    }
}

// Asks for no permission, unlike the writes. Sorting on actif DESC puts 1 before 0. A row that
// fromMap cannot read makes the whole call throw instead of being left out of the list.
QList<Entreprise> EntrepriseService::recupererEntreprises() {
    QueryOptions options;
    options.orderBy = QStringLiteral("actif DESC, nomCommercial COLLATE NOCASE");
    QList<Entreprise> entreprises;
    for (const auto& ligne : m_db.database()->query(QStringLiteral("entreprises"), options)) {
        entreprises << Entreprise::fromMap(ligne);
    }
    return entreprises;
}

Entreprise EntrepriseService::ajouterEntreprise(const Entreprise& entreprise) {
    m_authorizer.exiger(kModifier);
    valider(entreprise);
    Entreprise nouvelle = entreprise;
    const QDateTime maintenant = m_horloge.maintenant();
    // An id supplied by the caller is dropped so that the insert creates a new row. A uuid
    // supplied by the caller is kept, trimmed, and one is generated only when it is blank. Both
    // dates receive the same instant, whatever the caller had set.
    nouvelle.id.reset();
    nouvelle.uuid = entreprise.uuid.trimmed().isEmpty() ? genererUuidLocal() : entreprise.uuid.trimmed();
    nouvelle.dateCreation = maintenant;
    nouvelle.dateModification = maintenant;
    // The result is the row as stored (texts trimmed), read back in the same transaction.
    nouvelle = m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const qint64 id = txn.insert(QStringLiteral("entreprises"), nouvelle.toMap());
        // Should the read-back find nothing, value_or gives an empty row, and fromMap then throws
        // for the missing uuid; a half-filled enterprise is never returned.
        return Entreprise::fromMap(
            txn.firstRow(QStringLiteral("SELECT * FROM entreprises WHERE id = ? LIMIT 1"), {id})
                .value_or(SqlRow()));
    });
    // Here `nouvelle` is already the stored copy, so the journal shows the new id and the cleaned
    // texts. The nullopt stands for the previous state, which a creation does not have.
    m_journal.enregistrerSilencieusement(
        QStringLiteral("creation"), QStringLiteral("Création de l’entreprise ") + nouvelle.nomAffiche(),
        QStringLiteral("entreprises"),
        {QStringLiteral("entreprise"), nouvelle.id, std::nullopt, nouvelle.toMap()});
    return nouvelle;
}

void EntrepriseService::modifierEntreprise(const Entreprise& entreprise) {
    m_authorizer.exiger(kModifier);
    if (!entreprise.id) {
        throw ArgumentError(QStringLiteral("Entreprise invalide."));
    }
    valider(entreprise);
    Entreprise modifiee = entreprise;
    modifiee.dateModification = m_horloge.maintenant();
    QVariantMap ligne = modifiee.toMap();
    // The identity and the creation date are taken out of the update, so whatever the caller put
    // in uuid or dateCreation is ignored. Every other column is overwritten, so the caller must
    // pass a complete Entreprise, not just the changed fields.
    ligne.remove(QStringLiteral("id"));
    ligne.remove(QStringLiteral("uuid"));
    ligne.remove(QStringLiteral("dateCreation"));

    // The block returns the row as it was before the update, which the journal needs after the
    // commit. That is why the first read must come before the update.
    const QVariantMap ancienne = m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const auto avant =
            txn.firstRow(QStringLiteral("SELECT * FROM entreprises WHERE id = ? LIMIT 1"), {*entreprise.id});
        // An unknown id updates 0 rows and throws, which leaves the transaction block before
        // anything is queued.
        if (txn.update(QStringLiteral("entreprises"), ligne, QStringLiteral("id = ?"), {*entreprise.id}) !=
                1 ||
            !avant) {
            throw StateError(QStringLiteral("Entreprise introuvable."));
        }
        // Resolved after the update and on the same executor, so the context is judged on the new
        // value of `actif`. The resolution can write back a fallback pair, and it throws
        // StateError when no pair can be found, which ends the edit as well.
        const EnterpriseContext actif = m_contexte.exigerAvecExecutor(txn);
        if (actif.entrepriseId() == *entreprise.id) {
            // Read again after the update so that the queued entry carries the full stored row,
            // including the uuid and dateCreation that `ligne` no longer holds.
            const auto stockee = txn.firstRow(
                QStringLiteral("SELECT * FROM entreprises WHERE id = ? LIMIT 1"), {*entreprise.id});
            if (!stockee) {
                throw StateError(QStringLiteral("Entreprise introuvable."));
            }
            m_outbox.enqueue(stockee->value(QStringLiteral("uuid")).toString(), QStringLiteral("enterprise"),
                             actif.entrepriseId(), actif.etablissementId(), txn, SyncOperation::Update,
                             *stockee);
        }
        return *avant;
    });

    // The action depends on the transition, not on the new value alone: stored 1 with a new value
    // of false gives "desactivation", stored 0 with true gives "activation", and an unchanged flag
    // stays "modification" even if other columns changed.
    const bool etaitActive = ancienne.value(QStringLiteral("actif")).toLongLong() == 1;
    QString action = QStringLiteral("modification");
    QString description = QStringLiteral("Modification de l’entreprise ");
    if (etaitActive != modifiee.actif) {
        action = modifiee.actif ? QStringLiteral("activation") : QStringLiteral("desactivation");
        description = modifiee.actif ? QStringLiteral("Activation de l’entreprise ")
                                     : QStringLiteral("Désactivation de l’entreprise ");
    }
    // The old state is the full row, while the new state holds only the columns written, without
    // id, uuid and dateCreation.
    m_journal.enregistrerSilencieusement(action, description + modifiee.nomAffiche(),
                                         QStringLiteral("entreprises"),
                                         {QStringLiteral("entreprise"), entreprise.id, ancienne, ligne});
}

} // namespace zelvan
