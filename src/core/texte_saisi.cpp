/*
 * Cleans typed text and enforces its length before it is stored. The `exiger` methods first clean,
 * then measure the cleaned text, and either return it or throw an ArgumentError, so callers must
 * store the returned text and not their input. The kind chooses between one-line and multi-line
 * cleaning and supplies the default limit.
 */
#include "core/texte_saisi.h"

#include "core/zelvan_exception.h"

namespace zelvan {

namespace {
// Two ranges: embeddings and overrides, then isolates. The single marks U+200E and U+200F lie
// outside both and are kept.
bool texteSaisiBidi(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool texteSaisiControle(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool texteSaisiEspaceControle(char16_t c) {
    return c == u'\n' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

// Dropping the carriage return keeps a Windows line end from counting twice: "a\r\nb" becomes "a
// b" on one line and "a\nb" in a note. Vertical tab and form feed become a space even in a note.
// Trimming comes last because a replaced control can leave a space at either end.
QString texteSaisiPropre(const QString& texte, bool multiligne) {
    QString propre;
    propre.reserve(texte.size());
    for (const QChar c : texte) {
        const char16_t u = c.unicode();
        if (texteSaisiBidi(u))
            continue;
        if (!texteSaisiControle(u)) {
            propre.append(c);
            continue;
        }
        if (multiligne && (u == u'\n' || u == u'\t'))
            propre.append(c);
        else if (texteSaisiEspaceControle(u) && u != u'\r')
            propre.append(QLatin1Char(' '));
        // NUL, the carriage return and every other control character are dropped.
    }
    return propre.trimmed();
}
} // namespace

int TexteSaisi::longueur(Genre genre) {
    switch (genre) {
    case Genre::Nom:
        return longueurNom;
    case Genre::Reference:
        return longueurReference;
    case Genre::Note:
        // Leaves the switch for the final return, which also gives a value outside the enum a
        // limit.
        break;
    }
    return longueurNote;
}

QString TexteSaisi::nettoyer(const QString& texte) {
    // The lighter cleaning of the texts checked further by their own rules: an account name
    // holding a control character is refused there, not silently stored without it.
    QString propre;
    propre.reserve(texte.size());
    for (const QChar c : texte) {
        const char16_t u = c.unicode();
        if (u != 0 && !texteSaisiBidi(u))
            propre.append(c);
    }
    // Tabs and line breaks at either end go here too, as white space; only those inside the text
    // reach the caller's checks.
    return propre.trimmed();
}

QString TexteSaisi::nettoyer(const QString& texte, Genre genre) {
    return texteSaisiPropre(texte, genre == Genre::Note);
}

QString TexteSaisi::messageTropLong(const QString& champ, int maximum) {
    return QStringLiteral("%1 ne doit pas dépasser %2 caractères.").arg(champ).arg(maximum);
}

QString TexteSaisi::exiger(const QString& texte, int maximum, const QString& champ) {
    const QString propre = nettoyer(texte);
    // The limit is inclusive and counts UTF-16 units: with 120, a text of 120 passes and 121
    // throws, and an emoji outside the basic plane counts for two.
    if (propre.size() > maximum)
        throw ArgumentError(messageTropLong(champ, maximum));
    return propre;
}

QString TexteSaisi::exiger(const QString& texte, Genre genre, const QString& champ) {
    const QString propre = nettoyer(texte, genre);
    if (propre.size() > longueur(genre))
        throw ArgumentError(messageTropLong(champ, longueur(genre)));
    return propre;
}

// Here the kind decides only the cleaning: a Note with `longueurMotif` keeps its line breaks but
// stops at 500 instead of 1000.
QString TexteSaisi::exiger(const QString& texte, Genre genre, int maximum, const QString& champ) {
    const QString propre = nettoyer(texte, genre);
    if (propre.size() > maximum)
        throw ArgumentError(messageTropLong(champ, maximum));
    return propre;
}

QString TexteSaisi::exigerRempli(const QString& texte, Genre genre, const QString& champ,
                                 const QString& messageVide) {
    // Length is checked first, on cleaned text, so input made only of spaces or dropped characters
    // arrives here empty and gets `messageVide`.
    const QString propre = exiger(texte, genre, champ);
    if (propre.isEmpty())
        throw ArgumentError(messageVide);
    return propre;
}

} // namespace zelvan
