/*
 * Converts a printer's settings from and to their stored JSON object and checks them. Reading is
 * lenient about numbers and flags, which are brought back to usable values, but strict about
 * texts, where a wrong type throws. It does not judge the result: an object without an id or a
 * connection kind still gives a printer, and valider is the step that refuses it. Callers
 * therefore need both, fromMap first and valider next.
 */
#include "printing/imprimante_configuree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvan {

namespace {
using Json = nlohmann::ordered_json;

// An absent key and a JSON null both read as nothing; an empty string is a present value and is
// kept.
std::optional<QString> texteOptionnel(const Json& objet, const char* cle) {
    const auto it = objet.find(cle);
    if (it == objet.end() || it->is_null()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->get<std::string>());
}

QString texte(const Json& objet, const char* cle, const QString& defaut) {
    return texteOptionnel(objet, cle).value_or(defaut);
}

std::optional<qint64> entier(const Json& objet, const char* cle) {
    const auto it = objet.find(cle);
    if (it == objet.end() || it->is_null()) {
        return std::nullopt;
    }
    if (it->is_number_integer()) {
        return it->get<qint64>();
    }
    // A decimal is made whole towards zero; any other type throws here.
    const double valeur = it->get<double>();
    if (!std::isfinite(valeur)) {
        return valeur > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    // Converting a double beyond the range of qint64 is undefined in C++, so the value is first
    // held within bounds that fit. A stored 80.9 gives 80 and -2.7 gives -2.
    return static_cast<qint64>(std::clamp(std::trunc(valeur), -9.0e18, 9.0e18));
}

// Unlike the text readers this one does not throw on a wrong type: a flag stored as 1 or "true"
// reads as false.
bool drapeau(const Json& objet, const char* cle) {
    const auto it = objet.find(cle);
    return it != objet.end() && it->is_boolean() && it->get<bool>();
}

// Only an absent text becomes null. A blank one is stored as "" and reads back as present, which
// is why `vide` treats both alike.
Json texteStocke(const std::optional<QString>& valeur) {
    if (!valeur) {
        return nullptr;
    }
    return valeur->trimmed().toStdString();
}

bool vide(const std::optional<QString>& valeur) {
    return !valeur || valeur->trimmed().isEmpty();
}
} // namespace

ImprimanteConfiguree ImprimanteConfiguree::fromMap(const Json& objet) {
    ImprimanteConfiguree p;
    p.id = texte(objet, "id", QString());
    p.nom = texte(objet, "nom", QStringLiteral("Imprimante"));
    p.typeConnexion =
        TypesConnexionImprimante::depuisNom(texte(objet, "typeConnexion", QStringLiteral("aucune")));
    p.adresseBluetooth = texteOptionnel(objet, "adresseBluetooth");
    p.adresseIp = texteOptionnel(objet, "adresseIp");
    // An absent port gives 9100, a stored 0 gives 1 and 70000 gives 65535. The clamp is done in
    // qint64, before the narrowing to int.
    p.port = static_cast<int>(std::clamp<qint64>(entier(objet, "port").value_or(9100), 1, 65535));
    p.identifiantUsb = texteOptionnel(objet, "identifiantUsb");
    p.vendorIdUsb = texteOptionnel(objet, "vendorIdUsb");
    p.productIdUsb = texteOptionnel(objet, "productIdUsb");
    // Only 80 keeps the wide paper; an absent width or another number, such as 72, falls back to
    // 58.
    p.largeurPapierMm = entier(objet, "largeurPapierMm") == 80 ? 80 : 58;
    p.estImprimanteParDefaut = drapeau(objet, "estImprimanteParDefaut");
    p.couperPapier = drapeau(objet, "couperPapier");
    p.ouvrirTiroirCaisse = drapeau(objet, "ouvrirTiroirCaisse");
    return p;
}

Json ImprimanteConfiguree::toMap() const {
    Json objet = Json::object();
    objet["id"] = id.trimmed().toStdString();
    objet["nom"] = nom.trimmed().toStdString();
    objet["typeConnexion"] = TypesConnexionImprimante::nom(typeConnexion).toStdString();
    objet["adresseBluetooth"] = texteStocke(adresseBluetooth);
    objet["adresseIp"] = texteStocke(adresseIp);
    objet["port"] = port;
    objet["identifiantUsb"] = texteStocke(identifiantUsb);
    objet["vendorIdUsb"] = texteStocke(vendorIdUsb);
    objet["productIdUsb"] = texteStocke(productIdUsb);
    objet["largeurPapierMm"] = largeurPapierMm;
    objet["estImprimanteParDefaut"] = estImprimanteParDefaut;
    objet["couperPapier"] = couperPapier;
    objet["ouvrirTiroirCaisse"] = ouvrirTiroirCaisse;
    return objet;
}

std::optional<QString> ImprimanteConfiguree::valider() const {
    if (id.trimmed().isEmpty() || nom.trimmed().isEmpty()) {
        return QStringLiteral("Le nom de l’imprimante est obligatoire.");
    }
    if (largeurPapierMm != 58 && largeurPapierMm != 80) {
        return QStringLiteral("La largeur doit être de 58 ou 80 mm.");
    }
    // Only the fields of the chosen kind are checked, so a USB printer passes with no IP address
    // and whatever port it holds.
    switch (typeConnexion) {
    case TypeConnexionImprimante::bluetooth:
        if (vide(adresseBluetooth)) {
            return QStringLiteral("L’adresse Bluetooth est obligatoire.");
        }
        break;
    case TypeConnexionImprimante::usb:
        if (vide(vendorIdUsb) || vide(productIdUsb)) {
            return QStringLiteral("Les identifiants USB sont obligatoires.");
        }
        break;
    case TypeConnexionImprimante::reseau:
        if (vide(adresseIp)) {
            return QStringLiteral("L’adresse IP est obligatoire.");
        }
        if (port < 1 || port > 65535) {
            return QStringLiteral("Le port réseau est invalide.");
        }
        break;
    case TypeConnexionImprimante::aucune:
        return QStringLiteral("Le type de connexion est obligatoire.");
    }
    return std::nullopt;
}

ImprimanteConfiguree ImprimanteConfiguree::copyWith(bool nouveauParDefaut) const {
    ImprimanteConfiguree copie = *this;
    copie.estImprimanteParDefaut = nouveauParDefaut;
    return copie;
}

} // namespace zelvan
