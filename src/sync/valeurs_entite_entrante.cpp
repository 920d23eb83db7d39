/*
 * Turns one pulled change into column values and a filter for the local row. valider runs the
 * whole path: the keys first, then the sync id, the filter from filtrePour, the values, and last
 * the lookups that swap a sender's uuid or sync id for a local id. A failed check throws, so the
 * caller gets a complete result or none.
 */
#include "sync/valeurs_entite_entrante.h"

#include "core/zelvan_exception.h"
#include "sync/sync_entity_registry.h"
#include "sync/sync_payload_builder.h"

namespace zelvan {

const QStringList& parametresPartages() {
    static const QStringList cles{
        QStringLiteral("boutique.nom"),       QStringLiteral("boutique.responsable"),
        QStringLiteral("boutique.telephone"), QStringLiteral("boutique.adresse"),
        QStringLiteral("boutique.email"),     QStringLiteral("boutique.numeroFiscal"),
        QStringLiteral("devise.code")};
    return cles;
}

// One foreign key refuses the whole change rather than being dropped from it. A change with no
// data passes, having no key to check.
void ValeursEntiteEntrante::verifierCles(const SyncRemoteChange& changement) {
    const QStringList permis = SyncPayloadBuilder::inboundFieldsFor(changement.entityType);
    for (auto it = changement.data.cbegin(); it != changement.data.cend(); ++it) {
        if (!permis.contains(it.key()))
            throw ZelvanException(messageChampsInterdits());
    }
}

ValeursEntiteEntrante ValeursEntiteEntrante::filtrePour(const SyncRemoteChange& changement,
                                                        qint64 entrepriseId, qint64 etablissementId) {
    const SyncEntityDefinition& definition = SyncEntityRegistry::definition(changement.entityType);
    ValeursEntiteEntrante resultat;
    // The key column is one of the registry's constants, never the sender's text.
    if (definition.establishmentScoped) {
        // The arguments must keep the order of the placeholders: enterprise, establishment, then
        // entity id. Only the column name goes through arg(); the values stay bound.
        resultat.filtre =
            QStringLiteral("entrepriseId = ? AND etablissementId = ? AND %1 = ?").arg(definition.keyColumn);
        resultat.arguments = {entrepriseId, etablissementId, changement.entityId};
    } else {
        resultat.filtre = QStringLiteral("%1 = ?").arg(definition.keyColumn);
        resultat.arguments = {changement.entityId};
    }
    return resultat;
}

ValeursEntiteEntrante ValeursEntiteEntrante::valider(DatabaseExecutor& transaction,
                                                     const SyncRemoteChange& changement, qint64 entrepriseId,
                                                     qint64 etablissementId) {
    verifierCles(changement);
    const QString& type = changement.entityType;
    const SyncEntityDefinition& definition = SyncEntityRegistry::definition(type);
    const QVariant syncId = changement.data.value(QStringLiteral("syncId"));
    // A missing or null sync id is accepted, since entityId already carries the identity; "A" sent
    // for entity "B" is refused.
    if (!syncId.isNull() && syncId.isValid() && syncId.toString() != changement.entityId)
        throw ZelvanException(messageIdentifiantIncoherent());

    ValeursEntiteEntrante resultat = filtrePour(changement, entrepriseId, etablissementId);
    const QStringList metier = SyncPayloadBuilder::businessFieldsFor(type);
    for (const QString& champ : metier) {
        if (changement.data.contains(champ))
            resultat.valeurs.insert(champ, changement.data.value(champ));
    }
    // Inserted after the business fields, so that the checked entity id replaces whatever the
    // change carried under this column.
    resultat.valeurs.insert(definition.keyColumn, changement.entityId);
    if (definition.establishmentScoped) {
        resultat.valeurs.insert(QStringLiteral("entrepriseId"), entrepriseId);
        resultat.valeurs.insert(QStringLiteral("etablissementId"), etablissementId);
    }

    if (type == QLatin1String("establishment")) {
        // take() removes the uuid from the values, leaving only the local id set below.
        const QVariant uuid = resultat.valeurs.take(QStringLiteral("entrepriseUuid"));
        const auto id = transaction.scalar(
            QStringLiteral("SELECT id FROM entreprises WHERE uuid = ? LIMIT 1"), {uuid.toString()});
        // An empty uuid is refused even if a local row matches it.
        if (!id || uuid.toString().isEmpty())
            throw ZelvanException(messageEntrepriseAbsente());
        resultat.valeurs.insert(QStringLiteral("entrepriseId"), id->toLongLong());
    }
    if (type == QLatin1String("productCode") || type == QLatin1String("batch")) {
        const QVariant produit = resultat.valeurs.take(QStringLiteral("produitSyncId"));
        // Both ids are in the lookup, so a product of another establishment with the same sync id
        // does not match.
        const auto id =
            transaction.scalar(QStringLiteral("SELECT id FROM produits WHERE entrepriseId = ? AND "
                                              "etablissementId = ? AND syncId = ? LIMIT 1"),
                               {entrepriseId, etablissementId, produit.toString()});
        if (!id)
            throw ZelvanException(messageProduitAbsent());
        resultat.valeurs.insert(QStringLiteral("produitId"), id->toLongLong());
    }
    // For a setting the entity id is its key: "devise.code" passes, a key outside the list throws.
    if (type == QLatin1String("businessSetting") && !parametresPartages().contains(changement.entityId))
        throw ZelvanException(messageParametreRefuse());
    // Tests the change, not the collected values: a type that has a name must send it each time,
    // since an absent "nom" reads as empty text and is refused like "   ".
    if (metier.contains(QStringLiteral("nom")) &&
        changement.data.value(QStringLiteral("nom")).toString().trimmed().isEmpty())
        throw ZelvanException(messageNomObligatoire());
    return resultat;
}

} // namespace zelvan
