#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <string>

namespace zelvan::sync_json {

// How the aggregate contracts read one value of a payload.

// A value "as text": a string itself, a number in its JSON form, anything else (null,
// absent) the empty text.
inline QString texte(const nlohmann::ordered_json& objet, const char* cle)
{
    const auto it = objet.find(cle);
    if (it == objet.end() || it->is_null())
        return QString();
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number() || it->is_boolean())
        return QString::fromStdString(it->dump());
    return QString();
}

inline std::optional<double> nombre(const nlohmann::ordered_json& objet, const char* cle)
{
    const auto it = objet.find(cle);
    if (it == objet.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

inline bool contient(const nlohmann::ordered_json& objet, const char* cle)
{
    return objet.find(cle) != objet.end();
}

} // namespace zelvan::sync_json
