#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

class QPainter;
class QWidget;

namespace zelvan {

// Paints on `p` what `dessiner` draws over `widget`'s rectangle, from a copy kept in Qt's pixmap
// cache under `cle`: stroking and filling antialiased rounded shapes costs far more than copying
// them, and pages repaint their cards whenever anything in them changes. The key names
// everything the drawing depends on; the widget's size and pixel ratio are added to it here. A
// surface over `pixelsMax` device pixels is drawn directly, to keep the cache for small ones.
void peindreDepuisCache(QPainter& p, const QWidget& widget, const QString& cle, qint64 pixelsMax,
                        const std::function<void(QPainter&)>& dessiner);

} // namespace zelvan
