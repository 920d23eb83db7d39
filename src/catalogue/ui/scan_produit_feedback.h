#pragma once

#include "catalogue/scan_produit.h"
#include "ui/lists/list_tile_card.h"
#include "ui/theme/glyphes.h"

#include <QColor>

class QLabel;

namespace zelvan {

// A card showing one scan-history entry: the status badge, the product's name (or the
// entry's message), the code, where it came from and the quantity after the scan, and
// the status in its colour ("Annulé" for a cancelled entry, in its status's colour).
class ScanProduitFeedback : public ListTileCard {
    Q_OBJECT
public:
    explicit ScanProduitFeedback(const EntreeHistoriqueScan& entree, QWidget* parent = nullptr);

    void setEntree(const EntreeHistoriqueScan& entree);
    const EntreeHistoriqueScan& entree() const { return m_entree; }
    QLabel* labelStatut() const { return m_statut; }

    static QColor couleurStatut(StatutScanProduit statut);
    static Glyphes::Glyphe glypheStatut(StatutScanProduit statut);
    // The status label in the active language ("Trouvé" / "Found"...).
    static QString libelleStatut(StatutScanProduit statut);
    static QString libelleSource(SourceScanProduit source);
    // A quantity in plain decimal form with a point and at least one decimal: 3.0, 2.5.
    static QString texteQuantite(double quantite);

private:
    void appliquer();

    EntreeHistoriqueScan m_entree;
    QLabel* m_statut;
};

} // namespace zelvan
