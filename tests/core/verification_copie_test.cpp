/*
 * Checks that copieIntegre reaches the same verdict as copieIntegreEnUneFois on sound and damaged
 * SQLite files. Two model databases are built once; each case copies one, damages the copy by raw
 * bytes or by SQL, then runs both checks on it. The helpers open and close the file themselves, so
 * the checks find finished writes. Raw offsets are computed from page numbers and kPage, so they
 * hold for that page size alone.
 */
#include "core/verification_copie.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace zelvan;

namespace {

// A failed ASSERT leaves this helper only; the caller goes on to its next statement.
void executer(sqlite3* db, const char* sql) {
    char* erreur = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &erreur), SQLITE_OK) << (erreur ? erreur : sql);
}

// Gives -1 when the file cannot be read or the query yields no row, which also fails the size
// checks made on the models. The read-only mode means that a missing file is not created.
qint64 entier(const QString& chemin, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(chemin.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* instruction = nullptr;
    qint64 valeur = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &instruction, nullptr) == SQLITE_OK &&
        sqlite3_step(instruction) == SQLITE_ROW) {
        valeur = sqlite3_column_int64(instruction, 0);
    }
    // The statement goes first, since sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(instruction);
    sqlite3_close(db);
    return valeur;
}

// A file large enough to be checked table by table: rows with NOT NULL columns and an index,
// rows spilling to overflow pages, and the pages of a dropped table on the free list (more
// than one trunk of it).
void creerBase(const QString& chemin, const char* autoVacuum) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(chemin.toUtf8().constData(), &db), SQLITE_OK);
    // Must run before the first table is created: afterwards, switching auto-vacuum on takes a
    // full VACUUM.
    executer(db, autoVacuum);
    executer(db, "CREATE TABLE lignes (id INTEGER PRIMARY KEY, libelle TEXT NOT NULL, note TEXT)");
    executer(db, "CREATE INDEX idx_lignes_libelle ON lignes (libelle)");
    executer(db, "CREATE TABLE pieces (id INTEGER PRIMARY KEY, contenu BLOB NOT NULL)");
    executer(db, "CREATE TABLE jetable (id INTEGER PRIMARY KEY, texte TEXT)");
    executer(db, "BEGIN");
    // Each note is 400 characters long, so 40000 rows give 16,000,000 bytes; the labels, the index
    // and the blobs carry the file past 16 MiB.
    executer(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                 "INSERT INTO lignes SELECT i, printf('ligne %08d', i), hex(randomblob(200)) FROM n");
    // A blob of 12000 bytes cannot fit in a page of 4096, so each row spills to overflow pages.
    executer(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                 "INSERT INTO pieces SELECT i, randomblob(12000) FROM n");
    // Each text takes 800 characters, five rows to a page, so about 1200 pages are freed by the
    // DROP below.
    executer(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                 "INSERT INTO jetable SELECT i, hex(randomblob(400)) FROM n");
    executer(db, "COMMIT");
    executer(db, "DROP TABLE jetable");
    sqlite3_close(db);
}

// Overwrites bytes in place. ReadWrite matters: WriteOnly alone would truncate the file.
void ecrire(const QString& chemin, qint64 position, const QByteArray& octets) {
    QFile fichier(chemin);
    ASSERT_TRUE(fichier.open(QIODevice::ReadWrite));
    ASSERT_TRUE(fichier.seek(position));
    ASSERT_EQ(fichier.write(octets), octets.size());
}

// SQLite stores its page numbers and counters in big-endian order, whatever the machine.
QByteArray grosBoutiste(quint32 valeur) {
    QByteArray octets(4, '\0');
    qToBigEndian(valeur, reinterpret_cast<uchar*>(octets.data()));
    return octets;
}

// Gives 0 when the file cannot be opened or fewer than four bytes are left.
quint32 lire4(const QString& chemin, qint64 position) {
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly) || !fichier.seek(position)) {
        return 0;
    }
    const QByteArray octets = fichier.read(4);
    return octets.size() == 4 ? qFromBigEndian<quint32>(octets.constData()) : 0;
}

// Page numbers start at 1, so page n begins at (n - 1) * kPage.
constexpr qint64 kPage = 4096;

} // namespace

TEST(VerificationCopie, AgreesWithTheWholeFileCheckOnSoundAndDamagedCopies) {
    QTemporaryDir dossier;
    ASSERT_TRUE(dossier.isValid());
    const QString modele = dossier.filePath(QStringLiteral("modele.db"));
    creerBase(modele, "PRAGMA auto_vacuum = NONE");
    ASSERT_GT(entier(modele, "PRAGMA page_count") * kPage, 16 * 1024 * 1024);
    // A trunk page of 4096 bytes lists at most 1022 free pages, so more than 1100 need a second
    // trunk.
    ASSERT_GT(entier(modele, "PRAGMA freelist_count"), 1100);
    const QString avecPointeurs = dossier.filePath(QStringLiteral("pointeurs.db"));
    creerBase(avecPointeurs, "PRAGMA auto_vacuum = FULL");

    const struct {
        const char* nom;
        const QString& source;
        // Receives the copy's path and damages that file. Header offset 32 holds the first
        // free-list trunk and offset 36 the count of free pages: eight zero bytes at 32 clear
        // both, while adding 1 at 36 makes the count disagree with the list.
        std::function<void(const QString&)> abimer;
        bool integre;
    } cas[] = {
        {"sound", modele, [](const QString&) {}, true},
        {"sound, with auto-vacuum's pointer maps", avecPointeurs, [](const QString&) {}, true},
        // The free list's head lost: its pages belong to nothing.
        {"free pages never used", modele, [](const QString& f) { ecrire(f, 32, QByteArray(8, '\0')); },
         false},
        {"free list one page longer than its links", modele,
         [](const QString& f) { ecrire(f, 36, grosBoutiste(lire4(f, 36) + 1)); }, false},
        // A free leaf naming the index's root: one page in a b-tree and on the free list.
        {"a page both used and free", modele,
         [](const QString& f) {
             const qint64 racine =
                 entier(f, "SELECT rootpage FROM sqlite_schema WHERE name = 'idx_lignes_libelle'");
             // A trunk page starts with the next trunk and its number of entries, four bytes each,
             // so its first free leaf is at +8. For trunk 500 that is 499 * 4096 + 8 = 2043912.
             ecrire(f, (qint64(lire4(f, 32)) - 1) * kPage + 8, grosBoutiste(quint32(racine)));
         },
         false},
        // An overflow chain of "pieces" pointing into "lignes": two b-trees share a page.
        {"a page shared by two tables", modele,
         [](const QString& f) {
             const qint64 debordement = entier(
                 f, "SELECT pageno FROM dbstat WHERE name = 'pieces' AND pagetype = 'overflow' LIMIT 1");
             const qint64 feuille = entier(
                 f,
                 "SELECT pageno FROM dbstat WHERE name = 'lignes' AND pagetype = 'leaf' LIMIT 1 OFFSET 50");
             // The first four bytes of an overflow page name the next page of its chain.
             ecrire(f, (debordement - 1) * kPage, grosBoutiste(quint32(feuille)));
         },
         false},
        {"a table's page with a broken cell count", modele,
         [](const QString& f) {
             const qint64 feuille = entier(
                 f,
                 "SELECT pageno FROM dbstat WHERE name = 'lignes' AND pagetype = 'leaf' LIMIT 1 OFFSET 300");
             // Bytes 3 and 4 of a b-tree page hold its cell count. 0x7fff claims 32767 cells,
             // whose two-byte pointers alone would far exceed the page.
             ecrire(f, (feuille - 1) * kPage + 3, QByteArray("\x7f\xff", 2));
         },
         false},
        // A NULL where the schema says NOT NULL, which only the rows' own check sees.
        {"a NULL in a NOT NULL column", modele,
         [](const QString& f) {
             sqlite3* db = nullptr;
             sqlite3_open(f.toUtf8().constData(), &db);
             // The NULL is stored while the column still accepts it; the declaration is changed
             // afterwards, so the pages stay well formed and only the content breaks the schema.
             executer(db, "UPDATE lignes SET note = NULL WHERE id = 777");
             // Without this, SQLite refuses an UPDATE on sqlite_schema.
             executer(db, "PRAGMA writable_schema = ON");
             executer(db, "UPDATE sqlite_schema SET sql = 'CREATE TABLE lignes (id INTEGER PRIMARY KEY, "
                          "libelle TEXT NOT NULL, note TEXT NOT NULL)' WHERE name = 'lignes'");
             sqlite3_close(db);
         },
         false},
        {"a damaged page in a copy with pointer maps", avecPointeurs,
         [](const QString& f) {
             const qint64 feuille = entier(
                 f,
                 "SELECT pageno FROM dbstat WHERE name = 'lignes' AND pagetype = 'leaf' LIMIT 1 OFFSET 300");
             ecrire(f, (feuille - 1) * kPage + 3, QByteArray("\x7f\xff", 2));
         },
         false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString copie = dossier.filePath(QStringLiteral("copie.db"));
        // QFile::copy does not overwrite, so the previous case's copy has to go first. On the
        // first round there is nothing to remove.
        QFile::remove(copie);
        ASSERT_TRUE(QFile::copy(c.source, copie));
        c.abimer(copie);
        EXPECT_EQ(copieIntegreEnUneFois(copie), c.integre);
        EXPECT_EQ(copieIntegre(copie), c.integre);
    }
}

TEST(VerificationCopie, RefusesWhatIsNotADatabase) {
    QTemporaryDir dossier;
    const QString texte = dossier.filePath(QStringLiteral("texte.db"));
    QFile fichier(texte);
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
    // Long enough to hold a database header, but without SQLite's signature.
    fichier.write(QByteArray(64 * 1024, 'x'));
    // Closing flushes the buffered bytes, so the check reads the full file.
    fichier.close();
    EXPECT_FALSE(copieIntegre(texte));
    // A missing file must be refused, not created as an empty database.
    EXPECT_FALSE(copieIntegre(dossier.filePath(QStringLiteral("absent.db"))));
}
