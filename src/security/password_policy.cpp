/*
 * Checks a candidate password rule by rule and throws at the first one broken, so a normal return
 * from `valider` means that all of them hold.
 */
#include "security/password_policy.h"

#include "security/authentification_exception.h"

#include <algorithm>

namespace zelvan {

namespace {

// A to Z, a to z and the Latin-1 letters block (U+00C0 to U+00FF), nothing else.
bool estLettre(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= 0x00C0 && u <= 0x00FF);
}

// ASCII digits only, whereas `QChar::isDigit` would also accept those of other scripts.
bool estChiffre(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

void PasswordPolicy::valider(const QString& motDePasse, const std::optional<QString>& confirmation) {
    // Trimming serves this test alone; spaces around the password count towards its length.
    if (motDePasse.trimmed().isEmpty())
        throw AuthentificationException(QStringLiteral("Le mot de passe ne peut pas être vide."));
    // The size counts UTF-16 units, so an emoji outside the basic plane counts as two. The
    // messages spell out 8 and 128 and must change with the constants.
    if (motDePasse.size() < longueurMinimale)
        throw AuthentificationException(
            QStringLiteral("Le mot de passe doit contenir au moins 8 caractères."));
    if (motDePasse.size() > longueurMaximale)
        throw AuthentificationException(
            QStringLiteral("Le mot de passe ne doit pas dépasser 128 caractères."));
    if (std::none_of(motDePasse.begin(), motDePasse.end(), estLettre))
        throw AuthentificationException(QStringLiteral("Le mot de passe doit contenir au moins une lettre."));
    if (std::none_of(motDePasse.begin(), motDePasse.end(), estChiffre))
        throw AuthentificationException(QStringLiteral("Le mot de passe doit contenir au moins un chiffre."));
    if (confirmation && *confirmation != motDePasse)
        throw AuthentificationException(QStringLiteral("La confirmation du mot de passe est différente."));
}

} // namespace zelvan
