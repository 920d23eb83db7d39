#pragma once

#include "core/database_exception.h"
#include "core/database_executor.h"
#include "core/database_worker.h"

#include <QHash>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

namespace zelvan {

// Deferred takes no write lock: a read of several statements that must all see one state
// of the file, which also spares each statement its own read lock.
enum class TransactionMode { Immediate, Exclusive, Deferred };

class TransactionExecutor;

// The connection's lock, which counts the threads waiting for it: a holder that takes it
// again and again (an online backup, step after step) can then leave it to them between two
// of its turns, which a bare mutex, retaken at once by the thread that just let it go, never
// does.
class VerrouConnexion {
public:
    void lock() {
        if (try_lock()) {
            return;
        }
        m_enAttente.fetch_add(1, std::memory_order_relaxed);
        m_mutex.lock();
        m_enAttente.fetch_sub(1, std::memory_order_relaxed);
        m_prises.fetch_add(1, std::memory_order_relaxed);
    }
    bool try_lock() {
        const bool prise = m_mutex.try_lock();
        if (prise) {
            m_prises.fetch_add(1, std::memory_order_relaxed);
        }
        return prise;
    }
    void unlock() { m_mutex.unlock(); }
    // How many threads wait for the lock now.
    int enAttente() const { return m_enAttente.load(std::memory_order_relaxed); }
    // How many times the lock was taken.
    quint64 prises() const { return m_prises.load(std::memory_order_relaxed); }

private:
    std::mutex m_mutex;
    std::atomic<int> m_enAttente{0};
    std::atomic<quint64> m_prises{0};
};

// The one SQLite connection of the process. Every statement takes its lock; a
// transaction holds the lock from its BEGIN to its COMMIT or ROLLBACK, so statements
// issued inside it must go through the executor it hands to its action.
class DatabaseConnection : public DatabaseExecutor {
public:
    // Opens (or creates) the file for reading and writing.
    explicit DatabaseConnection(const QString& path);
    ~DatabaseConnection() override;
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    QString path() const { return m_path; }
    bool isOpen() const;
    // True when SQLite could open the file for reading only (a write-protected file or
    // medium): every write would fail later.
    bool isReadOnly() const;
    // Closes the handle; later statements fail with a clear message. Safe to call twice.
    void close();
    // Holds the lock (so waits for a running transaction to end), closes the handle, runs
    // `travail` with the file free, then opens the handle again on the same path and runs
    // `configurer` on it before letting anyone else in. Every other caller, on any thread,
    // waits on the lock and then runs on the reopened file: nobody ever holds a closed
    // connection. When `travail` or the reopening fails the failure is rethrown once the
    // lock is released (a failed reopening leaves the handle closed). A statement issued on
    // this connection from inside `travail` is a programming error and throws.
    void sousMaintenance(const std::function<void()>& travail,
                         const std::function<void(DatabaseExecutor&)>& configurer);
    // Runs `action` on the open handle under the lock (one step of an online backup).
    void avecPoignee(const std::function<void(sqlite3*)>& action);
    // Runs one statement in a commit of its own that does not wait for the disk: the
    // synchronisation level is lowered to NORMAL for it alone, under the lock, and put back
    // before anyone else may commit. In write-ahead-log mode such a commit may be lost to a
    // power cut, never half kept. The statement is prepared once, as the others.
    void executerSansAttendreLeDisque(const QString& sql, const QVariantList& arguments = {});
    // How many threads wait for the connection now, on any of its calls.
    int appelsEnAttente() const { return m_mutex.enAttente(); }
    // Called by a long holder between two of its turns: when others wait, lets them have the
    // connection until they leave it alone for a moment (for at most `limite`), so that it
    // does not take it straight back between two statements of theirs.
    void cederAuxAppelsEnAttente(std::chrono::microseconds limite = std::chrono::milliseconds(100)) const;

    void execute(const QString& sql, const QVariantList& arguments = {}) override;
    SqlRows rawQuery(const QString& sql, const QVariantList& arguments = {}) override;
    void rawQueryEach(const QString& sql, const QVariantList& arguments,
                      const std::function<void(const SqlRowView&)>& visitor) override;
    qint64 rawInsert(const QString& sql, const QVariantList& arguments = {}) override;
    int rawUpdate(const QString& sql, const QVariantList& arguments = {}) override;
    // The pager's data version of the main database with this connection's row changes;
    // nothing once closed.
    std::optional<DataVersion> dataVersion() override;

    // Runs `action(executor)` between BEGIN and COMMIT; rolls back and rethrows when it
    // throws. The action's result is the transaction's result.
    template <typename Action>
    auto transaction(Action&& action, TransactionMode mode = TransactionMode::Immediate)
        -> std::invoke_result_t<Action, DatabaseExecutor&>;

    // Cached prepared statements (bounded); exposed for tests and benchmarks.
    int cachedStatementCount() const;

private:
    friend class TransactionExecutor;
    enum class Mode { Execute, Query, Insert, Update, Visit };
    struct Outcome {
        SqlRows rows;
        qint64 rowId = 0;
        int changes = 0;
    };

    using Visitor = std::function<void(const SqlRowView&)>;
    Outcome runUnlocked(const QString& sql, const QVariantList& arguments, Mode mode,
                        const Visitor* visitor = nullptr);
    Outcome runOnBareConnection(const QString& sql, const QVariantList& arguments, Mode mode,
                                const Visitor* visitor = nullptr);
    void checkNotInsideOwnTransaction() const;
    sqlite3_stmt* prepareUnlocked(const QString& sql, bool& cached);
    void clearStatementCache();
    [[noreturn]] void throwError(const QString& context, int code) const;
    static const QString& debutTransaction(TransactionMode mode);
    // What a refusal on the UI thread names.
    static const QString& libelleTransaction(TransactionMode mode);
    void beginUnlocked(TransactionMode mode);
    void commitUnlocked();
    void rollbackUnlocked() noexcept;
    void ouvrirUnlocked();
    void executerPragmaUnlocked(const char* sql);

    QString m_path;
    // Tells this connection's marks from those of a connection opened later on the same file,
    // and from its own before a maintenance reopened it on a file that may have been replaced.
    quint64 m_serial;
    sqlite3* m_db = nullptr;
    mutable VerrouConnexion m_mutex;
    std::atomic<std::thread::id> m_transactionOwner{};
    std::atomic<std::thread::id> m_maintenanceOwner{};
    QHash<QString, sqlite3_stmt*> m_statements;
    // The synchronisation level the file's commits wait with, read once and forgotten when the
    // handle reopens or a pragma may have changed it (a prepared pragma keeps the value it was
    // prepared with, so it is never cached, and reading it anew costs a preparation); -1 when
    // unknown.
    int m_niveauSynchronisation = -1;
    // The same statements by the address of their cached text: most texts are literals or
    // made once, and come back as that very text, which is then found without hashing it.
    // The text is still compared, which costs less than hashing it.
    QHash<const QChar*, std::pair<QString, sqlite3_stmt*>> m_statementsParAdresse;
};

// The executor handed to a transaction's action; valid only while the action runs.
class TransactionExecutor : public DatabaseExecutor {
public:
    explicit TransactionExecutor(DatabaseConnection& connection) : m_connection(connection) {}

    void execute(const QString& sql, const QVariantList& arguments = {}) override;
    SqlRows rawQuery(const QString& sql, const QVariantList& arguments = {}) override;
    void rawQueryEach(const QString& sql, const QVariantList& arguments,
                      const std::function<void(const SqlRowView&)>& visitor) override;
    qint64 rawInsert(const QString& sql, const QVariantList& arguments = {}) override;
    int rawUpdate(const QString& sql, const QVariantList& arguments = {}) override;

    void invalidate() { m_valid = false; }

private:
    void checkValid() const;

    DatabaseConnection& m_connection;
    bool m_valid = true;
};

template <typename Action>
auto DatabaseConnection::transaction(Action&& action, TransactionMode mode)
    -> std::invoke_result_t<Action, DatabaseExecutor&> {
    using Result = std::invoke_result_t<Action, DatabaseExecutor&>;
    DatabaseWorker::verifierHorsThreadUi(libelleTransaction(mode));
    checkNotInsideOwnTransaction();
    std::unique_lock lock(m_mutex);
    beginUnlocked(mode);
    m_transactionOwner.store(std::this_thread::get_id());
    TransactionExecutor executor(*this);
    auto finish = [&] {
        executor.invalidate();
        m_transactionOwner.store(std::thread::id{});
    };
    try {
        if constexpr (std::is_void_v<Result>) {
            action(static_cast<DatabaseExecutor&>(executor));
            commitUnlocked();
            finish();
        } else {
            Result result = action(static_cast<DatabaseExecutor&>(executor));
            commitUnlocked();
            finish();
            return result;
        }
    } catch (...) {
        rollbackUnlocked();
        finish();
        throw;
    }
}

} // namespace zelvan
