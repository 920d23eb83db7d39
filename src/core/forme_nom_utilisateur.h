#pragma once

#include <QString>

namespace zelvan {

// The form a user name is compared in. It lives in core because the opening of an older
// file brings the stored forms up to date before any account is looked up.
class FormeNomUtilisateur {
public:
    // Unicode compatibility folding (NFKC: full-width letters, ligatures and other
    // look-alike forms become the plain ones), case folding, then trimmed.
    static QString normaliser(const QString& nom);
    // The form stored before the compatibility and case folding (trimmed, lower case):
    // what an older file may still hold for a name that two accounts would share under
    // the current form.
    static QString formeAnterieure(const QString& nom);
};

} // namespace zelvan
