#pragma once

#include <QString>

namespace zelvan {

// A text typed by a person that is stored and shown again (a name, a reason, a note):
// trimmed, without NUL (which cuts the text short in C readers and exports) and without the
// bidirectional controls U+202A–U+202E and U+2066–U+2069 (which make a name read backwards
// on a receipt or in the journal), and limited in length.
class TexteSaisi {
public:
    static constexpr int longueurNom = 120;
    static constexpr int longueurMotif = 500;

    // The cleaned text; its length is not checked here.
    static QString nettoyer(const QString& texte);
    // The cleaned text, or an ArgumentError naming the field when it is longer than `maximum`.
    static QString exiger(const QString& texte, int maximum, const QString& champ);

    static QString messageTropLong(const QString& champ, int maximum);
};

} // namespace zelvan
