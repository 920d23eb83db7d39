/*
 * Runs the numbering of references against a SQLite database. The next number of a series follows
 * the larger of two sources: its row in compteurs_references and the references already stored in
 * its table. The tests write rows in plain SQL, ask for a number inside a transaction, then look
 * at that number or at the counter row. Each step builds on the rows and counter left by the one
 * before, so their order within a test matters.
 */
#include "core/compteur_references.h"
#include "core/database_connection.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

class CompteurReferencesTest : public test::DatabaseTest {
protected:
    DatabaseConnection& db() { return base.db(); }
    // An expense row as an older program, or another writer, left it.
    void depenseStockee(const QString& reference) {
        // The row goes in without asking CompteurReferences for a number, which lets a test put
        // the table and the counter at odds.
        db().execute(
            QStringLiteral("INSERT INTO depenses (reference, categorie, montant, description, date_depense, "
                           "entreprise_id, etablissement_id, date_creation) VALUES (?, 'Loyer', 10, 'x', "
                           "'2026-03-05T10:00:00.000', 1, 1, '2026-03-05T10:00:00.000')"),
            {reference});
    }
    // Each call commits its own transaction, so a number obtained here is used up: the next call
    // starts from it.
    qint64 prochain(const CompteurReferences::Serie& serie) {
        return db().transaction(
            [&](DatabaseExecutor& txn) { return CompteurReferences::prochainNumero(txn, serie); });
    }
    // An empty optional means the series has no counter row, which is different from a row holding
    // 0.
    std::optional<qint64> stocke(const QString& serie) {
        const auto v = db().scalar(
            QStringLiteral("SELECT dernierNumero FROM compteurs_references WHERE serie = ?"), {serie});
        return v ? std::optional<qint64>(v->toLongLong()) : std::nullopt;
    }

    const CompteurReferences::Serie jour{QStringLiteral("DEP-20260305"), QStringLiteral("depenses"),
                                         QStringLiteral("DEP-20260305-")};
};

TEST_F(CompteurReferencesTest, NumbersAreComparedAsNumbersNotAsText) {
    // "10000" sorts before "9999" as text: a read of the text maximum would hand out 10000
    // a second time.
    depenseStockee(QStringLiteral("DEP-20260305-9999"));
    EXPECT_EQ(prochain(jour), 10000);
    depenseStockee(QStringLiteral("DEP-20260305-10000"));
    // Without its row the counter can't help: 10001 has to come from the stored references. Left
    // at 10000, it would give 10001 even if the rows were compared as text.
    db().execute(QStringLiteral("DELETE FROM compteurs_references"));
    EXPECT_EQ(prochain(jour), 10001);
    // The width is a minimum: 7 is padded to 0007, while 10001 keeps its five digits.
    EXPECT_EQ(CompteurReferences::formater(jour.prefixe, 10001, 4), QStringLiteral("DEP-20260305-10001"));
    EXPECT_EQ(CompteurReferences::formater(jour.prefixe, 7, 4), QStringLiteral("DEP-20260305-0007"));
    EXPECT_EQ(CompteurReferences::formater(QStringLiteral("ENT-20260305-"), 4, 6),
              QStringLiteral("ENT-20260305-000004"));
}

TEST_F(CompteurReferencesTest, TheLargerOfTheStoredNumberAndTheStoredRowsWins) {
    // Rows written before the counter existed lift it.
    depenseStockee(QStringLiteral("DEP-20260305-0007"));
    EXPECT_EQ(prochain(jour), 8);
    EXPECT_EQ(stocke(jour.serie), 8);
    // The counter keeps a number whose row is gone.
    db().execute(QStringLiteral("DELETE FROM depenses"));
    EXPECT_EQ(prochain(jour), 9);
    // Rows of other days, other prefixes and unreadable tails do not count.
    for (const char* autre :
         {"DEP-20260306-0050", "DEP-20260304-0060", "DEP-2026030-0070", "DEP-20260305-12a", "DEP-20260305-"})
        depenseStockee(QString::fromLatin1(autre));
    // The counter stands at 9, hence 10. Counting the neighbouring rows would give 51, 61 or 71,
    // and reading 12a as 12 would give 13.
    EXPECT_EQ(prochain(jour), 10);
}

TEST_F(CompteurReferencesTest, ANumberTakenInARolledBackTransactionIsTakenAgain) {
    EXPECT_THROW(db().transaction([&](DatabaseExecutor& txn) {
        EXPECT_EQ(CompteurReferences::prochainNumero(txn, jour), 1);
        throw std::runtime_error("échec après la numérotation");
    }),
                 std::runtime_error);
    // The rollback takes away the counter row itself, so the series is as if no number had been
    // asked for.
    EXPECT_FALSE(stocke(jour.serie));
    EXPECT_EQ(prochain(jour), 1);
}

TEST_F(CompteurReferencesTest, EqualitiesKeepASeriesToItsOwnRows) {
    const auto recu = [](qint64 etablissement, const QString& reference) {
        return QStringLiteral("INSERT INTO recus_caisse (entrepriseId, etablissementId, caisseId, reference, "
                              "typeRecu, motif, montant, dateCreation, updatedAt) VALUES (1, %1, 1, '%2', "
                              "'ENTREE', 'm', 10, 'd', 'd')")
            .arg(etablissement)
            .arg(reference);
    };
    db().execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    db().execute(recu(2, QStringLiteral("ENT-20260305-000040")));
    db().execute(recu(1, QStringLiteral("ENT-20260305-000003")));
    const CompteurReferences::Serie ici{
        QStringLiteral("recus/1/1/ENT-20260305-"),
        QStringLiteral("recus_caisse"),
        QStringLiteral("ENT-20260305-"),
        {{QStringLiteral("entrepriseId"), 1}, {QStringLiteral("etablissementId"), 1}}};
    // Receipt 3 of establishment 1 gives 4. Without the equalities, receipt 40 of establishment 2
    // shares the prefix and would give 41.
    EXPECT_EQ(prochain(ici), 4);
    // A name outside the schema never reaches the SQL text.
    CompteurReferences::Serie inconnue = ici;
    inconnue.table = QStringLiteral("recus_caisse; DROP TABLE depenses");
    EXPECT_ANY_THROW(prochain(inconnue));
}

} // namespace
