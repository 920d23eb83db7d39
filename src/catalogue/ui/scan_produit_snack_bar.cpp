/*
 * Shows scan results as message bars on a page, with the kind of bar derived from the scan status.
 * Both public ways in end in afficher, which drops the message when visual feedback is turned off
 * or the page is no longer shown.
 */
#include "catalogue/ui/scan_produit_snack_bar.h"

#include "catalogue/scan_produit_feedback_service.h"

#include <QPointer>
#include <QWidget>

namespace zelvan {

// The service classifies the status first, then the type is mapped to a bar; whatever is not
// matched ends as an error.
MessageBar::Kind ScanProduitSnackBar::kindPourStatut(StatutScanProduit statut) {
    switch (ScanProduitFeedbackService::typePourStatut(statut)) {
    case TypeFeedbackScanProduit::succes:
        return MessageBar::Kind::Success;
    case TypeFeedbackScanProduit::information:
        return MessageBar::Kind::Information;
    case TypeFeedbackScanProduit::avertissement:
        return MessageBar::Kind::Warning;
    case TypeFeedbackScanProduit::erreur:
        break;
    }
    return MessageBar::Kind::Error;
}

void ScanProduitSnackBar::afficherSnackBar(QWidget* page, ScanProduitFeedbackService& feedback,
                                           const QString& message, StatutScanProduit statut) {
    afficher(page, feedback, message, kindPourStatut(statut));
}

// The duplicate signal is requested before afficher checks the visual setting, so turning messages
// off does not suppress it.
void ScanProduitSnackBar::signalerDoublonIgnore(QWidget* page, ScanProduitFeedbackService& feedback) {
    feedback.jouerDoublonIgnore();
    afficher(page, feedback, ScanProduitFeedbackService::messageDoublonIgnore(),
             MessageBar::Kind::Information);
}

void ScanProduitSnackBar::afficher(QWidget* page, ScanProduitFeedbackService& feedback,
                                   const QString& message, MessageBar::Kind kind) {
    // The guard must exist before the settings are read: QPointer turns null if the page is
    // destroyed meanwhile, which the raw pointer would not reveal. A null page also stops at the
    // check below.
    QPointer<QWidget> garde(page);
    if (!feedback.feedbackVisuelActif()) {
        return;
    }
    // Reading the settings may have let the page go.
    if (!garde || !garde->isVisible()) {
        return;
    }
    MessageBar::show(garde, message, kind);
}

} // namespace zelvan
