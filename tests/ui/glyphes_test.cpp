#include "ui/theme/glyphes.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

constexpr int kNombreGlyphes = static_cast<int>(Glyphes::Glyphe::Sablier) + 1;

// Every glyph at two sizes, each once on the pixel grid in the brand blue and once off it
// in a translucent red, one glyph per row.
QImage planche() {
    const int tailles[] = {24, 37};
    QImage image(37 * 2 + 24 * 2, kNombreGlyphes * 37, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    for (int i = 0; i < kNombreGlyphes; ++i) {
        const auto glyphe = static_cast<Glyphes::Glyphe>(i);
        int x = 0;
        for (const int t : tailles) {
            Glyphes::dessiner(p, QRectF(x, i * 37, t, t), glyphe, QColor(0x06, 0x47, 0xC8));
            x += t;
            Glyphes::dessiner(p, QRectF(x + 0.5, i * 37 + 0.25, t, t), glyphe, QColor(200, 20, 30, 180));
            x += t;
        }
    }
    return image;
}

} // namespace

// The glyphs are drawn exactly as in the reference picture, pixel for pixel: a change to
// the drawing code that moves a single pixel of any glyph shows here, with its name's row.
TEST(Glyphes, EveryGlyphMatchesItsReferencePixelForPixel) {
    QImage reference(QStringLiteral(ZELVAN_TESTS_UI_DATA "/glyphes_reference.png"));
    ASSERT_FALSE(reference.isNull());
    reference = reference.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage dessinee = planche();
    // With ZELVAN_CAPTURES set the drawn picture is saved there: after a deliberate change of
    // a glyph (or a new one), it becomes the new reference once it has been looked at.
    if (const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES"); !dossier.isEmpty()) {
        QDir().mkpath(dossier);
        dessinee.save(dossier + QStringLiteral("/glyphes.png"));
    }
    ASSERT_EQ(dessinee.size(), reference.size())
        << "a glyph was added or removed: the reference must be redrawn";
    for (int i = 0; i < kNombreGlyphes; ++i) {
        const QRect rangee(0, i * 37, dessinee.width(), 37);
        EXPECT_TRUE(dessinee.copy(rangee) == reference.copy(rangee)) << "glyph number " << i;
    }
}
