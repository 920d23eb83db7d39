#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvan {

// One bank account offered for payments, one object of the stored JSON array.
struct CompteBancaire {
    QString id;
    QString nomBanque;
    QString titulaire;
    QString numeroCompte;
    QString iban;
    QString swift;
    bool actif = true;
    bool parDefaut = false;

    // Missing keys take their defaults; a key of the wrong JSON type (a text where a
    // boolean is expected) throws nlohmann's type error, so that the caller can skip it.
    static CompteBancaire fromJson(const nlohmann::ordered_json& objet);
    // The eight keys in order, texts as strings and the two flags as booleans.
    nlohmann::ordered_json toJson() const;

    CompteBancaire copyWith(std::optional<bool> nouvelActif, std::optional<bool> nouveauParDefaut) const {
        CompteBancaire copie = *this;
        if (nouvelActif) {
            copie.actif = *nouvelActif;
        }
        if (nouveauParDefaut) {
            copie.parDefaut = *nouveauParDefaut;
        }
        return copie;
    }
};

} // namespace zelvan
