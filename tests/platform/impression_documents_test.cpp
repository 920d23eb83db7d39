#include "platform/document_printer_bureau.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

constexpr double kMmParPointImpression = 25.4 / 72.0;

// An A4 page holding one black square of 10 mm whose corner is 5 mm from the page's: the
// first cell of a pre-cut sheet.
QByteArray planchePdfImpression() {
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    QPdfWriter ecrivain(&tampon);
    ecrivain.setResolution(720);
    ecrivain.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter peintre(&ecrivain);
    const double pxParMm = 720 / 25.4;
    peintre.fillRect(QRectF(5 * pxParMm, 5 * pxParMm, 10 * pxParMm, 10 * pxParMm), Qt::black);
    peintre.end();
    tampon.close();
    return octets;
}

struct CarreImprime {
    QSizeF pageMm;
    QRectF carreMm;
};

// The page printed through `echelle` on a printer whose printable area leaves 15 mm on every
// side, read back: the paper's size and where the square landed, in mm.
CarreImprime imprimerPlancheImpression(EchelleImpression echelle, const QString& sortie) {
    QByteArray source = planchePdfImpression();
    QBuffer tampon(&source);
    tampon.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&tampon);
    EXPECT_EQ(document.status(), QPdfDocument::Status::Ready);

    QPrinter imprimante(QPrinter::HighResolution);
    imprimante.setOutputFormat(QPrinter::PdfFormat);
    imprimante.setOutputFileName(sortie);
    imprimante.setResolution(300);
    DocumentPrinterBureau::preparerImprimante(imprimante, document, echelle);
    // What a printer chosen in the dialog brings: A4 with its own unprintable margins.
    imprimante.setPageSize(QPageSize(QPageSize::A4));
    imprimante.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    DocumentPrinterBureau::imprimerPages(imprimante, document, echelle);

    QPdfDocument lu;
    lu.load(sortie);
    EXPECT_EQ(lu.status(), QPdfDocument::Status::Ready);
    const QSizeF points = lu.pagePointSize(0);
    const double dpi = 150;
    // Qt Pdf renders onto a transparent image, which reads as black once grey: lay it on paper.
    QImage image((points * dpi / 72.0).toSize(), QImage::Format_Grayscale8);
    image.fill(Qt::white);
    {
        QPainter papier(&image);
        papier.drawImage(QPoint(0, 0), lu.render(0, image.size()));
    }
    QRect noir;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* ligne = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (ligne[x] < 128)
                noir |= QRect(x, y, 1, 1);
    }
    const double mmParPx = 25.4 / dpi;
    return {points * kMmParPointImpression,
            QRectF(noir.x() * mmParPx, noir.y() * mmParPx, noir.width() * mmParPx, noir.height() * mmParPx)};
}

} // namespace

// A label sheet prints at 100 % from the paper's corner, so that its cells fall on the pre-cut
// labels whatever the printer's margins; any other document is fitted into the printable area.
TEST(ImpressionDocumentsBureau, ALabelSheetPrintsAtItsRealSizeAndADocumentFitsThePrintableArea) {
    QTemporaryDir dossier;
    const CarreImprime reel = imprimerPlancheImpression(EchelleImpression::tailleReelle,
                                                        dossier.filePath(QStringLiteral("reel.pdf")));
    EXPECT_NEAR(reel.pageMm.width(), 210, 1);
    EXPECT_NEAR(reel.pageMm.height(), 297, 1);
    EXPECT_NEAR(reel.carreMm.x(), 5, 0.5);
    EXPECT_NEAR(reel.carreMm.y(), 5, 0.5);
    EXPECT_NEAR(reel.carreMm.width(), 10, 0.5);
    EXPECT_NEAR(reel.carreMm.height(), 10, 0.5);

    const CarreImprime ajuste = imprimerPlancheImpression(EchelleImpression::ajusterALaPage,
                                                          dossier.filePath(QStringLiteral("ajuste.pdf")));
    // Shrunk into 180 × 267 mm (by 267 / 297) from the printable area's corner.
    const double echelle = 267.0 / 297.0;
    EXPECT_NEAR(ajuste.carreMm.x(), 15 + 5 * echelle, 0.5);
    EXPECT_NEAR(ajuste.carreMm.y(), 15 + 5 * echelle, 0.5);
    EXPECT_NEAR(ajuste.carreMm.width(), 10 * echelle, 0.5);
}
