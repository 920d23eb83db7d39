#pragma once

#include "platform/i_document_printer.h"

class QPdfDocument;
class QPrinter;

namespace zelvan {

// The system print dialog (QPrintDialog) over the machine's printers; each page of the PDF
// is rendered by Qt Pdf at the printer's resolution and fitted to the printable page, or, at
// `tailleReelle`, drawn at its own size from the paper's corner (full page, no scaling).
class DocumentPrinterBureau : public IDocumentPrinter {
public:
    bool estDisponible() const override;
    bool imprimerPdf(const QByteArray& pdf, const QString& nomTravail,
                     EchelleImpression echelle = EchelleImpression::ajusterALaPage) override;

    // What the dialog starts from: at `tailleReelle`, the whole paper as the painting area and
    // the first page's size as the paper.
    static void preparerImprimante(QPrinter& imprimante, const QPdfDocument& document,
                                   EchelleImpression echelle);
    // Every page of `document` on `imprimante`, once the dialog has chosen it.
    static void imprimerPages(QPrinter& imprimante, QPdfDocument& document, EchelleImpression echelle);
};

} // namespace zelvan
