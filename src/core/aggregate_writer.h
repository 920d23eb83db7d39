#pragma once

#include "core/database_executor.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvan {

// Where business services hand a validated aggregate (a sale, a cancellation, a receivable
// event) for synchronisation, inside their own transaction and after everything else they
// write; the synchronisation journal implements it. Returns the outbox event id, or nothing
// when the device does not synchronise. A failure is thrown and so rolls the caller back.
class AggregateWriter {
public:
    virtual ~AggregateWriter() = default;
    // `contratVerifie`: the caller has already checked the payload against its contract.
    virtual std::optional<QString> enregistrer(DatabaseExecutor& transaction, const QString& aggregateType,
                                               const nlohmann::ordered_json& payload, qint64 entrepriseId,
                                               qint64 etablissementId, bool contratVerifie = false) = 0;
    // The same for an aggregate its writer has already checked and turned into its JSON text
    // (a sale written in one pass): the text is stored as given.
    virtual std::optional<QString> enregistrerTexte(DatabaseExecutor& transaction,
                                                    const QString& aggregateType,
                                                    const QString& aggregateSyncId, const QString& texte,
                                                    qint64 entrepriseId, qint64 etablissementId) = 0;
};

} // namespace zelvan
