#include "sync/sync_entity_registry.h"

#include "core/zelvan_exception.h"

#include <algorithm>

namespace zelvan {

const QList<SyncEntityDefinition>& SyncEntityRegistry::entries() {
    static const QList<SyncEntityDefinition> definitions{
        {QStringLiteral("enterprise"),
         QStringLiteral("entreprises"),
         QStringLiteral("uuid"),
         // The logo path stays on the device: it names a local file.
         {QStringLiteral("uuid"), QStringLiteral("raisonSociale"), QStringLiteral("nomCommercial"),
          QStringLiteral("niu"), QStringLiteral("rccm"), QStringLiteral("telephone"), QStringLiteral("email"),
          QStringLiteral("siteWeb"), QStringLiteral("adresse"), QStringLiteral("ville"),
          QStringLiteral("pays"), QStringLiteral("devise"), QStringLiteral("fuseauHoraire"),
          QStringLiteral("actif"), QStringLiteral("dateCreation"), QStringLiteral("dateModification")},
         10,
         false},
        {QStringLiteral("establishment"),
         QStringLiteral("etablissements"),
         QStringLiteral("uuid"),
         // `entrepriseUuid` is not a column: senders add it so that the receiver finds the
         // enterprise by its identity.
         {QStringLiteral("uuid"), QStringLiteral("entrepriseUuid"), QStringLiteral("code"),
          QStringLiteral("nom"), QStringLiteral("adresse"), QStringLiteral("telephone"),
          QStringLiteral("email"), QStringLiteral("responsable"), QStringLiteral("principal"),
          QStringLiteral("actif"), QStringLiteral("dateCreation"), QStringLiteral("dateModification")},
         20,
         false},
        {QStringLiteral("businessSetting"),
         QStringLiteral("parametres"),
         QStringLiteral("cle"),
         {QStringLiteral("cle"), QStringLiteral("valeur"), QStringLiteral("dateModification")},
         30,
         false},
    };
    return definitions;
}

const SyncEntityDefinition& SyncEntityRegistry::definition(const QString& entityType) {
    for (const auto& d : entries())
        if (d.entityType == entityType)
            return d;
    throw StateError(QStringLiteral("Type d’entité synchronisée inconnu : %1").arg(entityType));
}

bool SyncEntityRegistry::supports(const QString& entityType) {
    return std::any_of(entries().cbegin(), entries().cend(),
                       [&](const SyncEntityDefinition& d) { return d.entityType == entityType; });
}

QStringList SyncEntityRegistry::orderedTypes() {
    QList<SyncEntityDefinition> triees = entries();
    std::stable_sort(
        triees.begin(), triees.end(),
        [](const SyncEntityDefinition& a, const SyncEntityDefinition& b) { return a.order < b.order; });
    QStringList types;
    for (const auto& d : triees)
        types << d.entityType;
    return types;
}

} // namespace zelvan
