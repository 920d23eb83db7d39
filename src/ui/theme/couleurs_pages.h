#pragma once

#include <QColor>

namespace zelvan {

// The colours the pages draw with beyond the roles of the module theme (ModuleTheme), each
// named once here by what it marks, so that no page writes a colour of its own. Values are
// ARGB: the translucent ones carry their alpha.
struct CouleursPages {
    // The home page: its navy titles and icons, the night blue of its navigation panel, its
    // alert colours and the tints of its greeting and error cards.
    static constexpr QRgb marine = 0xFF123A7A;
    static constexpr QRgb marineBordure = 0x5A123A7A; // the stat tiles' border (alpha 90)
    static constexpr QRgb nuit = 0xFF0B2B61;
    static constexpr QRgb rougeAlerte = 0xFFE53935;
    static constexpr QRgb orangeAlerte = 0xFFFB8C00;
    static constexpr QRgb rougeFonce = 0xFFB71C1C; // error texts and the scanner's error banner
    static constexpr QRgb roseErreur = 0xFFFDECEC;
    static constexpr QRgb bleuGlace = 0xFFE8EEF9;
    // White over the night blue of the navigation panel: dividers, hover, focus, selection.
    static constexpr QRgb blancTrait = 0x3CFFFFFF;     // alpha 60
    static constexpr QRgb blancSurvol = 0x28FFFFFF;    // alpha 40
    static constexpr QRgb blancSelection = 0x2EFFFFFF; // alpha 46
    static constexpr QRgb blancContour = 0xAAFFFFFF;   // alpha 170
    // White over a coloured title bar or card (the journal's sub-counter, the sign-in card).
    static constexpr QRgb blancVoile = 0xDCFFFFFF; // alpha 220
    static constexpr QRgb blancCarte = 0xEBFFFFFF; // alpha 235

    // Pale blue surfaces: totals, the lots of a cart line, a summary, a selected row.
    static constexpr QRgb bleuPale = 0xFFEEF3FD;
    static constexpr QRgb bleuSelection = 0xFFEAF0FC;
    // A warning surface (the expiry notice of the checkout).
    static constexpr QRgb orangePale = 0xFFFFF3E0;
    // A lot that cannot be chosen: its grey card and border.
    static constexpr QRgb grisIndisponible = 0xFFF1F2F4;
    static constexpr QRgb grisIndisponibleBordure = 0xFFD9DCE1;

    // Quantities and statuses: enough, running short, refused or out; movements in, out and
    // neutral; the blue-grey of a neutral scan status.
    static constexpr QRgb vert = 0xFF2E7D32;
    static constexpr QRgb orange = 0xFFEF6C00;
    static constexpr QRgb rouge = 0xFFD32F2F;
    static constexpr QRgb rougeSortie = 0xFFC62828;
    static constexpr QRgb bleuNeutre = 0xFF1565C0;
    static constexpr QRgb bleuGris = 0xFF607D8B;
    // The product list: low stock and an inactive product.
    static constexpr QRgb orangeStockFaible = 0xFFE67E00;
    static constexpr QRgb grisInactif = 0xFF757575;

    // Expiry categories, from expired to sound, and a depleted lot.
    static constexpr QRgb peremptionExpiree = 0xFFD32F2F;
    static constexpr QRgb peremptionCritique = 0xFFE64A19;
    static constexpr QRgb peremptionASurveiller = 0xFFEF6C00;
    static constexpr QRgb peremptionMoyenne = 0xFF1976D2;
    static constexpr QRgb peremptionSansDate = 0xFF546E7A;
    static constexpr QRgb peremptionSaine = 0xFF388E3C;
    static constexpr QRgb lotEpuise = 0xFF616161;

    // A product without a picture: the square behind its box glyph and the glyph, on the
    // register's tiles, the product list and the product form.
    static constexpr QRgb fondImageProduit = 0xFFEEF1F6;
    static constexpr QRgb fondVignetteProduit = 0xFFE3EAF2;
    static constexpr QRgb fondApercuProduit = 0xFFE5E7EB;
    static constexpr QRgb glypheImageProduit = 0xFF9CA3AF;
    static constexpr QRgb glypheVignetteProduit = 0xFF546E7A;

    // The sign-in screens: the gate's dark backdrop, the login's light backdrop, its two
    // glows (blue and red, each from a strong to a faint tint) and its faint grid.
    static constexpr QRgb fondPorte = 0xFF0B1220;
    static constexpr QRgb fondConnexion = 0xFFF4F7FE;
    static constexpr QRgb haloBleuFort = 0xEB0647C8;    // alpha 235
    static constexpr QRgb haloBleuFaible = 0x963B7CF5;  // alpha 150
    static constexpr QRgb haloRougeFort = 0xE1E81324;   // alpha 225
    static constexpr QRgb haloRougeFaible = 0x82F85A66; // alpha 130
    static constexpr QRgb grilleConnexion = 0x160647C8; // alpha 22

    static QColor couleur(QRgb argb) { return QColor::fromRgba(argb); }
};

} // namespace zelvan
