/*
 * Applies changes pulled from another device to the enterprise, establishment and settings tables,
 * inside a transaction the caller owns. The first two share one delete-or-upsert routine and add a
 * guard before it; settings go through the settings store instead. A refusal is thrown before
 * anything is written for that change, and it is up to the caller to roll back or go on. The last
 * flag, about stock, is left unnamed because none of these three uses it.
 */
#include "core/projections_socle.h"

#include "core/horloge.h"
#include "core/settings_store.h"
#include "core/zelvan_exception.h"
#include "sync/valeurs_entite_entrante.h"

namespace zelvan {

namespace {

// `table` is one of this file's constants; the columns come from the synchronised fields.
void ecrireLigne(DatabaseExecutor& transaction, const QString& table, const SyncRemoteChange& changement,
                 qint64 entrepriseId, qint64 etablissementId) {
    // A delete needs only this key filter, so it is built first and the field validation below is
    // skipped for deletes.
    const ValeursEntiteEntrante cle =
        ValeursEntiteEntrante::filtrePour(changement, entrepriseId, etablissementId);
    if (changement.operation == SyncOperation::Delete) {
        transaction.remove(table, cle.filtre, cle.arguments);
        return;
    }
    const ValeursEntiteEntrante valeurs =
        ValeursEntiteEntrante::valider(transaction, changement, entrepriseId, etablissementId);
    // An existing row is updated in place, which keeps it as the same row for those that refer to
    // it; replacing it would delete and insert it again.
    const bool present =
        transaction
            .scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(table, cle.filtre), cle.arguments)
            .has_value();
    if (present)
        transaction.update(table, valeurs.valeurs, cle.filtre, cle.arguments);
    else
        transaction.insert(table, valeurs.valeurs);
}

} // namespace

void ProjectionEntreprises::appliquerDansTransaction(DatabaseExecutor& transaction,
                                                     const SyncRemoteChange& changement, qint64 entrepriseId,
                                                     qint64 etablissementId, bool) {
    // Every row of the device hangs on its enterprise: a pulled delete never takes the one
    // this device works in, with its whole history.
    if (changement.operation == SyncOperation::Delete &&
        transaction.scalar(QStringLiteral("SELECT 1 FROM entreprises WHERE uuid = ? AND id = ?"),
                           {changement.entityId, entrepriseId}))
        throw ZelvanException(QStringLiteral("Suppression distante du contexte actif refusée."));
    ecrireLigne(transaction, QStringLiteral("entreprises"), changement, entrepriseId, etablissementId);
}

void ProjectionEtablissements::appliquerDansTransaction(DatabaseExecutor& transaction,
                                                        const SyncRemoteChange& changement,
                                                        qint64 entrepriseId, qint64 etablissementId, bool) {
    // Both conditions must match: deleting establishment 3 is refused while the device works in 3,
    // but goes on to the shared routine while it works in 2.
    if (changement.operation == SyncOperation::Delete &&
        transaction.scalar(QStringLiteral("SELECT 1 FROM etablissements WHERE uuid = ? AND id = ?"),
                           {changement.entityId, etablissementId}))
        throw ZelvanException(QStringLiteral("Suppression distante du contexte actif refusée."));
    ecrireLigne(transaction, QStringLiteral("etablissements"), changement, entrepriseId, etablissementId);
}

void ProjectionParametres::appliquerDansTransaction(DatabaseExecutor& transaction,
                                                    const SyncRemoteChange& changement, qint64 entrepriseId,
                                                    qint64 etablissementId, bool) {
    if (changement.operation == SyncOperation::Delete) {
        // Deletes do not pass through valider(), so the list of shared keys has to be checked
        // here.
        if (!parametresPartages().contains(changement.entityId))
            throw ZelvanException(ValeursEntiteEntrante::messageParametreRefuse());
        SettingsStore::supprimer(transaction, {changement.entityId});
        return;
    }
    const ValeursEntiteEntrante valeurs =
        ValeursEntiteEntrante::valider(transaction, changement, entrepriseId, etablissementId);
    // A change without this field gives an invalid QVariant, and the local clock then supplies the
    // date.
    const QVariant date = valeurs.valeurs.value(QStringLiteral("dateModification"));
    SettingsStore::ecrire(transaction, changement.entityId,
                          valeurs.valeurs.value(QStringLiteral("valeur")).toString(),
                          date.isNull() || !date.isValid() ? m_horloge.texteLocal() : date.toString());
}

} // namespace zelvan
