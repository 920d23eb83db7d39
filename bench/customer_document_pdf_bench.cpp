// A customer document's A4 PDF against its bare baseline, in one run: a 500-line invoice with
// 20 deposits laid out by the document service (the PDF flow's two passes, measured rows,
// the header and the "Page n/N" footer on every page, the QR code), against one bare QPainter
// pass on QPdfWriter drawing the same header, rows, footer and totals at fixed row heights
// with the same fonts. The service's time is also read against one second.
#include "banc.h"
#include "core/entreprise.h"
#include "core/etablissement.h"
#include "customers/document_client_esc_pos_service.h"
#include "customers/document_client_pdf_service.h"
#include "printing/barcode_renderer.h"
#include "printing/format_nombre_pdf.h"
#include "printing/polices_documents.h"
#include "releve_ratios.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>

using namespace zelvan;

namespace {

// Holds one complete invoice in memory, with no database behind it, and the service under test.
// Both benchmarks read this same instance, so any change to the lines, deposits or settings
// changes the work on both sides of the ratio.
struct BancCustomerDocumentPdf {
    DocumentClientComplet document;
    Entreprise entreprise;
    Etablissement etablissement;
    DocumentVenteSettings reglages;
    DocumentClientPdfService pdf;

    BancCustomerDocumentPdf() {
        entreprise.id = 1;
        entreprise.nomCommercial = QStringLiteral("Boutique Awa");
        entreprise.niu = QStringLiteral("M0123");
        etablissement.nom = QStringLiteral("Akwa");
        etablissement.adresse = QStringLiteral("Rue Joss, Douala");
        // documentNu draws no logo, so turning this on would add work to the service's side only.
        reglages.afficherLogo = false;
        DocumentClient& d = document.document;
        d.id = 1;
        d.reference = QStringLiteral("FAC-2026-000001");
        d.dateDocument = QDateTime(QDate(2026, 3, 5), QTime(14, 7));
        d.clientNomHistorique = QStringLiteral("Mme Ngo");
        d.utilisateurNom = QStringLiteral("Awa");
        for (int i = 1; i <= 500; ++i) {
            DocumentClientLigne l;
            l.produitNomHistorique = QStringLiteral("Article de banc %1").arg(i, 3, 10, QLatin1Char('0'));
            l.uniteHistorique = QStringLiteral("pièce");
            l.quantite = 1 + i % 3;
            // Only the first line has a fractional price: quantity 2 at 1500.5 gives 3001.
            // Quantities run 2, 3, 1 and repeat, 1001 units over the 500 lines, so the lines add 1
            // 501 501 to the subtotal.
            l.prixUnitaire = i == 1 ? 1500.5 : 1500;
            l.totalLigne = l.quantite * l.prixUnitaire;
            d.sousTotal += l.totalLigne;
            document.lignes << l;
        }
        d.total = d.sousTotal;
        // Set before the deposits are added, since each one is taken off resteDu: 20 deposits of
        // 1000 bring 1 501 501 down to 1 481 501.
        d.resteDu = d.total;
        for (int i = 1; i <= 20; ++i) {
            PaiementDocumentClient p;
            p.reference = QStringLiteral("ACP-2026-%1").arg(i, 6, 10, QLatin1Char('0'));
            p.type = PaiementDocumentClient::typeAcompte();
            p.montant = 1000;
            p.modePaiement = QStringLiteral("Espèces");
            p.datePaiement = QDateTime(QDate(2026, 3, 6), QTime(9, i));
            document.paiements << p;
            d.montantPaye += p.montant;
            d.resteDu -= p.montant;
        }
    }
};

// Built on the first call, which each benchmark makes ahead of its timed loop, so filling the
// invoice is not measured.
BancCustomerDocumentPdf& bancCustomerDocumentPdf() {
    static BancCustomerDocumentPdf b;
    return b;
}

// The same texts drawn once: the header and footer on every page, each row at a fixed height,
// no measuring and no second pass; the QR code drawn from the same vector symbol.
QByteArray documentNu(const BancCustomerDocumentPdf& b) {
    // The buffer writes into octets, the writer into the buffer and the painter onto the writer.
    // This declaration order makes them go away in reverse, each before the one it depends on.
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    QPdfWriter ecrivain(&tampon);
    // At 720 dots per inch a point is 10 units, hence k = 10 below: positions are written in
    // points and multiplied by k when drawn.
    ecrivain.setResolution(720);
    ecrivain.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&ecrivain);
    const double k = 10;
    const QFont nom = PolicesDocuments::police(16, true);
    const QFont titre = PolicesDocuments::police(18, true);
    const QFont corps = PolicesDocuments::police(9);
    const QFont gras = PolicesDocuments::police(9, true);
    const QFont petit = PolicesDocuments::police(8);
    const DocumentClient& d = b.document.document;
    // Each footer is drawn along with its page, so the total has to be fixed before the first row.
    // It is an estimate at 40 rows a page: 1 + 520 / 40 = 14.
    const int pagesEstimees =
        1 + static_cast<int>((b.document.lignes.size() + b.document.paiements.size()) / 40);
    int page = 1;
    double y = 0;
    // y is captured by reference and is the text's baseline, so callers only move y between calls.
    const auto texte = [&](const QString& t, const QFont& f, double x) {
        p.setFont(f);
        p.drawText(QPointF(x * k, y * k), t);
    };
    // Draws the header, jumps down to 820 for the footer, then puts y back where content starts:
    // 48 + 14 + 12 + 12 + 6 + 16 = 108. That height must be saved before y is moved to the footer.
    const auto cadre = [&] {
        y = 48;
        texte(b.entreprise.nomAffiche(), nom, 32);
        y += 14;
        texte(b.etablissement.nom, corps, 32);
        y += 12;
        texte(b.etablissement.adresse, corps, 32);
        y += 12;
        texte(QStringLiteral("NIU : ") + b.entreprise.niu, corps, 32);
        y += 6;
        p.fillRect(QRectF(32 * k, y * k, 531 * k, 0.6 * k), Qt::gray);
        const double haut = y + 16;
        y = 820;
        texte(b.reglages.messagePied, petit, 32);
        texte(QStringLiteral("Page %1/%2").arg(page).arg(pagesEstimees), petit, 520);
        y = haut;
    };
    // Called before drawing a row, never after, so that a page is opened only when something
    // remains to be put on it. The page number goes up before cadre, which prints it.
    const auto place = [&] {
        if (y > 790) {
            ecrivain.newPage();
            ++page;
            cadre();
        }
    };
    // The first page already exists once the painter has begun, so its frame is drawn without
    // newPage.
    cadre();
    texte(QStringLiteral("FACTURE CLIENT"), titre, 220);
    y += 30;
    for (const auto& [libelle, valeur] : {std::pair{QStringLiteral("Référence :"), d.reference},
                                          std::pair{QStringLiteral("Client :"), d.clientNomHistorique},
                                          std::pair{QStringLiteral("Créé par :"), d.utilisateurNom}}) {
        texte(libelle, gras, 32);
        texte(valeur, corps, 142);
        y += 14;
    }
    y += 14;
    // Rows start at 194 on the first page and at 108 on the next ones. With a step of 17 and a
    // limit of 790, that makes 36 rows, then 41 a page, and the last 13 fall on page 13.
    for (const DocumentClientLigne& l : b.document.lignes) {
        place();
        texte(l.produitNomHistorique, corps, 35);
        texte(l.uniteHistorique, corps, 270);
        texte(formatNombrePdf(l.quantite), corps, 340);
        texte(formatNombrePdf(l.prixUnitaire), corps, 410);
        texte(formatNombrePdf(l.totalLigne), corps, 500);
        y += 17;
    }
    y += 14;
    // Deposits carry on below the lines on the same page, in the smaller font and with a step of
    // 14.
    for (const PaiementDocumentClient& pa : b.document.paiements) {
        place();
        texte(pa.datePaiement.toString(QStringLiteral("dd/MM/yyyy HH:mm")), petit, 35);
        texte(pa.reference, petit, 130);
        texte(pa.type, petit, 240);
        texte(pa.modePaiement, petit, 320);
        texte(formatNombrePdf(pa.montant), petit, 500);
        y += 14;
    }
    // The total and the QR code each get their own check. With this invoice neither opens a page:
    // the total lands at 637 and the code at 657.
    place();
    y += 14;
    texte(QStringLiteral("TOTAL : ") + formatNombrePdf(d.total) + QStringLiteral(" FCFA"), titre, 360);
    y += 20;
    place();
    BarcodeRenderer::preparer(TypeSymbole::qr,
                              DocumentClientEscPosService::payloadQr(d, b.entreprise).toUtf8())
        .dessiner(p, QRectF(261 * k, y * k, 72 * k, 72 * k));
    // Ending the painter finishes the PDF, so it must come before octets is returned.
    p.end();
    return octets;
}

void BM_CustomerDocumentPdf(benchmark::State& state) {
    BancCustomerDocumentPdf& b = bancCustomerDocumentPdf();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            b.pdf.generer(b.document, b.entreprise, b.etablissement, std::nullopt, b.reglages));
    }
}

void BM_BareQPainterCustomerDocument(benchmark::State& state) {
    BancCustomerDocumentPdf& b = bancCustomerDocumentPdf();
    for (auto _ : state) {
        benchmark::DoNotOptimize(documentNu(b));
    }
}

} // namespace

// Fixed counts instead of a minimum time: three repetitions of three documents for each side.
BENCHMARK(BM_CustomerDocumentPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_BareQPainterCustomerDocument)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

ZELVAN_BANC_PRINCIPAL(customer_document_pdf_bench) {
    // Must be set before the application is built, as Qt picks its platform plugin there. A value
    // already given by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    // Comes after the application, which Qt's font database needs, and before any benchmark asks
    // PolicesDocuments for a font.
    PolicesDocuments::enregistrer();
    benchmark::Initialize(&argc, argv);
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    benchmark::Shutdown();
    // Reads the times releve collected as the reporter, so it has to follow the run.
    releve.ratio("customer_document_pdf_500_lines_vs_bare_qpainter", "BM_CustomerDocumentPdf",
                 "BM_BareQPainterCustomerDocument", "3");
    releve.ratioSecondes("customer_document_pdf_500_lines_vs_1s", "BM_CustomerDocumentPdf", 1.0, "1");
    return 0;
}
