#include "core/database_connection.h"

#include "core/commit_echoue_exception.h"
#include "core/date_iso.h"
#include "core/texte_recherche.h"

#include <QDate>
#include <QDateTime>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cerrno>
#include <sqlite3.h>
#include <vector>

namespace zelvan {

namespace {
constexpr int kStatementCacheLimit = 256;

// The UTF-8 bytes of the texts bound to a statement, kept until it is reset and its
// bindings cleared, so that SQLite reads them in place instead of copying each one.
using TextesLies = QVarLengthArray<QByteArray, 24>;

void bindValue(sqlite3_stmt* statement, int index, const QVariant& value, TextesLies& textes) {
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(statement, index);
    } else {
        // The common types are read in place: the variant's general conversions cost more than
        // the binding itself, for the same value.
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(statement, index, *static_cast<const bool*>(value.constData()) ? 1 : 0);
            break;
        case QMetaType::Int:
            rc = sqlite3_bind_int64(statement, index, *static_cast<const int*>(value.constData()));
            break;
        case QMetaType::LongLong:
            rc = sqlite3_bind_int64(statement, index, *static_cast<const qlonglong*>(value.constData()));
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(statement, index, *static_cast<const double*>(value.constData()));
            break;
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(statement, index, value.toLongLong());
            break;
        case QMetaType::Float:
            rc = sqlite3_bind_double(statement, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob64(statement, index, bytes.constData(),
                                     static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            const QDateTime moment = value.toDateTime();
            const QByteArray text =
                (moment.timeSpec() == Qt::UTC ? DateIso::utc(moment) : DateIso::local(moment)).toUtf8();
            rc = sqlite3_bind_text64(statement, index, text.constData(),
                                     static_cast<sqlite3_uint64>(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case QMetaType::QDate: {
            const QByteArray text = DateIso::date(value.toDate()).toUtf8();
            rc = sqlite3_bind_text64(statement, index, text.constData(),
                                     static_cast<sqlite3_uint64>(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case QMetaType::QString: {
            textes.append(static_cast<const QString*>(value.constData())->toUtf8());
            const QByteArray& text = textes.back();
            rc = sqlite3_bind_text64(statement, index, text.constData(),
                                     static_cast<sqlite3_uint64>(text.size()), SQLITE_STATIC, SQLITE_UTF8);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(statement, index, text.constData(),
                                     static_cast<sqlite3_uint64>(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK) {
        throw DatabaseException(QStringLiteral("Paramètre SQL invalide (position %1).").arg(index), rc);
    }
}

QVariant columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_TEXT:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                              sqlite3_column_bytes(statement, column)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    default:
        return QVariant();
    }
}
} // namespace

namespace {
std::atomic<quint64> g_connectionsOpened{0};

// The library's process-wide settings, set while the program loads, before any thread can use
// it. Its count of the memory it holds takes one global lock around every allocation and
// release; the program never reads that count, and without it two database files on two
// workers no longer wait on each other for each row they allocate.
const bool g_bibliothequeConfiguree = [] {
    return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
}();

// Virtual machine steps between two looks at the running task: often enough that a cancelled
// read stops within a fraction of a millisecond, rarely enough to cost nothing measurable.
constexpr int kPasEntreVerificationsAbandon = 200;

// Stops the statement when the worker's task running it was cancelled or is out of time.
int interrompreTacheAbandonnee(void*) {
    return DatabaseWorker::abandonTacheCourante() ? 1 : 0;
}
} // namespace

DatabaseConnection::DatabaseConnection(const QString& path) : m_path(path), m_serial(++g_connectionsOpened) {
    ouvrirUnlocked();
}

void DatabaseConnection::ouvrirUnlocked() {
    Q_UNUSED(g_bibliothequeConfiguree);
    m_niveauSynchronisation = -1;
    const QByteArray encoded = m_path.toUtf8();
    const int rc = sqlite3_open_v2(encoded.constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
        if (m_db) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
        throw DatabaseException(
            QStringLiteral("Impossible d’ouvrir la base de données %1 : %2").arg(m_path, detail), rc);
    }
    sqlite3_extended_result_codes(m_db, 1);
    // A second process (a backup tool, a test) may hold the file briefly.
    sqlite3_busy_timeout(m_db, 5000);
    TexteRecherche::enregistrerFonctionsSql(m_db);
    sqlite3_progress_handler(m_db, kPasEntreVerificationsAbandon, &interrompreTacheAbandonnee, nullptr);
}

void DatabaseConnection::sousMaintenance(const std::function<void()>& travail,
                                         const std::function<void(DatabaseExecutor&)>& configurer) {
    checkNotInsideOwnTransaction();
    std::unique_lock lock(m_mutex);
    m_maintenanceOwner.store(std::this_thread::get_id());
    if (m_db) {
        clearStatementCache();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    std::exception_ptr echec;
    try {
        travail();
    } catch (...) {
        echec = std::current_exception();
    }
    try {
        // The file may be another one now: what was read of the old one must not pass for it.
        m_serial = ++g_connectionsOpened;
        ouvrirUnlocked();
        m_maintenanceOwner.store(std::thread::id{});
        m_transactionOwner.store(std::this_thread::get_id());
        TransactionExecutor executeur(*this);
        try {
            configurer(executeur);
        } catch (...) {
            executeur.invalidate();
            m_transactionOwner.store(std::thread::id{});
            throw;
        }
        executeur.invalidate();
        m_transactionOwner.store(std::thread::id{});
    } catch (...) {
        m_transactionOwner.store(std::thread::id{});
        if (m_db) {
            clearStatementCache();
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
        if (!echec) {
            echec = std::current_exception();
        }
    }
    m_maintenanceOwner.store(std::thread::id{});
    lock.unlock();
    if (echec) {
        std::rethrow_exception(echec);
    }
}

void DatabaseConnection::avecPoignee(const std::function<void(sqlite3*)>& action) {
    checkNotInsideOwnTransaction();
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        throw DatabaseException(QStringLiteral("La base de données est fermée."));
    }
    // The action may change any setting of the handle.
    m_niveauSynchronisation = -1;
    action(m_db);
}

void DatabaseConnection::executerPragmaUnlocked(const char* sql) {
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        throwError(QStringLiteral("Échec de l’instruction SQL"), rc);
    }
}

void DatabaseConnection::executerSansAttendreLeDisque(const QString& sql, const QVariantList& arguments) {
    DatabaseWorker::verifierHorsThreadUi(sql);
    checkNotInsideOwnTransaction();
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        throw DatabaseException(QStringLiteral("La base de données est fermée."));
    }
    if (m_niveauSynchronisation < 0) {
        sqlite3_stmt* lecture = nullptr;
        int niveau = -1;
        if (sqlite3_prepare_v2(m_db, "PRAGMA synchronous", -1, &lecture, nullptr) == SQLITE_OK &&
            sqlite3_step(lecture) == SQLITE_ROW) {
            niveau = sqlite3_column_int(lecture, 0);
        }
        sqlite3_finalize(lecture);
        if (niveau < 0 || niveau > 3) {
            throwError(QStringLiteral("Niveau de synchronisation illisible"), sqlite3_errcode(m_db));
        }
        m_niveauSynchronisation = niveau;
    }
    // NORMAL, not OFF: in write-ahead-log mode the commit does not wait, while a checkpoint it
    // may run still waits before the log is reused.
    static const char* const retours[] = {"PRAGMA synchronous = 0", "PRAGMA synchronous = 1",
                                          "PRAGMA synchronous = 2", "PRAGMA synchronous = 3"};
    const bool abaisser = m_niveauSynchronisation > 1;
    if (abaisser) {
        executerPragmaUnlocked(retours[1]);
    }
    std::exception_ptr echec;
    try {
        runUnlocked(sql, arguments, Mode::Execute);
    } catch (...) {
        echec = std::current_exception();
    }
    if (abaisser) {
        // The known level stays what the file's commits must wait with: should putting it back
        // fail, the next call puts it back again.
        try {
            executerPragmaUnlocked(retours[m_niveauSynchronisation]);
        } catch (...) {
            if (!echec) {
                echec = std::current_exception();
            }
        }
    }
    if (echec) {
        std::rethrow_exception(echec);
    }
}

void DatabaseConnection::cederAuxAppelsEnAttente(std::chrono::microseconds limite) const {
    if (m_mutex.enAttente() == 0) {
        return;
    }
    // The lock is free here. A waiter, woken by the release, needs a moment to take it; and a
    // sale is a run of statements, each taking the lock anew: taking it back after the first
    // would make the sale wait again at each of the others. So the holder stays away until
    // nobody has waited for, nor taken, the lock for a moment.
    using Horloge = std::chrono::steady_clock;
    constexpr auto calme = std::chrono::milliseconds(1);
    const auto fin = Horloge::now() + limite;
    quint64 prises = m_mutex.prises();
    auto dernierMouvement = Horloge::now();
    while (true) {
        const auto maintenant = Horloge::now();
        if (maintenant >= fin) {
            return;
        }
        if (m_mutex.enAttente() > 0 || m_mutex.prises() != prises) {
            prises = m_mutex.prises();
            dernierMouvement = maintenant;
        } else if (maintenant - dernierMouvement >= calme) {
            return;
        }
        std::this_thread::yield();
    }
}

DatabaseConnection::~DatabaseConnection() {
    close();
}

bool DatabaseConnection::isOpen() const {
    if (m_maintenanceOwner.load() == std::this_thread::get_id()) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    return m_db != nullptr;
}

bool DatabaseConnection::isReadOnly() const {
    std::lock_guard lock(m_mutex);
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

void DatabaseConnection::close() {
    checkNotInsideOwnTransaction();
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        return;
    }
    clearStatementCache();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

std::optional<DataVersion> DatabaseConnection::dataVersion() {
    DatabaseWorker::verifierHorsThreadUi(QStringLiteral("data_version"));
    checkNotInsideOwnTransaction();
    std::lock_guard lock(m_mutex);
    if (!m_db) {
        return std::nullopt;
    }
    unsigned int file = 0;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_DATA_VERSION, &file) != SQLITE_OK) {
        return std::nullopt;
    }
    return DataVersion{m_serial, file, static_cast<qint64>(sqlite3_total_changes64(m_db))};
}

int DatabaseConnection::cachedStatementCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_statements.size());
}

void DatabaseConnection::clearStatementCache() {
    for (auto* statement : std::as_const(m_statements)) {
        sqlite3_finalize(statement);
    }
    m_statements.clear();
    m_statementsParAdresse.clear();
}

void DatabaseConnection::checkNotInsideOwnTransaction() const {
    if (m_transactionOwner.load() == std::this_thread::get_id()) {
        // Waiting for the lock here would wait for ourselves: this is a programming error.
        throw DatabaseUsageError(QStringLiteral("Instruction sur la connexion pendant une transaction : "
                                                "utiliser l’exécuteur de la transaction."));
    }
    if (m_maintenanceOwner.load() == std::this_thread::get_id()) {
        throw DatabaseUsageError(
            QStringLiteral("Instruction sur la connexion pendant sa maintenance : le fichier est fermé."));
    }
}

void DatabaseConnection::throwError(const QString& context, int code) const {
    // Read first, before any call that could overwrite it: the SQLite of some systems does
    // not keep the system's error number of a failed commit, while the one the failed sync
    // left is still there when the statement returns.
    const int errnoAuRetour = errno;
    const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
    // A sync or a write refused for want of room comes back as an I/O error: the system's
    // own error number tells the one disk failure a user can mend.
    int effectif = code;
    if (m_db && (code & 0xff) == SQLITE_IOERR) {
        const int garde = sqlite3_system_errno(m_db);
        const int systeme = garde != 0 ? garde : errnoAuRetour;
        if (systeme == ENOSPC
#ifdef EDQUOT
            || systeme == EDQUOT
#endif
        )
            effectif = SQLITE_FULL;
    }
    throw DatabaseException(QStringLiteral("%1 : %2").arg(context, detail), effectif);
}

sqlite3_stmt* DatabaseConnection::prepareUnlocked(const QString& sql, bool& cached) {
    if (!m_db) {
        throw DatabaseException(QStringLiteral("La base de données est fermée."));
    }
    if (const auto it = m_statementsParAdresse.constFind(sql.constData());
        it != m_statementsParAdresse.cend() && it->first == sql) {
        cached = true;
        return it->second;
    }
    if (auto it = m_statements.constFind(sql); it != m_statements.cend()) {
        cached = true;
        return it.value();
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), static_cast<int>(text.size()),
                                      SQLITE_PREPARE_PERSISTENT, &statement, &tail);
    if (rc != SQLITE_OK) {
        throwError(QStringLiteral("Requête SQL invalide"), rc);
    }
    if (!statement) {
        // Only white space or a comment: nothing to run.
        cached = false;
        return nullptr;
    }
    // Statements that change the schema or the transaction state are not worth keeping.
    static const QStringList uncached{QStringLiteral("PRAGMA"), QStringLiteral("CREATE"),
                                      QStringLiteral("ALTER"), QStringLiteral("DROP")};
    const QString head = sql.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
    if (head == QLatin1String("PRAGMA")) {
        m_niveauSynchronisation = -1;
    }
    cached = m_statements.size() < kStatementCacheLimit && !uncached.contains(head);
    if (cached) {
        const auto it = m_statements.insert(sql, statement);
        if (!it.key().isEmpty()) {
            m_statementsParAdresse.insert(it.key().constData(), {it.key(), statement});
        }
    }
    return statement;
}

namespace {
class StatementRowView : public SqlRowView {
public:
    explicit StatementRowView(sqlite3_stmt* statement) : m_statement(statement) {}
    int columnCount() const override { return sqlite3_column_count(m_statement); }
    QVariant value(int column) const override { return columnValue(m_statement, column); }
    bool isNull(int column) const override { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    qint64 integer(int column) const override { return sqlite3_column_int64(m_statement, column); }
    double real(int column) const override { return sqlite3_column_double(m_statement, column); }
    QString text(int column) const override {
        const auto* texte = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return QString::fromUtf8(texte, sqlite3_column_bytes(m_statement, column));
    }
    QByteArrayView utf8(int column) const override {
        const auto* texte = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return QByteArrayView(texte, sqlite3_column_bytes(m_statement, column));
    }

private:
    sqlite3_stmt* m_statement;
};
} // namespace

DatabaseConnection::Outcome DatabaseConnection::runUnlocked(const QString& sql, const QVariantList& arguments,
                                                            Mode mode, const Visitor* visitor) {
    bool cached = false;
    sqlite3_stmt* statement = prepareUnlocked(sql, cached);
    Outcome outcome;
    if (!statement) {
        return outcome;
    }
    // Declared before `release`, so that the texts outlive the bindings that point to them.
    TextesLies textes;
    struct Release {
        sqlite3_stmt* statement;
        bool cached;
        ~Release() {
            if (cached) {
                sqlite3_reset(statement);
                sqlite3_clear_bindings(statement);
            } else {
                sqlite3_finalize(statement);
            }
        }
    } release{statement, cached};

    const int expected = sqlite3_bind_parameter_count(statement);
    if (expected != arguments.size()) {
        throw DatabaseException(
            QStringLiteral("Nombre de paramètres SQL incorrect : %1 attendus, %2 fournis.")
                .arg(expected)
                .arg(arguments.size()));
    }
    for (int i = 0; i < arguments.size(); ++i) {
        bindValue(statement, i + 1, arguments.at(i), textes);
    }
    const int columns = sqlite3_column_count(statement);
    // The columns in key order, a repeated name kept once for its last column (as inserting
    // them one by one would): each row's map is then filled from its end, without searching
    // for where each key goes, which was most of what reading a wide row cost.
    std::vector<std::pair<QString, int>> ordre;
    if (mode == Mode::Query) {
        ordre.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            ordre.emplace_back(QString::fromUtf8(sqlite3_column_name(statement, c)), c);
        }
        std::stable_sort(ordre.begin(), ordre.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<QString, int>> uniques;
        uniques.reserve(ordre.size());
        for (auto& colonne : ordre) {
            if (!uniques.empty() && uniques.back().first == colonne.first) {
                uniques.back().second = colonne.second;
            } else {
                uniques.push_back(std::move(colonne));
            }
        }
        ordre = std::move(uniques);
    }
    while (true) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            if (mode == Mode::Visit && visitor) {
                (*visitor)(StatementRowView(statement));
            } else if (mode == Mode::Query) {
                SqlRow row;
                for (const auto& [name, c] : ordre) {
                    row.insert(row.cend(), name, columnValue(statement, c));
                }
                outcome.rows.append(std::move(row));
            }
            continue;
        }
        if (rc == SQLITE_DONE) {
            break;
        }
        if ((rc & 0xff) == SQLITE_INTERRUPT) {
            // Told apart from a failure: its sender no longer waits for it.
            if (const auto raison = DatabaseWorker::abandonTacheCourante()) {
                throw TacheAbandonneeException(*raison);
            }
        }
        throwError(QStringLiteral("Échec de l’instruction SQL"), rc);
    }
    if (mode == Mode::Insert || mode == Mode::Update) {
        outcome.changes = sqlite3_changes(m_db);
        if (mode == Mode::Insert) {
            outcome.rowId = outcome.changes > 0 ? sqlite3_last_insert_rowid(m_db) : 0;
        }
    }
    return outcome;
}

DatabaseConnection::Outcome DatabaseConnection::runOnBareConnection(const QString& sql,
                                                                    const QVariantList& arguments, Mode mode,
                                                                    const Visitor* visitor) {
    DatabaseWorker::verifierHorsThreadUi(sql);
    checkNotInsideOwnTransaction();
    std::lock_guard lock(m_mutex);
    return runUnlocked(sql, arguments, mode, visitor);
}

void DatabaseConnection::execute(const QString& sql, const QVariantList& arguments) {
    runOnBareConnection(sql, arguments, Mode::Execute);
}

SqlRows DatabaseConnection::rawQuery(const QString& sql, const QVariantList& arguments) {
    return runOnBareConnection(sql, arguments, Mode::Query).rows;
}

void DatabaseConnection::rawQueryEach(const QString& sql, const QVariantList& arguments,
                                      const std::function<void(const SqlRowView&)>& visitor) {
    runOnBareConnection(sql, arguments, Mode::Visit, &visitor);
}

qint64 DatabaseConnection::rawInsert(const QString& sql, const QVariantList& arguments) {
    return runOnBareConnection(sql, arguments, Mode::Insert).rowId;
}

int DatabaseConnection::rawUpdate(const QString& sql, const QVariantList& arguments) {
    return runOnBareConnection(sql, arguments, Mode::Update).changes;
}

// In the order of TransactionMode.
const QString& DatabaseConnection::debutTransaction(TransactionMode mode) {
    static const std::array<QString, 3> debuts{QStringLiteral("BEGIN IMMEDIATE"),
                                               QStringLiteral("BEGIN EXCLUSIVE"),
                                               QStringLiteral("BEGIN DEFERRED")};
    return debuts.at(static_cast<std::size_t>(mode));
}

const QString& DatabaseConnection::libelleTransaction(TransactionMode mode) {
    static const std::array<QString, 3> libelles = [] {
        std::array<QString, 3> l;
        for (std::size_t i = 0; i < l.size(); ++i)
            l.at(i) = debutTransaction(static_cast<TransactionMode>(i)) + QStringLiteral(" (transaction)");
        return l;
    }();
    return libelles.at(static_cast<std::size_t>(mode));
}

void DatabaseConnection::beginUnlocked(TransactionMode mode) {
    runUnlocked(debutTransaction(mode), {}, Mode::Execute);
}

void DatabaseConnection::commitUnlocked() {
    try {
        runUnlocked(QStringLiteral("COMMIT"), {}, Mode::Execute);
    } catch (const DatabaseException& echec) {
        // A deferred constraint refuses the commit outright: nothing is stored.
        if (echec.isConstraintViolation())
            throw;
        // Said apart from a failure of the transaction's own statements: the rows may be
        // stored all the same.
        throw CommitEchoueException(echec.message(), echec.code());
    }
}

void DatabaseConnection::rollbackUnlocked() noexcept {
    if (m_db && sqlite3_get_autocommit(m_db) == 0) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void TransactionExecutor::checkValid() const {
    if (!m_valid) {
        throw DatabaseUsageError(QStringLiteral("Transaction terminée : son exécuteur ne peut plus servir."));
    }
}

void TransactionExecutor::execute(const QString& sql, const QVariantList& arguments) {
    checkValid();
    m_connection.runUnlocked(sql, arguments, DatabaseConnection::Mode::Execute);
}

SqlRows TransactionExecutor::rawQuery(const QString& sql, const QVariantList& arguments) {
    checkValid();
    return m_connection.runUnlocked(sql, arguments, DatabaseConnection::Mode::Query).rows;
}

void TransactionExecutor::rawQueryEach(const QString& sql, const QVariantList& arguments,
                                       const std::function<void(const SqlRowView&)>& visitor) {
    checkValid();
    m_connection.runUnlocked(sql, arguments, DatabaseConnection::Mode::Visit, &visitor);
}

qint64 TransactionExecutor::rawInsert(const QString& sql, const QVariantList& arguments) {
    checkValid();
    return m_connection.runUnlocked(sql, arguments, DatabaseConnection::Mode::Insert).rowId;
}

int TransactionExecutor::rawUpdate(const QString& sql, const QVariantList& arguments) {
    checkValid();
    return m_connection.runUnlocked(sql, arguments, DatabaseConnection::Mode::Update).changes;
}

} // namespace zelvan
