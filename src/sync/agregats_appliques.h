#pragma once

#include "core/database_executor.h"

#include <QString>
#include <QVariantMap>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvan {

// The record of the aggregates this device holds (`sync_sale_aggregates`): the copies of its
// own, written by the aggregate journal with their event id, and the pulled ones its
// projections applied, without one. A projection reads it to recognise a replay or its own
// aggregate coming back, and adds its row once the aggregate is applied.
class AgregatsAppliques {
public:
    struct Enregistrement {
        // The event this device sent it under; none for an aggregate pulled from another device.
        std::optional<QString> eventId;
        QString payload;
    };

    static std::optional<Enregistrement> lire(DatabaseExecutor& transaction, const QString& aggregateType,
                                              const QString& aggregateSyncId, qint64 entrepriseId,
                                              qint64 etablissementId);

    // Inserts the row of a pulled aggregate, its payload the validated map's text.
    static void enregistrer(DatabaseExecutor& transaction, const QString& aggregateType,
                            const QString& aggregateSyncId, const nlohmann::ordered_json& payload,
                            qint64 entrepriseId, qint64 etablissementId);

    // Replaces the payload of this device's own copy by the server's version of it once its
    // server figures are applied, so that the same version pulled again is recognised.
    static void remplacerPayload(DatabaseExecutor& transaction, const QString& aggregateType,
                                 const QString& aggregateSyncId, const nlohmann::ordered_json& payload,
                                 qint64 entrepriseId, qint64 etablissementId);
    // Forgets this device's copy of an aggregate the server refused and never held, so that
    // the same operation made again (a sale cancelled once more) is kept anew.
    static void oublier(DatabaseExecutor& transaction, const QString& aggregateType,
                        const QString& aggregateSyncId, qint64 entrepriseId, qint64 etablissementId);

    // The pulled data as JSON for the contracts, without the `eventId` the server may add
    // beside the payload (returned apart, for the recognition of this device's own aggregate).
    static nlohmann::ordered_json json(const QVariantMap& donnees, std::optional<QString>* eventId = nullptr);

    // One value of a validated payload as the database binds it: null when absent or null.
    static QVariant valeur(const nlohmann::ordered_json& objet, const char* cle);

    // The JSON text stored for a payload.
    static QString texte(const nlohmann::ordered_json& payload);
};

} // namespace zelvan
