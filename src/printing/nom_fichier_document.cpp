/*
 * Turns text into something fit for a file name by two routes: one replaces characters in place
 * within the trimmed text, the other rebuilds the name code point by code point, so it can also
 * merge, drop and cut.
 */
#include "printing/nom_fichier_document.h"

#include <QList>

namespace zelvan {

QString referencePourNomFichier(const QString& reference) {
    QString nom = reference.trimmed();
    for (QChar& c : nom) {
        const char16_t u = c.unicode();
        const bool garde = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                           u == '_' || u == '-';
        if (!garde) {
            c = QLatin1Char('_');
        }
    }
    return nom;
}

QString nomPourNomFichier(const QString& texte, const QString& repli) {
    constexpr qsizetype kLongueurMax = 80;
    QList<char32_t> points;
    bool dansBlanc = false;
    for (const char32_t c : texte.toUcs4()) {
        if (QChar::isSpace(c)) {
            if (!dansBlanc) {
                points.append(U'_');
            }
            dansBlanc = true;
            continue;
        }
        dansBlanc = false;
        const bool garde = QChar::isLetterOrNumber(c) || c == U'_' || c == U'-';
        // Leading dots and "_" go: a name never hides the file or starts with a separator.
        if (points.isEmpty() && !garde) {
            continue;
        }
        points.append(garde ? c : U'_');
    }
    // A blank or a typed "_" gets past the empty-list test above: "  ../Été 2024" arrives here as
    // "____Été_2024" and leaves as "Été_2024".
    while (!points.isEmpty() && points.first() == U'_') {
        points.removeFirst();
    }
    // Counted in code points, after the leading "_" are gone, so the cut cannot split a surrogate
    // pair.
    if (points.size() > kLongueurMax) {
        points.resize(kLongueurMax);
    }
    if (points.isEmpty()) {
        return repli;
    }
    return QString::fromUcs4(points.constData(), points.size());
}

} // namespace zelvan
