#pragma once

#include <QString>
#include <QStringList>

namespace zelvan {

// Brings what a user types into the assistant to one canonical French form, so that a
// question and the procedure catalogue are compared word for word: lower case, no accents,
// no punctuation, single blanks, three multi-word terms joined into one token, plural and
// verb forms reduced to one business word, and small typing errors corrected against a
// fixed vocabulary. It holds nothing: the one constant instance serves the whole process,
// from any thread.
class AssistantZelvanNormalizer {
public:
    static const AssistantZelvanNormalizer& instance();

    // What a question may weigh before anything reads it: a pasted page is cut here, so
    // that the distance loops never run over more than this many characters.
    static constexpr qsizetype longueurQuestionMax = 500;
    static QString bornerQuestion(const QString& question);

    // The literal fold: lower case, the accent table, "pro forma", "hors ligne" and "mot de
    // passe" joined, every other character than a-z, 0-9 and the blank made a blank, runs of
    // blanks collapsed and both ends trimmed. No token rule.
    QString normalizeLiteral(const QString& text) const;
    // The literal fold without the three joins, for the procedures' own lighter matching.
    QString normalizeLiteralWithoutJoins(const QString& text) const;
    // The literal fold, then every token through `normalizeToken`.
    QString normalize(const QString& text) const;
    // The token rules on a text that is already the literal fold of something.
    QString normalizeFolded(const QString& folded) const;
    // The pieces of a normalised text between its single blanks; none for the empty text.
    QStringList tokens(const QString& normalized) const;

    // The alias of a whole token, else its correction: a vocabulary word within one edit
    // (two from nine characters up, a swap of neighbouring letters counting one) when that
    // word is the only nearest one; tokens under five characters are left as they are.
    QString normalizeToken(const QString& token) const;
    // The edit distance with unit costs, over UTF-16 code units.
    int levenshtein(const QString& a, const QString& b) const;
    // Same length, and exactly two neighbouring positions differ, crosswise.
    bool isAdjacentTransposition(const QString& a, const QString& b) const;

private:
    AssistantZelvanNormalizer() = default;
    QString plier(const QString& text, bool joindre) const;
};

} // namespace zelvan
