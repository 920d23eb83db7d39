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
inline QString texte(const nlohmann::ordered_json& objet, const char* cle) {
    const auto it = objet.find(cle);
    if (it == objet.end() || it->is_null())
        return QString();
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number() || it->is_boolean())
        return QString::fromStdString(it->dump());
    return QString();
}

// True when the value "as text", trimmed of blanks, is empty; reads the JSON string in
// place, since the contracts run over every line and allocation of a sale.
inline bool videApresTrim(const nlohmann::ordered_json& objet, const char* cle) {
    const auto it = objet.find(cle);
    if (it == objet.end() || it->is_null())
        return true;
    if (it->is_number() || it->is_boolean())
        return false;
    if (!it->is_string())
        return true;
    const std::string& valeur = it->get_ref<const std::string&>();
    for (const unsigned char c : valeur) {
        // QString::trimmed's ASCII blanks; any other byte is content.
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f')
            return false;
    }
    return true;
}

// The value equals this text exactly.
inline bool egal(const nlohmann::ordered_json& objet, const char* cle, const char* attendu) {
    const auto it = objet.find(cle);
    return it != objet.end() && it->is_string() && it->get_ref<const std::string&>() == attendu;
}

inline std::optional<double> nombre(const nlohmann::ordered_json& objet, const char* cle) {
    const auto it = objet.find(cle);
    if (it == objet.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

inline bool contient(const nlohmann::ordered_json& objet, const char* cle) {
    return objet.find(cle) != objet.end();
}

} // namespace zelvan::sync_json
