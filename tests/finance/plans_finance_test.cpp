#include "fixture_finance.h"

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

std::atomic<bool> g_releveActifFinance{false};
std::mutex g_verrouFinance;
std::vector<std::string> g_instructionsFinance;

int tracerFinance(unsigned, void*, void* instruction, void* texte) {
    const char* sql = static_cast<const char*>(texte);
    if (!g_releveActifFinance.load() || !sql || (sql[0] == '-' && sql[1] == '-'))
        return 0;
    char* developpee = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(instruction));
    std::lock_guard lock(g_verrouFinance);
    g_instructionsFinance.emplace_back(developpee ? developpee : sql);
    sqlite3_free(developpee);
    return 0;
}

int surOuvertureFinance(sqlite3* db, const char**, const struct sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &tracerFinance, nullptr);
    return SQLITE_OK;
}

// Traces every statement of the connections opened while it lives: built before the test
// root, so that the root's connection is one of them.
class TraceurFinance {
public:
    TraceurFinance() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&surOuvertureFinance)); }
    ~TraceurFinance() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&surOuvertureFinance)); }
};

class PlansFinanceTest : public TraceurFinance, public FinanceTest {
protected:
    std::vector<std::string> relever(const std::function<void()>& action) {
        {
            std::lock_guard lock(g_verrouFinance);
            g_instructionsFinance.clear();
        }
        g_releveActifFinance = true;
        action();
        g_releveActifFinance = false;
        std::lock_guard lock(g_verrouFinance);
        return g_instructionsFinance;
    }
};

// Every statement of the synthesis, the comparison and the series of each granularity reads
// the sales, purchases, cash movements and expenses through an index bounded on the date,
// never the whole table nor the whole context: a day's synthesis on three years of history
// reads one day.
TEST_F(PlansFinanceTest, NoStatementReadsTheDatedTablesWholeOrByContextAlone) {
    const auto instructions = relever([&] {
        tableau().recupererComparaison(jour(2025, 3, 1), jour(2025, 3, 31), jour(2025, 2, 1),
                                       jour(2025, 2, 28));
        for (const auto& [debut, fin] :
             {std::pair{jour(2025, 3, 15), jour(2025, 3, 15)}, std::pair{jour(2025, 3, 1), jour(2025, 3, 31)},
              std::pair{jour(2025, 1, 1), jour(2025, 3, 31)},
              std::pair{jour(2023, 1, 1), jour(2025, 12, 31)}})
            tableau().recupererSerieFinanciere(debut, fin);
    });
    struct Table {
        const char* nom;
        const char* colonne;
    };
    const Table tables[] = {{"ventes_groupes", "dateVente"},
                            {"achats_groupes", "dateAchat"},
                            {"mouvements_caisse", "dateMouvement"},
                            {"depenses", "date_depense"},
                            {"pertes_stock", "dateCreation"}};
    QHash<QString, int> lectures;
    for (const auto& texte : instructions) {
        const QString sql = QString::fromStdString(texte);
        for (const Table& t : tables) {
            const QString nom = QString::fromLatin1(t.nom);
            if (!QRegularExpression(QStringLiteral("\\bFROM ") + nom + QStringLiteral("\\b"))
                     .match(sql)
                     .hasMatch())
                continue;
            SCOPED_TRACE(texte);
            ++lectures[nom];
            bool lue = false;
            for (const auto& ligne : db().rawQuery(QStringLiteral("EXPLAIN QUERY PLAN ") + sql)) {
                const QString detail = ligne.value(QStringLiteral("detail")).toString();
                // The plan names a table by its alias when it has one.
                const QString alias = nom == QStringLiteral("pertes_stock") ? QStringLiteral("perte") : nom;
                if (!detail.startsWith(QStringLiteral("SCAN ") + alias) &&
                    !detail.startsWith(QStringLiteral("SEARCH ") + alias + QLatin1Char(' ')))
                    continue;
                lue = true;
                EXPECT_TRUE(detail.startsWith(QStringLiteral("SEARCH ")) &&
                            detail.contains(QString::fromLatin1(t.colonne) + QLatin1Char('>')))
                    << detail.toStdString();
            }
            EXPECT_TRUE(lue);
        }
    }
    // Two syntheses of 3 + 2 dated statements and a loss each, and four series of four.
    EXPECT_EQ(lectures.value(QStringLiteral("ventes_groupes")), 2 + 4);
    EXPECT_EQ(lectures.value(QStringLiteral("achats_groupes")), 4 + 4);
    EXPECT_EQ(lectures.value(QStringLiteral("depenses")), 2 + 4);
    EXPECT_EQ(lectures.value(QStringLiteral("mouvements_caisse")), 2 + 4);
    EXPECT_EQ(lectures.value(QStringLiteral("pertes_stock")), 2);
}

// The stock value is a figure of every synthesis, one day's as three years': it is read from
// its covering index, never from the product rows.
TEST_F(PlansFinanceTest, TheStockValueIsReadFromItsIndexAlone) {
    const auto instructions =
        relever([&] { tableau().recupererSynthese(jour(2025, 3, 15), jour(2025, 3, 15)); });
    int lectures = 0;
    for (const auto& texte : instructions) {
        const QString sql = QString::fromStdString(texte);
        if (!sql.contains(QStringLiteral("FROM produits")))
            continue;
        SCOPED_TRACE(texte);
        ++lectures;
        QString plan;
        for (const auto& ligne : db().rawQuery(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
            plan += ligne.value(QStringLiteral("detail")).toString() + QLatin1Char('\n');
        EXPECT_TRUE(plan.contains(QStringLiteral("USING COVERING INDEX idx_produits_valeur_stock")))
            << plan.toStdString();
    }
    EXPECT_EQ(lectures, 1);
}

} // namespace
} // namespace zelvan::test
