/*
 * Passes an aggregate to the outbox, then stores its text as the device's own copy. The order
 * matters: the copy's row carries the event id that the outbox call returns. Inventories take a
 * separate branch because they can be cut into pages, while their copy stays in one row. No method
 * here opens or commits a transaction.
 */
#include "sync/sync_aggregate_journal.h"

#include "core/horloge.h"
#include "sync/sync_inventory_aggregate.h"
#include "sync/sync_json_lecture.h"
#include "sync/sync_payload_builder.h"
#include "sync/synchronisation_outbox_service.h"

namespace zelvan {

SyncAggregateJournal::SyncAggregateJournal(SynchronisationOutboxService& outbox, Horloge& horloge)
    : m_outbox(outbox), m_horloge(horloge) {}

std::optional<QString> SyncAggregateJournal::enregistrer(DatabaseExecutor& transaction,
                                                         const QString& aggregateType,
                                                         const nlohmann::ordered_json& payload,
                                                         qint64 entrepriseId, qint64 etablissementId,
                                                         bool contratVerifie) {
    // Read from the payload itself, so that the outbox event and the copy are filed under the same
    // identifier.
    const QString aggregateSyncId = sync_json::texte(payload, "aggregateSyncId");
    if (aggregateType == SyncInventoryAggregate::entityType) {
        // A large inventory travels in pages: its lines are written once for all the texts.
        const SyncInventoryAggregate::Textes textes = SyncInventoryAggregate::textes(payload);
        // A single event id comes back whatever the number of pages, and it is the one the copy
        // refers to.
        const std::optional<QString> eventId = m_outbox.enqueueCreationInventaire(
            aggregateSyncId, entrepriseId, etablissementId, transaction, payload, textes, contratVerifie);
        // The copy takes the whole text, not the pages, so one row holds the complete inventory.
        garderCopie(transaction, aggregateType, aggregateSyncId, eventId, textes.entier, entrepriseId,
                    etablissementId);
        return eventId;
    }
    const QString texte = SyncPayloadBuilder::texte(payload);
    const std::optional<QString> eventId =
        m_outbox.enqueueCreation(aggregateSyncId, aggregateType, entrepriseId, etablissementId, transaction,
                                 payload, texte, contratVerifie);
    garderCopie(transaction, aggregateType, aggregateSyncId, eventId, texte, entrepriseId, etablissementId);
    return eventId;
}

// The text is not parsed here: the caller supplies the identifier apart and must give the one the
// text contains. There is no inventory branch either, so nothing is cut into pages on this path.
std::optional<QString> SyncAggregateJournal::enregistrerTexte(DatabaseExecutor& transaction,
                                                              const QString& aggregateType,
                                                              const QString& aggregateSyncId,
                                                              const QString& texte, qint64 entrepriseId,
                                                              qint64 etablissementId) {
    const std::optional<QString> eventId = m_outbox.enqueueCreationTexte(
        aggregateSyncId, aggregateType, entrepriseId, etablissementId, transaction, texte);
    garderCopie(transaction, aggregateType, aggregateSyncId, eventId, texte, entrepriseId, etablissementId);
    return eventId;
}

void SyncAggregateJournal::garderCopie(DatabaseExecutor& transaction, const QString& aggregateType,
                                       const QString& aggregateSyncId, const std::optional<QString>& eventId,
                                       const QString& texte, qint64 entrepriseId, qint64 etablissementId) {
    // A plain INSERT without a conflict clause, so a constraint violation fails instead of being
    // skipped. The table serves several aggregate types despite its name, and aggregateType tells
    // them apart. An empty QVariant is what stores NULL when there is no event.
    transaction.rawInsert(
        QStringLiteral("INSERT INTO sync_sale_aggregates (aggregateType, aggregateSyncId, eventId, payload, "
                       "appliedAtUtc, entrepriseId, etablissementId) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {aggregateType, aggregateSyncId, eventId ? QVariant(*eventId) : QVariant(), texte,
         m_horloge.texteUtc(), entrepriseId, etablissementId});
}

} // namespace zelvan
