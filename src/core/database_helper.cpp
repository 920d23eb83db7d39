#include "core/database_helper.h"

#include "core/operation_annulee_exception.h"
#include "core/ouverture_base_exception.h"
#include "core/schema_creation.h"
#include "core/schema_project_steps.h"
#include "core/schema_upgrade.h"
#include "core/suivi_progression.h"
#include "core/verification_copie.h"
#include "core/windows_identity_data_migration.h"
#include "platform/application_support_folder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtEndian>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <thread>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#endif

namespace zelvan {

namespace {

using Cause = OuvertureBaseException::Cause;

// The family of an SQLite result code that says something about the file itself; other
// failures (a schema step's own error, a constraint) are left as they are.
std::optional<Cause> causeDuCode(int code) {
    if (code == SQLITE_READONLY_DIRECTORY) {
        return Cause::DossierLectureSeule;
    }
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return Cause::PasUneBase;
    case SQLITE_CORRUPT:
        return Cause::Endommagee;
    case SQLITE_FULL:
        return Cause::DisquePlein;
    case SQLITE_READONLY:
        return Cause::FichierLectureSeule;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM:
        return Cause::Inaccessible;
    default:
        return std::nullopt;
    }
}

// Writable by this process and not marked read-only by its owner: run as an administrator,
// the program would otherwise write through a protection the user set on purpose.
bool ecrivable(const QString& chemin) {
    const QFileInfo info(chemin);
    return info.isWritable() && (info.permissions() & QFile::WriteOwner);
}

// Reads the header without SQLite, so that nothing can be written to a file that is
// refused: a text or picture is not a database, and a file shorter than the page count
// its header gives was cut (a copy that stopped half way). The count is trusted only when
// the header says it is current, and not while a write-ahead log may still hold pages.
void verifierEntete(const QString& chemin) {
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) {
        throw OuvertureBaseException(Cause::Inaccessible, chemin);
    }
    const qint64 taille = fichier.size();
    const QByteArray entete = fichier.read(100);
    static const QByteArray magie("SQLite format 3\0", 16);
    if (entete.left(16) != magie.left(std::min<qsizetype>(16, entete.size()))) {
        throw OuvertureBaseException(Cause::PasUneBase, chemin);
    }
    if (entete.size() < 100) {
        throw OuvertureBaseException(Cause::Endommagee, chemin);
    }
    const auto* octets = reinterpret_cast<const uchar*>(entete.constData());
    const quint32 taillePageBrute = qFromBigEndian<quint16>(octets + 16);
    const qint64 taillePage = taillePageBrute == 1 ? 65536 : taillePageBrute;
    if (taillePage < 512 || taillePage > 65536 || (taillePage & (taillePage - 1)) != 0) {
        throw OuvertureBaseException(Cause::Endommagee, chemin);
    }
    const quint32 compteur = qFromBigEndian<quint32>(octets + 24);
    const quint32 pages = qFromBigEndian<quint32>(octets + 28);
    const quint32 valide = qFromBigEndian<quint32>(octets + 92);
    const QFileInfo journal(chemin + QStringLiteral("-wal"));
    const bool journalEnAttente = journal.exists() && journal.size() > 0;
    if (pages > 0 && compteur == valide && !journalEnAttente && qint64(pages) * taillePage > taille) {
        throw OuvertureBaseException(Cause::Endommagee, chemin);
    }
}

struct FermetureSqlite {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinInstruction {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// The stored version, read on a read-only connection that also reads the schema (damaged
// pages show there). Nothing when a crashed transaction left a journal to roll back: only
// a writing connection may do so, and the opening reads the version again after it.
std::optional<int> lireVersionEnLecture(const QString& chemin) {
    sqlite3* brut = nullptr;
    const int ouverture = sqlite3_open_v2(chemin.toUtf8().constData(), &brut, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, FermetureSqlite> db(brut);
    const auto echouer = [&](int code) -> std::optional<int> {
        if (code == SQLITE_READONLY_ROLLBACK || (code & 0xff) == SQLITE_BUSY) {
            return std::nullopt;
        }
        throw OuvertureBaseException(causeDuCode(code).value_or(Cause::Inaccessible), chemin, code);
    };
    if (ouverture != SQLITE_OK) {
        return echouer(ouverture);
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), 5000);
    std::optional<int> version;
    for (const char* sql : {"PRAGMA user_version", "SELECT COUNT(*) FROM sqlite_master"}) {
        sqlite3_stmt* instruction = nullptr;
        const int preparation = sqlite3_prepare_v2(db.get(), sql, -1, &instruction, nullptr);
        std::unique_ptr<sqlite3_stmt, FinInstruction> garde(instruction);
        if (preparation != SQLITE_OK) {
            return echouer(sqlite3_extended_errcode(db.get()));
        }
        const int pas = sqlite3_step(instruction);
        if (pas != SQLITE_ROW) {
            return echouer(sqlite3_extended_errcode(db.get()));
        }
        if (!version) {
            version = sqlite3_column_int(instruction, 0);
        }
    }
    return version;
}

// Everything that may refuse the file, before anything opens it for writing. The version
// comes from a read-only connection so that a file refused for its version keeps every
// byte (switching its journal mode alone would rewrite its header).
std::optional<int> examinerFichier(const QString& chemin) {
    const QFileInfo info(chemin);
    if (info.isDir()) {
        throw OuvertureBaseException(Cause::DossierALaPlace, chemin);
    }
#ifdef Q_OS_UNIX
    // The journals are created beside the file: without a writable folder every write fails.
    if (!ecrivable(info.absolutePath())) {
        throw OuvertureBaseException(Cause::DossierLectureSeule, chemin);
    }
#endif
    if (!info.exists()) {
        return 0;
    }
    if (!ecrivable(chemin)) {
        throw OuvertureBaseException(Cause::FichierLectureSeule, chemin);
    }
    if (info.isFile()) {
        if (info.size() == 0) {
            return 0;
        }
        verifierEntete(chemin);
    }
    return lireVersionEnLecture(chemin);
}

// The file holds password hashes: it is created readable by its owner only, and the
// journals SQLite creates beside it take its rights. A file or folder of an earlier
// installation loses the group's and others' rights.
void preparerFichierPrive(const QString& chemin) {
    if (!QFileInfo::exists(chemin)) {
        QFile fichier(chemin);
        if (fichier.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
            fichier.close();
        }
    }
    ApplicationSupportFolder::restrictToOwner(QFileInfo(chemin).absolutePath());
    for (const QString& suffixe :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        ApplicationSupportFolder::restrictToOwner(chemin + suffixe);
    }
}

// Writes the file's bytes to the disk before it is renamed: a power cut after the rename
// must not leave a name over pages still in the system's cache.
bool synchroniserFichier(const QString& chemin) {
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadWrite)) {
        return false;
    }
#ifdef Q_OS_UNIX
    return ::fsync(fichier.handle()) == 0;
#elif defined(Q_OS_WIN)
    return ::_commit(fichier.handle()) == 0;
#else
    return fichier.flush();
#endif
}

// Hands the part file's pages to the disk as the copy writes them, without waiting for them,
// a few megabytes at a time: the flush before the rename then finds little left. The pages
// are handed over from a thread of its own, since handing them to a busy disk blocks until it
// takes them, and the copy does not wait for that.
// While others write to the database, a sale's flush of its log would wait for whatever the
// copy left in the disk's cache before it (a disk flushes all it holds, not one file): the copy
// then flushes each of its short steps itself, so that at most one step stands before a sale.
class EcritureProgressive {
public:
    explicit EcritureProgressive(const QString& chemin) {
#ifdef Q_OS_UNIX
        m_descripteur = ::open(QFile::encodeName(chemin).constData(), O_RDONLY | O_CLOEXEC);
#else
        Q_UNUSED(chemin);
#endif
    }
    ~EcritureProgressive() {
#ifdef Q_OS_LINUX
        if (m_envoi.joinable()) {
            {
                std::lock_guard verrou(m_mutex);
                m_fin = true;
            }
            m_reveil.notify_one();
            m_envoi.join();
        }
#endif
#ifdef Q_OS_UNIX
        if (m_descripteur >= 0) {
            ::close(m_descripteur);
        }
#endif
    }
    EcritureProgressive(const EcritureProgressive&) = delete;
    EcritureProgressive& operator=(const EcritureProgressive&) = delete;

    // Called after each step of the copy, outside the connection's lock; `pasAPas` while
    // others write.
    void avancer(bool pasAPas) {
#ifdef Q_OS_UNIX
        struct stat etat {};
        if (m_descripteur < 0 || ::fstat(m_descripteur, &etat) != 0) {
            return;
        }
        const qint64 taille = qint64(etat.st_size);
        if (pasAPas) {
            if (taille > m_ecrit) {
#ifdef Q_OS_LINUX
                ::fdatasync(m_descripteur);
#else
                ::fsync(m_descripteur);
#endif
                m_ecrit = taille;
                m_envoye = taille;
            }
            return;
        }
#ifdef Q_OS_LINUX
        if (taille - m_envoye >= kTranche) {
            {
                std::lock_guard verrou(m_mutex);
                m_aEnvoyer = taille;
            }
            if (!m_envoi.joinable()) {
                m_envoi = std::thread([this] { envoyer(); });
            }
            m_reveil.notify_one();
            m_envoye = taille;
        }
#endif
#else
        Q_UNUSED(pasAPas);
#endif
    }

private:
#ifdef Q_OS_LINUX
    void envoyer() {
        qint64 debut = 0;
        std::unique_lock verrou(m_mutex);
        while (true) {
            m_reveil.wait(verrou, [&] { return m_fin || m_aEnvoyer > debut; });
            if (m_fin) {
                return;
            }
            const qint64 fin = m_aEnvoyer;
            verrou.unlock();
            ::sync_file_range(m_descripteur, debut, fin - debut, SYNC_FILE_RANGE_WRITE);
            debut = fin;
            verrou.lock();
        }
    }

    std::thread m_envoi;
    std::mutex m_mutex;
    std::condition_variable m_reveil;
    qint64 m_aEnvoyer = 0; // under m_mutex
    bool m_fin = false;    // under m_mutex
#endif
    static constexpr qint64 kTranche = 8 * 1024 * 1024;
    int m_descripteur = -1;
    qint64 m_envoye = 0;
    qint64 m_ecrit = 0;
};

// The rename itself reaches the disk with its folder's entry.
void synchroniserDossier(const QString& dossier) {
#ifdef Q_OS_UNIX
    const int descripteur = ::open(QFile::encodeName(dossier).constData(), O_RDONLY | O_DIRECTORY);
    if (descripteur >= 0) {
        ::fsync(descripteur);
        ::close(descripteur);
    }
#else
    Q_UNUSED(dossier);
#endif
}

// Pages of one step of an online backup, as long as nobody waits for the connection, and
// while somebody does.
constexpr int kPagesCopieSeule = 1024;
constexpr int kPagesCopieSousAttente = 64;
// How long after the last change written by others the copy keeps to short steps, each
// flushed: the till's sales come a few seconds apart.
constexpr auto kCalmeApresEcriture = std::chrono::seconds(2);

} // namespace

const QString DatabaseHelper::messageClesEtrangeres =
    QStringLiteral("SQLite n’a pas pu activer les contraintes de clés étrangères.");
const QString DatabaseHelper::messageMaintenance = QStringLiteral(
    "La base de données est en cours de sauvegarde ou de restauration. Réessayez dans un instant.");

DatabaseHelper::DatabaseHelper(DatabaseWorker& worker, DatabaseLocation location)
    : m_worker(worker), m_location(std::move(location)) {}

DatabaseHelper::DatabaseHelper(DatabaseLocation location)
    : m_workerPropre(std::make_unique<DatabaseWorker>()), m_worker(*m_workerPropre),
      m_location(std::move(location)) {}

DatabaseHelper::~DatabaseHelper() {
    m_workerPropre.reset();
    if (m_connection) {
        m_connection->close();
    }
}

void DatabaseHelper::changerEmplacement(const DatabaseLocation& location) {
    std::unique_lock lock(m_mutex);
    if (m_connection) {
        m_connection->close();
        m_connection.reset();
    }
    m_location = location;
    m_enMaintenance = false;
    m_maintenanceTerminee.notify_all();
}

std::shared_ptr<DatabaseConnection> DatabaseHelper::database() {
    std::unique_lock lock(m_mutex);
    while (true) {
        if (m_connection) {
            return m_connection;
        }
        if (m_enMaintenance) {
            if (!m_maintenanceTerminee.wait_for(lock, m_delaiMaintenance,
                                                [this] { return !m_enMaintenance; })) {
                throw DatabaseException(messageMaintenance);
            }
            continue;
        }
        if (m_ouvertureEnCours.valid()) {
            if (m_threadOuverture == std::this_thread::get_id()) {
                throw DatabaseUsageError(QStringLiteral(
                    "Accès à la base pendant sa propre ouverture : utiliser l’exécuteur reçu."));
            }
            auto enCours = m_ouvertureEnCours;
            lock.unlock();
            return enCours.get();
        }
        std::promise<std::shared_ptr<DatabaseConnection>> promesse;
        m_ouvertureEnCours = promesse.get_future().share();
        m_threadOuverture = std::this_thread::get_id();
        lock.unlock();
        try {
            auto connexion = initDB();
            lock.lock();
            m_connection = connexion;
            m_ouvertureEnCours = {};
            m_threadOuverture = {};
            promesse.set_value(connexion);
            return connexion;
        } catch (...) {
            lock.lock();
            m_ouvertureEnCours = {};
            m_threadOuverture = {};
            promesse.set_exception(std::current_exception());
            throw;
        }
    }
}

QString DatabaseHelper::cheminBase() {
    return resoudreCheminBase();
}

QString DatabaseHelper::resoudreCheminBase() {
    QString dossierFinal;
    QString dossierParDefaut;
    std::optional<QString> appData;
    {
        std::lock_guard lock(m_mutex);
        dossierFinal = m_location.applicationSupportFolder;
        dossierParDefaut = m_location.defaultFolder;
        appData = m_location.appData ? *m_location.appData : ApplicationSupportFolder::appDataEnvironment();
    }
    if (dossierFinal.isEmpty()) {
        dossierFinal = ApplicationSupportFolder::resolve();
    }
    if (dossierFinal.isEmpty()) {
        throw StateError(
            QStringLiteral("Le système ne fournit aucun dossier de données pour l’application."));
    }
    if (!QFileInfo(dossierFinal).isDir() && dossierFinal.size() < 261 &&
        !ApplicationSupportFolder::createPrivateFolder(dossierFinal)) {
        throw StateError(QStringLiteral("Impossible de créer le dossier de données %1.").arg(dossierFinal));
    }

    WindowsIdentityDataMigration(appData).migrerVersIdentiteFinale(dossierFinal);

    const QString cible = QDir(dossierFinal).filePath(nomFichier());
    if (!QFileInfo::exists(cible)) {
        if (dossierParDefaut.isEmpty()) {
            dossierParDefaut = QDir::current().filePath(QStringLiteral("databases"));
        }
        const QString ancien = QDir(dossierParDefaut).filePath(nomFichier());
        if (QDir::cleanPath(QFileInfo(ancien).absoluteFilePath()) !=
                QDir::cleanPath(QFileInfo(cible).absoluteFilePath()) &&
            QFileInfo::exists(ancien)) {
            QDir().mkpath(QFileInfo(cible).path());
            if (!QFile::copy(ancien, cible)) {
                throw StateError(QStringLiteral("Impossible de copier %1 vers %2.").arg(ancien, cible));
            }
        }
    }
    return cible;
}

void DatabaseHelper::onConfigure(DatabaseExecutor& connection) {
    connection.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    const auto valeur = connection.scalar(QStringLiteral("PRAGMA foreign_keys"));
    if (!valeur || valeur->isNull() || valeur->toLongLong() != 1) {
        throw StateError(messageClesEtrangeres);
    }
    // Write-ahead log with full synchronisation: a committed sale survives a power cut,
    // and commits are faster than with the rollback journal (see bench/).
    connection.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    connection.execute(QStringLiteral("PRAGMA synchronous = FULL"));
}

std::shared_ptr<DatabaseConnection> DatabaseHelper::initDB() {
    return ouvrirFichier(resoudreCheminBase());
}

std::shared_ptr<DatabaseConnection> DatabaseHelper::ouvrirFichier(const QString& chemin) {
    std::shared_ptr<DatabaseConnection> connexion;
    const auto journaliser = [&](const std::exception& erreur) {
        qWarning().noquote() << "[DatabaseHelper] Ouverture de" << chemin << "impossible :" << erreur.what();
        if (connexion) {
            connexion->close();
        }
    };
    try {
        const std::optional<int> versionLue = examinerFichier(chemin);
        if (versionLue && *versionLue > versionSchema) {
            // Stamping it 49 would make a newer program run its steps again on its own schema.
            throw OuvertureBaseException(Cause::VersionTropRecente, chemin, 0, *versionLue);
        }
        preparerFichierPrive(chemin);
        connexion = std::make_shared<DatabaseConnection>(chemin);
        // Found now rather than at the first write, which would come after the password.
        if (connexion->isReadOnly()) {
            throw OuvertureBaseException(Cause::FichierLectureSeule, chemin, SQLITE_READONLY);
        }
        onConfigure(*connexion);
        const int version =
            static_cast<int>(connexion->scalar(QStringLiteral("PRAGMA user_version"))->toLongLong());
        if (version > versionSchema) {
            throw OuvertureBaseException(Cause::VersionTropRecente, chemin, 0, version);
        }
        // A current file with nothing left to add opens without a transaction, so that a
        // write lock held by another process does not stop it.
        if (version == versionSchema && !SchemaProjectSteps::restentAFaire(*connexion)) {
            return connexion;
        }
        connexion->transaction(
            [&](DatabaseExecutor& txn) {
                if (version == 0) {
                    SchemaCreation::createDB(txn, versionSchema);
                } else if (version < versionSchema) {
                    SchemaUpgrade::onUpgrade(txn, version, versionSchema);
                }
                if (version != versionSchema) {
                    txn.execute(QStringLiteral("PRAGMA user_version = %1").arg(versionSchema));
                }
                // Also on a file already at version 49: what the project steps add reaches
                // existing files without a new version.
                SchemaProjectSteps::appliquer(txn);
            },
            TransactionMode::Exclusive);
        return connexion;
    } catch (const OuvertureBaseException& erreur) {
        journaliser(erreur);
        throw;
    } catch (const DatabaseException& erreur) {
        journaliser(erreur);
        if (const auto cause = causeDuCode(erreur.code())) {
            throw OuvertureBaseException(*cause, chemin, erreur.code());
        }
        throw;
    } catch (const std::exception& erreur) {
        journaliser(erreur);
        throw;
    }
}

void DatabaseHelper::checkpoint() {
    database()->rawQuery(QStringLiteral("PRAGMA wal_checkpoint(FULL)"));
}

void DatabaseHelper::fermerPourMaintenance() {
    refuserPendantCopie();
    // Never under a running backup, which reads through the handle.
    std::lock_guard copie(m_copieOuPorte);
    std::shared_ptr<DatabaseConnection> connexion;
    {
        std::lock_guard lock(m_mutex);
        connexion = std::move(m_connection);
        m_connection.reset();
        if (!connexion) {
            return;
        }
        m_enMaintenance = true;
    }
    if (connexion->isOpen()) {
        connexion->close();
    }
}

void DatabaseHelper::rouvrirApresMaintenance() {
    {
        std::lock_guard lock(m_mutex);
        m_enMaintenance = false;
    }
    try {
        database();
    } catch (...) {
        m_maintenanceTerminee.notify_all();
        throw;
    }
    m_maintenanceTerminee.notify_all();
}

void DatabaseHelper::setCrochetMaintenance(std::function<void(const QString& chemin)> crochet) {
    std::lock_guard lock(m_mutex);
    m_crochetMaintenance = std::move(crochet);
}

void DatabaseHelper::sousMaintenance(const std::function<void(const QString& chemin)>& travail) {
    const std::shared_ptr<DatabaseConnection> connexion = database();
    std::function<void(const QString&)> crochet;
    {
        std::lock_guard lock(m_mutex);
        crochet = m_crochetMaintenance;
    }
    const QString chemin = connexion->path();
    refuserPendantCopie();
    std::lock_guard porte(m_copieOuPorte);
    connexion->sousMaintenance(
        [&] {
            std::exception_ptr echec;
            try {
                if (crochet) {
                    crochet(chemin);
                }
                travail(chemin);
            } catch (...) {
                echec = std::current_exception();
            }
            // Whatever the work left (the old file, a restored one, one put back), it is
            // checked and brought to version 49 on a connection of its own before the
            // program's handle reads it again.
            ouvrirFichier(chemin)->close();
            if (echec) {
                std::rethrow_exception(echec);
            }
        },
        [](DatabaseExecutor& executeur) { onConfigure(executeur); });
}

void DatabaseHelper::refuserPendantCopie() const {
    // A task that a backup let through between two of its steps runs inside that backup.
    if (m_threadCopie.load() == std::this_thread::get_id()) {
        throw DatabaseException(messageMaintenance);
    }
}

void DatabaseHelper::sauvegarderVers(const QString& cible, SuiviProgression* suivi) {
    const std::shared_ptr<DatabaseConnection> source = database();
    refuserPendantCopie();
    std::lock_guard copie(m_copieOuPorte);
    m_threadCopie.store(std::this_thread::get_id());
    const auto finCopie = qScopeGuard([this] { m_threadCopie.store(std::thread::id{}); });
    const QString partiel = cible + QStringLiteral(".part");
    QFile::remove(partiel);
    {
        QFile fichier(partiel);
        if (!fichier.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
            throw DatabaseException(
                QStringLiteral("Impossible de créer %1 : %2").arg(partiel, fichier.errorString()),
                SQLITE_CANTOPEN);
        }
    }
    sqlite3* brut = nullptr;
    const int ouverture = sqlite3_open_v2(partiel.toUtf8().constData(), &brut,
                                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<sqlite3, FermetureSqlite> destination(brut);
    bool termine = false;
    const auto nettoyer = qScopeGuard([&] {
        if (!termine) {
            destination.reset();
            for (const QString& suffixe : {QString(), QStringLiteral("-journal")}) {
                QFile::remove(partiel + suffixe);
            }
        }
    });
    if (ouverture != SQLITE_OK) {
        throw DatabaseException(QStringLiteral("Impossible d’ouvrir %1.").arg(partiel), ouverture);
    }
    // The part file is thrown away on any failure and flushed to the disk once, whole, before
    // its rename: no journal and no flush of its own at each commit.
    sqlite3_exec(destination.get(), "PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr);
    sqlite3_exec(destination.get(), "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    sqlite3_backup* sauvegarde = nullptr;
    source->avecPoignee(
        [&](sqlite3* db) { sauvegarde = sqlite3_backup_init(destination.get(), "main", db, "main"); });
    if (!sauvegarde) {
        throw DatabaseException(QStringLiteral("Sauvegarde impossible : %1")
                                    .arg(QString::fromUtf8(sqlite3_errmsg(destination.get()))),
                                sqlite3_extended_errcode(destination.get()));
    }
    // The copy belongs to the source's handle: it is finished under the same lock.
    const auto finir = [&] {
        int resultat = SQLITE_OK;
        source->avecPoignee([&](sqlite3*) { resultat = sqlite3_backup_finish(sauvegarde); });
        sauvegarde = nullptr;
        return resultat;
    };
    EcritureProgressive ecriture(partiel);
    int code = SQLITE_OK;
    // Rows changed through the connection, read at each step: others' writes since the last one
    // (the copy itself changes none).
    std::optional<sqlite3_int64> changements;
    std::optional<std::chrono::steady_clock::time_point> derniereEcriture;
    try {
        while (true) {
            const auto maintenant = std::chrono::steady_clock::now();
            bool ecrituresRecentes = false;
            source->avecPoignee([&](sqlite3* db) {
                const sqlite3_int64 total = sqlite3_total_changes64(db);
                if (changements && total != *changements) {
                    derniereEcriture = maintenant;
                }
                changements = total;
                ecrituresRecentes = derniereEcriture && maintenant - *derniereEcriture < kCalmeApresEcriture;
                // Each step holds the connection: a short one while others wait for it or
                // write, so that a sale waits for 64 pages at most.
                const int pages = source->appelsEnAttente() > 0 || ecrituresRecentes ? kPagesCopieSousAttente
                                                                                     : kPagesCopieSeule;
                code = sqlite3_backup_step(sauvegarde, pages);
            });
            // Between two steps the other threads' statements take the connection, and on the
            // worker the tasks queued meanwhile run: the copy takes their changes along.
            if (code == SQLITE_OK) {
                m_worker.cederTachesEnAttente();
                source->cederAuxAppelsEnAttente();
                ecriture.avancer(ecrituresRecentes);
            }
            if (suivi) {
                const int total = sqlite3_backup_pagecount(sauvegarde);
                suivi->etape(total - sqlite3_backup_remaining(sauvegarde), total);
                if (suivi->annule()) {
                    throw OperationAnnuleeException();
                }
            }
            if (code == SQLITE_DONE) {
                break;
            }
            if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            } else if (code != SQLITE_OK) {
                break;
            }
        }
    } catch (...) {
        if (sauvegarde) {
            finir();
        }
        throw;
    }
    const int fin = finir();
    if (code != SQLITE_DONE || fin != SQLITE_OK) {
        const int erreur = code != SQLITE_DONE ? code : fin;
        throw DatabaseException(
            QStringLiteral("Sauvegarde interrompue : %1").arg(QString::fromUtf8(sqlite3_errstr(erreur))),
            erreur);
    }
    // A copy that stands alone: no write-ahead log to carry with it.
    sqlite3_exec(destination.get(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    destination.reset();
    // The flush to the disk and the check go side by side: the check reads the pages from the
    // system's cache while they are written out, and neither waits for the other.
    std::future<bool> surDisque =
        std::async(std::launch::async, [partiel] { return synchroniserFichier(partiel); });
    const bool integre = copieIntegre(partiel);
    const bool ecrite = surDisque.get();
    if (!integre) {
        throw DatabaseException(QStringLiteral("La copie %1 ne passe pas la vérification.").arg(partiel),
                                SQLITE_CORRUPT);
    }
    if (!ecrite) {
        throw DatabaseException(QStringLiteral("Impossible d’écrire %1 sur le disque.").arg(partiel),
                                SQLITE_IOERR);
    }
    std::error_code erreur;
    std::filesystem::rename(std::filesystem::path(partiel.toStdU16String()),
                            std::filesystem::path(cible.toStdU16String()), erreur);
    if (erreur) {
        throw DatabaseException(QStringLiteral("Impossible de renommer %1 : %2")
                                    .arg(partiel, QString::fromStdString(erreur.message())),
                                SQLITE_IOERR);
    }
    termine = true;
    synchroniserDossier(QFileInfo(cible).absolutePath());
}

void DatabaseHelper::recreerSocleInitialApresReinitialisation(DatabaseExecutor& transaction) {
    SchemaCreation::recreerSocleInitial(transaction);
}

} // namespace zelvan
