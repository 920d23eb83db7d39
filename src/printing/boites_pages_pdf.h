#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>

namespace zelvan {

// Qt writes a page's box in whole points; a thermal roll is 164.41 points wide and an A4 page
// 595.28 × 841.89. The boxes of a PDF from QPdfWriter are written again with exact sizes, in
// page order (the last size serving every further page), and the cross-reference table (byte
// offsets of the objects) moved by what each rewrite added.
QByteArray ecrireBoitesPagesExactes(const QByteArray& pdf, const QList<QSizeF>& tailles);

} // namespace zelvan
