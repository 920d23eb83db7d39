#include "lan/lan_context_catalog.h"

#include "lan/lan_join_exception.h"

#include <QSet>

namespace zelvan {

namespace {

bool vide(const QString& texte) {
    return texte.trimmed().isEmpty();
}

} // namespace

LanContextCatalog::LanContextCatalog(QString serverId, QString deviceId, qint64 entrepriseId,
                                     QString entrepriseUuid, QString nomEntreprise,
                                     QList<LanEstablishmentContext> establishments)
    : m_serverId(std::move(serverId)), m_deviceId(std::move(deviceId)), m_entrepriseId(entrepriseId),
      m_entrepriseUuid(std::move(entrepriseUuid)), m_nomEntreprise(std::move(nomEntreprise)),
      m_establishments(std::move(establishments)) {
    bool coherent = !vide(m_serverId) && !vide(m_deviceId) && !vide(m_entrepriseUuid) &&
                    !vide(m_nomEntreprise) && m_entrepriseId > 0 && !m_establishments.isEmpty();
    QSet<qint64> ids;
    QSet<QString> uuids;
    QSet<QString> codes;
    for (const auto& e : m_establishments) {
        if (e.id <= 0 || vide(e.uuid) || vide(e.code) || vide(e.nom) || ids.contains(e.id) ||
            uuids.contains(e.uuid) || codes.contains(e.code))
            coherent = false;
        ids.insert(e.id);
        uuids.insert(e.uuid);
        codes.insert(e.code);
    }
    if (!coherent)
        throw LanJoinException(QStringLiteral("Conflit de contexte : catalogue incohérent ou ambigu."));
}

nlohmann::ordered_json LanContextCatalog::toJson() const {
    nlohmann::ordered_json json;
    json["serverId"] = m_serverId.toStdString();
    json["deviceId"] = m_deviceId.toStdString();
    json["entrepriseId"] = m_entrepriseId;
    json["entrepriseUuid"] = m_entrepriseUuid.toStdString();
    json["nomEntreprise"] = m_nomEntreprise.toStdString();
    auto liste = nlohmann::ordered_json::array();
    for (const auto& e : m_establishments) {
        nlohmann::ordered_json item;
        item["id"] = e.id;
        item["uuid"] = e.uuid.toStdString();
        item["code"] = e.code.toStdString();
        item["nom"] = e.nom.toStdString();
        liste.push_back(std::move(item));
    }
    json["establishments"] = std::move(liste);
    return json;
}

LanContextCatalog LanContextCatalog::fromJson(const nlohmann::ordered_json& json) {
    const auto refuser = [] {
        return LanJoinException(QStringLiteral("Conflit de contexte : catalogue invalide."));
    };
    const auto texte = [&](const nlohmann::ordered_json& objet, const char* cle) {
        const auto it = objet.find(cle);
        if (it == objet.end() || !it->is_string())
            throw refuser();
        return QString::fromStdString(it->get<std::string>());
    };
    const auto entier = [&](const nlohmann::ordered_json& objet, const char* cle) {
        const auto it = objet.find(cle);
        if (it == objet.end() || !it->is_number_integer())
            throw refuser();
        return it->get<qint64>();
    };
    if (!json.is_object())
        throw refuser();
    const auto liste = json.find("establishments");
    if (liste == json.end() || !liste->is_array())
        throw refuser();
    QList<LanEstablishmentContext> establishments;
    for (const auto& item : *liste) {
        if (!item.is_object())
            throw refuser();
        establishments << LanEstablishmentContext{entier(item, "id"), texte(item, "uuid"),
                                                  texte(item, "code"), texte(item, "nom")};
    }
    try {
        return LanContextCatalog(texte(json, "serverId"), texte(json, "deviceId"),
                                 entier(json, "entrepriseId"), texte(json, "entrepriseUuid"),
                                 texte(json, "nomEntreprise"), std::move(establishments));
    } catch (const LanJoinException&) {
        throw refuser();
    }
}

} // namespace zelvan
