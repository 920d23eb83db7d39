/*
 * Reduces a product code to one comparable form through ordered steps, each working on the
 * previous step's result.
 */
#include "core/forme_code_produit.h"

namespace zelvan {

QString FormeCodeProduit::normaliser(const QString& code, const std::optional<QString>& typeCode) {
    QString texte = code.trimmed();
    if (texte.size() >= 3) {
        for (const auto& identifiant :
             {QStringLiteral("]d2"), QStringLiteral("]C1"), QStringLiteral("]Q3")}) {
            if (texte.startsWith(identifiant)) {
                texte.remove(0, 3);
                break;
            }
        }
    }
    QString sansControle;
    sansControle.reserve(texte.size());
    for (const QChar c : texte) {
        if (c.unicode() > 0x1F && c.unicode() != 0x7F) {
            sansControle.append(c);
        }
    }
    // An absent type never equals "QR", so it takes the compacting path. Removing the identifier
    // can expose a space, hence the second trim: "]C1 ab 12" gives "ab 12" for "QR" and "AB12"
    // otherwise.
    if (typeCode == QStringLiteral("QR")) {
        return sansControle.trimmed();
    }
    QString compact;
    compact.reserve(sansControle.size());
    for (const QChar c : sansControle) {
        if (!c.isSpace()) {
            compact.append(c);
        }
    }
    return compact.toUpper();
}

} // namespace zelvan
