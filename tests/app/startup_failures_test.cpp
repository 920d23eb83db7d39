#include "app/application_services.h"
#include "app/ecran_erreur_demarrage.h"
#include "app/zelvan_stock_pro.h"
#include "core/app_settings_service.h"
#include "core/application_start.h"
#include "core/database_helper.h"
#include "core/ouverture_base_exception.h"
#include "platform/data_folder_lock.h"
#include "support/pages_de_test.h"
#include "support/test_environment.h"
#include "ui/navigator.h"

#include "core/services_core.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace zelvan;
using Cause = OuvertureBaseException::Cause;

namespace {

// Runs SQL on a file with a bare handle, in the rollback-journal mode SQLite uses by default.
void sql(const QString& chemin, const char* instructions) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(chemin.toUtf8().constData(), &db), SQLITE_OK);
    char* erreur = nullptr;
    const int rc = sqlite3_exec(db, instructions, nullptr, nullptr, &erreur);
    const QString detail = erreur ? QString::fromUtf8(erreur) : QString();
    sqlite3_free(erreur);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << detail.toStdString();
}

// A database of several pages: 300 rows of 200 bytes.
void baseDePlusieursPages(const QString& chemin, int version) {
    sql(chemin,
        "PRAGMA journal_mode = DELETE; CREATE TABLE t (x TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION "
        "ALL SELECT i + 1 FROM n WHERE i < 300) INSERT INTO t SELECT printf('%.200c', 'x') FROM n;");
    sql(chemin, QStringLiteral("PRAGMA user_version = %1").arg(version).toUtf8().constData());
}

// The name and checksum of every file under the folder, so that a file changed, created or
// removed by a refused start shows.
QMap<QString, QByteArray> empreintes(const QString& dossier) {
    QMap<QString, QByteArray> resultat;
    QDirIterator it(dossier, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString chemin = it.next();
        const QFileInfo info(chemin);
        QByteArray empreinte = info.isDir() ? QByteArray("<dossier>") : QByteArray("<autre>");
        if (info.isFile() && !info.isSymLink()) {
            QFile f(chemin);
            if (f.open(QIODevice::ReadOnly))
                empreinte = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
        }
        resultat.insert(QDir(dossier).relativeFilePath(chemin), empreinte);
    }
    return resultat;
}

struct CasDemarrage {
    const char* nom;
    // Prepares the data folder; the file is `dossier`/zelvan_stock.db.
    std::function<void(const QString& dossier, const QString& fichier)> preparer;
    Cause cause;
    int version = 0;
    // A device stands for the full disk: there is no file of ours to compare.
    bool empreintesComparees = true;
};

std::ostream& operator<<(std::ostream& os, const CasDemarrage& c) {
    return os << c.nom;
}

const QFile::Permissions lectureSeule =
    QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther;
const QFile::Permissions dossierLectureSeule =
    lectureSeule | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
const QFile::Permissions dossierOuvert = dossierLectureSeule | QFile::WriteOwner | QFile::WriteUser;

class DemarrageEchoue : public ::testing::TestWithParam<CasDemarrage> {
protected:
    void SetUp() override {
        ASSERT_TRUE(temporaire.isValid());
        racine = temporaire.path();
    }
    // The program's services over this data folder, as the composition root builds them.
    ApplicationServices::Options options() const {
        ApplicationServices::Options o;
        o.emplacement.applicationSupportFolder = dossier();
        o.emplacement.defaultFolder = racine + QStringLiteral("/default");
        o.emplacement.appData = std::optional<QString>{};
        return o;
    }
    void TearDown() override {
        // Give the temporary folder back its rights so that it can be removed.
        QFile::setPermissions(dossier(), dossierOuvert);
        QFile::setPermissions(fichier(), QFile::ReadOwner | QFile::WriteOwner);
    }
    QString dossier() const { return racine + QStringLiteral("/app"); }
    QString fichier() const { return dossier() + QStringLiteral("/zelvan_stock.db"); }

    QTemporaryDir temporaire;
    QString racine;
};

} // namespace

TEST_P(DemarrageEchoue, ShowsOneSentenceWithThePathAndLeavesTheFileAlone) {
    const CasDemarrage& cas = GetParam();
    ASSERT_TRUE(QDir().mkpath(dossier()));
    cas.preparer(dossier(), fichier());
    const auto avant = empreintes(racine);

    ApplicationServices services(options());
    std::exception_ptr echec;
    try {
        ApplicationStart::preparer(services.workerMetier(), services.core().reglages());
    } catch (...) {
        echec = std::current_exception();
    }
    ASSERT_TRUE(echec) << "the start must be refused";
    try {
        std::rethrow_exception(echec);
    } catch (const OuvertureBaseException& e) {
        EXPECT_EQ(e.cause(), cas.cause);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected failure: " << e.what();
    }
    const QString francais = ApplicationStart::phraseEchec(echec, QStringLiteral("fr"), fichier());
    const QString anglais = ApplicationStart::phraseEchec(echec, QStringLiteral("en"), fichier());
    EXPECT_EQ(francais,
              OuvertureBaseException::phrase(cas.cause, fichier(), QStringLiteral("fr"), cas.version));
    EXPECT_EQ(anglais,
              OuvertureBaseException::phrase(cas.cause, fichier(), QStringLiteral("en"), cas.version));
    for (const QString& phrase : {francais, anglais}) {
        EXPECT_TRUE(phrase.contains(QDir::toNativeSeparators(fichier()))) << phrase.toStdString();
        // SQLite's own wording never reaches the user.
        for (const char* sqlite : {"file is not a database", "malformed", "database or disk is full",
                                   "readonly", "unable to open", "SQLITE", "constraint"})
            EXPECT_FALSE(phrase.contains(QLatin1String(sqlite), Qt::CaseInsensitive)) << phrase.toStdString();
    }

    // The root view shows it on its error screen, as text only.
    ZelvanStockPro root(services.core().reglages(),
                        [&] { return new EcranErreurDemarrage(anglais, QStringLiteral("en")); });
    auto* message = root.findChild<QLabel*>(QStringLiteral("erreur-demarrage-message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), anglais);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    auto* quitter = root.findChild<QPushButton*>(QStringLiteral("erreur-demarrage-quitter"));
    ASSERT_NE(quitter, nullptr);
    EXPECT_EQ(quitter->text(), QStringLiteral("Quit"));
    root.show();
    zelvan::test::capturer(&root, QStringLiteral("startup-error-") + QLatin1String(cas.nom));

    if (cas.empreintesComparees) {
        EXPECT_EQ(empreintes(racine), avant);
    }
}

INSTANTIATE_TEST_SUITE_P(
    PreparedDataFolders, DemarrageEchoue,
    ::testing::Values(
        CasDemarrage{"not_a_database",
                     [](const QString&, const QString& fichier) {
                         QFile f(fichier);
                         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                         for (int i = 0; i < 200; ++i)
                             f.write("Liste des prix du marché, à ne pas perdre.\n");
                     },
                     Cause::PasUneBase},
        CasDemarrage{"truncated",
                     [](const QString&, const QString& fichier) {
                         baseDePlusieursPages(fichier, 49);
                         QFile f(fichier);
                         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                         ASSERT_GT(f.size(), 16384);
                         ASSERT_TRUE(f.resize(f.size() / 2));
                     },
                     Cause::Endommagee},
        CasDemarrage{"cut_inside_its_header",
                     [](const QString&, const QString& fichier) {
                         baseDePlusieursPages(fichier, 49);
                         QFile f(fichier);
                         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                         ASSERT_TRUE(f.resize(60));
                     },
                     Cause::Endommagee},
        CasDemarrage{"folder_in_place_of_the_file",
                     [](const QString&, const QString& fichier) {
                         ASSERT_TRUE(QDir().mkpath(fichier + QStringLiteral("/sauvegarde")));
                     },
                     Cause::DossierALaPlace},
        CasDemarrage{"read_only_file",
                     [](const QString&, const QString& fichier) {
                         baseDePlusieursPages(fichier, 49);
                         ASSERT_TRUE(QFile::setPermissions(fichier, lectureSeule));
                     },
                     Cause::FichierLectureSeule},
        CasDemarrage{"read_only_folder",
                     [](const QString& dossier, const QString& fichier) {
                         baseDePlusieursPages(fichier, 49);
                         ASSERT_TRUE(QFile::setPermissions(dossier, dossierLectureSeule));
                     },
                     Cause::DossierLectureSeule},
        CasDemarrage{"full_disk",
                     // The file and the journals SQLite writes beside it all answer "no space left".
                     [](const QString&, const QString& fichier) {
                         for (const char* suffixe : {"", "-wal", "-journal"})
                             ASSERT_TRUE(
                                 QFile::link(QStringLiteral("/dev/full"), fichier + QLatin1String(suffixe)));
                     },
                     Cause::DisquePlein, 0, false},
        // The fault: switching the journal mode before reading the version rewrote the header.
        CasDemarrage{"newer_version_in_rollback_journal_mode",
                     [](const QString&, const QString& fichier) { baseDePlusieursPages(fichier, 50); },
                     Cause::VersionTropRecente, 50}),
    [](const testing::TestParamInfo<CasDemarrage>& info) { return std::string(info.param.nom); });

namespace {

// Every row of every table, read on a read-only connection.
QMap<QString, QStringList> contenu(const QString& chemin) {
    QMap<QString, QStringList> tables;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(chemin.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return tables;
    }
    sqlite3_busy_timeout(db, 5000);
    QStringList noms;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &s,
                       nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        noms << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    for (const QString& nom : noms) {
        QStringList lignes;
        const QByteArray sql = QStringLiteral("SELECT * FROM \"%1\"").arg(nom).toUtf8();
        sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList valeurs;
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                const auto* texte = sqlite3_column_text(s, c);
                valeurs << (texte ? QString::fromUtf8(reinterpret_cast<const char*>(texte))
                                  : QStringLiteral("<null>"));
            }
            lignes << valeurs.join(QLatin1Char('|'));
        }
        sqlite3_finalize(s);
        tables.insert(nom, lignes);
    }
    sqlite3_close(db);
    return tables;
}

// Runs the real program on a data folder of its own, the way a user starts it twice.
class DeuxiemeDemarrage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(donnees.isValid());
        environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QStringLiteral("XDG_DATA_HOME"), donnees.path());
        environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environnement.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        environnement.insert(QStringLiteral("LC_ALL"), QStringLiteral("fr_FR.UTF-8"));
        environnement.remove(QStringLiteral("APPDATA"));
    }
    void TearDown() override {
        for (QProcess* p : {&premier, &second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
    }
    QString dossier() const { return donnees.filePath(QStringLiteral("ZelVan/ZelVan Rozududu")); }
    void lancer(QProcess& p, const QString& langue = QStringLiteral("fr_FR.UTF-8")) {
        QProcessEnvironment env = environnement;
        env.insert(QStringLiteral("LC_ALL"), langue);
        p.setProcessEnvironment(env);
        p.setProgram(QStringLiteral(ZELVAN_EXECUTABLE));
        p.start();
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    static bool attendre(const std::function<bool()>& condition, int ms = 60000) {
        QElapsedTimer chrono;
        chrono.start();
        while (!condition()) {
            if (chrono.elapsed() > ms)
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    QTemporaryDir donnees;
    QProcessEnvironment environnement;
    QProcess premier;
    QProcess second;
};

} // namespace

TEST_F(DeuxiemeDemarrage, SaysTheProgramIsAlreadyOpenAndLeavesTheDataAlone) {
    lancer(premier);
    const QString base = dossier() + QStringLiteral("/zelvan_stock.db");
    // Started: the lock is held and the database created (its settings read answered).
    ASSERT_TRUE(attendre([&] {
        return QFile::exists(dossier() + QStringLiteral("/") + DataFolderLock::fileName()) &&
               QFileInfo(base).size() > 0 && premier.state() == QProcess::Running;
    })) << premier.readAllStandardError().toStdString();
    // The first program settles on its first page; from then on nothing writes to its files.
    QMap<QString, QByteArray> avant;
    int stables = 0;
    ASSERT_TRUE(attendre([&] {
        const auto maintenant = empreintes(dossier());
        stables = maintenant == avant ? stables + 1 : 0;
        avant = maintenant;
        QThread::msleep(1000);
        return stables >= 4;
    }));

    // A read-only reader can find the database busy while the first program finishes a
    // checkpoint on a loaded machine: read again until it answers.
    QMap<QString, QStringList> contenuAvant;
    ASSERT_TRUE(attendre(
        [&] {
            contenuAvant = contenu(base);
            return !contenuAvant.isEmpty();
        },
        30000));

    QByteArray erreurs;
    for (const auto& [langue, phrase] :
         {std::pair{QStringLiteral("fr_FR.UTF-8"),
                    QStringLiteral("ZelVan Rozududu est déjà ouvert sur cet ordinateur.")},
          std::pair{QStringLiteral("en_GB.UTF-8"),
                    QStringLiteral("ZelVan Rozududu is already open on this computer.")}}) {
        SCOPED_TRACE(langue.toStdString());
        // The console line carries the French message; the window carries the user's language,
        // as the in-process test of the error screen shows.
        lancer(second, langue);
        ASSERT_TRUE(attendre([&] {
            second.waitForReadyRead(100);
            erreurs += second.readAllStandardError();
            return erreurs.contains("ZelVan Rozududu est déjà ouvert sur cet ordinateur.");
        })) << erreurs.toStdString();
        EXPECT_EQ(ApplicationStart::messageDejaOuvert(langue.left(2)), phrase);
        // It waits on its error screen for the user; nothing of the first program's data moved.
        EXPECT_EQ(second.state(), QProcess::Running);
        second.kill();
        second.waitForFinished(10000);
        erreurs.clear();
    }
    // The write-ahead log and its index belong to the first program's open connection,
    // which may rewrite them on its own at any moment (a read updates the index's read
    // marks): what the second start must leave alone is every other file, byte for byte,
    // and the data, as a read-only connection sees it.
    const auto apres = empreintes(dossier());
    EXPECT_EQ(apres.keys(), avant.keys());
    for (auto it = apres.cbegin(); it != apres.cend(); ++it) {
        if (it.key().endsWith(QLatin1String("-wal")) || it.key().endsWith(QLatin1String("-shm")))
            continue;
        EXPECT_EQ(avant.value(it.key()), it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(contenu(base), contenuAvant);

    // A lock left by a program that died is taken over by the next start.
    premier.kill();
    premier.waitForFinished(10000);
    ASSERT_TRUE(QFile::exists(dossier() + QStringLiteral("/") + DataFolderLock::fileName()));
    lancer(second);
    ASSERT_TRUE(attendre([&] {
        QFile verrou(dossier() + QStringLiteral("/") + DataFolderLock::fileName());
        return verrou.open(QIODevice::ReadOnly) &&
               verrou.readLine().trimmed() == QByteArray::number(second.processId());
    })) << second.readAllStandardError().toStdString();
    second.waitForReadyRead(500);
    EXPECT_FALSE(second.readAllStandardError().contains("déjà ouvert"));
}

TEST(DataFolderLockInProcess, SecondHolderIsRefusedUntilTheFirstEnds) {
    QTemporaryDir dossier;
    auto premier = ApplicationStart::verrouillerDossierDonnees(dossier.path());
    ASSERT_TRUE(premier->isLocked());
    std::exception_ptr echec;
    try {
        ApplicationStart::verrouillerDossierDonnees(dossier.path());
    } catch (...) {
        echec = std::current_exception();
    }
    ASSERT_TRUE(echec);
    EXPECT_EQ(ApplicationStart::phraseEchec(echec, QStringLiteral("fr"), QString()),
              QStringLiteral("ZelVan Rozududu est déjà ouvert sur cet ordinateur."));
    EXPECT_EQ(ApplicationStart::phraseEchec(echec, QStringLiteral("en"), QString()),
              QStringLiteral("ZelVan Rozududu is already open on this computer."));
    premier.reset();
    EXPECT_TRUE(ApplicationStart::verrouillerDossierDonnees(dossier.path())->isLocked());

    EcranErreurDemarrage ecran(ApplicationStart::phraseEchec(echec, QStringLiteral("fr"), QString()),
                               QStringLiteral("fr"));
    ecran.show();
    zelvan::test::capturer(&ecran, QStringLiteral("startup-error-already-open"));
}
