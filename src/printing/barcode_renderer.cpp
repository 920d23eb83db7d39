/*
 * Turns data into a symbol made of plain rectangles with zint, then paints it at a requested size.
 * Preparing goes through zint's encoding and its vector form, keeps the dark parts and moves them
 * so that their bounding box starts at 0,0. Drawing maps that box onto the target, so it depends
 * on the width and height computed during preparation. No zint object outlives the preparation.
 */
#include "printing/barcode_renderer.h"

#include "core/zelvan_exception.h"

#include <QPainter>
#include <QPainterPath>
#include <memory>
#include <zint.h>

namespace zelvan {

namespace {
int symbologie(TypeSymbole type) {
    switch (type) {
    case TypeSymbole::ean13:
    case TypeSymbole::ean8:
        // Both EAN types share one zint symbology, which picks the variant from the number of
        // digits; preparer therefore checks the length against the type asked for.
        return BARCODE_EANX;
    case TypeSymbole::upcA:
        return BARCODE_UPCA;
    case TypeSymbole::code39:
        return BARCODE_CODE39;
    case TypeSymbole::code128:
        return BARCODE_CODE128;
    case TypeSymbole::qr:
        return BARCODE_QRCODE;
    }
    return BARCODE_QRCODE;
}

// Lets the unique_ptr release the symbol and its vector on each way out of preparer, exceptions
// included.
struct LibererSymbole {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
} // namespace

SymboleCodeBarres BarcodeRenderer::preparer(TypeSymbole type, const QByteArray& donnees) {
    if (donnees.isEmpty()) {
        throw ArgumentError(QStringLiteral("Le contenu du code est vide."));
    }
    std::unique_ptr<zint_symbol, LibererSymbole> s(ZBarcode_Create());
    if (!s) {
        throw ArgumentError(QStringLiteral("Le code ne peut pas être préparé."));
    }
    s->symbology = symbologie(type);
    s->show_hrt = 0;
    s->whitespace_width = 0;
    s->whitespace_height = 0;
    s->border_width = 0;
    if (type == TypeSymbole::qr) {
        s->option_1 = 1; // level L
        s->input_mode = DATA_MODE;
    }
    // Nine digits asked for as EAN-8 would otherwise reach the shared symbology, which could take
    // them for an EAN-13.
    if ((type == TypeSymbole::ean13 && donnees.size() > 13) ||
        (type == TypeSymbole::ean8 && donnees.size() > 8)) {
        throw ArgumentError(QStringLiteral("Le code est trop long pour sa symbologie."));
    }
    // EAN-8 data of 8 digits carries its check digit: zint takes it without.
    QByteArray texte = donnees;
    // At full length the last digit is the check digit, and the _CHK symbologies make zint verify
    // it instead of adding one. For EAN-13, 13 digits select BARCODE_EANX_CHK, while 12 stay with
    // BARCODE_EANX.
    if ((type == TypeSymbole::ean8 && texte.size() == 8) ||
        (type == TypeSymbole::ean13 && texte.size() == 13) ||
        (type == TypeSymbole::upcA && texte.size() == 12)) {
        s->symbology = type == TypeSymbole::upcA ? BARCODE_UPCA_CHK : BARCODE_EANX_CHK;
    }
    const int code = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(texte.constData()),
                                     static_cast<int>(texte.size()));
    // Codes below ZINT_ERROR are warnings: the symbol is still usable.
    if (code >= ZINT_ERROR) {
        throw ArgumentError(
            QStringLiteral("Le code ne peut pas être encodé : %1").arg(QString::fromLatin1(s->errtxt)));
    }
    if (ZBarcode_Buffer_Vector(s.get(), 0) >= ZINT_ERROR || !s->vector) {
        throw ArgumentError(
            QStringLiteral("Le code ne peut pas être dessiné : %1").arg(QString::fromLatin1(s->errtxt)));
    }
    SymboleCodeBarres symbole;
    symbole.type = type;
    // The minimums start at the far edges and the maximums at zero, so the dark rectangles pull
    // them in to their own bounds.
    double minX = s->vector->width, minY = s->vector->height, maxX = 0, maxY = 0;
    for (const zint_vector_rect* r = s->vector->rectangles; r; r = r->next) {
        // Foreground only: zint marks the dark parts -1 (or black, 7).
        if (r->colour != -1 && r->colour != 7) {
            continue;
        }
        const QRectF rect(r->x, r->y, r->width, r->height);
        symbole.rectangles.append(rect);
        minX = std::min(minX, rect.left());
        minY = std::min(minY, rect.top());
        maxX = std::max(maxX, rect.right());
        maxY = std::max(maxY, rect.bottom());
    }
    if (symbole.rectangles.isEmpty()) {
        throw ArgumentError(QStringLiteral("Le code ne peut pas être dessiné."));
    }
    // The symbol's own box starts at its first dark part: no quiet zone, no text.
    for (QRectF& r : symbole.rectangles) {
        r.translate(-minX, -minY);
    }
    symbole.largeur = maxX - minX;
    symbole.hauteur = maxY - minY;
    return symbole;
}

void SymboleCodeBarres::dessiner(QPainter& peintre, const QRectF& cible) const {
    if (estVide() || largeur <= 0 || hauteur <= 0 || cible.isEmpty()) {
        return;
    }
    double sx = cible.width() / largeur;
    double sy = cible.height() / hauteur;
    QPointF origine = cible.topLeft();
    if (type == TypeSymbole::qr) {
        // One scale for both axes keeps the modules square. A 42x42 symbol in a 100x84 target gets
        // a scale of 2 and is 84 wide, with 8 left free on each side.
        const double s = std::min(sx, sy);
        sx = sy = s;
        origine += QPointF((cible.width() - largeur * s) / 2, (cible.height() - hauteur * s) / 2);
    }
    peintre.save();
    peintre.setPen(Qt::NoPen);
    peintre.setBrush(Qt::black);
    // A single path fills adjoining parts together, and the winding rule keeps overlaps filled
    // where the odd-even rule would leave holes.
    QPainterPath chemin;
    chemin.setFillRule(Qt::WindingFill);
    for (const QRectF& r : rectangles) {
        chemin.addRect(
            QRectF(origine.x() + r.x() * sx, origine.y() + r.y() * sy, r.width() * sx, r.height() * sy));
    }
    peintre.drawPath(chemin);
    peintre.restore();
}

} // namespace zelvan
