// Paging the stock journal of one establishment, newest first, on 1 000 000 movements over
// three establishments: the service's keyset page reader against the same indexed SELECT
// stepped on a bare sqlite3 handle, for the first page and for a page deep in the history.
#include "banc.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "stock/mouvement_stock_service.h"

#include "releve_ratios.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>

using namespace zelvan;

namespace {

constexpr int kMouvementsStockJournal = 1'000'000;
constexpr int kTailleStockJournal = 50;
// The deep cursor is the row found after skipping this many, so the value must leave more than a
// page behind it. Rows go round the three establishments in turn, which gives the first one
// 333,334 of the 1,000,000, and 33,333 remain after the cursor. A smaller journal needs a smaller
// depth, because the constructor expects a row at this position.
constexpr int kProfondeur = 300'000; // rows of establishment 1 before the deep page

// A macro rather than a constant, so that the literals join at compile time into both statements.
// The list has 21 columns, the count the loop in lireBrut is written for; change one with the
// other.
#define COLONNES                                                                                             \
    "SELECT id, produitId, produitNom, typeMouvement, sens, quantite, stockAvant, stockApres, quantiteX2, "  \
    "stockAvantX2, stockApresX2, dateMouvement, reference, sourceType, sourceId, motif, observation, "       \
    "utilisateur, annule, mouvementLieId, dateCreation FROM mouvements_stock WHERE entrepriseId = ? AND "    \
    "etablissementId = ? "
const char* kPremiereStockJournal = COLONNES "ORDER BY dateMouvement DESC, id DESC LIMIT ?";
// The cursor's date is bound twice and its id once. After a cursor (D, 10), row (D, 9) passes, row
// (D, 11) does not, and a row of an earlier date passes whatever its id. The plain dateMouvement
// <= ? changes nothing in the result; it gives SQLite one range to seek on, which the OR alone
// does not offer.
const char* kSelect = COLONNES "AND dateMouvement <= ? AND (dateMouvement < ? OR id < ?) "
                               "ORDER BY dateMouvement DESC, id DESC LIMIT ?";

// One journal for the whole run: building a million rows takes longer than every
// measurement together.
struct Journal {
    // Declared first and so destroyed last: the directory outlives the helper and the services
    // built on it.
    QTemporaryDir dossier;
    HorlogeSysteme horloge;
    std::unique_ptr<DatabaseHelper> helper;
    AuthSessionNotifier session;
    std::unique_ptr<SecurityContextService> securite;
    std::unique_ptr<EnterpriseContextService> contexte;
    std::unique_ptr<MouvementStockService> service;
    // A second connection to the helper's database file, with one statement per kind of page, so
    // that the baseline shares the data but not the service's code.
    sqlite3* brut = nullptr;
    sqlite3_stmt* requete = nullptr;
    sqlite3_stmt* premiere = nullptr;
    CurseurMouvementStock profond;

    // The helper comes first, since it supplies the database and its path. The establishments
    // follow, then the rows that refer to them, then the statements and services. The deep cursor
    // is looked up through the helper's own connection, which sees the rows only once they are
    // committed.
    Journal() {
        DatabaseLocation location;
        location.applicationSupportFolder = dossier.filePath(QStringLiteral("app"));
        location.defaultFolder = dossier.filePath(QStringLiteral("default"));
        location.appData = std::optional<QString>{};
        helper = std::make_unique<DatabaseHelper>(location);
        auto db = helper->database();
        // With the establishment already in the database these make three, which etablissements[i
        // % 3] below relies on.
        for (const char* code : {"B", "C"}) {
            db->rawInsert(
                QStringLiteral("INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, "
                               "dateCreation, dateModification) VALUES (?, 1, ?, ?, 0, 1, 'd', 'd')"),
                {QStringLiteral("uuid-") + QLatin1String(code), QLatin1String(code), QLatin1String(code)});
        }
        // Both parameters name the pair 1 and 1 that pourLecture puts in the session and lireBrut
        // binds, so the two sides read the same establishment.
        db->execute(
            QStringLiteral("INSERT OR REPLACE INTO parametres VALUES ('contexte.entrepriseId', '1', 'd')"));
        db->execute(QStringLiteral(
            "INSERT OR REPLACE INTO parametres VALUES ('contexte.etablissementId', '1', 'd')"));
        const auto etablissements = db->rawQuery(QStringLiteral("SELECT id FROM etablissements ORDER BY id"));

        sqlite3_open(helper->cheminBase().toUtf8().constData(), &brut);
        // One transaction around the million inserts; otherwise each would commit on its own and
        // pay for it.
        sqlite3_exec(brut, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* inserer = nullptr;
        sqlite3_prepare_v2(
            brut,
            "INSERT INTO mouvements_stock (produitId, produitNom, typeMouvement, sens, quantite, "
            "stockAvant, stockApres, quantiteX2, stockAvantX2, stockApresX2, dateMouvement, reference, "
            "sourceType, sourceId, motif, dateCreation, entrepriseId, etablissementId) VALUES (?, "
            "'Riz parfumé 5 kg', 'vente', 'sortie', 1, 10, 9, 2, 20, 18, ?, ?, 'vente', ?, 'Vente', ?, "
            "1, ?)",
            -1, &inserer, nullptr);
        const QDateTime debut(QDate(2023, 1, 1), QTime(8, 0), Qt::LocalTime);
        for (int i = 0; i < kMouvementsStockJournal; ++i) {
            // Six consecutive rows share a date: two per establishment, so ties are common.
            const std::string date = DateIso::local(debut.addSecs(i / 6 * 7)).toStdString();
            const std::string reference = "VTE-" + std::to_string(1'700'000'000'000'000LL + i);
            sqlite3_bind_int64(inserer, 1, 1 + i % 500);
            sqlite3_bind_text(inserer, 2, date.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(inserer, 3, reference.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(inserer, 4, i);
            sqlite3_bind_text(inserer, 5, date.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(inserer, 6, etablissements[i % 3].value(QStringLiteral("id")).toLongLong());
            sqlite3_step(inserer);
            // A stepped statement must be reset before it takes new values. The six bindings
            // survive the reset and are all replaced on the next turn.
            sqlite3_reset(inserer);
        }
        sqlite3_finalize(inserer);
        sqlite3_exec(brut, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(brut, kSelect, -1, &requete, nullptr);
        sqlite3_prepare_v2(brut, kPremiereStockJournal, -1, &premiere, nullptr);

        session.setValue(pourLecture());
        securite = std::make_unique<SecurityContextService>(session);
        contexte = std::make_unique<EnterpriseContextService>(*helper, session, horloge);
        service = std::make_unique<MouvementStockService>(*helper, *contexte, *securite, horloge);

        // The filter and order are those of the page statements, or the cursor would mark another
        // place. OFFSET skips 300,000 rows and returns the next one, and the deep page starts
        // strictly after it. The walk over the skipped rows is paid once, outside the
        // measurements.
        const auto ligne = db->firstRow(
            QStringLiteral("SELECT dateMouvement, id FROM mouvements_stock WHERE entrepriseId = 1 AND "
                           "etablissementId = 1 ORDER BY dateMouvement DESC, id DESC LIMIT 1 OFFSET ?"),
            {kProfondeur});
        profond = {ligne->value(QStringLiteral("dateMouvement")).toString(),
                   ligne->value(QStringLiteral("id")).toLongLong()};

        // Printed once so that the output shows how SQLite runs the deep page, including the index
        // it picks. The last bound value, 51, is the page size plus one, as in lireBrut.
        std::printf("plan:");
        for (const auto& etape :
             db->rawQuery(QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromLatin1(kSelect),
                          {1, 1, profond.dateMouvement, profond.dateMouvement, profond.id, 51}))
            std::printf(" [%s]", etape.value(QStringLiteral("detail")).toString().toUtf8().constData());
        std::printf("\n");
    }

    // Gives user 1 the single permission mouvements.voir, with establishment 1 both allowed and
    // active. The ids have to agree with the contexte parameters written by the constructor.
    static AuthResult pourLecture() {
        AuthResult r;
        r.utilisateur.id = 1;
        r.utilisateur.entrepriseId = 1;
        r.utilisateur.actif = true;
        r.role.actif = true;
        r.entreprise.id = 1;
        Etablissement e;
        e.id = 1;
        e.entrepriseId = 1;
        r.etablissementsAutorises << e;
        r.etablissementActif = e;
        r.permissions = QStringList{QStringLiteral("mouvements.voir")};
        return r;
    }

    // The bare baseline: the same statement, prepared once, every column of every row read.
    int lireBrut(const std::optional<CurseurMouvementStock>& apres) {
        // Without a cursor the first-page statement runs, with three parameters; with one, the
        // keyset statement runs, with six.
        sqlite3_stmt* q = apres ? requete : premiere;
        const std::string date = apres ? apres->dateMouvement.toStdString() : std::string();
        sqlite3_bind_int64(q, 1, 1);
        sqlite3_bind_int64(q, 2, 1);
        if (apres) {
            sqlite3_bind_text(q, 3, date.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(q, 4, date.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(q, 5, apres->id);
            // One row beyond the page is how a keyset reader learns that another page follows. It
            // is counted in the return value, so a full page of 50 gives 51.
            sqlite3_bind_int(q, 6, kTailleStockJournal + 1);
        } else {
            sqlite3_bind_int(q, 3, kTailleStockJournal + 1);
        }
        int lignes = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            for (int c = 0; c < 21; ++c) {
                // Reading by the stored type spares SQLite a conversion. A NULL has nothing to
                // fetch, and DoNotOptimize keeps the compiler from dropping reads whose values go
                // unused.
                switch (sqlite3_column_type(q, c)) {
                case SQLITE_INTEGER:
                    benchmark::DoNotOptimize(sqlite3_column_int64(q, c));
                    break;
                case SQLITE_FLOAT:
                    benchmark::DoNotOptimize(sqlite3_column_double(q, c));
                    break;
                case SQLITE_TEXT:
                    benchmark::DoNotOptimize(sqlite3_column_text(q, c));
                    break;
                default:
                    break;
                }
            }
            ++lignes;
        }
        // Lets the statement take new bindings on the next call and ends the read it held open.
        sqlite3_reset(q);
        return lignes;
    }
};

Journal& journal() {
    // Built on the first call, which the program makes before it runs the benchmarks, so no
    // measurement includes the loading.
    static Journal j;
    return j;
}

void BM_ServicePremierePage(benchmark::State& state) {
    auto& j = journal();
    for (auto _ : state) {
        auto page = j.service->recupererPageMouvements({}, kTailleStockJournal);
        // A short page would be timed for less work than the baseline does, so it is reported as
        // an error instead of a figure.
        if (page.mouvements.size() != kTailleStockJournal)
            state.SkipWithError("page incomplète");
        benchmark::DoNotOptimize(page);
    }
}

void BM_BrutPremierePageStockJournal(benchmark::State& state) {
    auto& j = journal();
    for (auto _ : state) {
        if (j.lireBrut(std::nullopt) != kTailleStockJournal + 1)
            state.SkipWithError("page incomplète");
    }
}

void BM_ServicePageProfonde(benchmark::State& state) {
    auto& j = journal();
    for (auto _ : state) {
        auto page = j.service->recupererPageMouvements({}, kTailleStockJournal, j.profond);
        if (page.mouvements.size() != kTailleStockJournal)
            state.SkipWithError("page incomplète");
        benchmark::DoNotOptimize(page);
    }
}

void BM_BrutPageProfonde(benchmark::State& state) {
    auto& j = journal();
    for (auto _ : state) {
        if (j.lireBrut(j.profond) != kTailleStockJournal + 1)
            state.SkipWithError("page incomplète");
    }
}

} // namespace

BENCHMARK(BM_ServicePremierePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrutPremierePageStockJournal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServicePageProfonde)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrutPageProfonde)->Unit(benchmark::kMicrosecond);

ZELVAN_BANC_PRINCIPAL(stock_journal_bench) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    journal();
    zelvan::mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    // The strings repeat the names of the registered functions, service first and baseline second,
    // and have to follow any renaming. The results exist only after RunSpecifiedBenchmarks has
    // returned.
    releve.ratio("stock_journal_first_page", "BM_ServicePremierePage", "BM_BrutPremierePageStockJournal",
                 "2");
    releve.ratio("stock_journal_deep_page", "BM_ServicePageProfonde", "BM_BrutPageProfonde", "2");
    benchmark::Shutdown();
    return 0;
}
