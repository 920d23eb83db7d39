/*
 * Upgrades database files of older versions to version 49 and checks the schema, the converted
 * rows, the console messages and the rollback after a failure. LegacyDatabase writes a file of a
 * chosen version, and the first opening through TestDatabase runs the upgrade on it, so any
 * preparation of the file has to be finished before that. Preparation uses a plain
 * DatabaseConnection, which leaves the version as it is, in a scope that closes it again.
 * ConsoleCapture collects the Qt messages meanwhile in storage shared by the whole class. The
 * parameterized tests choose their expectations from the starting version.
 */
#include "legacy_database.h"
#include "support/test_database.h"

#include "core/database_connection.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <string>

using namespace zelvan;
using zelvan::test::LegacyDatabase;
using zelvan::test::TestDatabase;

namespace {

// The versions of the fixtures: each old shape the upgrade must know.
const int kVersions[] = {1, 5, 6, 17, 24, 32, 39, 44, 48};

// Console lines written while an upgrade runs.
class ConsoleCapture {
public:
    // Empties the shared list and then takes over Qt's message handler, keeping the previous one.
    // Since list and handler are global, two captures must not overlap: the second would erase the
    // lines of the first.
    ConsoleCapture() {
        std::lock_guard lock(mutex());
        lignes().clear();
        m_precedent = qInstallMessageHandler(&ConsoleCapture::recevoir);
    }
    // Puts the previous handler back, so messages from later tests do not end up in the list.
    ~ConsoleCapture() { qInstallMessageHandler(m_precedent); }
    // Keeps only the lines tagged by the upgrade, so other Qt messages do not disturb the counts.
    // filter() builds a new list, which the caller can read after the lock is released.
    QStringList lignesMarquees() const {
        std::lock_guard lock(mutex());
        return lignes().filter(QStringLiteral("[SchemaUpgrade]"));
    }

private:
    // A local static is created at first use, and C++ guarantees that this happens once even with
    // several threads.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    // The list has no lock of its own; whoever calls this must hold mutex().
    static QStringList& lignes() {
        static QStringList l;
        return l;
    }
    // Static because Qt takes a plain function pointer, which is also why the list is static. Qt
    // may call it from any thread, hence the lock. The message is stored and not handed on to the
    // previous handler, so it does not appear on the console during a capture.
    static void recevoir(QtMsgType, const QMessageLogContext&, const QString& message) {
        std::lock_guard lock(mutex());
        lignes() << message;
    }
    QtMessageHandler m_precedent = nullptr;
};

// Tables with their sorted column names, and index names with their table.
struct Schema {
    // Sets leave out the order of the columns: ALTER TABLE appends a column at the end, while a
    // new file may declare it elsewhere.
    std::map<std::string, std::set<std::string>> colonnes;
    // Entries have the form "table.index", for example "lots.idx_lots_context_sync_id", so an
    // index on the wrong table counts as a difference.
    std::set<std::string> index;
};

// Collects names only; column types, defaults and constraints do not enter into the comparison.
Schema decrire(DatabaseExecutor& db) {
    Schema schema;
    for (const auto& table : db.rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                        "AND name NOT LIKE 'sqlite_%' ORDER BY name"))) {
        const QString nom = table.value(QStringLiteral("name")).toString();
        auto& colonnes = schema.colonnes[nom.toStdString()];
        for (const auto& colonne : db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(nom))) {
            colonnes.insert(colonne.value(QStringLiteral("name")).toString().toStdString());
        }
    }
    // Leaves out the indexes SQLite makes by itself for UNIQUE and PRIMARY KEY constraints, whose
    // names are generated.
    for (const auto& index :
         db.rawQuery(QStringLiteral("SELECT tbl_name || '.' || name AS nom FROM sqlite_master "
                                    "WHERE type = 'index' AND name NOT LIKE 'sqlite_autoindex%'"))) {
        schema.index.insert(index.value(QStringLiteral("nom")).toString().toStdString());
    }
    return schema;
}

// Every object of the file with its SQL text, and the number of rows of each table: what
// a rolled-back upgrade must leave as it found it.
std::map<std::string, std::string> empreinte(DatabaseExecutor& db) {
    std::map<std::string, std::string> resultat;
    for (const auto& objet : db.rawQuery(
             QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"))) {
        const QString nom = objet.value(QStringLiteral("name")).toString();
        QString valeur = objet.value(QStringLiteral("sql")).toString();
        // Only tables have rows to count; for other objects the SQL text alone is kept.
        if (objet.value(QStringLiteral("type")).toString() == QLatin1String("table")) {
            valeur += QStringLiteral(" rows=") +
                      db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(nom))->toString();
        }
        resultat[nom.toStdString()] = valeur.toStdString();
    }
    // The version is not an object in sqlite_master, so it is added by hand. Without it, a failed
    // upgrade that still raised the number would go unnoticed.
    resultat["user_version"] = db.scalar(QStringLiteral("PRAGMA user_version"))->toString().toStdString();
    return resultat;
}

// A query without a row gives a null QVariant, the same as a NULL value; toInt() then gives 0.
QVariant valeur(DatabaseExecutor& db, const QString& sql, const QVariantList& arguments = {}) {
    return db.scalar(sql, arguments).value_or(QVariant());
}

// Keeps NULL and the empty string apart. The tests need both: a product without identifier must
// show "<NULL>", while an unknown user name must be "".
std::string texte(const QVariant& v) {
    return v.isNull() ? std::string("<NULL>") : v.toString().toStdString();
}

class UpgradeFromVersion : public ::testing::TestWithParam<int> {
protected:
    // Writes the old file but does not open it through the helper; the upgrade waits for ouvrir(),
    // so a test can choose its moment.
    void SetUp() override { LegacyDatabase::construire(base.cheminFichier(), GetParam()); }

    // The first call to base.db() runs the upgrade. The console lines are copied straight
    // afterwards, so anything printed later in the test is not counted as the upgrade's.
    DatabaseConnection& ouvrir() {
        DatabaseConnection& db = base.db();
        lignesConsole = console.lignesMarquees();
        return db;
    }
    int version() const { return GetParam(); }

    // Declared before base, hence built before it and destroyed after it: messages are captured
    // for the whole life of the database.
    ConsoleCapture console;
    TestDatabase base;
    QStringList lignesConsole;
};

TEST_P(UpgradeFromVersion, reachesVersion49WithTheSchemaOfANewFile) {
    DatabaseConnection& db = ouvrir();
    EXPECT_EQ(valeur(db, QStringLiteral("PRAGMA user_version")).toInt(), 49);

    // A second database without a legacy file serves as the model, so the expected schema is not
    // written out here and follows the schema code.
    TestDatabase neuve;
    Schema attendu = decrire(neuve.db());
    Schema obtenu = decrire(db);
    // Only a file upgraded through version 43 was given the unique lot index; a new
    // file may or may not have it.
    EXPECT_TRUE(obtenu.index.count("lots.idx_lots_context_sync_id"));
    // Erased from both sides, so the comparison of the indexes at the end holds whether or not a
    // new file has this one.
    attendu.index.erase("lots.idx_lots_context_sync_id");
    obtenu.index.erase("lots.idx_lots_context_sync_id");

    // The table names are compared as whole sets first, which makes a failure list the missing or
    // extra tables at once.
    std::set<std::string> tablesAttendues;
    std::set<std::string> tablesObtenues;
    for (const auto& [table, colonnes] : attendu.colonnes) {
        tablesAttendues.insert(table);
    }
    for (const auto& [table, colonnes] : obtenu.colonnes) {
        tablesObtenues.insert(table);
    }
    EXPECT_EQ(tablesObtenues, tablesAttendues);
    for (const auto& [table, colonnes] : attendu.colonnes) {
        // A table missing from the upgraded file was already reported by the set comparison;
        // without this guard at() would throw and hide the remaining tables.
        if (obtenu.colonnes.count(table)) {
            EXPECT_EQ(obtenu.colonnes.at(table), colonnes) << "columns of " << table;
        }
    }
    EXPECT_EQ(obtenu.index, attendu.index);
}

TEST_P(UpgradeFromVersion, regroupsLegacySalesAndPurchases) {
    DatabaseConnection& db = ouvrir();
    // Among the fixtures only version 1 comes here; its product image path must survive the
    // upgrade.
    if (version() < 5) {
        EXPECT_EQ(texte(valeur(db, QStringLiteral("SELECT imagePath FROM produits WHERE id = 1"))),
                  "img/savon.png");
    }
    // For version 1 no sale header is expected at all. Of the fixtures, only version 5 reaches the
    // next branch.
    if (version() < 3) {
        EXPECT_EQ(valeur(db, QStringLiteral("SELECT COUNT(*) FROM ventes_groupes")).toInt(), 0);
    } else if (version() < 6) {
        // The figures follow from each other. Sale 1 sold 3 at 200, total 600, less a cost of 450
        // leaves a profit of 150; sale 3 sold 2 at 1000, total 2000, less 1600 leaves 400. The id
        // serves as both sale id and product id.
        struct Attendu {
            int id;
            double total, cout, benefice, prixVente;
            int quantite;
        };
        for (const Attendu& a : {Attendu{1, 600, 450, 150, 200, 3}, Attendu{3, 2000, 1600, 400, 1000, 2}}) {
            SCOPED_TRACE(a.id);
            // The reference is made from the id of the old sale, so sale 3 becomes "HIST-3" and
            // can be found again from its header.
            const QString reference = QStringLiteral("HIST-%1").arg(a.id);
            const auto entete =
                db.firstRow(QStringLiteral("SELECT * FROM ventes_groupes WHERE reference = ?"), {reference});
            ASSERT_TRUE(entete.has_value());
            EXPECT_DOUBLE_EQ(entete->value(QStringLiteral("montantTotal")).toDouble(), a.total);
            EXPECT_DOUBLE_EQ(entete->value(QStringLiteral("coutTotal")).toDouble(), a.cout);
            EXPECT_DOUBLE_EQ(entete->value(QStringLiteral("benefice")).toDouble(), a.benefice);
            EXPECT_EQ(entete->value(QStringLiteral("nombreArticles")).toInt(), a.quantite);
            EXPECT_EQ(texte(entete->value(QStringLiteral("dateVente"))), "2020-03-01T10:00:00.000");
            // The old sale table did not supply a customer or a payment mode, so the header must
            // show NULL rather than an invented value.
            EXPECT_TRUE(entete->value(QStringLiteral("clientId")).isNull());
            EXPECT_TRUE(entete->value(QStringLiteral("modePaiement")).isNull());
            EXPECT_TRUE(entete->value(QStringLiteral("nombreArticlesX2")).isNull());
            const qlonglong enteteId = entete->value(QStringLiteral("id")).toLongLong();

            const auto lignes =
                db.rawQuery(QStringLiteral("SELECT * FROM details_ventes WHERE venteId = ?"), {enteteId});
            // An ASSERT, because the checks below read lignes[0].
            ASSERT_EQ(lignes.size(), 1);
            EXPECT_DOUBLE_EQ(lignes[0].value(QStringLiteral("sousTotal")).toDouble(), a.total);
            EXPECT_DOUBLE_EQ(lignes[0].value(QStringLiteral("beneficeLigne")).toDouble(), a.benefice);
            EXPECT_DOUBLE_EQ(lignes[0].value(QStringLiteral("prixVenteUnitaire")).toDouble(), a.prixVente);
            EXPECT_EQ(lignes[0].value(QStringLiteral("quantite")).toInt(), a.quantite);
            EXPECT_EQ(lignes[0].value(QStringLiteral("produitId")).toInt(), a.id);
            EXPECT_TRUE(lignes[0].value(QStringLiteral("quantiteX2")).isNull());

            // The link must hold in both directions: the line points to the header, and the old
            // sale row receives the header's id and reference.
            const auto legacy = db.firstRow(
                QStringLiteral("SELECT venteGroupeId, reference FROM ventes WHERE id = ?"), {a.id});
            EXPECT_EQ(legacy->value(QStringLiteral("venteGroupeId")).toLongLong(), enteteId);
            EXPECT_EQ(texte(legacy->value(QStringLiteral("reference"))), reference.toStdString());
        }
        // The sale of a deleted product stays where it was, ungrouped.
        const auto orpheline =
            db.firstRow(QStringLiteral("SELECT venteGroupeId, reference FROM ventes WHERE id = 2"));
        EXPECT_TRUE(orpheline->value(QStringLiteral("venteGroupeId")).isNull());
        EXPECT_TRUE(orpheline->value(QStringLiteral("reference")).isNull());
        // Three old sales give two headers with one line each, since sale 2 has no product to
        // refer to.
        EXPECT_EQ(valeur(db, QStringLiteral("SELECT COUNT(*) FROM ventes_groupes")).toInt(), 2);
        EXPECT_EQ(valeur(db, QStringLiteral("SELECT COUNT(*) FROM details_ventes")).toInt(), 2);
    }
    // Applies to fixtures 1, 5 and 6. Purchase 1 bought 4 at 250, which gives 1000.
    if (version() < 7) {
        const auto entete =
            db.firstRow(QStringLiteral("SELECT * FROM achats_groupes WHERE reference = 'HIST-A-1'"));
        ASSERT_TRUE(entete.has_value());
        EXPECT_DOUBLE_EQ(entete->value(QStringLiteral("montantTotal")).toDouble(), 1000);
        EXPECT_EQ(entete->value(QStringLiteral("nombreArticles")).toInt(), 4);
        EXPECT_EQ(texte(entete->value(QStringLiteral("fournisseurNom"))), "Sodeco");
        EXPECT_EQ(texte(entete->value(QStringLiteral("dateAchat"))), "2020-02-01T09:00:00.000");
        EXPECT_EQ(texte(entete->value(QStringLiteral("statut"))), "VALIDE");
        const auto ligne = db.firstRow(QStringLiteral("SELECT * FROM details_achats WHERE achatGroupeId = ?"),
                                       {entete->value(QStringLiteral("id"))});
        ASSERT_TRUE(ligne.has_value());
        EXPECT_DOUBLE_EQ(ligne->value(QStringLiteral("sousTotal")).toDouble(), 1000);
        // The history starts from an empty stock, 0 + 4 = 4, and takes the purchase price of 250
        // as both the old price and the new average.
        EXPECT_EQ(ligne->value(QStringLiteral("ancienStock")).toInt(), 0);
        EXPECT_EQ(ligne->value(QStringLiteral("nouveauStock")).toInt(), 4);
        EXPECT_DOUBLE_EQ(ligne->value(QStringLiteral("ancienPrixAchat")).toDouble(), 250);
        EXPECT_DOUBLE_EQ(ligne->value(QStringLiteral("nouveauPrixAchatMoyen")).toDouble(), 250);
        EXPECT_EQ(texte(valeur(db, QStringLiteral("SELECT reference FROM achats WHERE id = 1"))), "HIST-A-1");
        // Purchase 2 is left ungrouped, like the orphan sale, so only one header exists.
        EXPECT_TRUE(valeur(db, QStringLiteral("SELECT achatGroupeId FROM achats WHERE id = 2")).isNull());
        EXPECT_EQ(valeur(db, QStringLiteral("SELECT COUNT(*) FROM achats_groupes")).toInt(), 1);
    }
}

// The fixtures whose sale headers predate the receivables of version 25.
class UpgradeOfCreditSales : public UpgradeFromVersion {};

TEST_P(UpgradeOfCreditSales, restoresTheReceivablesOfHistoricalCreditSales) {
    DatabaseConnection& db = ouvrir();
    // Stays empty for version 6, whose sales name customers that do not exist; a receivable must
    // not be created for them.
    std::set<int> attendues;
    if (version() >= 8) {
        attendues = {2, 5}; // the customer exists from version 8 on
    }
    std::set<int> obtenues;
    // The prefix picks out the receivables created by the upgrade and leaves aside those the
    // fixture already had.
    for (const auto& ligne : db.rawQuery(QStringLiteral(
             "SELECT venteGroupeId FROM creances_clients WHERE reference LIKE 'CRE-HIST-%'"))) {
        obtenues.insert(ligne.value(QStringLiteral("venteGroupeId")).toInt());
    }
    EXPECT_EQ(obtenues, attendues);
    // Sale 9 is not in the expected set, so its receivable comes from the fixture. The count of 1
    // shows that the upgrade did not add a second one.
    if (version() >= 24) {
        EXPECT_EQ(valeur(db, QStringLiteral("SELECT COUNT(*) FROM creances_clients WHERE venteGroupeId = 9"))
                      .toInt(),
                  1);
    }
    if (attendues.empty()) {
        return;
    }
    // Nothing is taken as paid: the initial 1500 is still due in full and the status is open.
    const auto creance =
        db.firstRow(QStringLiteral("SELECT * FROM creances_clients WHERE reference = 'CRE-HIST-2'"));
    ASSERT_TRUE(creance.has_value());
    EXPECT_EQ(creance->value(QStringLiteral("clientId")).toInt(), 1);
    EXPECT_DOUBLE_EQ(creance->value(QStringLiteral("montantInitial")).toDouble(), 1500);
    EXPECT_DOUBLE_EQ(creance->value(QStringLiteral("resteDu")).toDouble(), 1500);
    EXPECT_DOUBLE_EQ(creance->value(QStringLiteral("montantPaye")).toDouble(), 0);
    EXPECT_EQ(texte(creance->value(QStringLiteral("statut"))), "OUVERTE");
    // The receivable takes a date from 2021, not the day of the upgrade.
    EXPECT_EQ(texte(creance->value(QStringLiteral("dateCreation"))), "2021-05-02T10:00:00.000");
    EXPECT_EQ(texte(creance->value(QStringLiteral("observation"))),
              "Créance restaurée depuis la vente historique VTE-2");
    EXPECT_EQ(creance->value(QStringLiteral("entrepriseId")).toInt(), 1);
    EXPECT_EQ(creance->value(QStringLiteral("etablissementId")).toInt(), 1);
    if (version() >= 20) {
        // The earliest audit entry of the sale, though it was written second.
        EXPECT_EQ(creance->value(QStringLiteral("utilisateurId")).toInt(), 1);
        EXPECT_EQ(texte(creance->value(QStringLiteral("utilisateurNom"))), "Caisse Une");
    } else {
        // Without audit entries the user id is NULL but the name is an empty string; texte() would
        // show "<NULL>" if the name were NULL.
        EXPECT_TRUE(creance->value(QStringLiteral("utilisateurId")).isNull());
        EXPECT_EQ(texte(creance->value(QStringLiteral("utilisateurNom"))), "");
    }
    // A sale without reference gives an observation, not NULL.
    EXPECT_EQ(
        texte(valeur(db, QStringLiteral("SELECT observation FROM creances_clients WHERE venteGroupeId = 5"))),
        "Créance restaurée depuis la vente historique ");
}

TEST_P(UpgradeFromVersion, givesLegacyIdentifiersAndCodes) {
    DatabaseConnection& db = ouvrir();
    // Runs any query for a single value; further down it also reads scope and conflictKey.
    const auto syncId = [&](const QString& sql) { return texte(valeur(db, sql)); };
    if (version() < 18) {
        // Every old row joins the default enterprise and establishment, ids 1 and 1.
        EXPECT_EQ(
            valeur(db, QStringLiteral(
                           "SELECT COUNT(*) FROM produits WHERE entrepriseId = 1 AND etablissementId = 1"))
                .toInt(),
            3);
    }
    if (version() < 33) {
        struct Code {
            int produitId;
            const char* code;
            const char* type;
        };
        // The type follows the form of the code: 13 digits come out as EAN13, 8 digits as EAN8.
        for (const Code& c : {Code{1, "6001234567890", "EAN13"}, Code{3, "12345678", "EAN8"}}) {
            SCOPED_TRACE(c.produitId);
            const auto ligne = db.firstRow(QStringLiteral("SELECT * FROM codes_produits WHERE produitId = ?"),
                                           {c.produitId});
            ASSERT_TRUE(ligne.has_value());
            EXPECT_EQ(texte(ligne->value(QStringLiteral("code"))), c.code);
            EXPECT_EQ(texte(ligne->value(QStringLiteral("codeNormalise"))), c.code);
            EXPECT_EQ(texte(ligne->value(QStringLiteral("typeCode"))), c.type);
            EXPECT_EQ(ligne->value(QStringLiteral("actif")).toInt(), 1);
            EXPECT_EQ(ligne->value(QStringLiteral("estPrincipal")).toInt(), 1);
            EXPECT_EQ(texte(ligne->value(QStringLiteral("source"))), "IMPORTE");
            // The last part is the id of the codes_produits row, not that of the product, so it is
            // read back from the row instead of being assumed.
            EXPECT_EQ(texte(ligne->value(QStringLiteral("syncId"))),
                      QStringLiteral("product-code-legacy-1-1-%1")
                          .arg(ligne->value(QStringLiteral("id")).toInt())
                          .toStdString());
        }
        // The separator-only barcode and the product without context give no code.
        EXPECT_EQ(valeur(db, QStringLiteral("SELECT COUNT(*) FROM codes_produits")).toInt(), 2);
    }
    // The identifier is built from enterprise, establishment and row id: product 3 in context 1
    // and 1 gives "product-legacy-1-1-3".
    if (version() < 38) {
        EXPECT_EQ(syncId(QStringLiteral("SELECT syncId FROM produits WHERE id = 1")), "product-legacy-1-1-1");
        EXPECT_EQ(syncId(QStringLiteral("SELECT syncId FROM produits WHERE id = 3")), "product-legacy-1-1-3");
        if (version() >= 18) {
            // This product has no context to build an identifier from, so its column must stay
            // NULL.
            EXPECT_EQ(syncId(QStringLiteral("SELECT syncId FROM produits WHERE id = 4")), "<NULL>");
        }
        if (version() >= 8) {
            EXPECT_EQ(syncId(QStringLiteral("SELECT syncId FROM clients WHERE id = 1")),
                      "client-legacy-1-1-1");
        }
    }
    // In range checks like this one, the lower bound is where the fixtures have the table, and the
    // upper bound is the version that introduces the identifier. Files at or past the upper bound
    // are not expected to be filled.
    if (version() >= 9 && version() < 39) {
        EXPECT_EQ(syncId(QStringLiteral("SELECT syncId FROM fournisseurs WHERE id = 1")),
                  "supplier-legacy-1-1-1");
        if (version() >= 18) {
            EXPECT_EQ(syncId(QStringLiteral("SELECT syncId FROM fournisseurs WHERE id = 2")), "<NULL>");
        }
    }
    if (version() >= 15 && version() < 43) {
        EXPECT_EQ(syncId(QStringLiteral("SELECT syncId FROM lots WHERE id = 1")), "batch-legacy-1-1-1");
    }
    if (version() >= 14 && version() < 44) {
        EXPECT_EQ(syncId(QStringLiteral("SELECT aggregateSyncId FROM inventaires WHERE id = 1")),
                  "inventory-legacy-1-1-1");
        // A line identifier uses the line's id alone. The product identifier must equal the one in
        // produits, so products have to receive theirs before the inventory lines copy it.
        for (const auto& ligne : db.rawQuery(QStringLiteral(
                 "SELECT d.id, d.lineSyncId, d.produitSyncId, p.syncId FROM details_inventaire d "
                 "JOIN produits p ON p.id = d.produitId"))) {
            EXPECT_EQ(texte(ligne.value(QStringLiteral("lineSyncId"))),
                      QStringLiteral("inventory-line-legacy-%1")
                          .arg(ligne.value(QStringLiteral("id")).toInt())
                          .toStdString());
            EXPECT_EQ(texte(ligne.value(QStringLiteral("produitSyncId"))),
                      texte(ligne.value(QStringLiteral("syncId"))));
        }
        // The loop above would also pass with no lines, or with NULL on both sides, since texte()
        // makes these equal. This count shows that two lines were really filled.
        EXPECT_EQ(valeur(db, QStringLiteral(
                                 "SELECT COUNT(*) FROM details_inventaire WHERE produitSyncId IS NOT NULL"))
                      .toInt(),
                  2);
    }
    if (version() >= 37 && version() < 48) {
        EXPECT_EQ(syncId(QStringLiteral("SELECT scope FROM sync_outbox WHERE eventId = 'evt-1'")),
                  "establishment");
    }
    // The key is built from the id of the conflict row, hence "legacy-1".
    if (version() >= 38 && version() < 48) {
        EXPECT_EQ(syncId(QStringLiteral("SELECT conflictKey FROM sync_conflicts WHERE id = 1")), "legacy-1");
    }
    // Nothing is back-filled in half units.
    EXPECT_EQ(
        valeur(db, QStringLiteral(
                       "SELECT COUNT(*) FROM produits WHERE stockX2 IS NOT NULL OR venteDemiUnite <> 0"))
            .toInt(),
        0);
}

TEST_P(UpgradeFromVersion, namesOnTheConsoleEveryRowLeftBehind) {
    // Called for its effect on lignesConsole; the connection itself is not needed.
    ouvrir();
    struct Attendu {
        bool concerne;
        const char* quoi;
        const char* ids;
    };
    const int v = version();
    // Each entry pairs the versions concerned with a fragment of the message and the ids it must
    // name. Version 17, for instance, matches the barcode and the missing customer entries, so it
    // must print two lines.
    const Attendu attendus[] = {
        {v >= 3 && v < 6, "ventes historiques dont le produit", "(id 2)"},
        {v < 7, "achats historiques dont le produit", "(id 2)"},
        {v < 33, "code-barres est vide une fois normalisé", "(id 2)"},
        // Customers exist from version 8 on; before, every credit sale names a missing one.
        {v >= 6 && v < 25, "dont le client n’existe plus", v < 8 ? "(id 2, 4, 5)" : "(id 4)"},
        {v >= 18 && v < 25, "l’établissement n’existe plus", "(id 8)"},
    };
    int concernes = 0;
    for (const Attendu& a : attendus) {
        concernes += a.concerne ? 1 : 0;
        const QStringList lignes = lignesConsole.filter(QString::fromUtf8(a.quoi));
        // For a version that is not concerned, the absence of the message is checked too.
        if (!a.concerne) {
            EXPECT_TRUE(lignes.isEmpty()) << a.quoi;
            continue;
        }
        // One line per cause is expected, with the ids gathered in it, not one line per row. The
        // whole output is added to a failure message.
        ASSERT_EQ(lignes.size(), 1) << a.quoi << "\n" << lignesConsole.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lignes.first().contains(QString::fromUtf8(a.ids))) << lignes.first().toStdString();
    }
    // Equality with the number of causes rules out any tagged line that the table does not
    // foresee.
    EXPECT_EQ(lignesConsole.size(), concernes) << lignesConsole.join(QLatin1Char('\n')).toStdString();
}

// GoogleTest accepts only letters, digits and underscores in these names; 17 becomes "v17".
std::string nomVersion(const ::testing::TestParamInfo<int>& info) {
    return std::string("v").append(std::to_string(info.param));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, UpgradeFromVersion, ::testing::ValuesIn(kVersions), nomVersion);
// The three versions take different paths: 6 has no customers, 17 has customers but no audit
// entries, and 24 has both as well as a sale with an existing receivable.
INSTANTIATE_TEST_SUITE_P(Fixtures, UpgradeOfCreditSales, ::testing::Values(6, 17, 24), nomVersion);

// A column that is already there is kept with its values, and its fill still runs.
TEST(SchemaUpgradeGuards, keepAnExistingIdentifierAndFillTheOthers) {
    TestDatabase base;
    // Version 37 is the last one before products get a syncId, so the upgrade meets the column
    // added below at the very step that would create it.
    LegacyDatabase::construire(base.cheminFichier(), 37);
    {
        // The braces close this connection before base.db() starts the upgrade on the same file.
        DatabaseConnection preparation(base.cheminFichier());
        preparation.execute(QStringLiteral("ALTER TABLE produits ADD COLUMN syncId TEXT"));
        preparation.execute(QStringLiteral("UPDATE produits SET syncId = 'product-kept' WHERE id = 1"));
        // Blanks only: such a value counts as missing and is replaced, whereas 'product-kept'
        // stays.
        preparation.execute(QStringLiteral("UPDATE produits SET syncId = '  ' WHERE id = 3"));
    }
    DatabaseConnection& db = base.db();
    EXPECT_EQ(texte(valeur(db, QStringLiteral("SELECT syncId FROM produits WHERE id = 1"))), "product-kept");
    EXPECT_EQ(texte(valeur(db, QStringLiteral("SELECT syncId FROM produits WHERE id = 3"))),
              "product-legacy-1-1-3");
}

// Version 4 gives the sale table its cost and profit when the table of version 3 lacks
// them, and leaves them alone when it has them (the fixtures above).
TEST(SchemaUpgradeGuards, giveLegacySalesWithoutCostAZeroCost) {
    TestDatabase base;
    LegacyDatabase::construire(base.cheminFichier(), 3);
    {
        // Removes both columns so that version 4 has to add them itself.
        DatabaseConnection preparation(base.cheminFichier());
        preparation.execute(QStringLiteral("ALTER TABLE ventes DROP COLUMN prixAchat"));
        preparation.execute(QStringLiteral("ALTER TABLE ventes DROP COLUMN benefice"));
    }
    DatabaseConnection& db = base.db();
    const auto entete =
        db.firstRow(QStringLiteral("SELECT * FROM ventes_groupes WHERE reference = 'HIST-1'"));
    ASSERT_TRUE(entete.has_value());
    // The total is still 3 x 200 = 600, but the profit is 0 like the cost: it is not worked out
    // again as 600 - 0.
    EXPECT_DOUBLE_EQ(entete->value(QStringLiteral("montantTotal")).toDouble(), 600);
    EXPECT_DOUBLE_EQ(entete->value(QStringLiteral("coutTotal")).toDouble(), 0);
    EXPECT_DOUBLE_EQ(entete->value(QStringLiteral("benefice")).toDouble(), 0);
    EXPECT_TRUE(db.hasColumn(QStringLiteral("ventes"), QStringLiteral("prixAchat")));
}

// A header left by an earlier attempt under a historical reference keeps it: the sale of
// that reference stays ungrouped, and no line joins the old header.
TEST(SchemaUpgradeGuards, leaveATakenHistoricalReferenceToItsHeader) {
    ConsoleCapture console;
    TestDatabase base;
    LegacyDatabase::construire(base.cheminFichier(), 5);
    {
        DatabaseConnection preparation(base.cheminFichier());
        // The UNIQUE reference is what makes the clash: a second header "HIST-1" cannot be
        // inserted beside this one.
        preparation.execute(QStringLiteral(
            "CREATE TABLE ventes_groupes (id INTEGER PRIMARY KEY AUTOINCREMENT, dateVente TEXT NOT NULL, "
            "montantTotal REAL NOT NULL, coutTotal REAL NOT NULL, benefice REAL NOT NULL, nombreArticles "
            "INTEGER NOT "
            "NULL, clientId INTEGER, modePaiement TEXT, reference TEXT UNIQUE)"));
        // The amount 42 serves as a marker, since a header rebuilt from sale 1 would show 600.
        preparation.execute(
            QStringLiteral("INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, "
                           "nombreArticles, reference) VALUES ('2020-01-01', 42, 0, 42, 1, 'HIST-1')"));
    }
    DatabaseConnection& db = base.db();
    EXPECT_DOUBLE_EQ(
        valeur(db, QStringLiteral("SELECT montantTotal FROM ventes_groupes WHERE reference = 'HIST-1'"))
            .toDouble(),
        42);
    EXPECT_EQ(
        valeur(db, QStringLiteral(
                       "SELECT COUNT(*) FROM details_ventes d JOIN ventes_groupes g ON g.id = d.venteId "
                       "WHERE g.reference = 'HIST-1'"))
            .toInt(),
        0);
    EXPECT_TRUE(valeur(db, QStringLiteral("SELECT venteGroupeId FROM ventes WHERE id = 1")).isNull());
    // The clash affects sale 1 only; sale 3 is still regrouped with its 2000.
    EXPECT_EQ(
        valeur(db, QStringLiteral(
                       "SELECT COUNT(*) FROM details_ventes d JOIN ventes_groupes g ON g.id = d.venteId "
                       "WHERE g.reference = 'HIST-3' AND d.sousTotal = 2000"))
            .toInt(),
        1);
    // The upgrade has to report the skipped sale, exactly once and by its id.
    EXPECT_EQ(console.lignesMarquees().filter(QStringLiteral("référence HIST- est déjà prise (id 1)")).size(),
              1);
}

// A statement of the schema that cannot run rolls the whole upgrade back.
struct Sabotage {
    // Becomes the test name, so it must contain only characters GoogleTest accepts there and
    // differ between entries.
    const char* nom;
    int version;
    // Run on the old file before the upgrade, to put an obstacle in the way of one particular
    // step.
    const char* sql;
};

// GoogleTest finds this function through the argument's namespace and uses it to print the
// parameter; otherwise it would show the raw bytes of the struct.
void PrintTo(const Sabotage& sabotage, std::ostream* os) {
    *os << sabotage.nom << " (version " << sabotage.version << ")";
}

class FailedUpgrade : public ::testing::TestWithParam<Sabotage> {};

TEST_P(FailedUpgrade, leavesTheFileAsItWas) {
    TestDatabase base;
    LegacyDatabase::construire(base.cheminFichier(), GetParam().version);
    std::map<std::string, std::string> avant;
    {
        DatabaseConnection preparation(base.cheminFichier());
        preparation.execute(QString::fromUtf8(GetParam().sql));
        // Taken after the sabotage, because that statement is part of the file the rollback must
        // restore.
        avant = empreinte(preparation);
    }
    // The second round shows that a failed attempt leaves nothing behind that would let the next
    // one pass or fail differently.
    for (int essai = 0; essai < 2; ++essai) {
        SCOPED_TRACE(essai);
        EXPECT_ANY_THROW(base.helper().database());
        // A new connection in each round reads what the file really holds, without going through
        // the helper that runs the upgrade.
        DatabaseConnection lecture(base.cheminFichier());
        EXPECT_EQ(empreinte(lecture), avant);
    }
}

// The obstacles sit at different depths: one stops an ALTER TABLE, one lets the inserts of a step
// run before refusing, and one strikes in a late version. The rollback must undo the earlier steps
// in each case.
INSTANTIATE_TEST_SUITE_P(
    Steps, FailedUpgrade,
    ::testing::Values(
        // The context columns of version 18 are added without looking first.
        Sabotage{"duplicateContextColumn", 17, "ALTER TABLE produits ADD COLUMN entrepriseId INTEGER"},
        // The regrouping of version 6 fails at its last statement, after its inserts.
        Sabotage{"regroupingRefused", 5,
                 "CREATE TRIGGER refus BEFORE UPDATE ON ventes BEGIN SELECT RAISE(ABORT, 'refus'); END"},
        // A table of version 45 already there in another shape: its index cannot be made.
        Sabotage{"lateStepFails", 44, "CREATE TABLE transferts_stock (id INTEGER PRIMARY KEY)"}),
    [](const ::testing::TestParamInfo<Sabotage>& info) { return std::string(info.param.nom); });

} // namespace
