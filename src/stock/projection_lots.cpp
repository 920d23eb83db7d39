/*
 * Brings a pulled lot change into the local lots table, inside the caller's transaction. A delete
 * removes the row; any other operation inserts or updates it, found by sync id within its
 * enterprise and establishment. These statements write descriptive columns only, and the quantity
 * is set afterwards through FiguresServeur, just when appliquerStock is false. That order matters,
 * since the quantity step looks the lot up by sync id and needs the row to exist.
 */
#include "stock/projection_lots.h"

#include "core/horloge.h"
#include "core/zelvan_exception.h"
#include "stock/figures_serveur.h"
#include "sync/valeurs_entite_entrante.h"

#include <algorithm>

#include <array>

namespace zelvan {

namespace {

// The lot's own columns a pulled row may set; `quantiteDisponible`, its twin and `statut`
// belong to the lot primitive.
constexpr std::array<const char*, 7> kChamps{"numeroLot", "dateEntree",   "dateFabrication", "datePeremption",
                                             "prixAchat", "dateCreation", "dateModification"};

} // namespace

void ProjectionLots::appliquerDansTransaction(DatabaseExecutor& transaction,
                                              const SyncRemoteChange& changement, qint64 entrepriseId,
                                              qint64 etablissementId, bool appliquerStock) {
    // Handled before validation because a delete needs nothing but the sync id. A lot that is not
    // here matches no row, which is not an error.
    if (changement.operation == SyncOperation::Delete) {
        transaction.rawDelete(
            QStringLiteral("DELETE FROM lots WHERE entrepriseId = ? AND etablissementId = ? AND "
                           "syncId = ?"),
            {entrepriseId, etablissementId, changement.entityId});
        return;
    }
    const ValeursEntiteEntrante valeurs =
        ValeursEntiteEntrante::valider(transaction, changement, entrepriseId, etablissementId);
    const QVariant produitId = valeurs.valeurs.value(QStringLiteral("produitId"));
    const auto id = transaction.scalar(
        QStringLiteral(
            "SELECT id FROM lots WHERE entrepriseId = ? AND etablissementId = ? AND syncId = ? LIMIT 1"),
        {entrepriseId, etablissementId, changement.entityId});
    if (!id) {
        // The values are positional: sync id, product, the seven kChamps in their declared order,
        // then the two context ids, eleven in all. Reordering kChamps means reordering the columns
        // of both statements below. COALESCE turns a null purchase price into 0 for a new lot.
        QVariantList arguments{changement.entityId, produitId};
        for (const char* champ : kChamps)
            arguments << valeurs.valeurs.value(QLatin1String(champ));
        arguments << entrepriseId << etablissementId;
        transaction.rawInsert(QStringLiteral("INSERT INTO lots (syncId, produitId, numeroLot, dateEntree, "
                                             "dateFabrication, datePeremption, prixAchat, dateCreation, "
                                             "dateModification, entrepriseId, etablissementId) "
                                             "VALUES (?, ?, ?, ?, ?, ?, COALESCE(?, 0), ?, ?, ?, ?)"),
                              arguments);
        fixerQuantiteInitiale(transaction, changement, entrepriseId, etablissementId, appliquerStock);
        return;
    }
    // A field the change does not carry keeps its local value.
    QVariantList arguments{produitId};
    // Each field binds two values, a "carried" flag and the value, to feed its CASE. The flag
    // tells an absent field, which keeps the local value, from one carried as null, which replaces
    // it. With the product first and the id last, that makes 16 bindings.
    for (const char* champ : kChamps) {
        const QString cle = QLatin1String(champ);
        arguments << valeurs.valeurs.contains(cle) << valeurs.valeurs.value(cle);
    }
    arguments << id->toLongLong();
    transaction.rawUpdate(QStringLiteral("UPDATE lots SET produitId = ?, "
                                         "numeroLot = CASE WHEN ? THEN ? ELSE numeroLot END, "
                                         "dateEntree = CASE WHEN ? THEN ? ELSE dateEntree END, "
                                         "dateFabrication = CASE WHEN ? THEN ? ELSE dateFabrication END, "
                                         "datePeremption = CASE WHEN ? THEN ? ELSE datePeremption END, "
                                         "prixAchat = CASE WHEN ? THEN ? ELSE prixAchat END, "
                                         "dateCreation = CASE WHEN ? THEN ? ELSE dateCreation END, "
                                         "dateModification = CASE WHEN ? THEN ? ELSE dateModification END "
                                         "WHERE id = ?"),
                          arguments);
    fixerQuantiteInitiale(transaction, changement, entrepriseId, etablissementId, appliquerStock);
}

void ProjectionLots::fixerQuantiteInitiale(DatabaseExecutor& transaction, const SyncRemoteChange& changement,
                                           qint64 entrepriseId, qint64 etablissementId, bool appliquerStock) {
    // A first snapshot carries no operation: the lot takes the server's quantity through the
    // lot primitive, this device's unacknowledged operations on top. Afterwards only the
    // operations move it.
    if (appliquerStock)
        return;
    bool nombre = false;
    // A missing or non-numeric quantity clears the flag and leaves the lot's quantity alone, while
    // a carried 0 is a real figure and is applied.
    const double figure = changement.data.value(QStringLiteral("quantiteDisponible")).toDouble(&nombre);
    if (!nombre)
        return;
    // Looked up again by sync id, so that the insert and update paths can both call this method
    // without handing over an id.
    const auto id = transaction.scalar(
        QStringLiteral(
            "SELECT id FROM lots WHERE entrepriseId = ? AND etablissementId = ? AND syncId = ? LIMIT 1"),
        {entrepriseId, etablissementId, changement.entityId});
    if (!id)
        return;
    // A negative server figure is raised to 0 first. A refusal throws instead of returning, so
    // that the row written just before is not kept without its quantity.
    if (!FiguresServeur::fixerLot(transaction, id->toLongLong(), std::nullopt, changement.entityId,
                                  std::max(figure, 0.0), entrepriseId, etablissementId,
                                  m_horloge.maintenant(), m_horloge.texteLocal(), QString()))
        throw ZelvanException(QStringLiteral("Projection de lot distante non appliquee."));
}

} // namespace zelvan
