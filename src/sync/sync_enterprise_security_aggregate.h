#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace zelvan {

// The contract of one user's security snapshot ("ZELVAN_ENTERPRISE_SECURITY_V1", version 1):
// credentials, role, permissions and establishments, authored on the principal device and
// applied by the others. Unlike the other contracts it returns a new canonical object, and
// every stored or applied snapshot is that form. No refusal ever quotes the hash or the salt.
class SyncEnterpriseSecurityAggregate {
public:
    static inline const QString schema = QStringLiteral("ZELVAN_ENTERPRISE_SECURITY_V1");
    static inline const QString entityType = QStringLiteral("enterpriseSecurity");

    static QString messageChampsInterdits() {
        return QStringLiteral("Payload sécurité contient des champs interdits.");
    }
    static QString messageIncompatible() {
        return QStringLiteral("Contrat sécurité entreprise incompatible.");
    }
    static QString messageArgon() { return QStringLiteral("Paramètres Argon2id non autorisés."); }
    static QString messageHashSel() { return QStringLiteral("Hash ou sel invalide."); }
    static QString messageRevision() { return QStringLiteral("Révision sécurité invalide."); }
    static QString messageEtat() { return QStringLiteral("État utilisateur invalide."); }
    static QString messageEtablissementPrincipal() {
        return QStringLiteral("Établissement principal non autorisé.");
    }

    // The canonical snapshot: texts trimmed, the login and the role in lower case, both sets
    // trimmed, lower case, without duplicates and sorted; keys in the contract's order, the
    // primary establishment always present (null when blank), the author and the source
    // device only when given. Throws FormatError with the first rule the snapshot breaks.
    static nlohmann::ordered_json validate(const nlohmann::ordered_json& snapshot);

    // Whether the snapshot keeps an active administrator: `active` is true and the role,
    // in lower case, is "administrateur" or "super_admin".
    static bool isActiveAdmin(const nlohmann::ordered_json& snapshot);
};

} // namespace zelvan
