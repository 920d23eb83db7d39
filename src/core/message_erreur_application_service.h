#pragma once

#include <QString>
#include <QStringList>
#include <exception>

namespace zelvan {

// Turns any failure into the one French sentence a user is shown. Never fails.
class MessageErreurApplicationService {
public:
    // A failure of the database layer gives the "unavailable" sentence; any other failure
    // of this system carries its own user message, given unchanged; a foreign failure
    // (the platform, a library) is recognised by what its text mentions.
    static QString pourUtilisateur(const std::exception& erreur);
    // The same for a failure caught with `catch (...)`; a null or non-standard one gives
    // the generic sentence.
    static QString pourUtilisateur(std::exception_ptr erreur);

    // The generic sentence, for a failure that says nothing recognisable.
    static QString messageGenerique();

private:
    static QString depuisTexte(const QString& texte);
    // True when at least one fragment occurs in the text.
    static bool contient(const QString& texte, const QStringList& fragments);
};

} // namespace zelvan
