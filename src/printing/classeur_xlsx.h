#pragma once

#include <QString>

namespace zelvan {

// The text helpers every spreadsheet the program writes shares: its parts are composed as
// XML text by their own exports, only the ZIP container is left to PaquetZip.
struct ClasseurXlsx {
    // Drops what XML 1.0 forbids (controls but tab, line feed and carriage return, lone
    // surrogates, U+FFFE and U+FFFF), so that a stored text can never make the file unreadable.
    static QString retirerHorsXml(const QString& texte);
    // "&", "<", ">", '"' and "'" by their entities, the ampersand first.
    static QString echapperXml(const QString& texte);
    // The letters of a 1-based column: 1 → A, 27 → AA.
    static QString nomColonneExcel(int colonne);
    // The shortest text that reads back as the same double, with ".0" after a whole value and
    // the exponent form from 1e21 up and below 1e-6; 0 for an infinite or undefined value.
    static QString texteNombre(double valeur);
};

} // namespace zelvan
