#pragma once

#include <QByteArray>
#include <QString>

namespace zelvan {

// The system's printing of a finished PDF document (an invoice, a report). Tests give a recorder.
class IDocumentPrinter {
public:
    virtual ~IDocumentPrinter() = default;

    // Whether the machine has a printer to print on.
    virtual bool estDisponible() const = 0;
    // Opens the system print dialog for a job named `nomTravail` and prints every page of
    // `pdf` as it stands, whatever page format the dialog chose; false when the user cancelled.
    virtual bool imprimerPdf(const QByteArray& pdf, const QString& nomTravail) = 0;
};

} // namespace zelvan
