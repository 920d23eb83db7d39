#pragma once

#include "core/database_executor.h"
#include "sync/sync_remote_change.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace zelvan {

// The values of one pulled change of a plain entity of the registry, checked before any
// statement is built: every key must be a field of the type's constant set (the only column
// names that ever reach SQL), the sender's local ids are never copied, and the identity and
// the dependencies are resolved on this device. The owners' projections write the row from
// these values with their own statements; this only reads.
struct ValeursEntiteEntrante {
    // Column name to value: the key column, the
    // business fields the change carries (absent ones are left out, so an update keeps the
    // local values), the resolved `entrepriseId`/`produitId` and, for a type scoped to an
    // establishment, this device's two ids. Never `id`.
    QVariantMap valeurs;
    // The filter that finds the local row: "<keyColumn> = ?" and, for a scoped type,
    // "entrepriseId = ? AND etablissementId = ? AND " before it.
    QString filtre;
    QVariantList arguments;

    // Throws ZelvanException with the sentence a conflict shows: a key outside the type's
    // fields, a sync id other than the entity id, a blank name, a missing enterprise or
    // product, a setting that does not travel.
    static ValeursEntiteEntrante valider(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                         qint64 entrepriseId, qint64 etablissementId);
    // Only the keys of the type's set: the check that runs before any other work.
    static void verifierCles(const SyncRemoteChange& changement);
    // The filter alone, for a delete.
    static ValeursEntiteEntrante filtrePour(const SyncRemoteChange& changement, qint64 entrepriseId,
                                            qint64 etablissementId);

    static QString messageChampsInterdits() {
        return QStringLiteral("Payload distant contient des champs interdits.");
    }
    static QString messageIdentifiantIncoherent() {
        return QStringLiteral("Identifiant distant incohérent.");
    }
    static QString messageNomObligatoire() { return QStringLiteral("Nom distant obligatoire."); }
    static QString messageEntrepriseAbsente() {
        return QStringLiteral("Dépendance entreprise distante absente.");
    }
    static QString messageProduitAbsent() { return QStringLiteral("Dépendance produit distante absente."); }
    static QString messageParametreRefuse() { return QStringLiteral("Paramètre distant non autorisé."); }
};

// The settings a shop shares between its devices; every other key stays on its device.
const QStringList& parametresPartages();

} // namespace zelvan
