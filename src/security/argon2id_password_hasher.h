#pragma once

#include "security/password_hasher.h"

#include <QByteArray>
#include <cstdint>

namespace zelvan {

// Argon2id (RFC 9106) with fixed parameters. They are not stored beside the hash: every
// hash of the database was made with these values, and the synchronisation of security
// data calls this scheme "argon2id-v1". Stateless and safe to call from any thread; each
// derivation takes 19 MiB and a noticeable time, so pages may run it off the UI thread.
class Argon2idPasswordHasher : public PasswordHasher {
public:
    static constexpr uint32_t memoireKio = 19456;
    static constexpr uint32_t iterations = 2;
    static constexpr uint32_t parallelisme = 1;
    static constexpr int longueurHash = 32;
    static constexpr int longueurSel = 16;
    static constexpr const char* schema = "argon2id-v1";

    // Throws AuthentificationException "Le mot de passe ne peut pas être vide." for an empty
    // password (not trimmed: the rules of PasswordPolicy run before).
    PasswordHashResult hacher(const QString& motDePasse) const override;
    // False for an empty input, a text that is not Base64 or a hash of the wrong length.
    bool verifier(const QString& hashStocke, const QString& motDePasse,
                  const QString& selStocke) const override;

private:
    static QByteArray deriver(const QByteArray& motDePasseUtf8, const QByteArray& sel);
};

} // namespace zelvan
