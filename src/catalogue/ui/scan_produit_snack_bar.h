#pragma once

#include "catalogue/scan_produit.h"
#include "ui/feedback/message_bar.h"

class QWidget;

namespace zelvan {

class ScanProduitFeedbackService;

// The coloured transient bar that follows a scan on the scanning pages: green for a found
// product, blue for information, orange for an unknown code, red for a refusal or an error.
class ScanProduitSnackBar {
public:
    static MessageBar::Kind kindPourStatut(StatutScanProduit statut);

    // Shows `message` on the bar of `page`'s window in the colour of the status's kind,
    // unless the scanner settings switch coloured feedback off (unreadable settings show
    // it). Shows nothing when the page is gone or no longer on screen.
    static void afficherSnackBar(QWidget* page, ScanProduitFeedbackService& feedback, const QString& message,
                                 StatutScanProduit statut);

    // What every scanning page does with a result whose `estDoublon` is true: the
    // information click and pulse, and "Double détection ignorée." on a blue bar, so that
    // the cashier sees that the repeat was not counted.
    static void signalerDoublonIgnore(QWidget* page, ScanProduitFeedbackService& feedback);

private:
    static void afficher(QWidget* page, ScanProduitFeedbackService& feedback, const QString& message,
                         MessageBar::Kind kind);
};

} // namespace zelvan
