/*
 * Exercises the backup service against a real SQLite file: making copies, listing and pruning
 * them, judging a file offered for a restore, swapping it in and rolling back. The fixture wires
 * one service to a test database, a fixed clock, a set of rights and a share recorder. A test
 * usually writes a numbered marker row, runs an operation, then reads the marker through the live
 * connection or a fresh one opened on a copy, which tells which file it is looking at. Progress
 * objects and hooks set on the service let a test act in the middle of a copy or a swap. Threads
 * and hooks capture locals of the test, so they are joined, cleared or no longer called before
 * those locals go.
 */
#include "../core/legacy_database.h"
#include "core/arret_base.h"
#include "core/database_connection.h"
#include "core/database_exception.h"
#include "core/permission_refusee_exception.h"
#include "core/permissions_application.h"
#include "core/suivi_progression.h"
#include "maintenance/sauvegarde_service.h"
#include "support/collaborateurs_de_test.h"
#include "support/documents_enregistreurs.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "support/test_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

using namespace zelvan;

namespace {

// These two names are what the fixture grants at the start and what the last test takes away one
// at a time.
const QString kCreer = QStringLiteral("sauvegardes.creer");
const QString kRestaurer = QStringLiteral("sauvegardes.restaurer");

// A signed-in user holding both backup rights over a copy of the current database, a clock
// fixed on 5 March 2026 at 14:07:09 and a share recorder.
class SauvegardeTest : public test::ModeleDatabaseTest {
protected:
    // Runs after the fixture's members are built, so the service already exists when the session
    // gets its user. The tests steer permissions through droits, not through this user's role.
    void SetUp() override {
        // The role only fills the roleId column of the new user; with no role for the company the
        // insert would receive a null.
        const auto role =
            base.db().scalar(QStringLiteral("SELECT id FROM roles WHERE entrepriseId = 1 LIMIT 1"));
        // The row id is kept because the session must name a user that really exists in this
        // database.
        const qint64 utilisateur = base.db().rawInsert(
            QStringLiteral("INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                           "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, "
                           "dateCreation) VALUES ('u-1', 1, 1, 'Awa Test', 'awa', 'awa', 'h', 's', ?, "
                           "'2026-01-01T08:00:00.000')"),
            {role.value_or(QVariant())});
        reglages.autour.session.setValue(test::sessionDeTest(1, {1}, {}, utilisateur));
    }

    // Enough pages for a copy to take several of its steps of 1024 pages.
    void remplirSurPlusieursPas() {
        // IF NOT EXISTS lets a test call this several times to grow the file further, 4000 rows at
        // a time.
        base.db().execute(QStringLiteral("CREATE TABLE IF NOT EXISTS remplissage_test (v BLOB)"));
        // A blob as long as a page cannot fit on one page beside the page's own header, so each
        // row spills onto an overflow page. The 4000 rows therefore take at least 4000 pages,
        // whatever the page size is.
        const qint64 taillePage = base.db().scalar(QStringLiteral("PRAGMA page_size"))->toLongLong();
        // One transaction for the whole fill; a commit per row would make 4000 of them and slow
        // the test for nothing.
        base.db().transaction([&](DatabaseExecutor& txn) {
            for (int i = 0; i < 4000; ++i) {
                txn.execute(QStringLiteral("INSERT INTO remplissage_test (v) VALUES (randomblob(?))"),
                            {taillePage});
            }
        });
        // 3 * 1024 is 3072 pages, so a copy going 1024 at a time needs at least four steps. The
        // tests that act between the first and the last step depend on this. ASSERT can be used
        // here because the helper returns void.
        ASSERT_GT(base.db().scalar(QStringLiteral("PRAGMA page_count"))->toLongLong(), 3 * 1024);
    }

    // A marker row: which file the program reads shows in it.
    void marquer(const QString& serie, qint64 numero) {
        // REPLACE makes a second call with the same series overwrite the first: after 1 then 2,
        // only 2 is left. Tests use that to tell the state before a backup from the state after
        // it.
        base.db().execute(QStringLiteral("INSERT OR REPLACE INTO compteurs_references (serie, dernierNumero) "
                                         "VALUES (?, ?)"),
                          {serie, numero});
    }
    // Reads through the program's live connection, so after a restore it shows the restored file.
    // A missing row and a null number both come back as nullopt, which never equals an expected
    // number.
    std::optional<qint64> marque(const QString& serie) {
        const auto valeur = base.db().scalar(
            QStringLiteral("SELECT dernierNumero FROM compteurs_references WHERE serie = ?"), {serie});
        return valeur && !valeur->isNull() ? std::optional<qint64>(valeur->toLongLong()) : std::nullopt;
    }
    // Sorted by name, so tests can compare the whole list. It reads the folder directly instead of
    // asking the service, and so also shows part files and journals that a listing could leave
    // out.
    QStringList fichiers() { return QDir(service.dossierSauvegardes()).entryList(QDir::Files, QDir::Name); }
    // A file of the backup folder with `contenu`, its modification time set to `moment`.
    QString deposer(const QString& nom, const QDateTime& moment, const QByteArray& contenu = "x") {
        // The folder is not created here; it must exist before the first call.
        const QString chemin = QDir(service.dossierSauvegardes()).filePath(nom);
        QFile fichier(chemin);
        EXPECT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.write(contenu);
        // The bytes must reach the disk before the time is set. Left in the buffer, they would be
        // written when the file closes, and that write would replace the chosen time with the
        // present one.
        fichier.flush();
        fichier.setFileTime(moment, QFileDevice::FileModificationTime);
        return chemin;
    }
    // Opens the file on its own connection, so the verdict is about that file and not about the
    // live database. SQLite answers with the single row "ok" when it finds nothing wrong.
    static QString quickCheck(const QString& chemin) {
        DatabaseConnection connexion(chemin);
        return connexion.scalar(QStringLiteral("PRAGMA quick_check"))->toString();
    }
    // Statements on their own connection, one a line.
    static void executer(const QString& chemin, const QString& sql) {
        DatabaseConnection connexion(chemin);
        for (const QString& instruction : sql.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            connexion.execute(instruction);
        }
    }

    // The order of these members matters: C++ builds them as declared and destroys them in
    // reverse. The settings take the address of droits, and the service takes the others, so it is
    // declared last and goes first.
    test::AutorisationsDeTest droits{{kCreer, kRestaurer}};
    test::ReglagesDeTest reglages{base.helper(), &droits};
    // Time moves only when a test calls avancer, so file names can be compared to the second.
    test::HorlogeFixe horloge{QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))};
    test::PartageDocumentsEnregistreur partage;
    ArretBase arret{base.helper()};
    SauvegardeService service{base.helper(),           arret,   reglages.reglages, droits,
                              reglages.autour.journal, horloge, &partage};
};

// The clock does not move between the two calls, so both copies want the same name and the second
// has to be told apart by its suffix.
TEST_F(SauvegardeTest, UneCopieManuelleEstUneBaseCompleteNommeeAuMomentEtLaSuivanteDuMemeInstantPrendUnRang) {
    marquer(QStringLiteral("TEST"), 41);
    const QString premiere = service.creerSauvegardeManuelle();
    const QString seconde = service.creerSauvegardeManuelle();

    EXPECT_EQ(QFileInfo(premiere).fileName(), QStringLiteral("zelvan_stock_pro_2026-03-05_14-07-09.db"));
    EXPECT_EQ(QFileInfo(seconde).fileName(), QStringLiteral("zelvan_stock_pro_2026-03-05_14-07-09_2.db"));
    EXPECT_EQ(quickCheck(premiere), QStringLiteral("ok"));
    // A separate connection, so the marker is read from the copy. It stays open until the end of
    // the test, which also means the folder listing below is taken while the copy is in use.
    DatabaseConnection copie(premiere);
    EXPECT_EQ(
        copie.scalar(QStringLiteral("SELECT dernierNumero FROM compteurs_references WHERE serie = 'TEST'"))
            ->toLongLong(),
        41);
    // The journal mode is stored in the file when it is WAL. A copy left in that mode would get
    // -wal and -shm files beside it as soon as it was opened; in delete mode it stays a single
    // file.
    EXPECT_EQ(copie.scalar(QStringLiteral("PRAGMA journal_mode"))->toString(), QStringLiteral("delete"));
    // Only the two copies: no part file, no journal left beside them.
    EXPECT_EQ(fichiers(), QStringList({QFileInfo(premiere).fileName(), QFileInfo(seconde).fileName()}));
#ifdef Q_OS_UNIX
    // The copy holds the whole database, so the group must neither read nor write it and others
    // must not read it. The mask leaves just those three bits, and the expected value is none of
    // them.
    EXPECT_EQ(QFileInfo(premiere).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup),
              QFileDevice::Permissions());
#endif
    // The program's own connection goes on working.
    marquer(QStringLiteral("TEST"), 42);
    EXPECT_EQ(marque(QStringLiteral("TEST")), 42);
}

TEST_F(SauvegardeTest, LesLignesValideesPendantLaCopieSontDansLaCopieOuApresJamaisAMoitie) {
    // Enough pages for the copy to take several steps, with writes landing between them.
    remplirSurPlusieursPas();
    // Both are atomic because the sales thread and the test thread use them at once without a
    // lock.
    std::atomic<bool> fini{false};
    std::atomic<int> ecrites{0};
    // Keeps committing pairs through the program's own connection until told to stop, so that
    // commits fall before, during and perhaps after the copy.
    std::thread ventes([&] {
        while (!fini.load()) {
            const int n = ecrites.load() + 1;
            // Two rows per commit: a copy holding one without the other would be half a sale.
            base.db().transaction([&](DatabaseExecutor& txn) {
                txn.execute(QStringLiteral("INSERT OR REPLACE INTO compteurs_references VALUES (?, ?)"),
                            {QStringLiteral("A%1").arg(n), n});
                txn.execute(QStringLiteral("INSERT OR REPLACE INTO compteurs_references VALUES (?, ?)"),
                            {QStringLiteral("B%1").arg(n), n});
            });
            // Counted only after the commit. Once the thread is joined, this is the number of
            // pairs in the source, and so an upper bound for the pairs the copy may hold.
            ecrites.store(n);
        }
    });
    const QString copie = service.creerSauvegardeManuelle();
    fini.store(true);
    // Joined before the checks, so that the counter is final and nothing still uses the
    // connection; destroying a thread that is still joinable would end the program.
    ventes.join();

    EXPECT_EQ(quickCheck(copie), QStringLiteral("ok"));
    DatabaseConnection lue(copie);
    const qint64 a =
        lue.scalar(QStringLiteral("SELECT COUNT(*) FROM compteurs_references WHERE serie LIKE 'A%'"))
            ->toLongLong();
    const qint64 b =
        lue.scalar(QStringLiteral("SELECT COUNT(*) FROM compteurs_references WHERE serie LIKE 'B%'"))
            ->toLongLong();
    // Equal counts are the proof of whole transactions: a copy that caught A7 without B7 would
    // have one more A than B. How many pairs got in depends on timing and is not fixed.
    EXPECT_EQ(a, b);
    // Without at least one commit, equal counts would prove nothing about concurrent writes.
    EXPECT_GT(ecrites.load(), 0);
    EXPECT_LE(a, ecrites.load());
}

// Run on the worker, as a page's call is, the copy lets the tasks posted meanwhile run
// between two of its steps; what they write is in the copy.
TEST_F(SauvegardeTest, UneCopieSurLeWorkerLaissePasserLesTachesPostees) {
    remplirSurPlusieursPas();
    std::atomic<bool> venteFaite{false};
    // Called back by the copy after its steps. The first call queues the sale, the last one, where
    // copiees equals total, notes whether the sale has run by then. Had the copy a single step,
    // the second branch would never be reached, hence the large fill.
    struct PosteUneVente : SuiviProgression {
        std::function<void()> poster;
        std::atomic<bool>* venteFaite = nullptr;
        // Guards against queuing the sale again at every later step.
        bool postee = false;
        bool venteAvantLaFin = false;
        void etape(int copiees, int total) override {
            if (!postee) {
                postee = true;
                poster();
            } else if (copiees == total) {
                venteAvantLaFin = venteFaite->load();
            }
        }
        // Returning true would ask the copy to stop; this test needs it to reach its end.
        bool annule() const override { return false; }
    } suivi;
    suivi.venteFaite = &venteFaite;
    suivi.poster = [this, &venteFaite] {
        // Only queued, not waited for: this runs on the worker itself, in the middle of the copy,
        // so waiting here for another task of the same worker could never end.
        base.helper().worker().poster([this, &venteFaite] {
            marquer(QStringLiteral("PENDANT"), 5);
            venteFaite.store(true);
        });
    };
    // Starts the copy as a task of the worker and waits for its path. While it runs the worker is
    // busy, so the sale can get in only if the copy gives way between steps.
    const QString copie =
        base.helper().worker().executer([&] { return service.creerSauvegardeManuelle(&suivi); });
    EXPECT_TRUE(suivi.postee);
    // Read at the last step, not after the copy: a sale that ran only once the copy was over would
    // also set venteFaite, but too late for this flag.
    EXPECT_TRUE(suivi.venteAvantLaFin);
    DatabaseConnection lue(copie);
    // value_or turns a missing row into an invalid value, which reads as 0, so an absent sale
    // fails the comparison instead of dereferencing an empty optional.
    EXPECT_EQ(
        lue.scalar(QStringLiteral("SELECT dernierNumero FROM compteurs_references WHERE serie = 'PENDANT'"))
            .value_or(QVariant())
            .toLongLong(),
        5);
}

// A sale that comes while the copy holds the connection waits for one step at most: it lands
// before the copy ends, and the finished copy equals the source, that sale included.
TEST_F(SauvegardeTest, UnEcrivainQuiAttendPendantLaCopiePasseEntreDeuxPasEtLaCopieEgaleLaSource) {
    // Several of the copy's long steps, so that a short one can follow the wait.
    remplirSurPlusieursPas();
    // With the fill above and the next one this makes 12000 rows, so at least 12000 pages, or at
    // least twelve steps of 1024.
    remplirSurPlusieursPas();
    remplirSurPlusieursPas();
    std::atomic<bool> venteFaite{false};
    std::thread vente;
    // Like the progress object of the previous test, but it counts its calls: the first starts a
    // competing thread, the last notes whether that thread has finished writing.
    struct EcrivainEnAttente : SuiviProgression {
        std::function<void()> lancer;
        std::atomic<bool>* venteFaite = nullptr;
        int etapes = 0;
        bool venteAvantLaFin = false;
        void etape(int copiees, int total) override {
            if (++etapes == 1) {
                lancer();
            } else if (copiees == total) {
                venteAvantLaFin = venteFaite->load();
            }
        }
        bool annule() const override { return false; }
    } suivi;
    suivi.venteFaite = &venteFaite;
    // Between the first two steps: the sale is started while the connection is held, and is
    // waiting for it when the copy goes on.
    suivi.lancer = [&] {
        // Holds the connection for the length of the callback, so the sale started inside is sure
        // to find it taken. The thread must not be joined in here: it waits for the very
        // connection this callback holds.
        base.db().avecPoignee([&](sqlite3*) {
            vente = std::thread([&] {
                marquer(QStringLiteral("PENDANT"), 9);
                venteFaite.store(true);
            });
            // Spins until the connection reports a waiting call. Letting go earlier could allow
            // the sale to pass without having waited at all, and the test would then show nothing.
            while (base.db().appelsEnAttente() == 0) {
                std::this_thread::yield();
            }
            // Long enough for the sale to be asleep on the lock, as behind a long step.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
    };
    const QString copie = service.creerSauvegardeManuelle(&suivi);
    vente.join();

    // At least three steps: one to start the sale, one to record the result and one between them
    // where the sale can get through.
    EXPECT_GT(suivi.etapes, 2);
    EXPECT_TRUE(suivi.venteAvantLaFin) << "the waiting sale did not get the connection before the copy ended";
    EXPECT_EQ(quickCheck(copie), QStringLiteral("ok"));
    DatabaseConnection lue(copie);
    // Compared after the sale has been joined, so the source no longer changes. The first query
    // covers the number of blobs, their total length and the largest one, the second each counter,
    // the third the number of schema objects.
    for (const QString& requete :
         {QStringLiteral(
              "SELECT COUNT(*) || ':' || SUM(LENGTH(v)) || ':' || HEX(MAX(v)) FROM remplissage_test"),
          QStringLiteral("SELECT GROUP_CONCAT(serie || '=' || dernierNumero, ',') FROM "
                         "(SELECT * FROM compteurs_references ORDER BY serie)"),
          QStringLiteral("SELECT COUNT(*) FROM sqlite_master")}) {
        // The same query goes to both files. In the query on the counters the inner ORDER BY gives
        // both sides the same order, so a difference means different rows and not a different
        // reading order.
        EXPECT_EQ(lue.scalar(requete), base.db().scalar(requete)) << requete.toStdString();
    }
    EXPECT_EQ(
        lue.scalar(QStringLiteral("SELECT dernierNumero FROM compteurs_references WHERE serie = 'PENDANT'"))
            .value_or(QVariant())
            .toLongLong(),
        9);
}

// Expected order is newest first by the date in the name: 4, 2, then 1 March. Sorted by file time,
// the automatic copy of 4 March would sink to the end, since its file says 2020.
TEST_F(SauvegardeTest, LaListeSeDateParLeNomEtRangeLesNomsIllisiblesALaFin) {
    // Modification times that lie: a copied file keeps its source's time.
    const QDateTime ancien(QDate(2020, 1, 1), QTime(0, 0));
    const QDateTime recent(QDate(2030, 1, 1), QTime(0, 0));
    deposer(QStringLiteral("zelvan_stock_pro_2026-03-01_10-00-00.db"), recent);
    deposer(QStringLiteral("zelvan_stock_pro_auto_2026-03-04_09-30-00.db"), ancien);
    deposer(QStringLiteral("zelvan_stock_pro_securite_2026-03-02_08-00-00.db"), recent);
    // Its file time, 11 January 2030, is the latest of the lot, yet it must come last because its
    // name gives no date. The capital extension shows that the case of .db does not matter.
    deposer(QStringLiteral("copie de ma base.DB"), recent.addDays(10));
    deposer(QStringLiteral("notes.txt"), recent);
    // The import folder may not exist yet, and opening a file for writing does not create folders.
    QDir(service.dossierImport()).mkpath(QStringLiteral("."));
    // Has a .db name, so only its folder can keep it out of the list.
    QFile importe(QDir(service.dossierImport()).filePath(QStringLiteral("import_1.db")));
    ASSERT_TRUE(importe.open(QIODevice::WriteOnly));

    const QList<BackupInfo> liste = service.listerSauvegardesLocales();
    QStringList noms;
    for (const BackupInfo& info : liste) {
        noms << info.nom;
    }
    EXPECT_EQ(noms, QStringList({QStringLiteral("zelvan_stock_pro_auto_2026-03-04_09-30-00.db"),
                                 QStringLiteral("zelvan_stock_pro_securite_2026-03-02_08-00-00.db"),
                                 QStringLiteral("zelvan_stock_pro_2026-03-01_10-00-00.db"),
                                 QStringLiteral("copie de ma base.DB")}));
    // ASSERT and not EXPECT, since the lines below index up to 3 and would read past the end of a
    // shorter list.
    ASSERT_EQ(liste.size(), 4);
    EXPECT_EQ(liste[0].type, TypeSauvegarde::Automatique);
    EXPECT_EQ(liste[1].type, TypeSauvegarde::Securite);
    EXPECT_EQ(liste[2].type, TypeSauvegarde::Manuelle);
    EXPECT_EQ(liste[0].dateLisible(), QStringLiteral("04/03/2026"));
    EXPECT_EQ(liste[0].heureLisible(), QStringLiteral("09:30"));
    // With no readable date in the name the entry falls back on the file's modification time, and
    // dateDuNom tells the caller which of the two it got.
    EXPECT_FALSE(liste[3].dateDuNom);
    EXPECT_EQ(liste[3].date, recent.addDays(10));
}

// Needs no fixture, because dateDepuisNom is static and works on the text of the name alone.
TEST(SauvegardeNom, LaDateSeLitDansLeNom) {
    const QDateTime moment(QDate(2026, 3, 5), QTime(14, 7, 9));
    // The accepted names vary the kind, the rank and the case of the extension. The refused ones
    // each break one thing: a 30 February, an hour 25, a hyphen where the underscore belongs, a
    // one-digit month, no prefix, or something extra after the seconds or the extension.
    const struct {
        const char* nom;
        std::optional<QDateTime> date;
    } cas[] = {
        {"zelvan_stock_pro_2026-03-05_14-07-09.db", moment},
        {"zelvan_stock_pro_2026-03-05_14-07-09_2.db", moment},
        {"zelvan_stock_pro_auto_2026-03-05_14-07-09_13.db", moment},
        {"zelvan_stock_pro_securite_2026-03-05_14-07-09.DB", moment},
        {"zelvan_stock_pro_2026-02-30_14-07-09.db", std::nullopt},
        {"zelvan_stock_pro_2026-03-05_25-07-09.db", std::nullopt},
        {"zelvan_stock_pro_2026-03-05-14-07-09.db", std::nullopt},
        {"zelvan_stock_pro_2026-3-05_14-07-09.db", std::nullopt},
        {"2026-03-05_14-07-09.db", std::nullopt},
        {"zelvan_stock_pro_2026-03-05_14-07-09.db.part", std::nullopt},
        {"zelvan_stock_pro_2026-03-05_14-07-09x.db", std::nullopt},
        {"copie_12.db", std::nullopt},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(SauvegardeService::dateDepuisNom(QString::fromUtf8(c.nom)), c.date) << c.nom;
    }
}

TEST_F(SauvegardeTest, TailleLisible) {
    // The unit is chosen from the raw byte count, before rounding. 1048575 is one byte short of
    // 1024 * 1024, so it stays in Ko and rounds to 1024.0; one byte more gives 1.0 Mo. 2516582 /
    // 1048576 is just under 2.4 and rounds to it.
    const struct {
        qint64 octets;
        const char* attendu;
    } cas[] = {{0, "0 o"},         {512, "512 o"},         {1023, "1023 o"},    {1024, "1.0 Ko"},
               {13312, "13.0 Ko"}, {1048575, "1024.0 Ko"}, {1048576, "1.0 Mo"}, {2516582, "2.4 Mo"}};
    for (const auto& c : cas) {
        BackupInfo info;
        info.taille = c.octets;
        EXPECT_EQ(info.tailleLisible(), QString::fromUtf8(c.attendu)) << c.octets;
    }
}

// Covers three rules together: the day is taken from the name, only automatic copies count for it,
// and only automatic copies are pruned.
TEST_F(SauvegardeTest, LaCopieAutomatiqueSeFaitUneFoisParJourSelonLeNomEtElagueLesAnciennes) {
    // Not among the two rights the fixture starts with; it is granted for the change of settings
    // that follows.
    droits.accorder(QStringLiteral("parametres.modifier"));
    // Automatic copies on, with three to keep.
    reglages.reglages.enregistrerParametresSauvegarde(true, 3);
    // Five automatic copies of earlier days, one of them touched today (a copy keeps
    // nothing of its day but its name), a manual one and a safety copy of today.
    const QDateTime maintenant = horloge.maintenant();
    // Gives 4, 3, 2 and 1 March. The last one gets today's file time, so a service going by file
    // times would believe today's copy already made and would also keep it too long.
    for (int jour = 1; jour <= 4; ++jour) {
        deposer(SauvegardeService::nomFichier(TypeSauvegarde::Automatique, maintenant.addDays(-jour)),
                jour == 4 ? maintenant : maintenant.addDays(-jour));
    }
    deposer(SauvegardeService::nomFichier(TypeSauvegarde::Automatique, maintenant.addDays(-20)), maintenant);
    deposer(SauvegardeService::nomFichier(TypeSauvegarde::Manuelle, maintenant.addDays(-30)), maintenant);
    // A manual copy made one minute ago, still today: it must not stand in for the automatic one.
    deposer(SauvegardeService::nomFichier(TypeSauvegarde::Manuelle, maintenant.addSecs(-60)), maintenant);
    deposer(SauvegardeService::nomFichier(TypeSauvegarde::Securite, maintenant.addDays(-40)), maintenant);

    const auto faite = service.creerSauvegardeAutomatiqueSiNecessaire();
    ASSERT_TRUE(faite.has_value());
    EXPECT_EQ(QFileInfo(*faite).fileName(), QStringLiteral("zelvan_stock_pro_auto_2026-03-05_14-07-09.db"));
    // The clock has not moved, so the copy just made already carries today's date and the second
    // call returns nothing.
    EXPECT_FALSE(service.creerSauvegardeAutomatiqueSiNecessaire().has_value());

    QStringList automatiques;
    int autres = 0;
    for (const BackupInfo& info : service.listerSauvegardesLocales()) {
        if (info.type == TypeSauvegarde::Automatique) {
            automatiques << info.nom;
        } else {
            ++autres;
        }
    }
    // Five older copies and the new one make six; the three newest by name stay. 1 March and 13
    // February go although their files were touched today, and 2 March goes too.
    EXPECT_EQ(automatiques, QStringList({QStringLiteral("zelvan_stock_pro_auto_2026-03-05_14-07-09.db"),
                                         QStringLiteral("zelvan_stock_pro_auto_2026-03-04_14-07-09.db"),
                                         QStringLiteral("zelvan_stock_pro_auto_2026-03-03_14-07-09.db")}));
    // Two manual copies and one safety copy, up to forty days old: pruning leaves them alone.
    EXPECT_EQ(autres, 3);

    // Off: nothing, whatever the day.
    horloge.avancer(qint64(86400) * 1'000'000);
    reglages.reglages.enregistrerParametresSauvegarde(false, 3);
    EXPECT_FALSE(service.creerSauvegardeAutomatiqueSiNecessaire().has_value());
}

TEST_F(SauvegardeTest, UneConservationHorsDesValeursPermisesVautSept) {
    const QDateTime maintenant = horloge.maintenant();
    for (int jour = 1; jour <= 9; ++jour) {
        deposer(SauvegardeService::nomFichier(TypeSauvegarde::Automatique, maintenant.addDays(-jour)),
                maintenant);
    }
    // Taken literally, 4 would leave four files and 0 none. Each of these counts is replaced by
    // seven, so the first pass brings nine files down to seven and the later ones remove nothing
    // more.
    for (const int nombre : {4, 0, -1, 99}) {
        service.nettoyerAnciennesSauvegardes(nombre);
        EXPECT_EQ(fichiers().size(), 7) << nombre;
    }
    // 5 is a permitted count and is applied as given, which shows that seven is a fallback and not
    // a floor.
    service.nettoyerAnciennesSauvegardes(5);
    EXPECT_EQ(fichiers().size(), 5);
}

// Deletion takes a path from the caller, so a wrong one could remove the live database. Only a
// file that really lies in the backup folder may go.
TEST_F(SauvegardeTest, LaSuppressionResteDansLeDossierDesSauvegardes) {
    const QString copie = service.creerSauvegardeManuelle();
    const QString dehors = QDir(base.dossier()).filePath(QStringLiteral("dehors.db"));
    QFile(dehors).open(QIODevice::WriteOnly);
    const QString lien = QDir(service.dossierSauvegardes()).filePath(QStringLiteral("lien.db"));
    // A link inside the backup folder that leads to the live database: its own path looks
    // acceptable, its target is not.
    QFile::link(base.cheminFichier(), lien);

    // In order: the live database, a file elsewhere, the backup folder itself, a path that starts
    // with the folder but climbs out through "..", and the link.
    for (const QString& refuse :
         {base.cheminFichier(), dehors, service.dossierSauvegardes(),
          QDir(service.dossierSauvegardes()).filePath(QStringLiteral("../dehors.db")), lien}) {
        try {
            service.supprimerSauvegarde(refuse);
            // Reached only when the call did not throw, so an accepted deletion is reported with
            // its path and the loop goes on to the next one.
            ADD_FAILURE() << qPrintable(refuse);
        } catch (const SauvegardeException& e) {
            EXPECT_EQ(e.message(), SauvegardeService::messageSuppressionRefusee) << qPrintable(refuse);
        }
    }
    EXPECT_TRUE(QFileInfo::exists(base.cheminFichier()));
    EXPECT_TRUE(QFileInfo::exists(dehors));

    service.supprimerSauvegarde(copie);
    EXPECT_FALSE(QFileInfo::exists(copie));
    // Gone already: nothing to say.
    EXPECT_NO_THROW(service.supprimerSauvegarde(copie));
}

// Each file offered for a restore, made from the current database, and its verdict.
TEST_F(SauvegardeTest, ValidationDUnFichierProposePourUneRestauration) {
    // The messages follow the language setting, and the table below spells them out in French.
    reglages.reglages.enregistrerLangue(QStringLiteral("fr"));
    // Stays unaltered during the test: the variants are made from copies of it, and it is itself
    // the last case.
    const QString modele = service.creerSauvegardeManuelle();
    const QString dossier = base.dossier();
    // Copies the model and runs statements on the copy; with an empty text the copy stays
    // identical. The connection is closed when executer returns, so the file is complete before it
    // is judged.
    const auto variante = [&](const QString& nom, const QString& sql) {
        const QString chemin = QDir(dossier).filePath(nom);
        QFile::copy(modele, chemin);
        if (!sql.isEmpty()) {
            executer(chemin, sql);
        }
        return chemin;
    };
    // The file closes when the lambda returns, which writes out what is still buffered. Empty
    // content gives a file of zero bytes.
    const auto texte = [&](const QString& nom, const QByteArray& contenu) {
        const QString chemin = QDir(dossier).filePath(nom);
        QFile fichier(chemin);
        EXPECT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.write(contenu);
        return chemin;
    };
    // A page of the products' table overwritten in the middle of the file.
    const QString corrompu = variante(QStringLiteral("corrompu.db"), {});
    {
        DatabaseConnection lecture(corrompu);
        // The root page of ventes is looked up in the schema, because its position depends on how
        // the database was built.
        const qint64 page =
            lecture.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'ventes'"))
                ->toLongLong();
        const qint64 taillePage = lecture.scalar(QStringLiteral("PRAGMA page_size"))->toLongLong();
        // Closed before the file is altered behind SQLite's back, so that no open connection sees
        // or rewrites the page.
        lecture.close();
        QFile fichier(corrompu);
        ASSERT_TRUE(fichier.open(QIODevice::ReadWrite));
        // SQLite numbers pages from 1, so page 3 of 4096 bytes starts at 2 * 4096 = 8192. The
        // first page, with the header and the schema, is left whole: the version can still be
        // read, and the verdict is corruption and not "not SQLite".
        fichier.seek((page - 1) * taillePage);
        fichier.write(QByteArray(int(taillePage), '\x5a'));
    }
    const QString pasValide = QStringLiteral("Ce fichier n’est pas une sauvegarde SQLite valide.");
    // The files are created while this table is being initialised, in the order of its lines. The
    // version is 0 when none could be read, and otherwise what the file states, even for a refused
    // file: 50 is too recent, 49 is current, 12 is older but acceptable. An extra trigger, view,
    // table or index is refused although the file is a sound database.
    const struct {
        QString fichier;
        bool valide;
        QString message;
        int version;
    } cas[] = {
        {texte(QStringLiteral("texte.db"), "ceci est un texte, pas une base de données\n"), false, pasValide,
         0},
        {texte(QStringLiteral("vide.db"), {}), false, SauvegardeService::messageFichierVide, 0},
        {QDir(dossier).filePath(QStringLiteral("absent.db")), false, SauvegardeService::messageFichierVide,
         0},
        {variante(QStringLiteral("v0.db"), QStringLiteral("PRAGMA user_version = 0")), false,
         QStringLiteral("La version de cette sauvegarde est invalide."), 0},
        {variante(QStringLiteral("v50.db"), QStringLiteral("PRAGMA user_version = 50")), false,
         QStringLiteral("Cette sauvegarde provient d’une version plus récente."), 50},
        {variante(QStringLiteral("sans_ventes.db"),
                  QStringLiteral("PRAGMA foreign_keys = OFF\nDROP TABLE ventes")),
         false, QStringLiteral("Ce fichier ne contient pas les données essentielles."), 49},
        {variante(QStringLiteral("declencheur.db"),
                  QStringLiteral("CREATE TRIGGER t AFTER INSERT ON ventes_groupes BEGIN "
                                 "DELETE FROM produits; END")),
         false, pasValide, 49},
        {variante(QStringLiteral("vue.db"), QStringLiteral("CREATE VIEW v AS SELECT * FROM produits")), false,
         pasValide, 49},
        {variante(QStringLiteral("inconnue.db"), QStringLiteral("CREATE TABLE inconnue (x)")), false,
         pasValide, 49},
        {variante(QStringLiteral("index_inconnu.db"), QStringLiteral("CREATE INDEX idx_x ON produits (id)")),
         false, pasValide, 49},
        {corrompu, false, QStringLiteral("La sauvegarde semble corrompue."), 49},
        {variante(QStringLiteral("v12.db"), QStringLiteral("PRAGMA user_version = 12")), true,
         QStringLiteral("Sauvegarde valide."), 12},
        {modele, true, QStringLiteral("Sauvegarde valide."), 49},
    };
    for (const auto& c : cas) {
        // The bytes before the check, compared with those after it. A file that does not exist
        // gives an empty array and is skipped in the second reading.
        const QByteArray avant = QFileInfo::exists(c.fichier) ? [&] {
            QFile f(c.fichier);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }()
                                                              : QByteArray();
        const ValidationSauvegarde verdict = service.validerSauvegarde(c.fichier);
        EXPECT_EQ(verdict.valide, c.valide) << qPrintable(c.fichier);
        EXPECT_EQ(verdict.message, c.message) << qPrintable(c.fichier);
        EXPECT_EQ(verdict.versionSchema, c.version) << qPrintable(c.fichier);
        // Looking writes nothing, beside it neither.
        if (QFileInfo::exists(c.fichier)) {
            QFile f(c.fichier);
            f.open(QIODevice::ReadOnly);
            EXPECT_EQ(f.readAll(), avant) << qPrintable(c.fichier);
            // SQLite creates a -shm file beside a database it opens in WAL mode, so its absence
            // shows that looking at the file left no such trace in the user's folder.
            EXPECT_FALSE(QFileInfo::exists(c.fichier + QStringLiteral("-shm"))) << qPrintable(c.fichier);
        }
    }
    // Only the language changes; the files are those judged above, so the messages must be chosen
    // at the time of the call.
    reglages.reglages.enregistrerLangue(QStringLiteral("en"));
    EXPECT_EQ(service.validerSauvegarde(modele).message, QStringLiteral("Backup is valid."));
    EXPECT_EQ(service.validerSauvegarde(QDir(dossier).filePath(QStringLiteral("texte.db"))).message,
              QStringLiteral("This file is not a valid SQLite backup."));
}

TEST_F(SauvegardeTest, UneRestaurationRemetLesDonneesGardeUneCopieDeSecuriteEtJournalise) {
    // Marker 1 goes into the backup and marker 2 replaces it afterwards. After the restore the
    // live database must read 1 and the safety copy 2.
    marquer(QStringLiteral("TEST"), 1);
    const QString sauvegarde = service.creerSauvegardeManuelle();
    marquer(QStringLiteral("TEST"), 2);
    horloge.avancer(1'000'000);
    // Counted after the backup and before the restore. The later count is read from the restored
    // file, so "one more" holds only if nothing was journalled in between and the restore adds its
    // entry after the swap.
    const qint64 entreesAvant =
        base.db().scalar(QStringLiteral("SELECT COUNT(*) FROM journal_audit"))->toLongLong();

    service.restaurerSauvegarde(sauvegarde);

    EXPECT_EQ(marque(QStringLiteral("TEST")), 1);
    EXPECT_EQ(base.db().scalar(QStringLiteral("PRAGMA quick_check"))->toString(), QStringLiteral("ok"));
    EXPECT_EQ(base.db()
                  .scalar(QStringLiteral("SELECT action FROM journal_audit ORDER BY id DESC LIMIT 1"))
                  ->toString(),
              QStringLiteral("restauration"));
    // Exactly one more: the entry has to be written into the restored file, since one written
    // before the swap would have gone with the replaced file.
    EXPECT_EQ(base.db().scalar(QStringLiteral("SELECT COUNT(*) FROM journal_audit"))->toLongLong(),
              entreesAvant + 1);
    int securite = 0;
    for (const BackupInfo& info : service.listerSauvegardesLocales()) {
        if (info.type == TypeSauvegarde::Securite) {
            ++securite;
            // The safety copy must hold the state just before the restore, not that of the backup;
            // it is what a failed swap falls back on.
            DatabaseConnection copie(info.chemin);
            EXPECT_EQ(copie
                          .scalar(QStringLiteral("SELECT dernierNumero FROM compteurs_references "
                                                 "WHERE serie = 'TEST'"))
                          ->toLongLong(),
                      2);
        }
    }
    EXPECT_EQ(securite, 1);
    // No temporary file is left beside the database.
    const QStringList restes = QDir(QFileInfo(base.cheminFichier()).absolutePath())
                                   .entryList({QStringLiteral("*.part*")}, QDir::Files);
    EXPECT_TRUE(restes.isEmpty()) << qPrintable(restes.join(QLatin1Char(' ')));
    // Checked here and after a failed restore: if the flag stayed set, later operations would be
    // refused as already running.
    EXPECT_FALSE(service.operationEnCours());
}

// The two files fail for different reasons, one is plain text and the other a real database with a
// foreign trigger, yet both get the same message.
TEST_F(SauvegardeTest, UneRestaurationRefuseeNeChangeQueLaCopieDeSecurite) {
    marquer(QStringLiteral("TEST"), 7);
    // Written in an inner block, so that the file is closed and complete before the service reads
    // it.
    const QString texte = QDir(base.dossier()).filePath(QStringLiteral("texte.db"));
    {
        QFile fichier(texte);
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.write("pas une base\n");
    }
    const QString declencheur = service.creerSauvegardeManuelle();
    executer(declencheur, QStringLiteral("CREATE TRIGGER t AFTER INSERT ON ventes_groupes BEGIN "
                                         "DELETE FROM produits; END"));
    for (const auto& [fichier, message] :
         {std::pair{texte, QStringLiteral("Ce fichier n’est pas une sauvegarde SQLite valide.")},
          std::pair{declencheur, QStringLiteral("Ce fichier n’est pas une sauvegarde SQLite valide.")}}) {
        try {
            service.restaurerSauvegarde(fichier);
            ADD_FAILURE() << qPrintable(fichier);
        } catch (const SauvegardeException& e) {
            EXPECT_EQ(e.message(), message);
        }
        // Moves on so that the two safety copies are taken at different moments.
        horloge.avancer(1'000'000);
    }
    EXPECT_EQ(marque(QStringLiteral("TEST")), 7);
    int securite = 0;
    for (const BackupInfo& info : service.listerSauvegardesLocales()) {
        securite += info.type == TypeSauvegarde::Securite ? 1 : 0;
    }
    // One for each attempt: the safety copy is made even when the file is then refused.
    EXPECT_EQ(securite, 2);
    // A refused restore must leave no entry claiming that one took place.
    EXPECT_EQ(base.db()
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM journal_audit WHERE action = 'restauration'"))
                  ->toLongLong(),
              0);
}

TEST_F(SauvegardeTest, UneOuvertureRateeApresLeRemplacementRemetLaCopieDeSecurite) {
    marquer(QStringLiteral("TEST"), 1);
    const QString sauvegarde = service.creerSauvegardeManuelle();
    marquer(QStringLiteral("TEST"), 2);
    horloge.avancer(1'000'000);
    // Runs once the files have been swapped and throws there, which imitates a database that
    // cannot be opened after the replacement. The service must undo the swap and report its own
    // exception type instead of this one.
    service.setCrochetApresRemplacement([] { throw DatabaseException(QStringLiteral("disque arraché")); });
    try {
        service.restaurerSauvegarde(sauvegarde);
        ADD_FAILURE();
    } catch (const SauvegardeException& e) {
        EXPECT_EQ(e.message(), SauvegardeService::messageRestaurationEchouee);
    }
    // 2 is the state before the restore. Reading 1 would mean that the backup had stayed in place
    // in spite of the reported failure.
    EXPECT_EQ(marque(QStringLiteral("TEST")), 2);
    EXPECT_EQ(base.db().scalar(QStringLiteral("PRAGMA quick_check"))->toString(), QStringLiteral("ok"));
    EXPECT_FALSE(service.operationEnCours());
}

// The gate: a write from another thread waits for the swap and lands in the restored file;
// while the files are renamed, the process holds none of them open.
TEST_F(SauvegardeTest, PendantLeRemplacementLaBaseEstFermeeEtLesAutresAttendent) {
    marquer(QStringLiteral("TEST"), 1);
    const QString sauvegarde = service.creerSauvegardeManuelle();
    marquer(QStringLiteral("TEST"), 2);
    horloge.avancer(1'000'000);

    std::atomic<bool> dansLaPorte{false};
    std::atomic<bool> venteFaite{false};
    std::thread vente;
    QStringList ouverts;
    service.setCrochetAvantRemplacement([&](const QString& chemin) {
#ifdef Q_OS_LINUX
        // Open descriptors are listed with resolved paths, so the database path is resolved too
        // before comparing.
        const QString canonique = QFileInfo(chemin).canonicalFilePath();
        // Linux shows each open descriptor of the process as a link in this folder. The System
        // filter keeps entries that do not lead to ordinary files in the listing.
        for (const QFileInfo& fd :
             QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
            const QString cible = fd.symLinkTarget();
            // A prefix match and not equality, so that the -wal and -shm files beside the database
            // are caught as well.
            if (cible.startsWith(canonique)) {
                ouverts << cible;
            }
        }
#else
        Q_UNUSED(chemin);
#endif
        dansLaPorte.store(true);
        // Started from inside the hook, while the database is shut. It is joined only after the
        // restore: waiting for it here would block for good, as it waits for the swap to end.
        vente = std::thread([&] {
            marquer(QStringLiteral("VENTE"), 99);
            venteFaite.store(true);
        });
        // Gives the thread time to reach its write; if the gate let it through, venteFaite would
        // be set by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(venteFaite.load());
    });
    service.restaurerSauvegarde(sauvegarde);
    // The hook refers to locals of this test and is removed as soon as it is no longer needed.
    service.setCrochetAvantRemplacement({});
    vente.join();

    // Shows that the hook ran at all; without it the empty list of open files would pass for the
    // wrong reason.
    EXPECT_TRUE(dansLaPorte.load());
    EXPECT_TRUE(ouverts.isEmpty()) << qPrintable(ouverts.join(QLatin1Char(' ')));
    EXPECT_EQ(marque(QStringLiteral("TEST")), 1);
    // 99 is read from the restored file: a sale written to the old file would have disappeared
    // with it.
    EXPECT_EQ(marque(QStringLiteral("VENTE")), 99);
}

// A restore stops what registered with the maintenance stop (the synchronisation and its
// server) before the swap and starts it again after, also when the swap is rolled back.
TEST_F(SauvegardeTest, UneRestaurationArreteEtRelanceCeQuiUtiliseLaBase) {
    const QString sauvegarde = service.creerSauvegardeManuelle();
    QStringList journal;
    // Registers a name with two callbacks, one to stop and one to resume. The number returned is
    // the handle for taking the registration back.
    const int numero =
        arret.enregistrer({QStringLiteral("synchronisation"), [&] { journal << QStringLiteral("arrêt"); },
                           [&] { journal << QStringLiteral("reprise"); }});
    // Stays set for both restores, so the swap leaves its mark between the stop and the restart
    // each time.
    service.setCrochetAvantRemplacement([&](const QString&) { journal << QStringLiteral("remplacement"); });
    const QStringList attendu{QStringLiteral("arrêt"), QStringLiteral("remplacement"),
                              QStringLiteral("reprise")};

    horloge.avancer(1'000'000);
    service.restaurerSauvegarde(sauvegarde);
    EXPECT_EQ(journal, attendu);

    journal.clear();
    horloge.avancer(1'000'000);
    // The swap now fails after the files were replaced. The same three entries are expected: the
    // rollback must neither stop twice nor forget to restart.
    service.setCrochetApresRemplacement([] { throw DatabaseException(QStringLiteral("disque arraché")); });
    EXPECT_THROW(service.restaurerSauvegarde(sauvegarde), SauvegardeException);
    EXPECT_EQ(journal, attendu);
    // The callbacks write into a local list, while arret belongs to the fixture and outlives this
    // function, so they are withdrawn first.
    arret.retirer(numero);
}

// A backup left by an earlier version of the program is brought to the current schema on
// its private copy and restored with its rows.
TEST_F(SauvegardeTest, UneSauvegardeDUneVersionAncienneEstMiseAJourEtRestauree) {
    // Each restore replaces the live database, so the second and third rounds start from the
    // result of the one before.
    for (const int version : {1, 24, 48}) {
        const QString ancienne =
            QDir(base.dossier()).filePath(QStringLiteral("ancienne_v%1.db").arg(version));
        test::LegacyDatabase::construire(ancienne, version);
        qint64 produits = 0;
        {
            DatabaseConnection lecture(ancienne);
            // Counted in the old file itself before the restore, and the connection is closed so
            // that the service finds the file free.
            produits = lecture.scalar(QStringLiteral("SELECT COUNT(*) FROM produits"))->toLongLong();
            lecture.close();
        }
        // With no products at the start, equal counts after the upgrade would not show that rows
        // survive it.
        ASSERT_GT(produits, 0) << version;
        horloge.avancer(1'000'000);
        EXPECT_TRUE(service.validerSauvegarde(ancienne).valide) << version;
        try {
            service.restaurerSauvegarde(ancienne);
        } catch (const SauvegardeException& e) {
            ADD_FAILURE() << version << " " << qPrintable(e.message());
            // The checks below would only read the previous round's database, so a failed version
            // is reported and the next one is tried.
            continue;
        }
        EXPECT_EQ(base.db().scalar(QStringLiteral("PRAGMA user_version"))->toInt(),
                  DatabaseHelper::versionSchema)
            << version;
        EXPECT_EQ(base.db().scalar(QStringLiteral("SELECT COUNT(*) FROM produits"))->toLongLong(), produits)
            << version;
        EXPECT_EQ(base.db()
                      .scalar(QStringLiteral("SELECT action FROM journal_audit ORDER BY id DESC LIMIT 1"))
                      ->toString(),
                  QStringLiteral("restauration"))
            << version;
    }
}

TEST_F(SauvegardeTest, UneSecondeOperationPendantLaPremiereEstRefusee) {
    const QString sauvegarde = service.creerSauvegardeManuelle();
    horloge.avancer(1'000'000);
    std::atomic<bool> refusee{false};
    // The hook runs within the restore, on the same thread, so the second operation must be
    // refused at once: making it wait would block the first one for ever. The exception is caught
    // here so that it does not disturb the restore.
    service.setCrochetAvantRemplacement([&](const QString&) {
        try {
            service.creerSauvegardeManuelle();
        } catch (const SauvegardeException& e) {
            refusee.store(e.message() == SauvegardeService::messageDejaEnCours);
        }
    });
    service.restaurerSauvegarde(sauvegarde);
    service.setCrochetAvantRemplacement({});
    EXPECT_TRUE(refusee.load());
    // The refusal lasts only as long as the first operation; afterwards a copy can be made again.
    EXPECT_NO_THROW(service.creerSauvegardeManuelle());
}

TEST_F(SauvegardeTest, ImportEtPartage) {
    const QString sauvegarde = service.creerSauvegardeManuelle();
    // The chosen file is copied under a new name into the import folder, and the original stays
    // where it is, as the sharing below still uses it.
    const QString importe = service.preparerFichierSelectionne(sauvegarde);
    EXPECT_EQ(QFileInfo(importe).absolutePath(), QFileInfo(service.dossierImport()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(importe).fileName().startsWith(QStringLiteral("import_")));
    EXPECT_TRUE(service.validerSauvegarde(importe).valide);
    // Still one: an imported file does not show up among the local backups.
    EXPECT_EQ(service.listerSauvegardesLocales().size(), 1);

    // The recorder keeps what would have been handed to the system's share function, so text, name
    // and size can be checked without opening anything.
    service.partagerSauvegarde(sauvegarde);
    ASSERT_EQ(partage.documents.size(), 1);
    EXPECT_EQ(partage.documents[0].texte, QStringLiteral("Sauvegarde ZelVan Rozududu – 05/03/2026"));
    EXPECT_EQ(partage.documents[0].nomFichier, QFileInfo(sauvegarde).fileName());
    EXPECT_EQ(partage.documents[0].octets.size(), QFileInfo(sauvegarde).size());

    // The added letter makes a path that does not exist; sharing and importing must both report it
    // with the service's own exception.
    for (const auto& appel :
         {std::function<void()>([&] { service.partagerSauvegarde(importe + "x"); }),
          std::function<void()>([&] { service.preparerFichierSelectionne(importe + "x"); })}) {
        EXPECT_THROW(appel(), SauvegardeException);
    }
}

// Without its right an operation writes and deletes nothing.
TEST_F(SauvegardeTest, ChaqueOperationExigeSonDroit) {
    const QString sauvegarde = service.creerSauvegardeManuelle();
    // Taken after the only permitted operation, as the state that each refused call must leave
    // untouched.
    const QStringList avant = fichiers();
    // Reading counts too: listing, checking and sharing need the right to create, while deleting
    // and importing need the right to restore.
    const struct {
        QString droit;
        std::function<void()> appel;
    } cas[] = {
        {kCreer, [&] { service.creerSauvegardeManuelle(); }},
        {kCreer, [&] { service.listerSauvegardesLocales(); }},
        {kCreer, [&] { service.validerSauvegarde(sauvegarde); }},
        {kCreer, [&] { service.partagerSauvegarde(sauvegarde); }},
        {kCreer, [&] { service.enregistrerParametres(false, 3); }},
        {kRestaurer, [&] { service.supprimerSauvegarde(sauvegarde); }},
        {kRestaurer, [&] { service.restaurerSauvegarde(sauvegarde); }},
        {kRestaurer, [&] { service.preparerFichierSelectionne(sauvegarde); }},
    };
    for (const auto& c : cas) {
        // Only one right is withdrawn while the other stays, so a refusal proves that the
        // operation asks for exactly this one. It is given back before the next case.
        droits.retirer(c.droit);
        EXPECT_THROW(c.appel(), PermissionRefuseeException) << qPrintable(c.droit);
        droits.accorder(c.droit);
        // For the restore this also shows that the right is checked before the safety copy is
        // made.
        EXPECT_EQ(fichiers(), avant);
    }
    EXPECT_TRUE(partage.documents.isEmpty());
    // The refused change of settings would have turned automatic copies off.
    EXPECT_TRUE(reglages.reglages.sauvegardeAutomatiqueActivee());
    EXPECT_FALSE(QDir(service.dossierImport()).entryList(QDir::Files).size() > 0);
}

} // namespace
