#pragma once

#include <QString>

namespace zelvan {

// A tooltip that shows `texte` as it stands: a tooltip reads anything that looks like markup
// as markup, so a name holding tags is escaped inside a rich-text frame; any other text is
// given unchanged.
QString infoBulleTexteBrut(const QString& texte);

} // namespace zelvan
