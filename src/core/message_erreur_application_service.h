#pragma once

#include <QString>
#include <QStringList>
#include <exception>

namespace zelvan {

// The one way a failure becomes the sentence a user is shown; never fails. Pages, the
// message bar and the background tasks all go through it, so SQLite's own wording never
// reaches a screen.
class MessageErreurApplicationService {
public:
    // A failure of the database layer gives the fixed "unavailable" sentence (a full disk and
    // a write whose outcome could not be learnt have their own); a message that is an
    // upper-case code gives that code's sentence, never the code; any other
    // failure of this system carries its own user message, given unchanged; a foreign
    // failure (the platform, a library) is recognised by what its text mentions. The fixed
    // sentences follow `langue` ("fr" or "en"); without it, the active language.
    static QString pourUtilisateur(const std::exception& erreur);
    static QString pourUtilisateur(const std::exception& erreur, const QString& langue);
    // The same for a failure caught with `catch (...)`; a null or non-standard one gives
    // the generic sentence.
    static QString pourUtilisateur(std::exception_ptr erreur);
    static QString pourUtilisateur(std::exception_ptr erreur, const QString& langue);

    // The generic sentence, for a failure that says nothing recognisable.
    static QString messageGenerique();
    static QString messageGenerique(const QString& langue);
    // The sentence of every database failure.
    static QString messageBaseIndisponible(const QString& langue);

private:
    static QString depuisTexte(const QString& texte, const QString& langue);
    // True when at least one fragment occurs in the text.
    static bool contient(const QString& texte, const QStringList& fragments);
};

} // namespace zelvan
