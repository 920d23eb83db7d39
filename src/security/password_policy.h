#pragma once

#include <QString>
#include <optional>

namespace zelvan {

// The rules every new password meets, checked in a fixed order; the first broken one
// raises its message as an AuthentificationException.
class PasswordPolicy {
public:
    static constexpr int longueurMinimale = 8;
    // Long passphrases are welcome; past this a field holds a paste gone wrong, not a password.
    static constexpr int longueurMaximale = 128;

    static void valider(const QString& motDePasse, const std::optional<QString>& confirmation = std::nullopt);
};

} // namespace zelvan
