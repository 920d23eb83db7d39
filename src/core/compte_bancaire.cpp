/*
 * Converts a bank account to and from its JSON object; both directions must spell the keys alike,
 * since a mismatched key reads back as its default without any error.
 */
#include "core/compte_bancaire.h"

namespace zelvan {

namespace {
QString texte(const nlohmann::ordered_json& objet, const char* cle) {
    const auto it = objet.find(cle);
    if (it == objet.end() || it->is_null()) {
        return {};
    }
    return QString::fromStdString(it->get<std::string>());
}

// A JSON null counts as a missing key: "actif": null gives `defaut`, while "actif": 1 throws,
// because get<bool> does not convert numbers.
bool drapeau(const nlohmann::ordered_json& objet, const char* cle, bool defaut) {
    const auto it = objet.find(cle);
    if (it == objet.end() || it->is_null()) {
        return defaut;
    }
    return it->get<bool>();
}
} // namespace

CompteBancaire CompteBancaire::fromJson(const nlohmann::ordered_json& objet) {
    CompteBancaire c;
    c.id = texte(objet, "id");
    c.nomBanque = texte(objet, "nomBanque");
    c.titulaire = texte(objet, "titulaire");
    c.numeroCompte = texte(objet, "numeroCompte");
    c.iban = texte(objet, "iban");
    c.swift = texte(objet, "swift");
    // These defaults repeat the struct's member initialisers and must change with them.
    c.actif = drapeau(objet, "actif", true);
    c.parDefaut = drapeau(objet, "parDefaut", false);
    return c;
}

nlohmann::ordered_json CompteBancaire::toJson() const {
    nlohmann::ordered_json objet = nlohmann::ordered_json::object();
    objet["id"] = id.toStdString();
    objet["nomBanque"] = nomBanque.toStdString();
    objet["titulaire"] = titulaire.toStdString();
    objet["numeroCompte"] = numeroCompte.toStdString();
    objet["iban"] = iban.toStdString();
    objet["swift"] = swift.toStdString();
    objet["actif"] = actif;
    objet["parDefaut"] = parDefaut;
    return objet;
}

} // namespace zelvan
