#pragma once

#include "core/aggregate_writer.h"
#include "core/database_executor.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvan {

class Horloge;
class SynchronisationOutboxService;

// Hands a validated aggregate (a sale, a cancellation, a receivable event) to the outbox
// and keeps the device's own copy in `sync_sale_aggregates`, both in the caller's
// transaction, after everything else the operation writes.
class SyncAggregateJournal : public AggregateWriter {
public:
    SyncAggregateJournal(SynchronisationOutboxService& outbox, Horloge& horloge);

    // Enqueues a "create" event whose entity id is the payload's `aggregateSyncId`, then
    // inserts the copy with the event id, or NULL when the outbox wrote nothing (local mode).
    // Returns that event id. A payload the outbox refuses, or a second copy of the same
    // aggregate, fails and so rolls the caller back. The payload is turned into text once, for
    // both rows; `contratVerifie` says the caller has already checked it against its contract,
    // so that the outbox does not check it again.
    std::optional<QString> enregistrer(DatabaseExecutor& transaction, const QString& aggregateType,
                                       const nlohmann::ordered_json& payload, qint64 entrepriseId,
                                       qint64 etablissementId, bool contratVerifie = false) override;
    // The same with the text the writer made; the aggregate type must travel whole.
    std::optional<QString> enregistrerTexte(DatabaseExecutor& transaction, const QString& aggregateType,
                                            const QString& aggregateSyncId, const QString& texte,
                                            qint64 entrepriseId, qint64 etablissementId) override;

private:
    void garderCopie(DatabaseExecutor& transaction, const QString& aggregateType,
                     const QString& aggregateSyncId, const std::optional<QString>& eventId,
                     const QString& texte, qint64 entrepriseId, qint64 etablissementId);

    SynchronisationOutboxService& m_outbox;
    Horloge& m_horloge;
};

} // namespace zelvan
