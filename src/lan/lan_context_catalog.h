#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

namespace zelvan {

// One establishment a paired device may use.
struct LanEstablishmentContext {
    qint64 id = 0;
    QString uuid;
    QString code;
    QString nom;
};

// The enterprise and establishments a paired device may use, as the contexts route hands them
// out. Built only whole and consistent: the constructor refuses an ambiguous catalogue.
class LanContextCatalog {
public:
    // Throws LanJoinException "Conflit de contexte : catalogue incohérent ou ambigu.".
    LanContextCatalog(QString serverId, QString deviceId, qint64 entrepriseId, QString entrepriseUuid,
                      QString nomEntreprise, QList<LanEstablishmentContext> establishments);

    const QString& serverId() const { return m_serverId; }
    const QString& deviceId() const { return m_deviceId; }
    qint64 entrepriseId() const { return m_entrepriseId; }
    const QString& entrepriseUuid() const { return m_entrepriseUuid; }
    const QString& nomEntreprise() const { return m_nomEntreprise; }
    const QList<LanEstablishmentContext>& establishments() const { return m_establishments; }

    nlohmann::ordered_json toJson() const;
    // Throws LanJoinException "Conflit de contexte : catalogue invalide." for any fault.
    static LanContextCatalog fromJson(const nlohmann::ordered_json& json);

private:
    QString m_serverId;
    QString m_deviceId;
    qint64 m_entrepriseId;
    QString m_entrepriseUuid;
    QString m_nomEntreprise;
    QList<LanEstablishmentContext> m_establishments;
};

} // namespace zelvan
