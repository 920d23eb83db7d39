// A sale's documents against their bare baselines, in one run:
// - the 58 mm ESC/POS ticket of a 100-line cash sale built by the ticket service, against the
//   same bytes appended by hand (the encoded texts and the command bytes written straight
//   into one buffer);
// - the A4 invoice of a 200-line sale laid out by the PDF flow (two passes, measured rows,
//   repeated header and footer), against one bare QPainter pass of the same texts on
//   QPdfWriter at fixed positions.
#include "banc.h"
#include "core/horloge.h"
#include "core/language_notifier.h"
#include "core/statistique_format.h"
#include "printing/esc_pos_text.h"
#include "printing/format_nombre_pdf.h"
#include "printing/polices_documents.h"
#include "releve_ratios.h"
#include "sales/document_vente_esc_pos_service.h"
#include "sales/document_vente_service.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>

using namespace zelvan;

namespace {

class HorlogeBanc : public Horloge {
public:
    // The instant is in microseconds since the epoch: 1 772 874 300 s is 7 March 2026, 09:05:00
    // UTC. A constant clock keeps what the ticket service builds from it identical from call to
    // call, which the byte comparison in the main function relies on.
    qint64 maintenantMicros() const override { return 1'772'874'300'000'000; }
};

// The quantity of 1 is stored twice, as 1 unit and as 2 half units, and makes each subtotal equal
// to its unit price. Prices climb by one per line, so 100 lines total 100 × 1000 + 4950 = 104 950
// and 200 lines total 219 900. The hand-written ticket depends on these choices.
DocumentVenteTicketData vente(int lignes) {
    DocumentVenteTicketData d;
    d.vente.id = 7;
    d.vente.reference = QStringLiteral("VTE-20260307-0001");
    d.vente.dateVente = QStringLiteral("2026-03-07T09:05:42.000");
    d.vente.modePaiement = QStringLiteral("ESPECES");
    d.entreprise.id = 1;
    d.entreprise.nomCommercial = QStringLiteral("Boutique Awa");
    d.parametres.messagePied = QString();
    d.devise = QStringLiteral("FCFA");
    d.vendeur = QStringLiteral("Awa Test");
    double total = 0;
    for (int i = 0; i < lignes; ++i) {
        DetailVente l;
        l.nomProduit = QStringLiteral("Article %1").arg(i + 1);
        l.quantiteX2 = 2;
        l.quantite = 1;
        l.prixVenteUnitaire = 1000 + i;
        l.sousTotal = 1000 + i;
        total += l.sousTotal;
        d.lignes << l;
    }
    d.vente.montantTotal = total;
    d.montantPaye = total;
    return d;
}

// Members are built in declaration order: the clock and the language come first because both
// services take them in their constructors. The language is set to French in the body, since the
// hand-written ticket holds French labels.
struct BancSaleDocuments {
    HorlogeBanc horloge;
    LanguageNotifier langue;
    DocumentVenteEscPosService escPos{horloge, langue};
    DocumentVenteService pdf{langue};
    DocumentVenteTicketData ticket = vente(100);
    DocumentVenteTicketData facture = vente(200);

    BancSaleDocuments() { langue.setValue(QStringLiteral("fr")); }
};

// Built on the first call, which the main function makes before the benchmarks run, so composing
// the 100 and 200 lines falls outside the timings.
BancSaleDocuments& bancSaleDocuments() {
    static BancSaleDocuments b;
    return b;
}

// The 58 mm ticket written straight into a buffer: every text encoded, every command byte
// appended where the layout puts it, no builder, no style tracking.
QByteArray ticketALaMain(const DocumentVenteTicketData& d) {
    const EscPosSingleByteCodec& c = EscPosSingleByteCodec::cp850();
    // ESC $ moves to an absolute horizontal position given as a low byte then a high byte: 307 is
    // sent as 51 and 1, since 51 + 256 = 307.
    const auto pos = [](QByteArray& b, int p) {
        b.append("\x1B$", 2).append(char(p % 256)).append(char(p / 256));
    };
    // Each character counts for 11.625 dots, rounded up over the whole text: five characters give
    // 58.125, so 59, and right-aligned on 366 they start at 307.
    const auto largeur = [](qsizetype n) { return static_cast<int>(std::ceil(n * 11.625)); };
    const QByteArray points = QByteArray(32, '.') + '\n';
    QByteArray b;
    // The length is explicit in these appends because several sequences hold zero bytes, at which
    // a plain C string would stop. The literals are split before "a" and "E" because a hexadecimal
    // escape would swallow those letters as digits. These 11 bytes reset the printer, select code
    // table 2 (CP850, as the codec above), centre, and turn bold on.
    b.append("\x1B@\x1Bt\x02\x1B"
             "a\x01\x1B"
             "E\x01",
             11);
    b.append(c.encoder(d.entreprise.nomAffiche().toUpper())).append('\n');
    b.append("\x1B"
             "a\x00\x1B"
             "E\x00",
             6)
        .append(points);
    b.append("\x1B"
             "a\x01\x1B"
             "E\x01",
             6)
        .append("TICKET DE VENTE\n");
    b.append("\x1B"
             "a\x00\x1B"
             "E\x00",
             6);
    b.append(c.encoder(QStringLiteral("Référence : ") + d.vente.reference)).append('\n');
    // Written out from the fixture's sale date, 2026-03-07T09:05:42: changing that date without
    // this line makes the comparison in the main function fail.
    b.append("Date : 07/03/2026 09:05\n");
    b.append(c.encoder(QStringLiteral("Vendeur : ") + *d.vendeur)).append('\n');
    b.append("Client : Vente comptoir\n").append(points);
    for (const DetailVente& l : d.lignes) {
        const QByteArray montant = formatMontant(l.sousTotal, QString()).trimmed().toLatin1();
        b.append("\x1B"
                 "E\x01",
                 3);
        pos(b, 0);
        b.append(c.encoder(l.nomProduit));
        b.append("\x1B"
                 "E\x00",
                 3);
        // Right-aligned on 366, but not starting before 247, to keep clear of the product name:
        // ten characters start at 249, while eleven would start at 238 and are held at 247.
        pos(b, std::max(247, 366 - largeur(montant.size())));
        b.append(montant).append('\n');
        // The amount after the "x" is the unit price; reusing the subtotal holds because the
        // fixture sells one unit per line.
        b.append("  ").append(l.quantiteFormatee().toLatin1()).append(" x ").append(montant).append('\n');
        b.append(points);
    }
    const QByteArray total = formatMontant(d.vente.montantTotal, QStringLiteral("FCFA")).toLatin1();
    // The last line already ended with a dotted rule, so this one makes a double rule above the
    // total.
    b.append(points).append("\x1B"
                            "E\x01",
                            3);
    pos(b, 0);
    b.append("TOTAL");
    pos(b, std::max(216, 366 - largeur(total.size())));
    b.append(total)
        .append('\n')
        .append("\x1B"
                "E\x00",
                3)
        .append(points);
    pos(b, 0);
    // 0x90 is "É" in CP850. The paid amount reuses the total's text because the fixture pays the
    // sale in full.
    b.append("PAY\x90");
    pos(b, std::max(216, 366 - largeur(total.size())));
    b.append(total).append('\n').append("Paiement : ESPECES\n");
    const QByteArray qr = d.contenuQrCode().toLatin1();
    // The announced length covers the three bytes "1P0" as well as the content: 47 bytes of
    // content are announced as 50, low byte first.
    const int n = static_cast<int>(qr.size()) + 3;
    b.append("\x1B"
             "a\x01",
             3);
    // Two complete QR commands, module size 5 then error correction level, followed by the opening
    // of the one that stores the data: 8 + 8 + 3 = 19 bytes. The length and content appended next
    // finish it, and the symbol is printed by the command after that.
    b.append("\x1D(k\x03\x00"
             "1C\x05\x1D(k\x03\x00"
             "1E0\x1D(k",
             19);
    b.append(char(n % 256)).append(char(n / 256)).append("1P0").append(qr);
    b.append("\x1D(k\x03\x00"
             "1Q0",
             8);
    b.append(d.vente.reference.toLatin1())
        .append('\n')
        .append("ZelVan Rozududu\n")
        .append("\x1B"
                "d\x03",
                3);
    return b;
}

// The invoice's texts drawn once at fixed positions: no measuring, no second pass.
QByteArray factureNue(const DocumentVenteTicketData& d) {
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    QPdfWriter ecrivain(&tampon);
    // 720 dots per inch is ten per typographic point, hence the factor k below: the coordinates of
    // this function are written in points.
    ecrivain.setResolution(720);
    ecrivain.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&ecrivain);
    const double k = 10;
    const QFont titre = PolicesDocuments::police(16, true);
    const QFont corps = PolicesDocuments::police(9);
    double y = 32;
    const auto ligne = [&](const QString& texte, const QFont& f, double x) {
        p.setFont(f);
        p.drawText(QPointF(x * k, y * k), texte);
    };
    const auto entete = [&] {
        y = 48;
        ligne(d.entreprise.nomAffiche(), titre, 32);
        y += 40;
    };
    entete();
    ligne(QStringLiteral("FACTURE"), titre, 260);
    y += 20;
    ligne(QStringLiteral("Référence : ") + d.vente.reference, corps, 32);
    y += 20;
    for (int i = 0; i < d.lignes.size(); ++i) {
        // Rows advance by 17 points. The first page starts them at 128 and holds 39, the next ones
        // start at 88 and hold 41, so 200 lines spread over five pages: 39, 41, 41, 41 and 38.
        if (y > 780) {
            ligne(QStringLiteral("Page"), corps, 500);
            ecrivain.newPage();
            entete();
        }
        const DetailVente& l = d.lignes[i];
        ligne(QString::number(i + 1), corps, 36);
        ligne(l.nomProduit, corps, 70);
        ligne(l.quantiteFormatee(), corps, 330);
        ligne(formatNombrePdf(l.prixVenteUnitaire), corps, 400);
        ligne(formatNombrePdf(l.sousTotal), corps, 490);
        y += 17;
    }
    ligne(QStringLiteral("TOTAL : ") + formatNombrePdf(d.vente.montantTotal) + QStringLiteral(" FCFA"), titre,
          380);
    // Ending the painter completes the PDF in the buffer; without it the bytes could be returned
    // before the end of the document is written.
    p.end();
    return octets;
}

void BM_SaleTicket(benchmark::State& state) {
    BancSaleDocuments& b = bancSaleDocuments();
    for (auto _ : state) {
        // Same arguments as the comparison in the main function, so the call timed here is the one
        // whose bytes were checked against the hand-written ticket.
        benchmark::DoNotOptimize(b.escPos.genererTicket(false, b.ticket, 58, false));
    }
}

void BM_SaleTicketByHand(benchmark::State& state) {
    BancSaleDocuments& b = bancSaleDocuments();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ticketALaMain(b.ticket));
    }
}

void BM_SaleInvoice(benchmark::State& state) {
    BancSaleDocuments& b = bancSaleDocuments();
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.pdf.genererDocument(b.facture, FormatPapierImpression::a4));
    }
}

void BM_BareQPainterInvoice(benchmark::State& state) {
    BancSaleDocuments& b = bancSaleDocuments();
    for (auto _ : state) {
        benchmark::DoNotOptimize(factureNue(b.facture));
    }
}

} // namespace

// The ticket benchmarks leave the iteration count to the library, while the slower invoices are
// fixed at five.
BENCHMARK(BM_SaleTicket)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(BM_SaleTicketByHand)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(BM_SaleInvoice)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_BareQPainterInvoice)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

ZELVAN_BANC_PRINCIPAL(sale_documents_bench) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Must precede the application object, which loads its platform plugin on construction; a
        // value already in the environment is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    // After the application, which Qt's font database needs, and before the first document is
    // drawn.
    PolicesDocuments::enregistrer();
    // The baseline is only a baseline while it writes what the service writes.
    const QByteArray service =
        bancSaleDocuments().escPos.genererTicket(false, bancSaleDocuments().ticket, 58, false);
    // Compared before the benchmarks run, so a mismatch gives an exit code of 1 and no ratio at
    // all.
    if (service != ticketALaMain(bancSaleDocuments().ticket)) {
        std::fprintf(stderr, "the hand-written ticket differs from the service's (%lld and %lld bytes)\n",
                     static_cast<long long>(service.size()),
                     static_cast<long long>(ticketALaMain(bancSaleDocuments().ticket).size()));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    benchmark::Shutdown();
    // The names are those of the registered functions, so renaming a benchmark means changing them
    // here too.
    releve.ratio("sale_ticket_vs_hand_bytes", "BM_SaleTicket", "BM_SaleTicketByHand", "5");
    releve.ratio("sale_invoice_vs_bare_qpainter", "BM_SaleInvoice", "BM_BareQPainterInvoice", "3");
    return 0;
}
