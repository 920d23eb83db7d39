/*
 * Folds text for accent-blind comparison and reduces dates to local days, for C++ callers and SQL
 * statements alike. The SQL callbacks decode their argument to a QString, call the matching static
 * method and hand the result back as UTF-8, so both sides compare by one rule. Registration
 * belongs to one connection and must come before a statement there names the functions.
 */
#include "core/texte_recherche.h"

#include "core/date_iso.h"

#include <sqlite3.h>

namespace zelvan {

namespace {

QString texteArgument(sqlite3_value* valeur) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(valeur)),
                             sqlite3_value_bytes(valeur));
}

void renvoyerTexte(sqlite3_context* contexte, const QString& texte) {
    const QByteArray utf8 = texte.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, which die with `utf8` on
    // return.
    sqlite3_result_text(contexte, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

void plierSql(sqlite3_context* contexte, int, sqlite3_value** arguments) {
    // Without this test NULL would be read as an empty text and come back as one.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(contexte);
        return;
    }
    renvoyerTexte(contexte, TexteRecherche::plier(texteArgument(arguments[0])));
}

void jourLocalSql(sqlite3_context* contexte, int, sqlite3_value** arguments) {
    const QString jour = sqlite3_value_type(arguments[0]) == SQLITE_NULL
                             ? QString()
                             : TexteRecherche::jourLocal(texteArgument(arguments[0]));
    if (jour.isEmpty()) {
        sqlite3_result_null(contexte);
        return;
    }
    renvoyerTexte(contexte, jour);
}

} // namespace

QString TexteRecherche::plier(const QString& texte) {
    // "É" splits into "E" and U+0301, the loop drops the mark, and folding gives "e". "œ" has no
    // canonical decomposition and stays one letter.
    const QString decompose = texte.normalized(QString::NormalizationForm_D);
    QString plie;
    plie.reserve(decompose.size());
    for (const QChar c : decompose) {
        if (c.category() != QChar::Mark_NonSpacing) {
            plie.append(c);
        }
    }
    return plie.toCaseFolded();
}

QString TexteRecherche::jourLocal(const QString& date) {
    // The day is taken after the conversion: 23:30 UTC is already the next day on a machine one
    // hour ahead.
    const auto moment = DateIso::lire(date);
    return moment ? DateIso::date(moment->toLocalTime().date()) : QString();
}

void TexteRecherche::enregistrerFonctionsSql(sqlite3* connexion) {
    // Deterministic: SQLite may then use them in indexes and evaluate them once per value.
    const int drapeaux = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // The declared count of 1 is what lets the callbacks read arguments[0] without checking how
    // many they got.
    sqlite3_create_function_v2(connexion, "plier_recherche", 1, drapeaux, nullptr, &plierSql, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(connexion, "jour_local", 1, drapeaux, nullptr, &jourLocalSql, nullptr, nullptr,
                               nullptr);
}

} // namespace zelvan
