// Product labels against their bare baselines, in one run:
// - 1 000 labels of ten products ("A4_3", 50 × 30, EAN-13, every item) drawn by the label PDF
//   service, against one bare QPainter loop on QPdfWriter drawing the same boxes, texts and
//   bars at fixed positions, the symbols prepared once;
// - a 10 000-label roll stream built by the ESC/POS service, against the same bytes appended
//   by hand into one buffer.
#include "banc.h"
#include "catalogue/code_produit_service.h"
#include "catalogue/etiquette_produit_esc_pos_service.h"
#include "catalogue/etiquette_produit_pdf_service.h"
#include "core/enterprise_context.h"
#include "core/language_notifier.h"
#include "printing/barcode_renderer.h"
#include "printing/esc_pos_text.h"
#include "printing/polices_documents.h"
#include "releve_ratios.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace zelvan;

namespace {

// Builds two fixed sets of product labels and produces each through its service and through a
// hand-written counterpart that fixes every position or byte in advance. One static fixture holds
// the services, the shop and both label lists, so each pair works on the same input. The main
// function prepares the application and the fonts, then compares the two roll streams byte for
// byte before any timing starts. The ratios are requested from the reporter once the benchmarks
// have finished.
constexpr double mm = 72.0 / 25.4;

// Ten products with valid EAN-13 codes, `copies` labels each.
QList<LigneEtiquetteProduit> lignes(int copies) {
    QList<LigneEtiquetteProduit> l;
    for (int i = 0; i < 10; ++i) {
        // Eleven fixed digits plus i, which must stay a single digit to make the twelve that the
        // check digit is computed from: i = 3 gives 400638133393, whose check digit is 1, so the
        // code is 4006381333931.
        const QString douze = QStringLiteral("40063813339%1").arg(i);
        LigneEtiquetteProduit ligne;
        ligne.produit.nom = QStringLiteral("Produit étiqueté %1").arg(i + 1);
        ligne.produit.prixVente = 1250 * (i + 1);
        ligne.produit.categorie = QStringLiteral("Épicerie");
        ligne.produit.unite = QStringLiteral("kg");
        ligne.code = douze + QString::number(CodeProduitService::calculerCleEan13(douze));
        ligne.typeCode = QStringLiteral("EAN13");
        ligne.quantite = copies;
        l << ligne;
    }
    return l;
}

ConfigurationEtiquetteProduit toutAfficher(const QString& format, const QString& taille) {
    // Starts from the default configuration and turns on the six optional texts, so the service
    // has the fullest label to produce.
    return ConfigurationEtiquetteProduit().copyWith({.format = format,
                                                     .taille = taille,
                                                     .afficherCommerce = true,
                                                     .afficherNomProduit = true,
                                                     .afficherPrix = true,
                                                     .afficherCategorie = true,
                                                     .afficherUnite = true,
                                                     .afficherDate = true});
}

struct BancLabels {
    LanguageNotifier langue;
    EnterpriseContext contexte;
    // Takes the notifier declared above it. Members are initialised in declaration order, so
    // langue has to stay before pdf.
    EtiquetteProduitPdfService pdf{langue};
    EtiquetteProduitEscPosService escPos;
    // Ten products times 100 copies make the 1 000 sheet labels; the roll below takes 1 000 copies
    // of each for 10 000.
    QList<LigneEtiquetteProduit> planche = lignes(100);
    QList<LigneEtiquetteProduit> rouleau = lignes(1000);
    ConfigurationEtiquetteProduit a4 = toutAfficher(QStringLiteral("A4_3"), QStringLiteral("50x30"));
    ConfigurationEtiquetteProduit thermique =
        toutAfficher(QStringLiteral("THERMIQUE_80"), QStringLiteral("40x25"));

    BancLabels() {
        langue.setValue(QStringLiteral("fr"));
        contexte.entreprise.id = 1;
        contexte.entreprise.nomCommercial = QStringLiteral("Boutique Awa");
    }
};

BancLabels& bancLabels() {
    static BancLabels b;
    return b;
}

// The A4 sheets drawn at fixed offsets: the box, the shop, the name, the bars, the code and
// the price of each label, no measuring, no layout.
QByteArray planchesNues(const BancLabels& b) {
    // One symbol per product, in the order of the label list, because the drawing loop finds it
    // again with the same index i.
    QList<SymboleCodeBarres> symboles;
    for (const LigneEtiquetteProduit& l : b.planche) {
        symboles << BarcodeRenderer::preparer(TypeSymbole::ean13, l.code.toLatin1());
    }
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    QPdfWriter ecrivain(&tampon);
    ecrivain.setResolution(720);
    ecrivain.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&ecrivain);
    // Positions are worked out in points, 72 to the inch, and the writer runs at 720 dots per
    // inch, so one point is ten device units. Changing the resolution means changing this factor.
    const double k = 10;
    const QFont commerce = PolicesDocuments::police(6, true);
    const QFont nom = PolicesDocuments::police(9, true);
    const QFont code = PolicesDocuments::police(6.5);
    const QFont prix = PolicesDocuments::police(10, true);
    QPen bordure(QColor(0x61, 0x61, 0x61));
    bordure.setWidthF(0.4 * k);
    // Takes its position in points and scales it here; y is the baseline of the text, not its top.
    const auto texte = [&](const QFont& f, double x, double y, const QString& t) {
        p.setFont(f);
        p.drawText(QPointF(x * k, y * k), t);
    };
    // Counts cells on the current page and is not reset between products, so a new product goes on
    // in the next free cell.
    int cellule = 0;
    for (qsizetype i = 0; i < b.planche.size(); ++i) {
        const LigneEtiquetteProduit& l = b.planche[i];
        const QString prixTexte = EtiquetteProduitPdfService::formatMontant(l.produit.prixVente) + " FCFA";
        for (int c = 0; c < l.quantite; ++c, ++cellule) {
            // A page holds 3 columns by 9 rows. The test comes before the drawing, so a page is
            // opened only when a label is waiting for it: 1 000 labels fill 37 pages and put one
            // label on a 38th.
            if (cellule == 27) {
                ecrivain.newPage();
                cellule = 0;
            }
            // The step is the 50 × 30 mm label plus a 2 mm gap, after a 5 mm margin. Cell 13 is
            // column 1, row 4, so its corner lies at 57 mm and 133 mm.
            const double x = 5 * mm + (cellule % 3) * 52 * mm;
            const double y = 5 * mm + (cellule / 3) * 32 * mm;
            p.setPen(bordure);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(x * k, y * k, 50 * mm * k, 30 * mm * k), mm * k, mm * k);
            p.setPen(QColor(0x61, 0x61, 0x61));
            texte(commerce, x + 50, y + 8, b.contexte.entreprise.nomAffiche());
            p.setPen(Qt::black);
            texte(nom, x + 20, y + 18, l.produit.nom);
            symboles[i].dessiner(p, QRectF((x + 5) * k, (y + 22) * k, 130 * k, 31 * k));
            texte(code, x + 40, y + 60, l.code);
            texte(prix, x + 40, y + 71, prixTexte);
        }
    }
    // Ending the painter completes the PDF in the buffer, so it must come before the bytes are
    // returned.
    p.end();
    return octets;
}

// The roll stream written straight into a buffer: each product's texts encoded once, every
// command byte appended where the stream puts it.
QByteArray rouleauALaMain(const BancLabels& b) {
    const EscPosSingleByteCodec& c = EscPosSingleByteCodec::cp850();
    // The length is given because the command contains zero bytes, at which a plain C string would
    // stop. It moves the print position back to the left edge.
    const QByteArray debut("\x1B$\x00\x00", 4);
    const QByteArray fs("\x1C.", 2);
    // The literals are cut after \x1B because a and E are hexadecimal digits and would otherwise
    // be read as part of the escape. The commands centre the line and turn bold on for the shop's
    // name.
    const QByteArray commerce = debut +
                                QByteArray("\x1B"
                                           "a\x01\x1B"
                                           "E\x01",
                                           6) +
                                fs + c.encoder(b.contexte.entreprise.nomAffiche()) + '\n';
    // Barcode settings in twelve bytes: the digits printed below the bars, the module width, a
    // height of 0x46 = 70 dots, then the start of an EAN-13 symbol. The code's digits must follow
    // directly, closed by the zero byte appended after them.
    const QByteArray reglages("\x1DH\x02\x1Dw\x02\x1Dh\x46\x1Dk\x02", 12);
    // Sent once at the head of the stream: reset the printer, then select code page 850, which
    // must agree with the codec used for the texts.
    QByteArray o("\x1B@\x1Bt\x02", 5);
    for (const LigneEtiquetteProduit& l : b.rouleau) {
        // Built once per product and then copied for each label. The name is still printed centred
        // and bold from the shop line; alignment and bold are reset only after the price, before
        // the category.
        const QByteArray etiquette =
            debut + fs + c.encoder(l.produit.nom) + '\n' + reglages + l.code.toLatin1() + '\0' + debut + fs +
            QByteArray::number(static_cast<qint64>(l.produit.prixVente)) + " FCFA\n" + debut +
            QByteArray("\x1B"
                       "a\x00\x1B"
                       "E\x00",
                       6) +
            fs + c.encoder(l.produit.categorie) + '\n' + debut + fs + c.encoder(l.produit.unite) + '\n' +
            QByteArray("\x1B"
                       "d\x02",
                       3);
        for (int i = 0; i < l.quantite; ++i) {
            o.append(commerce).append(etiquette);
        }
    }
    return o;
}

void BM_LabelPdf1000(benchmark::State& state) {
    BancLabels& b = bancLabels();
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.pdf.generer(b.a4, b.contexte, b.planche));
    }
}

void BM_BareQPainterLabels1000(benchmark::State& state) {
    BancLabels& b = bancLabels();
    for (auto _ : state) {
        benchmark::DoNotOptimize(planchesNues(b));
    }
}

void BM_LabelEscPos10000(benchmark::State& state) {
    BancLabels& b = bancLabels();
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.escPos.generer(b.thermique, b.contexte, false, 80, b.rouleau));
    }
}

void BM_LabelEscPosByHand10000(benchmark::State& state) {
    BancLabels& b = bancLabels();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rouleauALaMain(b));
    }
}

} // namespace

// Three repetitions of three documents each. The roll benchmarks below leave the iteration count
// to the library.
BENCHMARK(BM_LabelPdf1000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_BareQPainterLabels1000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_LabelEscPos10000)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_LabelEscPosByHand10000)->Unit(benchmark::kMillisecond)->Repetitions(3);

ZELVAN_BANC_PRINCIPAL(labels_bench) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    // Needs the application object, and comes before either side draws any text.
    PolicesDocuments::enregistrer();
    // The baseline is only a baseline while it writes what the service writes.
    const QByteArray service = bancLabels().escPos.generer(bancLabels().thermique, bancLabels().contexte,
                                                           false, 80, bancLabels().rouleau);
    const QByteArray main = rouleauALaMain(bancLabels());
    // A mismatch ends the program with code 1 before the benchmarks run, so no ratio is printed
    // for two different streams.
    if (service != main) {
        std::fprintf(stderr, "the hand-written roll differs from the service's (%lld and %lld bytes)\n",
                     static_cast<long long>(service.size()), static_cast<long long>(main.size()));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    benchmark::Shutdown();
    releve.ratio("label_pdf_1000_vs_bare_qpainter", "BM_LabelPdf1000", "BM_BareQPainterLabels1000", "1.5");
    releve.ratio("label_escpos_10000_vs_hand_bytes", "BM_LabelEscPos10000", "BM_LabelEscPosByHand10000", "3");
    return 0;
}
