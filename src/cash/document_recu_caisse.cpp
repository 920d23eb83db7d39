/*
 * Builds a receipt's PDF file name by keeping only allow-listed characters of its reference, so
 * "RC/12.é-3" gives "RC12-3.pdf"; a reference left empty takes a fixed name.
 */
#include "cash/document_recu_caisse.h"

namespace zelvan {

QString DocumentRecuCaisse::nomFichierPour(const QString& reference) {
    QString nom;
    nom.reserve(reference.size());
    for (const QChar c : reference) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
            u == '_') {
            nom.append(c);
        }
    }
    if (nom.isEmpty()) {
        nom = QStringLiteral("recu_caisse");
    }
    return nom + QStringLiteral(".pdf");
}

} // namespace zelvan
