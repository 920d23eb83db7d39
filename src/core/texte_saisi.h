#pragma once

#include <QString>

namespace zelvan {

// A text typed by a person that is stored and shown again (a name, a reason, a note):
// trimmed, without NUL (which cuts the text short in C readers and exports), without the
// other control characters (which reach a printer or a terminal as commands) and without the
// bidirectional controls U+202A–U+202E and U+2066–U+2069 (which make a name read backwards
// on a receipt or in the journal), and limited in length.
class TexteSaisi {
public:
    // What the text is, which sets its length limit and whether it keeps its line breaks.
    enum class Genre {
        // A name (a product, a customer, a supplier, a beneficiary): one line, 120 characters.
        Nom,
        // A reference, a number, a telephone: one line, 64 characters.
        Reference,
        // A note, a reason, an observation: line breaks and tabs kept, 1 000 characters.
        Note,
    };

    static constexpr int longueurNom = 120;
    static constexpr int longueurReference = 64;
    static constexpr int longueurNote = 1000;
    static constexpr int longueurMotif = 500;

    static int longueur(Genre genre);

    // The text trimmed, without NUL and bidirectional controls, its other control characters
    // left for the caller's own checks to refuse; its length is not checked here.
    static QString nettoyer(const QString& texte);
    // The cleaned text of that kind (a line break or a tab in a one-line kind becomes a
    // space); its length is not checked here.
    static QString nettoyer(const QString& texte, Genre genre);
    // The cleaned text, or an ArgumentError naming the field when it is longer than `maximum`.
    static QString exiger(const QString& texte, int maximum, const QString& champ);
    // The same with the kind's cleaning and limit.
    static QString exiger(const QString& texte, Genre genre, const QString& champ);
    // The kind's cleaning with a limit of the field's own (a reason kept to 500 characters).
    static QString exiger(const QString& texte, Genre genre, int maximum, const QString& champ);
    // The same for a required text: blank once cleaned, it is refused with `messageVide`.
    static QString exigerRempli(const QString& texte, Genre genre, const QString& champ,
                                const QString& messageVide);

    static QString messageTropLong(const QString& champ, int maximum);
};

} // namespace zelvan
