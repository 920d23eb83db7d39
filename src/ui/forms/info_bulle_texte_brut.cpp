/*
 * Escapes text Qt would guess is markup, and frames it so the entities decode back instead of
 * showing.
 */
#include "ui/forms/info_bulle_texte_brut.h"

#include <QTextDocument>

namespace zelvan {

QString infoBulleTexteBrut(const QString& texte) {
    if (!Qt::mightBeRichText(texte)) {
        return texte;
    }
    return QStringLiteral("<qt>") + texte.toHtmlEscaped() + QStringLiteral("</qt>");
}

} // namespace zelvan
