/*
 * Holds the release notes in the program itself, as a table built in code, and answers a lookup by
 * version and then by language. The table is created on the first call and only read afterwards,
 * so callers share one copy and nothing can fail for want of a file or a connection. A lookup goes
 * through two steps, the exact version first and then the language, with French as the fallback of
 * the second step only.
 */
#include "maintenance/notes_version_service.h"

#include <QHash>

namespace zelvan {

namespace {

using NotesParLangue = QHash<QString, NotesVersion>;

// The outer key is the full version with its build part, so "1.0.14+14" is found and "1.0.14" is
// not. Inner keys are written in lower case, because the lookup lowers the language before
// searching.
const QHash<QString, NotesParLangue>& notes() {
    static const QHash<QString, NotesParLangue> table{
        {QStringLiteral("1.0.14+14"),
         {
             {QStringLiteral("fr"),
              {QStringLiteral("1.0.14+14"),
               QStringLiteral("1.0.13"),
               {QStringLiteral(
                   "Consultez les nouveautés de la version installée depuis la page À propos, même hors "
                   "connexion, sur Android et Windows.")},
               {QStringLiteral(
                   "Les tickets de vente sont plus lisibles en 58 et 80 mm, avec une mise en page "
                   "compacte, des noms de produits longs correctement répartis et des libellés en "
                   "français ou en anglais.")},
               {QStringLiteral(
                    "L’impression des accents et l’envoi Bluetooth sont plus fiables, notamment avec les "
                    "imprimantes RPP02N, afin de réduire les fins de ticket tronquées."),
                QStringLiteral(
                    "La précision du coût moyen pondéré décimal est conservée dans les achats et les "
                    "ventes, y compris pour les demi-unités, avec contrôle des prix avant toute "
                    "modification du stock.")}}},
             {QStringLiteral("en"),
              {QStringLiteral("1.0.14+14"),
               QStringLiteral("1.0.13"),
               {QStringLiteral(
                   "View what’s new for the installed version from the About page, even offline, on "
                   "Android and Windows.")},
               {QStringLiteral(
                   "Sales receipts are clearer in 58 mm and 80 mm formats, with a compact layout, proper "
                   "wrapping for long product names, and labels in French or English.")},
               {QStringLiteral(
                    "Accented-character printing and Bluetooth transmission are more reliable, notably "
                    "with RPP02N printers, reducing truncated receipt endings."),
                QStringLiteral("Decimal weighted-average cost precision is preserved in purchases and sales, "
                               "including half-units, with price validation before any stock change.")}}},
         }},
    };
    return table;
}

} // namespace

std::optional<NotesVersion> NotesVersionService::pourVersion(const QString& version, const QString& langue) {
    const auto entree = notes().constFind(version.trimmed());
    if (entree == notes().constEnd()) {
        return std::nullopt;
    }
    // The whole language text must match: "EN" becomes "en" and is found, while "en-US" becomes
    // "en-us" and goes on to the French notes.
    const auto traduction = entree->constFind(langue.toLower());
    if (traduction != entree->constEnd()) {
        return *traduction;
    }
    // A version entered without French notes gives nothing here, so each new entry needs its "fr"
    // part for the fallback to work.
    const auto francais = entree->constFind(QStringLiteral("fr"));
    if (francais == entree->constEnd()) {
        return std::nullopt;
    }
    return *francais;
}

} // namespace zelvan
