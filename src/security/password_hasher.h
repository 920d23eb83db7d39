#pragma once

#include "security/password_hash_result.h"

#include <QString>

namespace zelvan {

// One-way hashing of account passwords and the check of a typed password against a
// stored hash and salt.
class PasswordHasher {
public:
    virtual ~PasswordHasher() = default;
    virtual PasswordHashResult hacher(const QString& motDePasse) const = 0;
    virtual bool verifier(const QString& hashStocke, const QString& motDePasse,
                          const QString& selStocke) const = 0;
};

} // namespace zelvan
