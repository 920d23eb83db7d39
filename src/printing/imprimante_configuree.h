#pragma once

#include "printing/type_connexion_imprimante.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvan {

// One thermal printer of the active establishment, as the printer list stores it.
struct ImprimanteConfiguree {
    QString id;
    QString nom = QStringLiteral("Imprimante");
    TypeConnexionImprimante typeConnexion = TypeConnexionImprimante::aucune;
    std::optional<QString> adresseBluetooth;
    std::optional<QString> adresseIp;
    int port = 9100;
    std::optional<QString> identifiantUsb;
    std::optional<QString> vendorIdUsb;
    std::optional<QString> productIdUsb;
    int largeurPapierMm = 58;
    bool estImprimanteParDefaut = false;
    bool couperPapier = false;
    bool ouvrirTiroirCaisse = false;

    // One object of the stored list. Absent members take their defaults; a member of the
    // wrong JSON type (a number in "nom") throws nlohmann's type error, so that the list
    // skips this entry alone.
    static ImprimanteConfiguree fromMap(const nlohmann::ordered_json& objet);
    // The thirteen keys in order: texts trimmed, an absent text null, the flags booleans.
    nlohmann::ordered_json toMap() const;
    // The first failed rule's French message; nothing when the printer is usable.
    std::optional<QString> valider() const;
    ImprimanteConfiguree copyWith(bool nouveauParDefaut) const;

    bool operator==(const ImprimanteConfiguree&) const = default;
};

} // namespace zelvan
