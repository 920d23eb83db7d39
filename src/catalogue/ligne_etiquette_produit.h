#pragma once

#include "catalogue/produit.h"

#include <QString>

namespace zelvan {

// One product to label: its name, sale price, category and unit are printed, `code` as a
// barcode or QR code of type `typeCode` ("EAN13", "EAN8", "UPC_A", "CODE128", "CODE39",
// "QR", "INTERNE" or "AUTRE"), `quantite` copies. The quantity is not checked here: the
// sheet plan reports a line below 1.
struct LigneEtiquetteProduit {
    Produit produit;
    QString code;
    QString typeCode;
    int quantite = 1;
};

} // namespace zelvan
