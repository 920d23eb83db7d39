// A supplier's account statement on one supplier holding 5 000 validated bills (half of them
// with a debt and its initial payment) and 10 000 validated vouchers, among 50 000 vouchers
// of another supplier: the statement on "Tout" against its five bare SELECTs; the A4 PDF
// of a 15 000-line statement against three seconds; and the statement page's apply of that
// statement to its model against filling a bare model with the same lines.
#include "banc.h"
#include "banc_donnees.h"
#include "releve_ratios.h"

#include "app/application_services.h"
#include "core/database_connection.h"
#include "core/enterprise_context.h"
#include "core/horloge.h"
#include "platform/fuseau_horaire_processus.h"
#include "supplier_accounts/releve_fournisseur_pdf_service.h"
#include "supplier_accounts/releve_fournisseur_service.h"
#include "supplier_accounts/services_fournisseurs.h"
#include "supplier_accounts/ui/releve_fournisseur_page.h"
#include "supplier_accounts/ui/supplier_accounts_entries.h"

#include <QAbstractListModel>
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace zelvan;

namespace {

// Measures three costs of a supplier's account statement: reading it through the service,
// rendering it as a PDF and applying it to its page. Two data sources feed the benchmarks.
// BancReleve seeds a database that BM_Releve and BM_SelectsNus both read, and releveLong() builds
// a statement in memory for the PDF, the page and the bare model. Each source is built once, on
// first use, and then shared. The entry point creates the application, seeds the database, runs
// the benchmarks through one reporter, takes the ratios from it, and destroys the page while the
// application still exists.
constexpr int kBons = 5'000;
// Debts of the measured supplier, one for each even-numbered bill: bill 2 has the first and bill 5
// 000 the 2 500th.
constexpr int kDettes = kBons / 2;
// Not passed to the seeding, which writes four vouchers per debt by itself: 4 x 2 500 = 10 000.
// BM_Releve expects this count, so a change to kBons or to the vouchers per debt must be carried
// over here, or its check on the number of lines fails.
constexpr int kReglements = 10'000;
// Vouchers of the other supplier, five for each one measured, so that a read by supplier has many
// rows to leave out.
constexpr int kReglementsAutres = 50'000;
// Length of the statement built in memory, unrelated to the rows in the database. The totals in
// releveLong() are written for this value, 5 000 purchases and 10 000 payments, and must change
// with it.
constexpr int kLignesPdf = 15'000;

// The database behind the two SQL measures. The order of the inserts matters: debts come first
// because bills store their ids, then bills, then the initial payments and vouchers, which take
// their dates from the bills.
struct BancReleve {
    // The volumes are set in a lambda called on the spot because donnees is built before the
    // constructor body runs; by then it would be too late to choose them.
    mesure::BancDonnees donnees{[] {
        mesure::Volumes v;
        v.produits = 10;
        // One purchase group per debt: a debt names the group it was born from.
        v.achats = kDettes + 1;
        return v;
    }()};
    // Id of the measured supplier, known once the constructor has inserted it. The benchmarks pass
    // it to the service, the bare SELECTs and the page; the other supplier's id stays local
    // because only the seeding needs it.
    qint64 fournisseur = 0;

    BancReleve() {
        donnees.connecter(
            {QStringLiteral("releves_fournisseurs.voir"), QStringLiteral("releves_fournisseurs.voir_soldes"),
             QStringLiteral("fournisseurs.voir"), QStringLiteral("dettes_fournisseurs.voir"),
             QStringLiteral("reglements_fournisseurs.voir"), QStringLiteral("finances.prix_achat")});
        DatabaseConnection& db = donnees.db();
        const QVariant e = donnees.entrepriseId();
        const QVariant s = donnees.etablissementId();
        fournisseur =
            db.rawInsert(QStringLiteral("INSERT INTO fournisseurs (nom, telephone, dateCreation, "
                                        "entrepriseId, etablissementId) VALUES ('Grossiste Central', "
                                        "'+237 699 00 11 22', '2024-01-01T08:00:00.000', ?, ?)"),
                         {e, s});
        // The second supplier shares the enterprise and establishment of the first, so only the
        // supplier id tells their rows apart in the reads.
        const qint64 autre =
            db.rawInsert(QStringLiteral("INSERT INTO fournisseurs (nom, dateCreation, entrepriseId, "
                                        "etablissementId) VALUES ('Brasserie du Port', "
                                        "'2024-01-01T08:00:00.000', ?, ?)"),
                         {e, s});
        // One transaction holds all the bulk inserts, so SQLite commits once rather than after
        // each statement. The lookups made before COMMIT use the same connection and therefore see
        // the rows just written.
        db.execute(QStringLiteral("BEGIN"));
        // The debts, numbered in bill order: debt k belongs to the bill 2k.
        db.execute(
            QStringLiteral("INSERT INTO dettes_fournisseurs (reference, achatGroupeId, fournisseurId, "
                           "fournisseurNom, achatReference, montantInitial, montantPaye, resteDu, statut, "
                           "dateCreation, entrepriseId, etablissementId, createdAt, updatedAt) SELECT "
                           "'DET-' || id, id, CASE WHEN rang <= ? THEN ? ELSE ? END, '', 'BA-' || rang, "
                           "1000, 800, 200, 'PARTIELLE', strftime('%Y-%m-%dT%H:%M:%S.000', "
                           "'2024-01-01', '+' || (2 * rang) || ' hours'), ?, ?, '2024-01-01', "
                           "'2024-01-01' FROM (SELECT id, ROW_NUMBER() OVER (ORDER BY id) AS rang FROM "
                           "achats_groupes ORDER BY id LIMIT ?)"),
            {kDettes, fournisseur, autre, e, s, kDettes + 1});
        // The debts were inserted in rank order, so the smallest id is debt 1. The bills below
        // find theirs by arithmetic, first id + i / 2 - 1: bill 2 gets the first id, bill 4 the
        // next, bill 5 000 the first id + 2 499. This needs the debt ids to follow each other
        // without a gap.
        const qint64 premiereDette =
            db.scalar(QStringLiteral("SELECT MIN(id) FROM dettes_fournisseurs WHERE fournisseurId = ?"),
                      {fournisseur})
                ->toLongLong();
        // Only rank 2 501, the one past kDettes, went to the other supplier, so this query has a
        // single row to find.
        const qint64 detteAutre =
            db.scalar(QStringLiteral("SELECT id FROM dettes_fournisseurs WHERE fournisseurId = ?"), {autre})
                ->toLongLong();
        // Bills an hour apart; the even ones keep a debt, the odd ones were paid in full.
        db.execute(QStringLiteral(
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO bons_achat_fournisseurs (entrepriseId, etablissementId, reference, "
                       "fournisseurId, dateAchat, statutDocumentaire, etatReglement, total, "
                       "montantPaye, modePaiement, detteFournisseurId, createdAt, updatedAt) SELECT ?, "
                       "?, 'BA-' || i, ?, strftime('%Y-%m-%dT%H:%M:%S.000', '2024-01-01', '+' || i || "
                       "' hours'), 'VALIDE', CASE i % 2 WHEN 0 THEN 'PARTIELLEMENT_PAYE' ELSE 'PAYE' END, "
                       "1000, CASE i % 2 WHEN 0 THEN 400 ELSE 1000 END, 'ESPECES', CASE i % 2 WHEN 0 "
                       "THEN ? + i / 2 - 1 END, '2024-01-01', '2024-01-01' FROM n"),
                   {kBons, e, s, fournisseur, premiereDette});
        // The other supplier's one bill, which all of its vouchers will point to. Its reference
        // has no number, so it cannot collide with 'BA-1' to 'BA-5000', and the lookup that
        // follows can find it by that text.
        db.execute(QStringLiteral(
                       "INSERT INTO bons_achat_fournisseurs (entrepriseId, etablissementId, reference, "
                       "fournisseurId, dateAchat, statutDocumentaire, etatReglement, total, "
                       "montantPaye, detteFournisseurId, createdAt, updatedAt) VALUES (?, ?, 'BA-AUTRE', ?, "
                       "'2024-01-01T00:00:00.000', 'VALIDE', 'PARTIELLEMENT_PAYE', 1000000, 0, ?, "
                       "'2024-01-01', '2024-01-01')"),
                   {e, s, autre, detteAutre});
        const qint64 bonAutre =
            db.scalar(QStringLiteral("SELECT id FROM bons_achat_fournisseurs WHERE reference = 'BA-AUTRE'"))
                ->toLongLong();
        // Each debt's initial payment of 400, made when its bill was validated.
        db.execute(QStringLiteral(
                       "INSERT INTO paiements_dettes_fournisseurs (reference, detteFournisseurId, montant, "
                       "datePaiement, modePaiement, entrepriseId, etablissementId, createdAt) SELECT "
                       "'PDF-' || d.id, d.id, 400, b.dateAchat, 'ESPECES', ?, ?, '2024-01-01' FROM "
                       "dettes_fournisseurs d JOIN bons_achat_fournisseurs b ON b.detteFournisseurId = "
                       "d.id WHERE d.fournisseurId = ?"),
                   {e, s, fournisseur});
        // Four vouchers of 100 on every debt, a minute apart after its bill.
        db.execute(
            QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 4) "
                           "INSERT INTO reglements_fournisseurs (entrepriseId, etablissementId, reference, "
                           "fournisseurId, detteFournisseurId, bonAchatFournisseurId, dateReglement, "
                           "montant, modePaiement, statut, createdAt, updatedAt) SELECT ?, ?, 'REG-' || b.id "
                           "|| '-' || k, ?, b.detteFournisseurId, b.id, strftime('%Y-%m-%dT%H:%M:%S.000', "
                           "b.dateAchat, '+' || (10 * k) || ' minutes'), 100, 'CHEQUE', 'VALIDE', "
                           "'2024-01-01', '2024-01-01' FROM bons_achat_fournisseurs b, n WHERE "
                           "b.fournisseurId = ? AND b.detteFournisseurId IS NOT NULL"),
            {e, s, fournisseur, fournisseur});
        // The other supplier's vouchers, one a minute from 1 January 2024. 50 000 minutes is a
        // little under 35 days, so their dates overlap those of the first bills measured: a filter
        // on dates alone would not separate the two suppliers.
        db.execute(QStringLiteral(
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO reglements_fournisseurs (entrepriseId, etablissementId, reference, "
                       "fournisseurId, detteFournisseurId, bonAchatFournisseurId, dateReglement, "
                       "montant, modePaiement, statut, createdAt, updatedAt) SELECT ?, ?, 'REG-A-' || i, "
                       "?, ?, ?, strftime('%Y-%m-%dT%H:%M:%S.000', '2024-01-01', '+' || i || ' minutes'), "
                       "10, 'CHEQUE', 'VALIDE', '2024-01-01', '2024-01-01' FROM n"),
                   {kReglementsAutres, e, s, autre, detteAutre, bonAutre});
        // ANALYZE comes after the commit and the last insert, so the statistics SQLite's planner
        // relies on describe the full tables. Run earlier, it would have the queries planned for
        // tables of another size.
        db.execute(QStringLiteral("COMMIT"));
        db.execute(QStringLiteral("ANALYZE"));
        // Printed to check the seeding at a glance: the inserts above add 5 001 bills and 60 000
        // vouchers, 10 000 of them for the measured supplier.
        std::printf(
            "bills: %lld, vouchers: %lld (%lld of the supplier)\n",
            static_cast<long long>(
                db.scalar(QStringLiteral("SELECT COUNT(*) FROM bons_achat_fournisseurs"))->toLongLong()),
            static_cast<long long>(
                db.scalar(QStringLiteral("SELECT COUNT(*) FROM reglements_fournisseurs"))->toLongLong()),
            static_cast<long long>(db.scalar(QStringLiteral("SELECT COUNT(*) FROM reglements_fournisseurs "
                                                            "WHERE fournisseurId = ?"),
                                             {fournisseur})
                                       ->toLongLong()));
    }
};

// Seeds the database on the first call and returns the same one afterwards. The library may call a
// benchmark function several times while it looks for an iteration count, and none of those calls
// seeds again.
BancReleve& banc() {
    static BancReleve b;
    return b;
}

// Times the whole service call, with no start or end date and every type of line, so nothing
// seeded for the supplier is filtered out.
void BM_Releve(benchmark::State& state) {
    BancReleve& b = banc();
    ReleveFournisseurService& releves = b.donnees.services().fournisseurs().releves();
    for (auto _ : state) {
        const ReleveCompteFournisseur r = releves.genererReleve(
            std::nullopt, std::nullopt, FiltreTypeReleveFournisseur::toutes, b.fournisseur);
        // Expects 20 000 lines: 5 000 purchases, 5 000 payments made with the purchase (2 500 in
        // full, 2 500 initial ones of 400) and 10 000 vouchers. An anomaly or another count means
        // that the time would be that of different work. SkipWithError does not leave the loop,
        // hence the break.
        if (r.lignes.size() != 2 * kBons + kReglements || !r.anomalies.isEmpty()) {
            state.SkipWithError("relevé inattendu");
            break;
        }
        benchmark::DoNotOptimize(r.resume.soldeCloture);
    }
}

// The same five statements with the same arguments, their rows read and dropped.
void BM_SelectsNus(benchmark::State& state) {
    BancReleve& b = banc();
    DatabaseConnection& db = b.donnees.db();
    const QVariantList portee{b.fournisseur, b.donnees.entrepriseId(), b.donnees.etablissementId()};
    // The initial payments query filters the enterprise and establishment twice, on the debt and
    // then on the payment, so it takes both values again, in the order of its placeholders.
    const QVariantList paiements{b.fournisseur, b.donnees.entrepriseId(), b.donnees.etablissementId(),
                                 b.donnees.entrepriseId(), b.donnees.etablissementId()};
    const QString fournisseur = QStringLiteral(
        "SELECT id, nom, telephone, adresse FROM fournisseurs WHERE id = ? AND entrepriseId = ? AND "
        "etablissementId = ? LIMIT 1");
    // The LEFT JOIN keeps the 2 500 odd bills, which have no debt; an inner join would drop half
    // of the purchases.
    const QString bons = QStringLiteral(
        "SELECT b.id, b.reference, b.dateAchat, b.dateEcheance, b.etatReglement, b.total, b.montantPaye, "
        "b.modePaiement, b.observations, d.id AS detteId FROM bons_achat_fournisseurs b LEFT JOIN "
        "dettes_fournisseurs d ON d.id = b.detteFournisseurId AND d.entrepriseId = b.entrepriseId AND "
        "d.etablissementId = b.etablissementId WHERE b.fournisseurId = ? AND b.entrepriseId = ? AND "
        "b.etablissementId = ? AND b.statutDocumentaire = 'VALIDE' ORDER BY b.dateAchat, b.id");
    const QString reglements = QStringLiteral(
        "SELECT r.id, r.reference, r.detteFournisseurId, r.bonAchatFournisseurId, r.dateReglement, "
        "r.montant, "
        "r.modePaiement, r.referencePaiement, r.statut, r.observations, p.dateAnnulation AS "
        "paiementAnnulation "
        "FROM reglements_fournisseurs r LEFT JOIN paiements_dettes_fournisseurs p ON p.id = "
        "r.paiementDetteId "
        "WHERE r.fournisseurId = ? AND r.entrepriseId = ? AND r.etablissementId = ? AND r.statut = 'VALIDE' "
        "ORDER BY r.dateReglement, r.id");
    // Leaves out cancelled payments and those a voucher already refers to, since the voucher query
    // returns these. The seeded vouchers name no payment, so all 2 500 initial payments come back.
    const QString initiaux = QStringLiteral(
        "SELECT p.detteFournisseurId, p.montant, p.modePaiement, p.reference FROM "
        "paiements_dettes_fournisseurs "
        "p JOIN dettes_fournisseurs d ON d.id = p.detteFournisseurId WHERE d.fournisseurId = ? AND "
        "d.entrepriseId = ? AND d.etablissementId = ? AND p.entrepriseId = ? AND p.etablissementId = ? AND "
        "p.dateAnnulation IS NULL AND NOT EXISTS (SELECT 1 FROM reglements_fournisseurs r WHERE "
        "r.paiementDetteId = p.id) ORDER BY p.datePaiement, p.id");
    // Looks for live debts that no bill refers to. Every seeded debt has its bill, so no row comes
    // back, but the search over 2 500 debts is still part of the time.
    const QString sansBon = QStringLiteral(
        "SELECT d.reference FROM dettes_fournisseurs d WHERE d.fournisseurId = ? AND d.entrepriseId = ? AND "
        "d.etablissementId = ? AND d.dateAnnulation IS NULL AND d.statut <> 'ANNULEE' AND NOT EXISTS (SELECT "
        "1 "
        "FROM bons_achat_fournisseurs b WHERE b.detteFournisseurId = d.id AND b.entrepriseId = "
        "d.entrepriseId "
        "AND b.etablissementId = d.etablissementId) ORDER BY d.dateCreation, d.id");
    for (auto _ : state) {
        // Adding up the row counts gives the compiler a result it must keep. With the seeded data
        // n ends at 1 + 5 000 + 10 000 + 2 500 + 0 = 17 501.
        qsizetype n = db.firstRow(fournisseur, portee) ? 1 : 0;
        n += db.rawQuery(bons, portee).size();
        n += db.rawQuery(reglements, portee).size();
        n += db.rawQuery(initiaux, paiements).size();
        n += db.rawQuery(sansBon, portee).size();
        benchmark::DoNotOptimize(n);
    }
}

// A statement of 15 000 operations and a hundred open debts, every line with its balance.
const ReleveCompteFournisseur& releveLong() {
    // Built by a lambda on the first call, then shared read-only by the PDF, page and bare model
    // benchmarks. Each one fetches it before its timed loop, so building it is never measured.
    static const ReleveCompteFournisseur r = [] {
        ReleveCompteFournisseur releve;
        releve.fournisseurNom = QStringLiteral("Grossiste Central");
        releve.fournisseurTelephone = QStringLiteral("+237 699 00 11 22");
        releve.fournisseurAdresse = QStringLiteral("Rue Joss, Douala");
        double solde = 0;
        for (int i = 0; i < kLignesPdf; ++i) {
            LigneReleveFournisseur l;
            l.date = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(3600LL * i);
            // One purchase of 3 000 followed by two payments of 1 000, over and over. Each group
            // of three adds 1 000 to the balance, which runs 3 000, 2 000, 1 000, 4 000 and so on,
            // and never falls below 1 000.
            const bool achat = i % 3 == 0;
            l.type = achat ? LigneReleveFournisseur::typeAchat : LigneReleveFournisseur::typeReglement;
            l.libelle =
                achat ? QStringLiteral("Bon d’achat fournisseur") : QStringLiteral("Règlement fournisseur");
            l.reference = (achat ? QStringLiteral("BA-F-2024-%1") : QStringLiteral("REG-F-2024-%1"))
                              .arg(i, 6, 10, QLatin1Char('0'));
            l.debit = achat ? 3000 : 0;
            l.credit = achat ? 0 : 1000;
            l.bonAchatFournisseurId = i;
            if (!achat)
                l.reglementFournisseurId = i;
            // The balance is updated before it is stored, so each line shows the amount owed after
            // its own operation.
            solde += l.debit - l.credit;
            l.solde = solde;
            l.modePaiement = achat ? QString() : QStringLiteral("CHEQUE");
            l.ordre = i;
            releve.lignes << l;
        }
        for (int i = 0; i < 100; ++i) {
            DetteFournisseurOuverteResume d;
            // Purchases sit on the multiples of three, so i * 3 gives each open debt the reference
            // of a real purchase line: debt 1 is BA-F-2024-000003 and debt 99 is BA-F-2024-000297.
            d.reference = QStringLiteral("BA-F-2024-%1").arg(i * 3, 6, 10, QLatin1Char('0'));
            d.dateAchat = QDateTime(QDate(2024, 1, 1), QTime(8, 0));
            d.montantInitial = 3000;
            d.montantPaye = 1000;
            d.resteDu = 2000;
            d.anciennete = DetteFournisseurOuverteResume::nonEchue;
            releve.dettesOuvertes << d;
        }
        // These totals are written by hand and must agree with the loops above: 15 000 000 bought
        // less 10 000 000 paid is the closing balance of 5 000 000, and 100 debts with 2 000 left
        // make 200 000.
        releve.resume.totalAchats = 5000 * 3000.0;
        releve.resume.totalPaiements = 10000 * 1000.0;
        releve.resume.soldeCloture = solde;
        releve.resume.totalDettesOuvertes = 200000;
        releve.resume.nombreDettesOuvertes = 100;
        return releve;
    }();
    return r;
}

void BM_PdfLong(benchmark::State& state) {
    const ReleveCompteFournisseur& r = releveLong();
    Entreprise entreprise;
    entreprise.nomCommercial = QStringLiteral("Boutique Awa");
    Etablissement etablissement;
    etablissement.nom = QStringLiteral("Akwa");
    etablissement.adresse = QStringLiteral("Rue Joss, Douala");
    // A fixed issue date, so the document's content does not depend on the day of the run.
    const QDateTime emission(QDate(2025, 3, 10), QTime(9, 30));
    for (auto _ : state) {
        // The PDF service is created anew on each round, so its construction counts in the time
        // along with the rendering.
        const QByteArray pdf = ReleveFournisseurPdfService().generer(r, entreprise, etablissement, emission);
        benchmark::DoNotOptimize(pdf.size());
    }
}

// Holds the page between calls of its benchmark. It is returned by reference so that
// BM_PageAppliquer can fill it and the entry point can empty it; left to the static's own
// destruction, the widget would outlive the QApplication.
std::unique_ptr<ReleveFournisseurPage>& page() {
    static std::unique_ptr<ReleveFournisseurPage> p;
    return p;
}

// The page's apply of a loaded statement: its copy kept, the totals, the warnings and the
// rows' reset.
void BM_PageAppliquer(benchmark::State& state) {
    BancReleve& b = banc();
    if (!page()) {
        page() =
            std::make_unique<ReleveFournisseurPage>(servicesPagesReleves(b.donnees.services().pages(), {}),
                                                    b.fournisseur, b.donnees.services().pages().horloge);
        page()->resize(1024, 768);
        // Runs the event loop until the page has finished its own first load, of the seeded
        // supplier. Without this wait that load could end during the timed loop and replace the
        // statement being applied. The loop spins, but outside the measured time.
        while (page()->chargementsTermines() == 0)
            QCoreApplication::processEvents();
    }
    const ReleveCompteFournisseur& r = releveLong();
    for (auto _ : state) {
        page()->appliquer(r);
        // The model must hold 15 101 rows: the 15 000 operations, the 100 open debts and one row
        // more. Fewer would mean that the page did less work than the measure supposes.
        if (page()->modele()->rowCount() != kLignesPdf + 1 + 100) {
            state.SkipWithError("lignes manquantes");
            break;
        }
    }
}

// The bare side: a list model filled with the statement's lines, one by one, then reset.
class ModeleNu : public QAbstractListModel {
public:
    // Copies the lines one at a time on purpose: assigning the QList would only share its data, at
    // almost no cost, and leave nothing to compare with. The reset calls enclose the whole change,
    // as Qt requires of a model whose rows are replaced.
    void remplir(const QList<LigneReleveFournisseur>& lignes) {
        beginResetModel();
        m_lignes.clear();
        m_lignes.reserve(lignes.size());
        for (const LigneReleveFournisseur& l : lignes)
            m_lignes.append(l);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat list: an item has no children, so a valid parent gets 0 rows.
        return parent.isValid() ? 0 : static_cast<int>(m_lignes.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Reads the row without a bounds check of its own, so the index must be valid and come
        // from the current content.
        return role == Qt::DisplayRole ? QVariant(m_lignes.at(index.row()).reference) : QVariant();
    }

private:
    QList<LigneReleveFournisseur> m_lignes;
};

// The model lives outside the loop and is refilled on each round, as the page's model is in
// BM_PageAppliquer. No view is attached, so the reset notifies nobody.
void BM_ModeleNu(benchmark::State& state) {
    const ReleveCompteFournisseur& r = releveLong();
    ModeleNu modele;
    for (auto _ : state) {
        modele.remplir(r.lignes);
        benchmark::DoNotOptimize(modele.rowCount());
    }
}

} // namespace

BENCHMARK(BM_SelectsNus)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Releve)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Two fixed iterations rather than a minimum time: the library then runs no trial rounds to choose
// a count, which would be long with a document of this size.
BENCHMARK(BM_PdfLong)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ModeleNu)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_PageAppliquer)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

ZELVAN_BANC_PRINCIPAL(supplier_statement_bench) {
    // Qt picks its platform plugin when the QApplication is built, so the variable must be set
    // before that. A value already given by the caller is kept, which allows a run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    FuseauHoraireProcessus::fixer();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Seeds the database before the first benchmark starts, so its printed counts come ahead of
    // the results.
    banc();
    mesure::ReleveRatios releve;
    // The reporter must see the results before the ratios below can be taken from it. They name
    // the benchmarks by strings that repeat the function names registered above, so renaming a
    // function means changing its string too.
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratio("supplier_statement_vs_bare_sql", "BM_Releve", "BM_SelectsNus", "1.5");
    releve.ratioSecondes("supplier_statement_pdf_15000_lines_vs_3s", "BM_PdfLong", 3.0, "1");
    releve.ratio("statement_page_apply_vs_bare_model", "BM_PageAppliquer", "BM_ModeleNu", "1.5");
    // The page goes before the application that drew it.
    page().reset();
    benchmark::Shutdown();
    return 0;
}
