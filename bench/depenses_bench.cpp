// Recording expenses on a file holding 100 000 expenses and 100 000 cash movements: 1 000
// expenses of one day, half paid in cash with their outflow from the open register and half
// by mobile money, through DepenseService, against the same statements run by hand with bare
// prepared statements, one transaction per expense with its audit row inside it, as the
// service writes it. A backdated expense on a day without rows is timed beside it.
#include "banc.h"
#include "banc_donnees.h"
#include "releve_ratios.h"
#include "sql_brut.h"

#include "app/application_services.h"
#include "cash/depense_service.h"
#include "cash/services_caisse.h"
#include "core/database_connection.h"
#include "platform/fuseau_horaire_processus.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace zelvan;

namespace {

using mesure::arreter;
using mesure::lierTexte;
using mesure::pas;
using mesure::preparer;

// Both seed counts are equal, and semerDepenses relies on it: expense number i is linked to the
// movement inserted in the same turn of its loop. With fewer movements than expenses, the later
// cash expenses would be stored with movement id 0.
constexpr int kDepensesSemees = 100'000;
constexpr int kMouvementsSemes = 100'000;
// The seed covers 100 000 / 100 = 1 000 days, so the last seeded day is 26 September 2025. The
// measured days have to stay clear of that span for their numbering to start at 0001.
constexpr int kParJour = 100;
// Cash and mobile money alternate by parity, so a series holds 500 expenses of each kind.
constexpr int kDepensesMesurees = 1'000;

// Built on the first call and shared by the seeding, the service calls and the bare statements, so
// both sides write to the same database. The first call belongs in the main function, once the
// application object exists. A series takes 500 × 1 500 = 750 000 out of the register, which stays
// tiny beside the 1e12 set here.
mesure::BancDonnees& bancDepenses() {
    static mesure::BancDonnees b([] {
        mesure::Volumes v;
        v.fondCaisse = 1e12;
        return v;
    }());
    return b;
}

// 100 a day from 2023-01-01 (1 000 days), every other one in cash with its movement.
void semerDepenses() {
    auto& b = bancDepenses();
    sqlite3* db = b.brut();
    // One transaction around the 200 000 inserts avoids a commit per row. IMMEDIATE takes the
    // write lock at once instead of at the first insert.
    mesure::executerBrut(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* mouvement = preparer(
        db,
        "INSERT INTO mouvements_caisse (caisseId, dateMouvement, type, montant, soldeApres, reference, "
        "description, origine, utilisateurId, utilisateurNom, entrepriseId, etablissementId) VALUES (?, ?, "
        "'sortie', 10, 0, ?, 'Semé', ?, 1, 'Caissier du banc', ?, ?)");
    sqlite3_stmt* depense = preparer(
        db,
        "INSERT INTO depenses (reference, categorie, montant, description, beneficiaire, mode_paiement, "
        "date_depense, observation, caisse_id, mouvement_caisse_id, utilisateur_id, utilisateur_nom, "
        "entreprise_id, etablissement_id, statut, date_creation) VALUES (?, 'Transport', 10, 'Semée', '', "
        "?, ?, '', ?, ?, 1, 'Caissier du banc', ?, ?, 'validee', ?)");
    const QDate debut(2023, 1, 1);
    for (int i = 0; i < std::max(kDepensesSemees, kMouvementsSemes); ++i) {
        // Integer division groups the rows by day: i = 250 gives 250 / 100 = 2, hence 3 January
        // 2023.
        const QDate jour = debut.addDays(i / kParJour);
        const std::string date = jour.toString(QStringLiteral("yyyy-MM-dd")).toStdString() + "T10:00:00.000";
        // The number restarts at 1 on each day and is padded to four digits: i = 250 gives 250 %
        // 100 + 1 = 51, hence DEP-20230103-0051. The bare numbering query reads this same layout
        // back.
        const std::string reference =
            "DEP-" + jour.toString(QStringLiteral("yyyyMMdd")).toStdString() + "-" +
            QStringLiteral("%1").arg(i % kParJour + 1, 4, 10, QLatin1Char('0')).toStdString();
        sqlite3_int64 mouvementId = 0;
        if (i < kMouvementsSemes) {
            sqlite3_bind_int64(mouvement, 1, b.caisseId());
            lierTexte(mouvement, 2, date);
            lierTexte(mouvement, 3, reference);
            // The even rows carry the origin DEPENSE, the same parity that makes an expense a cash
            // one below, so a cash expense points at a movement of the matching origin. The odd
            // movements are only there for volume: no expense refers to them.
            lierTexte(mouvement, 4, i % 2 == 0 ? "DEPENSE" : "VENTE");
            sqlite3_bind_int64(mouvement, 5, b.entrepriseId());
            sqlite3_bind_int64(mouvement, 6, b.etablissementId());
            pas(db, mouvement);
            // Has to be read before the expense is inserted on the same handle, because that
            // insert replaces the last rowid.
            mouvementId = sqlite3_last_insert_rowid(db);
        }
        if (i < kDepensesSemees) {
            const bool especes = i % 2 == 0;
            lierTexte(depense, 1, reference);
            lierTexte(depense, 2, especes ? "Espèces" : "Mobile Money");
            lierTexte(depense, 3, date);
            if (especes) {
                sqlite3_bind_int64(depense, 4, b.caisseId());
                sqlite3_bind_int64(depense, 5, mouvementId);
            } else {
                // SQLite keeps bound values when a statement is reset. Without these explicit
                // nulls, a mobile money expense would inherit the register and movement of the
                // cash expense before it.
                sqlite3_bind_null(depense, 4);
                sqlite3_bind_null(depense, 5);
            }
            sqlite3_bind_int64(depense, 6, b.entrepriseId());
            sqlite3_bind_int64(depense, 7, b.etablissementId());
            lierTexte(depense, 8, date);
            pas(db, depense);
        }
    }
    sqlite3_finalize(mouvement);
    sqlite3_finalize(depense);
    mesure::executerBrut(db, "COMMIT");
    // Gathers the planner's statistics once the tables have their full size, so that index choices
    // rest on the seeded volume and not on empty tables.
    mesure::executerBrut(db, "ANALYZE");
}

// Each iteration takes a day of its own, after the seeded ones, so that its 1 000 numbers
// start at 0001.
QDate prochainJour() {
    // Static, so the sequence carries on over iterations, repetitions and both benchmarks of the
    // series: a day used by the service is not handed to the bare run. The day is advanced before
    // it is returned, so the first one is 2 June 2026.
    static QDate jour(2026, 6, 1);
    jour = jour.addDays(1);
    return jour;
}

// The same scheme starting well before the seed: the first day returned is 2 January 2020. The
// service and bare benchmarks draw from this one sequence, so neither finds the other's counter or
// rows on its day.
QDate prochainJourAntidate() {
    static QDate jour(2020, 1, 1);
    jour = jour.addDays(1);
    return jour;
}

// Records one expense through the service. The texts, the amount of 1 500 and the time 09:30 are
// the ones DepenseBrute::enregistrer writes by hand; change them in both places, or the two sides
// no longer store the same row.
void depenseSysteme(const QDate& jour, bool especes) {
    NouvelleDepense d;
    d.categorie = QStringLiteral("Transport");
    d.description = QStringLiteral("Carburant du groupe");
    d.beneficiaire = QStringLiteral("Station");
    d.modePaiement = especes ? QStringLiteral("Espèces") : QStringLiteral("Mobile Money");
    d.montant = 1500;
    d.dateDepense = QDateTime(jour, QTime(9, 30));
    benchmark::DoNotOptimize(bancDepenses().services().caisse().depenses().ajouterDepense(d));
}

// One iteration is a whole series of 1 000 expenses, so the reported time is for the thousand and
// not for one. Choosing the day is kept out of the clock.
void BM_SystemeDepenses1000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QDate jour = prochainJour();
        state.ResumeTiming();
        for (int i = 0; i < kDepensesMesurees; ++i)
            depenseSysteme(jour, i % 2 == 0);
    }
}

// One expense per iteration, each on a new day and in cash, so the register's movement and balance
// are part of the time.
void BM_SystemeDepenseAntidatee(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QDate jour = prochainJourAntidate();
        state.ResumeTiming();
        depenseSysteme(jour, true);
    }
}

// The expense's statements on the bare handle, each prepared once: the series' counter and
// the highest stored number of its day (a range of the reference index), the counter raised;
// for cash, the open session, the movement and the new balance; the row; the audit entry.
class DepenseBrute {
public:
    // The order of this array is a contract with enregistrer, which picks the statements by
    // position: 0 counter, 1 highest number, 2 counter raised, 3 open session, 4 movement, 5
    // balance, 6 expense, 7 audit. Insert or move one and the indexes there must follow.
    explicit DepenseBrute(sqlite3* db) : m_db(db) {
        const char* sql[] = {
            "SELECT dernierNumero FROM compteurs_references WHERE serie = ?",
            "SELECT MAX(CASE WHEN substr(reference, ?) GLOB '[0-9]*' AND substr(reference, ?) NOT GLOB "
            "'*[^0-9]*' THEN CAST(substr(reference, ?) AS INTEGER) ELSE 0 END) FROM depenses WHERE reference "
            ">= ? "
            "AND reference < ?",
            "INSERT INTO compteurs_references (serie, dernierNumero) VALUES (?, ?) ON CONFLICT(serie) DO "
            "UPDATE "
            "SET dernierNumero = excluded.dernierNumero",
            "SELECT id, fondTheorique FROM caisses WHERE entrepriseId = ? AND etablissementId = ? AND statut "
            "= "
            "'ouverte' ORDER BY dateOuverture DESC LIMIT 1",
            "INSERT INTO mouvements_caisse (caisseId, dateMouvement, type, montant, soldeApres, reference, "
            "description, origine, utilisateurId, utilisateurNom, entrepriseId, etablissementId) VALUES (?, "
            "?, "
            "'sortie', ?, ?, ?, ?, 'DEPENSE', 1, 'Caissier du banc', ?, ?)",
            "UPDATE caisses SET fondTheorique = ? WHERE id = ? AND entrepriseId = ? AND etablissementId = ? "
            "AND "
            "statut = 'ouverte'",
            "INSERT INTO depenses (reference, categorie, montant, description, beneficiaire, mode_paiement, "
            "date_depense, observation, caisse_id, mouvement_caisse_id, utilisateur_id, utilisateur_nom, "
            "entreprise_id, etablissement_id, statut, date_creation) VALUES (?, 'Transport', ?, ?, ?, ?, ?, "
            "'', "
            "?, ?, 1, 'Caissier du banc', ?, ?, 'validee', ?)",
            "INSERT INTO journal_audit (entrepriseId, etablissementId, utilisateurId, utilisateurNom, "
            "action, "
            "module, entiteType, entiteId, description, dateHeure, nouvellesValeurs) VALUES (?, ?, 1, "
            "'Caissier du banc', 'creation', 'depenses', 'depense', ?, ?, ?, ?)",
        };
        for (const char* texte : sql)
            m_s.push_back(preparer(db, texte));
    }
    // The statements belong to this object and must be finalized while the connection is still
    // open; the connection itself is only borrowed.
    ~DepenseBrute() {
        for (auto* st : m_s)
            sqlite3_finalize(st);
    }

    // Writes one complete expense in its own transaction. The counter is read and raised under the
    // write lock taken by BEGIN IMMEDIATE, so no other connection can pick the same number in
    // between.
    void enregistrer(const QDate& jour, bool especes) {
        auto& b = bancDepenses();
        // The format ends with three literal zeros after the milliseconds, which gives a fraction
        // of six digits, such as .123000.
        const std::string maintenant =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000")).toStdString();
        const std::string jourTexte = jour.toString(QStringLiteral("yyyyMMdd")).toStdString();
        const std::string serie = "DEP-" + jourTexte;
        const std::string prefixe = serie + "-";
        // In ASCII the dot comes right after the hyphen, so the half-open range from
        // "DEP-20260602-" to "DEP-20260602." holds exactly the references starting with that day's
        // prefix. Such a range can be searched in an index.
        const std::string borne = serie + ".";
        const std::string dateDepense =
            jour.toString(QStringLiteral("yyyy-MM-dd")).toStdString() + "T09:30:00.000";
        mesure::executerBrut(m_db, "BEGIN IMMEDIATE");
        sqlite3_stmt* lu = m_s[0];
        lierTexte(lu, 1, serie);
        // A day without a counter yet returns no row and counts as 0. The reset that follows ends
        // the read and allows new values to be bound on the next call.
        sqlite3_int64 dernier = sqlite3_step(lu) == SQLITE_ROW ? sqlite3_column_int64(lu, 0) : 0;
        sqlite3_reset(lu);
        sqlite3_stmt* max = m_s[1];
        // substr counts from 1: "DEP-20260602-" has 13 characters, so the number starts at
        // position 14. The SQL keeps a suffix made of digits only ("0051" gives 51) and counts
        // anything else as 0.
        const int debut = static_cast<int>(prefixe.size()) + 1;
        sqlite3_bind_int(max, 1, debut);
        sqlite3_bind_int(max, 2, debut);
        sqlite3_bind_int(max, 3, debut);
        lierTexte(max, 4, prefixe);
        lierTexte(max, 5, borne);
        // MAX over no rows still returns one row holding NULL, which reads as 0. Taking the larger
        // value keeps the new number above both the counter and the stored references, even if the
        // counter lags behind them.
        if (sqlite3_step(max) == SQLITE_ROW)
            dernier = std::max<sqlite3_int64>(dernier, sqlite3_column_int64(max, 0));
        sqlite3_reset(max);
        const sqlite3_int64 numero = dernier + 1;
        sqlite3_stmt* compteur = m_s[2];
        lierTexte(compteur, 1, serie);
        sqlite3_bind_int64(compteur, 2, numero);
        pas(m_db, compteur);
        // Four digits is a minimum width: 1 becomes 0001, while 10000 would keep its five digits.
        const std::string reference =
            prefixe + QStringLiteral("%1").arg(numero, 4, 10, QLatin1Char('0')).toStdString();
        const std::string description = "Carburant du groupe";
        sqlite3_int64 caisse = 0;
        sqlite3_int64 mouvement = 0;
        // Only cash touches the register. The session comes first because its id and balance feed
        // the movement, then the movement because the expense stores its id.
        if (especes) {
            sqlite3_stmt* s = m_s[3];
            sqlite3_bind_int64(s, 1, b.entrepriseId());
            sqlite3_bind_int64(s, 2, b.etablissementId());
            double fond = 0;
            if (sqlite3_step(s) == SQLITE_ROW) {
                caisse = sqlite3_column_int64(s, 0);
                fond = sqlite3_column_double(s, 1);
            }
            sqlite3_reset(s);
            sqlite3_stmt* m = m_s[4];
            sqlite3_bind_int64(m, 1, caisse);
            lierTexte(m, 2, maintenant);
            sqlite3_bind_double(m, 3, 1500);
            // The same result, balance minus 1 500, goes into the movement and then into the
            // session, so the last movement and the register agree.
            sqlite3_bind_double(m, 4, fond - 1500);
            lierTexte(m, 5, reference);
            lierTexte(m, 6, description);
            sqlite3_bind_int64(m, 7, b.entrepriseId());
            sqlite3_bind_int64(m, 8, b.etablissementId());
            pas(m_db, m);
            // To be read before the expense's insert, which would replace it.
            mouvement = sqlite3_last_insert_rowid(m_db);
            sqlite3_stmt* u = m_s[5];
            sqlite3_bind_double(u, 1, fond - 1500);
            sqlite3_bind_int64(u, 2, caisse);
            sqlite3_bind_int64(u, 3, b.entrepriseId());
            sqlite3_bind_int64(u, 4, b.etablissementId());
            pas(m_db, u);
        }
        sqlite3_stmt* d = m_s[6];
        lierTexte(d, 1, reference);
        sqlite3_bind_double(d, 2, 1500);
        lierTexte(d, 3, description);
        lierTexte(d, 4, "Station");
        lierTexte(d, 5, especes ? "Espèces" : "Mobile Money");
        lierTexte(d, 6, dateDepense);
        if (especes) {
            sqlite3_bind_int64(d, 7, caisse);
            sqlite3_bind_int64(d, 8, mouvement);
        } else {
            sqlite3_bind_null(d, 7);
            sqlite3_bind_null(d, 8);
        }
        sqlite3_bind_int64(d, 9, b.entrepriseId());
        sqlite3_bind_int64(d, 10, b.etablissementId());
        lierTexte(d, 11, maintenant);
        pas(m_db, d);
        // The audit entry names the expense by this id, so it is taken before the audit insert
        // changes the last rowid.
        const sqlite3_int64 id = sqlite3_last_insert_rowid(m_db);
        sqlite3_stmt* a = m_s[7];
        sqlite3_bind_int64(a, 1, b.entrepriseId());
        sqlite3_bind_int64(a, 2, b.etablissementId());
        sqlite3_bind_int64(a, 3, id);
        lierTexte(a, 4, "Création de la dépense " + reference);
        lierTexte(a, 5, maintenant);
        // The JSON is put together by hand, without escaping; this holds because its texts are
        // fixed and contain no quote or backslash.
        lierTexte(a, 6,
                  "{\"beneficiaire\":\"Station\",\"categorie\":\"Transport\",\"description\":\"" +
                      description + "\",\"modePaiement\":\"" + (especes ? "Espèces" : "Mobile Money") +
                      "\",\"montant\":1500.0,\"reference\":\"" + reference + "\"}");
        pas(m_db, a);
        // One commit per expense, so its cost is paid 1 000 times in a series.
        mesure::executerBrut(m_db, "COMMIT");
    }

private:
    sqlite3* m_db;
    std::vector<sqlite3_stmt*> m_s;
};

// Its constructor argument builds bancDepenses first. Static objects are destroyed in reverse
// order, so the statements are finalized before the bench is destroyed.
DepenseBrute& depenseBrute() {
    static DepenseBrute d(bancDepenses().brut());
    return d;
}

// Mirrors BM_SystemeDepenses1000: same count, same alternation starting with cash, and a fresh day
// picked off the clock.
void BM_BrutDepenses1000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QDate jour = prochainJour();
        state.ResumeTiming();
        for (int i = 0; i < kDepensesMesurees; ++i)
            depenseBrute().enregistrer(jour, i % 2 == 0);
    }
}

void BM_BrutDepenseAntidatee(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QDate jour = prochainJourAntidate();
        state.ResumeTiming();
        depenseBrute().enregistrer(jour, true);
    }
}

} // namespace

// Each iteration leaves 1 000 more expenses in the database, so the count is fixed: 3 × 3 = 9
// series, or 9 000 expenses, on either side. Letting the library choose could grow the tables
// differently for the two.
BENCHMARK(BM_SystemeDepenses1000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_BrutDepenses1000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
// Here the library chooses the count to fill about a second, and may call the function several
// times while it searches; the static day keeps those calls apart.
BENCHMARK(BM_SystemeDepenseAntidatee)->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(BM_BrutDepenseAntidatee)->Unit(benchmark::kMicrosecond)->MinTime(1);

ZELVAN_BANC_PRINCIPAL(depenses_bench) {
    // As the program does at its start.
    FuseauHoraireProcessus::fixer();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto& b = bancDepenses();
    // Seeding comes before the benchmarks run, so none of it is timed.
    semerDepenses();
    b.connecter({QStringLiteral("recus_caisse.creer"), QStringLiteral("recus_caisse.valider_sortie"),
                 QStringLiteral("finances.statistiques")});

    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    // The benchmarks are designated by their function names as plain text: the compiler will not
    // notice a renamed function here.
    releve.ratio("expense_backdated_vs_bare_sql", "BM_SystemeDepenseAntidatee", "BM_BrutDepenseAntidatee",
                 "1.5");
    releve.ratio("expenses_1000_vs_bare_sql", "BM_SystemeDepenses1000", "BM_BrutDepenses1000", "1.5");
    benchmark::Shutdown();
    return 0;
}
