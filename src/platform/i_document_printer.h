#pragma once

#include <QByteArray>
#include <QString>

namespace zelvan {

// How a PDF's pages meet the paper: fitted into the printer's printable area (a document), or
// at 100 % from the paper's corner, without margins nor scaling (a sheet of pre-cut labels,
// whose cells must fall on the cuts).
enum class EchelleImpression { ajusterALaPage, tailleReelle };

// The system's printing of a finished PDF document (an invoice, a report). Tests give a recorder.
class IDocumentPrinter {
public:
    virtual ~IDocumentPrinter() = default;

    // Whether the machine has a printer to print on.
    virtual bool estDisponible() const = 0;
    // Opens the system print dialog for a job named `nomTravail` and prints every page of
    // `pdf` as it stands, whatever page format the dialog chose, at `echelle`; false when the
    // user cancelled.
    virtual bool imprimerPdf(const QByteArray& pdf, const QString& nomTravail,
                             EchelleImpression echelle = EchelleImpression::ajusterALaPage) = 0;
};

} // namespace zelvan
