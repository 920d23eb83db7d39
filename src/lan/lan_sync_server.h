#pragma once

#include "lan/lan_http_runtime.h"
#include "sync_server/sync_http_handler.h"

#include <QFuture>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QSslServer;

namespace zelvan {

class LanHttpConnection;

enum class LanSyncServerStatus { stopped, starting, active, stopping, error };

class LanSyncServerException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

struct LanServerConfiguration {
    // The textual IPv4 or IPv6 address of one interface; never an any-address.
    QString address;
    // 0 takes a free port (tests and tools).
    quint16 port = 8787;
};

// The routes under "/lan/join/" (pairing). The listener hands each such request over with the
// same exchange as the synchronisation routes: the handler reads the body through it, answers
// through `respond`, and its future ends when it has. A LanHttpFailure that escapes it, or its
// running past the join time limit, is answered by the listener with the failure's own status
// and body. Without one, those paths answer 404.
using LanJoinHandler = std::function<QFuture<void>(std::shared_ptr<SyncHttpExchange>)>;

struct LanSyncServerSetup {
    LanServerConfiguration configuration;
    // The device's certificate chain and private key.
    QSslConfiguration tls;
    SyncHttpHandlerSetup sync;
    LanJoinHandler join;
    // The real clock unless a test gives its own.
    LanClock* clock = nullptr;
    // The standard bounds unless a benchmark gives its own (one that pushes more than a
    // device's minute of requests through one listener); the program never sets them.
    std::optional<LanHttpLimits> limits;
};

// The principal device's HTTPS listener on one explicit address. It lives on the server's
// thread (the caller moves it there before `start`): connections, the HTTP layer and the
// handlers' steps run there; bodies are parsed on a small pool of its own; the server logic
// runs wherever its gateway runs it. `start`, `stop` and `dispose` may be called from any
// thread; their futures end once done on the server's thread.
class LanSyncServer : public QObject {
    Q_OBJECT
public:
    explicit LanSyncServer(LanSyncServerSetup setup);
    ~LanSyncServer() override;

    QFuture<void> start();
    // Stops accepting, then waits for the requests in progress to be answered and drained.
    QFuture<void> stop();
    // `stop`, after which no status is published.
    QFuture<void> dispose();

    LanSyncServerStatus status() const;
    std::optional<QHostAddress> boundAddress() const;
    std::optional<quint16> boundPort() const;
    LanHttpRuntime& runtime() { return m_runtime; }
    // Connections open now, with or without a request in progress.
    int connections() const { return m_connections.load(); }
    const LanServerConfiguration& configuration() const { return m_setup.configuration; }

    // "0.0.0.0" and "::".
    static bool isWildcard(const QHostAddress& address);

    static QString messageAlreadyStarted() { return QStringLiteral("Serveur déjà démarré."); }
    static QString messageInvalidAddress() { return QStringLiteral("Adresse de bind invalide."); }
    static QString messageWildcard() {
        return QStringLiteral("Une adresse wildcard est interdite : choisissez une interface explicite.");
    }

signals:
    void statusChanged(zelvan::LanSyncServerStatus status);

private:
    friend class LanHttpConnection;

    void startHere();
    void stopHere(std::shared_ptr<QPromise<void>> done);
    void setStatus(LanSyncServerStatus status);
    void accept();
    // The per-request work once its line and headers are read.
    void handle(LanHttpConnection* connection);
    void requestEnded();

    LanSyncServerSetup m_setup;
    LanClock& m_clock;
    LanHttpRuntime m_runtime;
    QThreadPool m_parsers;
    std::unique_ptr<QSslServer> m_server;
    int m_activeRequests = 0;
    QList<std::shared_ptr<QPromise<void>>> m_drained;
    bool m_disposed = false;
    std::atomic<int> m_connections{0};
    // Used on the server's thread only.
    QSet<LanHttpConnection*> m_open;
    bool m_stopping = false;

    mutable std::mutex m_mutex;
    LanSyncServerStatus m_status = LanSyncServerStatus::stopped;
    std::optional<QHostAddress> m_boundAddress;
    std::optional<quint16> m_boundPort;
};

// Keeps at most one listener, on the address the application uses now, and runs every start,
// rebind and disposal one after the other, whatever became of the previous one.
class LanSyncServerBindingLifecycle {
public:
    using Factory = std::function<std::shared_ptr<LanSyncServer>()>;

    LanSyncServerBindingLifecycle();
    ~LanSyncServerBindingLifecycle();

    // The listener on `address`: the current one when it already listens there; otherwise
    // `stopDiscovery` is called, the old one disposed of, and a new one from `factory` started.
    QFuture<std::shared_ptr<LanSyncServer>> reconcile(const QString& address,
                                                      std::function<void()> stopDiscovery, Factory factory);
    QFuture<void> dispose();

    std::shared_ptr<LanSyncServer> server() const;

    static QString messageNotOnAddress(const QString& address) {
        return QStringLiteral("Le serveur LAN n’écoute pas sur l’adresse active ") + address +
               QLatin1Char('.');
    }

private:
    std::shared_ptr<LanSyncServer>
    reconcileNow(const QString& address, const std::function<void()>& stopDiscovery, const Factory& factory);

    // One thread, so that the actions run in the order they were asked, each after the last.
    QThreadPool m_serial;
    mutable std::mutex m_mutex;
    std::shared_ptr<LanSyncServer> m_server;
};

} // namespace zelvan
