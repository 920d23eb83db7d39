#pragma once

#include <QString>

struct sqlite3;

namespace zelvan {

// How the text searches compare: accents removed and case folded, the same on both sides,
// so that "éponge", "Éponge", "ÉPONGE" and "eponge" find one another. SQLite's LOWER and
// LIKE fold ASCII letters only; the searches that run in SQL call the functions below,
// registered on the connection.
class TexteRecherche {
public:
    // Canonical decomposition, combining marks dropped, then case folding.
    static QString plier(const QString& texte);
    // The local calendar day a stored date names ("2026-03-05"), whatever zone suffix it
    // carries; empty when the text is no date.
    static QString jourLocal(const QString& date);

    // Registers `plier_recherche(texte)` and `jour_local(date)` on `connexion`; both give
    // NULL for NULL, and `jour_local` gives NULL for a text that is no date.
    static void enregistrerFonctionsSql(sqlite3* connexion);
};

} // namespace zelvan
