#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

namespace zelvan {

// One establishment a paired device may use, with the principal device's id.
struct LanEstablishmentContext {
    qint64 id = 0;
    QString uuid;
    QString code;
    QString nom;

    bool operator==(const LanEstablishmentContext&) const = default;
};

// The enterprise and establishments a paired device may use, as the principal device answers
// them. Only sound catalogues exist: the constructor refuses an incoherent one.
class LanContextCatalog {
public:
    // Throws LanJoinException "Conflit de contexte : catalogue incohérent ou ambigu." when a
    // text is blank, an id is not above 0, the list is empty, or two establishments share an
    // id, a uuid or a code.
    LanContextCatalog(QString serverId, QString deviceId, qint64 entrepriseId, QString entrepriseUuid,
                      QString nomEntreprise, QList<LanEstablishmentContext> establishments);

    const QString& serverId() const { return m_serverId; }
    const QString& deviceId() const { return m_deviceId; }
    qint64 entrepriseId() const { return m_entrepriseId; }
    const QString& entrepriseUuid() const { return m_entrepriseUuid; }
    const QString& nomEntreprise() const { return m_nomEntreprise; }
    const QList<LanEstablishmentContext>& establishments() const { return m_establishments; }

    // {"serverId", "deviceId", "entrepriseId", "entrepriseUuid", "nomEntreprise",
    //  "establishments": [{"id", "uuid", "code", "nom"}]}
    nlohmann::ordered_json toJson() const;
    // Any defect, the constructor's included, throws LanJoinException
    // "Conflit de contexte : catalogue invalide.".
    static LanContextCatalog fromJson(const nlohmann::ordered_json& json);

    bool operator==(const LanContextCatalog&) const = default;

private:
    QString m_serverId;
    QString m_deviceId;
    qint64 m_entrepriseId = 0;
    QString m_entrepriseUuid;
    QString m_nomEntreprise;
    QList<LanEstablishmentContext> m_establishments;
};

} // namespace zelvan
