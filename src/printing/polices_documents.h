#pragma once

#include <QFont>
#include <QString>

namespace zelvan {

// The fonts every PDF of the system is written with, compiled in from assets/fonts/ (with
// their licence): Liberation Sans for the documents and Liberation Mono for the thermal
// tickets, metric twins of Helvetica and Courier. A document names no other font, whatever
// the machine has installed: a character these fonts lack is drawn as their missing glyph
// rather than borrowed from another font.
class PolicesDocuments {
public:
    // Registers the four faces with the application's font database, once; called at start
    // and by every document before it lays anything out. Needs a QGuiApplication.
    static void enregistrer();

    static QString familleSans();
    static QString familleMono();

    // The face of `taillePoints` points (sizes in PDF points, whatever the device).
    static QFont police(double taillePoints, bool gras = false, bool mono = false);
};

} // namespace zelvan
