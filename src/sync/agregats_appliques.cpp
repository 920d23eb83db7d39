#include "sync/agregats_appliques.h"

#include "core/format_error.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimeZone>

namespace zelvan {

std::optional<AgregatsAppliques::Enregistrement>
AgregatsAppliques::lire(DatabaseExecutor& transaction, const QString& aggregateType,
                        const QString& aggregateSyncId, qint64 entrepriseId, qint64 etablissementId) {
    std::optional<Enregistrement> trouve;
    transaction.rawQueryEach(
        QStringLiteral("SELECT eventId, payload FROM sync_sale_aggregates WHERE entrepriseId = ? AND "
                       "etablissementId = ? AND aggregateType = ? AND aggregateSyncId = ? LIMIT 1"),
        {entrepriseId, etablissementId, aggregateType, aggregateSyncId}, [&trouve](const SqlRowView& ligne) {
            Enregistrement e;
            if (!ligne.isNull(0) && !ligne.text(0).isEmpty())
                e.eventId = ligne.text(0);
            e.payload = ligne.text(1);
            trouve = e;
        });
    return trouve;
}

void AgregatsAppliques::enregistrer(DatabaseExecutor& transaction, const QString& aggregateType,
                                    const QString& aggregateSyncId, const nlohmann::ordered_json& payload,
                                    qint64 entrepriseId, qint64 etablissementId) {
    transaction.rawInsert(
        QStringLiteral(
            "INSERT INTO sync_sale_aggregates (aggregateType, aggregateSyncId, payload, appliedAtUtc, "
            "entrepriseId, etablissementId) VALUES (?, ?, ?, ?, ?, ?)"),
        {aggregateType, aggregateSyncId, texte(payload),
         QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), entrepriseId, etablissementId});
}

void AgregatsAppliques::remplacerPayload(DatabaseExecutor& transaction, const QString& aggregateType,
                                         const QString& aggregateSyncId,
                                         const nlohmann::ordered_json& payload, qint64 entrepriseId,
                                         qint64 etablissementId) {
    transaction.rawUpdate(
        QStringLiteral("UPDATE sync_sale_aggregates SET payload = ? WHERE entrepriseId = ? AND "
                       "etablissementId = ? AND aggregateType = ? AND aggregateSyncId = ?"),
        {texte(payload), entrepriseId, etablissementId, aggregateType, aggregateSyncId});
}

void AgregatsAppliques::oublier(DatabaseExecutor& transaction, const QString& aggregateType,
                                const QString& aggregateSyncId, qint64 entrepriseId, qint64 etablissementId) {
    transaction.rawUpdate(QStringLiteral("DELETE FROM sync_sale_aggregates WHERE entrepriseId = ? AND "
                                         "etablissementId = ? AND aggregateType = ? AND aggregateSyncId = ?"),
                          {entrepriseId, etablissementId, aggregateType, aggregateSyncId});
}

nlohmann::ordered_json AgregatsAppliques::json(const QVariantMap& donnees, std::optional<QString>* eventId) {
    QVariantMap copie = donnees;
    const QVariant evenement = copie.take(QStringLiteral("eventId"));
    if (eventId) {
        *eventId = evenement.isValid() && !evenement.isNull() ? std::optional<QString>(evenement.toString())
                                                              : std::nullopt;
    }
    const QByteArray texteJson = QJsonDocument::fromVariant(copie).toJson(QJsonDocument::Compact);
    auto resultat = nlohmann::ordered_json::parse(texteJson.constData(), nullptr, false);
    if (resultat.is_discarded() || !resultat.is_object())
        throw FormatError(QStringLiteral("Agrégat distant illisible."));
    return resultat;
}

QVariant AgregatsAppliques::valeur(const nlohmann::ordered_json& objet, const char* cle) {
    const auto it = objet.find(cle);
    if (it == objet.end() || it->is_null())
        return {};
    if (it->is_number_integer())
        return QVariant(it->get<qint64>());
    if (it->is_number())
        return QVariant(it->get<double>());
    if (it->is_boolean())
        return QVariant(it->get<bool>());
    if (it->is_string())
        return QVariant(QString::fromStdString(it->get<std::string>()));
    return QVariant(QString::fromStdString(it->dump()));
}

QString AgregatsAppliques::texte(const nlohmann::ordered_json& payload) {
    return QString::fromStdString(payload.dump());
}

} // namespace zelvan
