#pragma once

#include <QString>

namespace zelvan {

// What goes into `motDePasseHash` and `motDePasseSalt`: standard Base64 with padding,
// 44 characters for the 32-byte hash and 24 for the 16-byte salt.
struct PasswordHashResult {
    QString motDePasseHash;
    QString motDePasseSalt;
};

} // namespace zelvan
