#include "printing/nom_fichier_document.h"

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

} // namespace zelvan
