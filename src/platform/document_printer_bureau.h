#pragma once

#include "platform/i_document_printer.h"

namespace zelvan {

// The system print dialog (QPrintDialog) over the machine's printers; each page of the PDF
// is rendered by Qt Pdf at the printer's resolution and fitted to the printable page.
class DocumentPrinterBureau : public IDocumentPrinter {
public:
    bool estDisponible() const override;
    bool imprimerPdf(const QByteArray& pdf, const QString& nomTravail) override;
};

} // namespace zelvan
