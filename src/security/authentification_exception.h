#pragma once

#include "core/zelvan_exception.h"

namespace zelvan {

// A refused sign-in, password or session operation; its message is shown to the user as is.
// The code tells the refusals apart for whoever words them in another language: the French
// sentence may carry figures (a lock-out's seconds) and is no key to compare with.
class AuthentificationException : public ZelvanException {
public:
    enum class Code {
        autre,                  // any refusal without a wording of its own elsewhere
        connexionEnCours,       // a second sign-in while one runs
        identifiantsIncorrects, // unknown name or wrong password
        compteInactif,          // the right password of a deactivated account
        entrepriseIndisponible, // the account's enterprise is gone or inactive
        tropDeTentatives,       // the name is locked out for a while
    };

    explicit AuthentificationException(const QString& message, Code code = Code::autre)
        : ZelvanException(message), m_code(code) {}

    Code code() const { return m_code; }

private:
    Code m_code;
};

} // namespace zelvan
