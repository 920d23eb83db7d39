#include "fixture_rapports.h"
#include "reports/periode_helper.h"

#include <QRegularExpression>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace zelvan::test {
namespace {

std::atomic<bool> g_releveActifPlans{false};
std::mutex g_verrouPlans;
std::vector<std::string> g_instructionsPlans;

int tracerPlans(unsigned, void*, void* instruction, void* texte) {
    const char* sql = static_cast<const char*>(texte);
    if (!g_releveActifPlans.load() || !sql || (sql[0] == '-' && sql[1] == '-'))
        return 0;
    char* developpee = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(instruction));
    std::lock_guard lock(g_verrouPlans);
    g_instructionsPlans.emplace_back(developpee ? developpee : sql);
    sqlite3_free(developpee);
    return 0;
}

int surOuverturePlans(sqlite3* db, const char**, const struct sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &tracerPlans, nullptr);
    return SQLITE_OK;
}

// Traces every statement of the connections opened while it lives: built before the test
// root, so that the root's connection is one of them.
class TraceurPlans {
public:
    TraceurPlans() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&surOuverturePlans)); }
    ~TraceurPlans() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&surOuverturePlans)); }
};

class PlansRequetesTest : public TraceurPlans, public RapportsTest {
protected:
    std::vector<std::string> relever(const std::function<void()>& action) {
        {
            std::lock_guard lock(g_verrouPlans);
            g_instructionsPlans.clear();
        }
        g_releveActifPlans = true;
        action();
        g_releveActifPlans = false;
        std::lock_guard lock(g_verrouPlans);
        return g_instructionsPlans;
    }
};

// Every statement of both services reads the sales and their lines through an index over a
// range or a key, never the whole table: a year's report on three years of history reads one
// year. The names a statement gives the two tables (the plan speaks of them by their alias).
TEST_F(PlansRequetesTest, NoStatementScansTheSalesOrTheirLinesWhole) {
    const auto instructions = relever([&] {
        for (const auto periode :
             {PeriodeStatistiques::aujourdHui, PeriodeStatistiques::mois, PeriodeStatistiques::annee})
            statistiques().charger(statistiques().plage(periode), periode);
        statistiques().chargerStatistiquesProduit(statistiques().plage(PeriodeStatistiques::annee),
                                                  produit(jeu.riz));
        const PeriodeRapport annee =
            PeriodeHelper::obtenirPeriode(QStringLiteral("Cette année"), 2025, *horloge);
        rapports().genererRapport(annee.debut, annee.fin);
        for (const char* mot : {"heure", "jour", "mois"})
            rapports().recupererEvolutionRapport(annee.debut, annee.fin, QString::fromLatin1(mot));
        rapports().recupererAnneesDisponibles();
    });
    const QRegularExpression noms(
        QStringLiteral("\\b(ventes_groupes|details_ventes)\\b(?:\\s+(?:AS\\s+)?(\\w+))?"),
        QRegularExpression::CaseInsensitiveOption);
    const QStringList motsCles{"WHERE", "JOIN", "LEFT", "ON", "GROUP", "ORDER", "LIMIT", "INNER"};
    int lectures = 0;
    int lignesVerifiees = 0;
    for (const auto& texte : instructions) {
        const QString sql = QString::fromStdString(texte);
        QStringList designations;
        for (auto it = noms.globalMatch(sql); it.hasNext();) {
            const auto m = it.next();
            designations << m.captured(1);
            if (!m.captured(2).isEmpty() && !motsCles.contains(m.captured(2).toUpper()))
                designations << m.captured(2);
        }
        if (designations.isEmpty())
            continue;
        ++lectures;
        SCOPED_TRACE(texte);
        for (const auto& ligne : db().rawQuery(QStringLiteral("EXPLAIN QUERY PLAN ") + sql)) {
            const QString detail = ligne.value(QStringLiteral("detail")).toString();
            for (const auto& nom : designations) {
                const bool parle = detail.startsWith(QStringLiteral("SCAN ") + nom + QLatin1Char(' ')) ||
                                   detail == QStringLiteral("SCAN ") + nom ||
                                   detail.startsWith(QStringLiteral("SEARCH ") + nom + QLatin1Char(' '));
                if (!parle)
                    continue;
                // A search on the context alone still reads every sale of the shop: it must
                // bound the date, or reach rows by a sale's or a product's key.
                const bool borne = detail.startsWith(QStringLiteral("SEARCH ")) &&
                                   (detail.contains(QStringLiteral("PRIMARY KEY")) ||
                                    detail.contains(QStringLiteral("dateVente>")) ||
                                    detail.contains(QStringLiteral("dateVente<")) ||
                                    detail.contains(QStringLiteral("venteId=?")) ||
                                    detail.contains(QStringLiteral("produitId=?")));
                EXPECT_TRUE(borne) << detail.toStdString();
                ++lignesVerifiees;
            }
        }
    }
    // 8 statements on the sales in each of the 3 loads, 2 for the product, 3 + 3 for the report
    // and its evolution, and at least one probe of the years.
    EXPECT_GE(lectures, 3 * 8 + 2 + 3 + 3 + 1);
    EXPECT_GE(lignesVerifiees, lectures);
}

} // namespace
} // namespace zelvan::test
