#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>

namespace zelvan {

// Qt writes a page's box in whole points; a thermal roll is 164.41 points wide and an A4 page
// 595.28 × 841.89. The boxes of a PDF from QPdfWriter are written again with exact sizes, in
// page order (the last size serving every further page), and the cross-reference table (byte
// offsets of the objects) moved by what each rewrite added.
QByteArray ecrireBoitesPagesExactes(const QByteArray& pdf, const QList<QSizeF>& tailles);

// The document's author written into the information dictionary QPdfWriter leaves without
// one, and the cross-reference table moved by the bytes it adds.
QByteArray ecrireAuteurPdf(const QByteArray& pdf, const QString& auteur);

} // namespace zelvan
