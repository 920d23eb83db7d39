/*
 * Builds a validated catalogue of an enterprise and its establishments, and carries it to and from
 * JSON. Reading goes through two field readers that check a value's presence and type, then
 * through the constructor, which checks blanks, ids and duplicates, so a catalogue read from JSON
 * meets the same rules as one built from database rows. A defect met while reading ends in one
 * message, whichever step found it.
 */
#include "lan/lan_context_catalog.h"

#include "lan/lan_join_exception.h"

#include <QSet>

namespace zelvan {

namespace {

bool vide(const QString& texte) {
    return texte.trimmed().isEmpty();
}

QString texteExige(const nlohmann::ordered_json& objet, const char* cle) {
    const auto it = objet.find(cle);
    if (it == objet.end() || !it->is_string())
        throw LanJoinException(QStringLiteral("Conflit de contexte : catalogue invalide."));
    return QString::fromStdString(it->get<std::string>());
}

// An id written as 3.0 or "3" is refused: only a JSON integer passes. Its sign is left to the
// constructor, which wants ids above 0.
qint64 entierExige(const nlohmann::ordered_json& objet, const char* cle) {
    const auto it = objet.find(cle);
    if (it == objet.end() || !it->is_number_integer())
        throw LanJoinException(QStringLiteral("Conflit de contexte : catalogue invalide."));
    return it->get<qint64>();
}

} // namespace

LanContextCatalog::LanContextCatalog(QString serverId, QString deviceId, qint64 entrepriseId,
                                     QString entrepriseUuid, QString nomEntreprise,
                                     QList<LanEstablishmentContext> establishments)
    : m_serverId(std::move(serverId)), m_deviceId(std::move(deviceId)), m_entrepriseId(entrepriseId),
      m_entrepriseUuid(std::move(entrepriseUuid)), m_nomEntreprise(std::move(nomEntreprise)),
      m_establishments(std::move(establishments)) {
    // The members are tested, not the parameters, because the initialiser list has already moved
    // the strings and the list out of them.
    bool sain = !vide(m_serverId) && !vide(m_deviceId) && !vide(m_entrepriseUuid) && !vide(m_nomEntreprise) &&
                m_entrepriseId > 0 && !m_establishments.isEmpty();
    QSet<qint64> ids;
    QSet<QString> uuids;
    QSet<QString> codes;
    for (const LanEstablishmentContext& e : std::as_const(m_establishments)) {
        // Blankness is judged on trimmed text but duplicates on the exact text, so the codes "A"
        // and "A " count as two. Ids 4, 7, 4 stop at the third entry, whose id is already in the
        // set.
        if (e.id <= 0 || vide(e.uuid) || vide(e.code) || vide(e.nom) || ids.contains(e.id) ||
            uuids.contains(e.uuid) || codes.contains(e.code)) {
            sain = false;
            break;
        }
        ids.insert(e.id);
        uuids.insert(e.uuid);
        codes.insert(e.code);
    }
    if (!sain)
        throw LanJoinException(QStringLiteral("Conflit de contexte : catalogue incohérent ou ambigu."));
}

nlohmann::ordered_json LanContextCatalog::toJson() const {
    nlohmann::ordered_json etablissements = nlohmann::ordered_json::array();
    for (const LanEstablishmentContext& e : m_establishments) {
        // A braced list made only of pairs that start with a string becomes a JSON object. The
        // keys must stay the ones fromJson looks up.
        etablissements.push_back({{"id", e.id},
                                  {"uuid", e.uuid.toStdString()},
                                  {"code", e.code.toStdString()},
                                  {"nom", e.nom.toStdString()}});
    }
    return {{"serverId", m_serverId.toStdString()},
            {"deviceId", m_deviceId.toStdString()},
            {"entrepriseId", m_entrepriseId},
            {"entrepriseUuid", m_entrepriseUuid.toStdString()},
            {"nomEntreprise", m_nomEntreprise.toStdString()},
            {"establishments", etablissements}};
}

// The throws inside carry an empty text because the catch replaces it, along with the wording of
// the constructor and the field readers.
LanContextCatalog LanContextCatalog::fromJson(const nlohmann::ordered_json& json) {
    try {
        if (!json.is_object())
            throw LanJoinException(QString());
        const auto liste = json.find("establishments");
        if (liste == json.end() || !liste->is_array())
            throw LanJoinException(QString());
        QList<LanEstablishmentContext> etablissements;
        for (const auto& e : *liste) {
            if (!e.is_object())
                throw LanJoinException(QString());
            etablissements.append(
                {entierExige(e, "id"), texteExige(e, "uuid"), texteExige(e, "code"), texteExige(e, "nom")});
        }
        return LanContextCatalog(texteExige(json, "serverId"), texteExige(json, "deviceId"),
                                 entierExige(json, "entrepriseId"), texteExige(json, "entrepriseUuid"),
                                 texteExige(json, "nomEntreprise"), std::move(etablissements));
    } catch (const LanJoinException&) {
        throw LanJoinException(QStringLiteral("Conflit de contexte : catalogue invalide."));
    }
}

} // namespace zelvan
