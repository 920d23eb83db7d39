/*
 * Prints a PDF held in memory through the system dialog. imprimerPdf loads the bytes, presets the
 * printer, lets the user choose, then has each page rendered to an image and painted. The scale
 * choice acts twice: on the paper proposed to the dialog and on the size of each page drawn.
 */
#include "platform/document_printer_bureau.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <stdexcept>

namespace zelvan {

bool DocumentPrinterBureau::estDisponible() const {
    return !QPrinterInfo::availablePrinters().isEmpty();
}

bool DocumentPrinterBureau::imprimerPdf(const QByteArray& pdf, const QString& nomTravail,
                                        EchelleImpression echelle) {
    // Declared before the document that reads from it, so it is destroyed after it.
    QBuffer tampon;
    tampon.setData(pdf);
    tampon.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&tampon);
    // Unreadable bytes or a PDF without pages throw before any dialog opens; false is returned
    // only when the user cancels.
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) {
        throw std::runtime_error("Le document ne peut pas être imprimé.");
    }
    QPrinter imprimante(QPrinter::HighResolution);
    imprimante.setDocName(nomTravail);
    preparerImprimante(imprimante, document, echelle);
    QPrintDialog dialogue(&imprimante, nullptr);
    dialogue.setWindowTitle(nomTravail);
    if (dialogue.exec() != QDialog::Accepted) {
        return false;
    }
    imprimerPages(imprimante, document, echelle);
    return true;
}

void DocumentPrinterBureau::preparerImprimante(QPrinter& imprimante, const QPdfDocument& document,
                                               EchelleImpression echelle) {
    if (echelle != EchelleImpression::tailleReelle || document.pageCount() < 1) {
        return;
    }
    imprimante.setFullPage(true);
    imprimante.setPageLayout(QPageLayout(QPageSize(document.pagePointSize(0), QPageSize::Point),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

void DocumentPrinterBureau::imprimerPages(QPrinter& imprimante, QPdfDocument& document,
                                          EchelleImpression echelle) {
    // Whatever the dialog changed, a page at its real size starts at the paper's corner.
    if (echelle == EchelleImpression::tailleReelle) {
        imprimante.setFullPage(true);
    }
    QPainter peintre;
    if (!peintre.begin(&imprimante)) {
        throw std::runtime_error("L’impression n’a pas pu commencer.");
    }
    const double dpi = imprimante.resolution();
    for (int i = 0; i < document.pageCount(); ++i) {
        // A new sheet is asked for between pages only, so none follows the last one.
        if (i > 0) {
            imprimante.newPage();
        }
        const QSizeF points = document.pagePointSize(i);
        // PDF sizes are in points, 72 to the inch: a page of 595 x 842 at 600 dpi becomes 4958 x
        // 7017 pixels.
        QSize taille = QSizeF(points.width() * dpi / 72.0, points.height() * dpi / 72.0).toSize();
        if (echelle == EchelleImpression::ajusterALaPage) {
            const QRect zone = imprimante.pageLayout().paintRectPixels(imprimante.resolution());
            // Enlarges as well as shrinks, keeping the proportions: 4958 x 7017 in a zone of 4800
            // x 6800 gives 4800 x 6793.
            taille = taille.scaled(zone.size(), Qt::KeepAspectRatio);
        }
        const QImage page = document.render(i, taille);
        peintre.drawImage(QPoint(0, 0), page);
    }
    peintre.end();
}

} // namespace zelvan
