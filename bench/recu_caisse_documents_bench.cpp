// A cash receipt's documents, in one run:
// - `preparerPdf` of one validated receipt (its read under the print right, the layout by
//   the PDF flow, the encoding), against a bare QPdfWriter and QPainter drawing the same
//   texts at fixed places with the same fonts;
// - the 58 mm ticket of that receipt, timed beside it.
#include "app/application_services.h"
#include "banc.h"
#include "banc_donnees.h"
#include "cash/recu_caisse_actions_service.h"
#include "cash/recu_caisse_esc_pos_service.h"
#include "cash/recu_caisse_service.h"
#include "cash/services_caisse.h"
#include "cash/services_documents_caisse.h"
#include "core/app_settings_service.h"
#include "core/enterprise_context_service.h"
#include "core/services_core.h"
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

// The fixture shared by the three benchmarks. Its constructor creates, validates and reads back
// one receipt through the services, and the timed loops then only read recuId, complet and
// contexte. donnees is declared first, so the database and services exist before the constructor
// body runs.
struct BancRecuCaisseDocuments {
    mesure::BancDonnees donnees{[] {
        mesure::Volumes v;
        v.fondCaisse = 10000;
        return v;
    }()};
    qint64 recuId = 0;
    RecuCaisseComplet complet;
    EnterpriseContext contexte;

    BancRecuCaisseDocuments() {
        donnees.connecter({"recus_caisse.voir", "recus_caisse.voir_montants", "recus_caisse.creer",
                           "recus_caisse.valider_entree", "recus_caisse.imprimer"});
        ApplicationServices& s = donnees.services();
        SaisieRecuCaisse saisie;
        // These texts, from motif to observations, are the ones voucherNu draws back as rows, so
        // each of those rows has a value to draw.
        saisie.montant = 5000;
        saisie.motif = QStringLiteral("Apport de caisse");
        saisie.description = QStringLiteral("Fonds du matin");
        saisie.modePaiement = QStringLiteral("ESPECES");
        saisie.nomRemettantOuBeneficiaire = QStringLiteral("Paul Mbarga");
        saisie.telephone = QStringLiteral("690000000");
        saisie.numeroPiece = QStringLiteral("CNI-123");
        saisie.observations = QStringLiteral("RAS");
        recuId = s.caisse().recus().creerBrouillon(saisie);
        // Validation comes before the read back: voucherNu draws the validator's name and the cash
        // movement reference, and prefers the validation date to the creation date.
        s.caisse().recus().validerRecu(recuId);
        // Kept for the bare painter and the ticket, which work from this copy. preparerPdf
        // receives only recuId.
        complet = *s.caisse().recus().recupererRecuComplet(recuId);
        contexte = s.core().contexte().charger();
    }
};

// Built on the first call, which the main function makes before the benchmarks run, so its setup
// stays out of the timings.
BancRecuCaisseDocuments& bancRecuCaisseDocuments() {
    static BancRecuCaisseDocuments b;
    return b;
}

// The voucher's texts drawn once at fixed places: no reading, no measuring, no second pass.
QByteArray voucherNu(const RecuCaisseComplet& c, const EnterpriseContext& contexte) {
    const RecuCaisse& r = c.recu;
    // The buffer writes into this array, which is declared first so that it outlives the buffer,
    // the writer and the painter.
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    QPdfWriter ecrivain(&tampon);
    // 720 dots per inch is ten units per point, so k = 10 turns the positions below, given in
    // points, into device units: x = 57 becomes 570.
    ecrivain.setResolution(720);
    ecrivain.setPageSize(QPageSize(QPageSize::A4));
    // Opened after the resolution and page size are set, so that the first page takes both.
    QPainter p(&ecrivain);
    const double k = 10;
    const QFont grand = PolicesDocuments::police(18, true);
    const QFont titre = PolicesDocuments::police(17, true);
    const QFont montant = PolicesDocuments::police(24, true);
    const QFont gras = PolicesDocuments::police(11, true);
    const QFont corps = PolicesDocuments::police(11);
    double y = 80;
    // Draws one text with its baseline at y and leaves y alone, so several texts can share a line.
    // Moving down is up to the caller.
    const auto ecrire = [&](const QString& texte, const QFont& f, double x) {
        p.setFont(f);
        p.drawText(QPointF(x * k, y * k), texte);
    };
    ecrire(contexte.entreprise.nomAffiche(), grand, 240);
    y += 18;
    ecrire(contexte.etablissement.nom, corps, 270);
    y += 36;
    ecrire(QStringLiteral("REÇU D’ENTRÉE DE CAISSE"), titre, 180);
    y += 30;
    // One label and value pair, then 19 points down. Nothing is measured, so a long value does not
    // wrap.
    const auto rangee = [&](const QString& libelle, const QString& valeur) {
        ecrire(libelle + QStringLiteral(" :"), gras, 57);
        ecrire(valeur, corps, 192);
        y += 19;
    };
    const QString date =
        r.dateValidation.value_or(r.dateCreation).toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    rangee(QStringLiteral("Référence"), r.reference);
    rangee(QStringLiteral("Statut"), r.statut);
    rangee(QStringLiteral("Date"), date);
    rangee(QStringLiteral("Caisse"), QStringLiteral("Caisse #") + QString::number(r.caisseId));
    // A receipt without a session is drawn as "#0".
    rangee(QStringLiteral("Session"), QStringLiteral("#") + QString::number(r.sessionCaisseId.value_or(0)));
    // The rule falls at y = 259: the title block ends at 80 + 18 + 36 + 30 = 164, and five rows
    // add 95.
    p.fillRect(QRectF(57 * k, y * k, 481 * k, 0.6 * k), Qt::gray);
    y += 34;
    ecrire(QString::number(r.montant, 'f', 2) + QStringLiteral(" FCFA"), montant, 220);
    y += 14;
    p.fillRect(QRectF(57 * k, y * k, 481 * k, 0.6 * k), Qt::gray);
    y += 24;
    rangee(QStringLiteral("Motif"), r.motif);
    rangee(QStringLiteral("Description"), r.description);
    rangee(QStringLiteral("Mode de paiement"), r.modePaiement);
    rangee(QStringLiteral("Remettant"), r.nomRemettantOuBeneficiaire);
    rangee(QStringLiteral("Téléphone"), r.telephone);
    rangee(QStringLiteral("Numéro de pièce"), r.numeroPiece);
    rangee(QStringLiteral("Observations"), r.observations);
    rangee(QStringLiteral("Créé par"), r.utilisateurCreationNom);
    rangee(QStringLiteral("Validé par"), r.utilisateurValidationNom);
    rangee(QStringLiteral("Mouvement de caisse"), c.mouvementReference);
    y += 40;
    // The ten rows above took y from 331 to 521, so the three signature headings share the
    // baseline at 561.
    ecrire(QStringLiteral("Caissier"), gras, 100);
    ecrire(QStringLiteral("Remettant"), gras, 270);
    ecrire(QStringLiteral("Responsable"), gras, 430);
    // Ending the painter finishes the PDF. Without it the bytes returned would lack the end of the
    // document.
    p.end();
    return octets;
}

// Only the identifier goes in, so each iteration pays for the whole preparation again.
void BM_CashReceiptPdf(benchmark::State& state) {
    BancRecuCaisseDocuments& b = bancRecuCaisseDocuments();
    RecuCaisseActionsService& actions = b.donnees.services().documentsCaisse().actionsRecus();
    for (auto _ : state) {
        benchmark::DoNotOptimize(actions.preparerPdf(b.recuId));
    }
}

void BM_BarePainterReceipt(benchmark::State& state) {
    BancRecuCaisseDocuments& b = bancRecuCaisseDocuments();
    for (auto _ : state) {
        benchmark::DoNotOptimize(voucherNu(b.complet, b.contexte));
    }
}

// The context and the receipt are passed in already loaded, so their loading is not timed here.
void BM_CashReceiptTicket(benchmark::State& state) {
    BancRecuCaisseDocuments& b = bancRecuCaisseDocuments();
    RecuCaisseEscPosService& tickets = b.donnees.services().documentsCaisse().ticketsRecus();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tickets.generer(b.contexte, true, b.complet, 58));
    }
}

} // namespace

// Both sides of the ratio run the same fixed count, 20 iterations repeated 3 times. The ticket
// leaves its iteration count to the library.
BENCHMARK(BM_CashReceiptPdf)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
BENCHMARK(BM_BarePainterReceipt)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
BENCHMARK(BM_CashReceiptTicket)->Unit(benchmark::kMicrosecond)->Repetitions(3);

ZELVAN_BANC_PRINCIPAL(recu_caisse_documents_bench) {
    // Qt reads the platform when the application object is built, so it is set before. Offscreen
    // needs no display, and a value already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    // Fonts need the application object, and must be registered before a benchmark asks for one.
    PolicesDocuments::enregistrer();
    // This first call also builds the fixture. The language is fixed to French, like the texts
    // voucherNu draws.
    bancRecuCaisseDocuments().donnees.services().core().reglages().languageNotifier().setValue(
        QStringLiteral("fr"));
    benchmark::Initialize(&argc, argv);
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    benchmark::Shutdown();
    // Printed only when a time was recorded for the ticket. Dividing by 1000 turns nanoseconds
    // into microseconds: 250000 prints as 250.0.
    if (const auto ticket = releve.temps("BM_CashReceiptTicket")) {
        std::printf("cash receipt 58 mm ticket: %.1f us per ticket\n", *ticket / 1000.0);
    }
    releve.ratio("cash_receipt_pdf_vs_bare_painter", "BM_CashReceiptPdf", "BM_BarePainterReceipt", "2");
    return 0;
}
