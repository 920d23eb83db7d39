/*
 * Loads the bundled font files into Qt once per process and builds fonts from the family names Qt
 * reports for them. The family getters register first, so `police` can be called without an
 * earlier call to `enregistrer`.
 */
#include "printing/polices_documents.h"

#include <QFontDatabase>
#include <QStringList>
#include <mutex>

namespace zelvan {

namespace {
// Returns a reference so that registration can replace the expected name, which stays in use when
// a file fails to load.
QString& famille(bool mono) {
    static QString sans = QStringLiteral("Liberation Sans");
    static QString fixe = QStringLiteral("Liberation Mono");
    return mono ? fixe : sans;
}
} // namespace

void PolicesDocuments::enregistrer() {
    static std::once_flag fait;
    // A thread arriving during the first registration waits for its end, so it never reads a
    // half-updated family name.
    std::call_once(fait, [] {
        const QStringList fichiers{
            QStringLiteral(":/assets/fonts/LiberationSans-Regular.ttf"),
            QStringLiteral(":/assets/fonts/LiberationSans-Bold.ttf"),
            QStringLiteral(":/assets/fonts/LiberationMono-Regular.ttf"),
            QStringLiteral(":/assets/fonts/LiberationMono-Bold.ttf"),
        };
        for (int i = 0; i < fichiers.size(); ++i) {
            const int id = QFontDatabase::addApplicationFont(fichiers[i]);
            const QStringList familles = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            // The registered name wins over the expected one, so that the faces are found even
            // if a later release renames them.
            if (!familles.isEmpty()) {
                // Tied to the order of the list: indexes 0 and 1 are the sans faces, 2 and 3 the
                // mono ones.
                famille(i >= 2) = familles.first();
            }
        }
    });
}

QString PolicesDocuments::familleSans() {
    enregistrer();
    return famille(false);
}

QString PolicesDocuments::familleMono() {
    enregistrer();
    return famille(true);
}

QFont PolicesDocuments::police(double taillePoints, bool gras, bool mono) {
    QFont f(mono ? familleMono() : familleSans());
    f.setPointSizeF(taillePoints);
    f.setBold(gras);
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    // NoFontMerging is what keeps Qt from taking a missing character from another font.
    f.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::NoFontMerging | QFont::PreferOutline));
    return f;
}

} // namespace zelvan
