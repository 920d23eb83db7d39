#pragma once

#include "core/zelvan_exception.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

class QSslSocket;
class QThread;

namespace zelvan {

// Why one exchange of the pinned client failed before a reply could be taken.
enum class LanHttpFault {
    // A step (opening, response head, body) passed its limit.
    timeout,
    // The TLS handshake failed: the certificate was refused by the pin, or the handshake broke.
    tlsHandshake,
    // The connection could not be made (refused, unreachable, reset while connecting).
    socket,
    // The connection closed or broke during the exchange.
    interrupted,
    // The reply's body passed the limit the caller gave.
    tooLarge,
    // The client was closed while the exchange ran, or before it.
    closed,
};

// The failure of one exchange. Its message names the fault only: no header, body or address
// of the request, so that nothing secret can leak through it.
class LanHttpClientFailure : public ZelvanException {
public:
    explicit LanHttpClientFailure(LanHttpFault fault);
    LanHttpFault fault() const { return m_fault; }

private:
    LanHttpFault m_fault;
};

struct LanHttpRequest {
    QByteArray method;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    // None: Content-Length 0.
    std::optional<QByteArray> body;
    // Off: a reply outside 200-299 ends at its head, its body left unread.
    bool readBodyOfRefusal = true;
};

struct LanHttpReply {
    int status = 0;
    QByteArray body;
};

// An HTTPS client that trusts no certificate authority: it accepts a connection only at the
// host and port it was built for, and only when the server's certificate is exactly the pinned
// one (SHA-256 of its DER). Expiry, names and self-signature do not count, the pin does: the
// principal device's certificate is self-signed and never renewed.
//
// The client lives on the thread that built it (it owns its one kept-alive connection there),
// and `exchange` waits on that thread in a local event loop: build and use it on the
// synchronisation thread, never on the UI thread. Redirects are never followed: a 3xx is the
// reply. The request is written on the client's own socket, without handing it to another
// thread, and only once the pin has been checked on the secured connection.
class PinnedLanHttpClient {
public:
    PinnedLanHttpClient(QByteArray fingerprint, QString host, int port);
    ~PinnedLanHttpClient();
    PinnedLanHttpClient(const PinnedLanHttpClient&) = delete;
    PinnedLanHttpClient& operator=(const PinnedLanHttpClient&) = delete;

    // One request and its whole reply. Each step (until the connection is secured, until the
    // response head, until the end of the body) has `stepLimit`; a body longer than
    // `bodyLimit` bytes, announced or received, is cut off. Throws LanHttpClientFailure.
    // A failed exchange is aborted, so that its connection is never reused.
    LanHttpReply exchange(const LanHttpRequest& request, std::chrono::milliseconds stepLimit,
                          qint64 bodyLimit);

    // Shuts every open connection, an exchange in progress included; later exchanges fail
    // with `closed`.
    void close();

    const QString& expectedHost() const { return m_host; }
    int expectedPort() const { return m_port; }
    // The configuration every request carries: no authority, the peer verified.
    const QSslConfiguration& sslConfiguration() const { return m_ssl; }

    // The decision on a server certificate met at `host`:`port`.
    bool accepts(const QSslCertificate& certificate, const QString& host, int port) const;

private:
    struct SocketDeleter {
        void operator()(QSslSocket* socket) const;
    };
    using Socket = std::unique_ptr<QSslSocket, SocketDeleter>;

    // Thrown inside `exchange` when a kept-alive connection turns out closed before any byte
    // of the reply came: the request is written once more on a new connection.
    struct StaleConnection {};

    LanHttpReply exchangeOn(const LanHttpRequest& request, const QString& host, int port, bool reused,
                            std::chrono::milliseconds stepLimit, qint64 bodyLimit);
    void dropConnection();

    QByteArray m_fingerprint;
    QString m_host;
    int m_port;
    QSslConfiguration m_ssl;
    QThread* m_thread = nullptr;
    bool m_closed = false;
    // The connection kept alive between exchanges, and where it goes.
    Socket m_socket;
    QString m_socketHost;
    int m_socketPort = 0;
};

// The fingerprint text with every ":" removed, trimmed and in upper case.
QString normalizeFingerprint(const QString& fingerprint);

// The upper-case hexadecimal SHA-256 of the certificate's DER.
QByteArray certificateFingerprint(const QSslCertificate& certificate);

// The port an endpoint names, 443 when it names none.
int lanEndpointPort(const QUrl& endpoint);

// Throws ArgumentInvalideError "Endpoint HTTPS invalide." (argument "endpoint") unless the
// endpoint is https with a host, and "Fingerprint SHA-256 invalide." (argument
// "certificateFingerprint") unless the normalised fingerprint has 64 characters.
std::unique_ptr<PinnedLanHttpClient> createPinnedLanHttpClient(const QString& certificateFingerprint,
                                                               const QUrl& endpoint);

// Throws ArgumentInvalideError "L’hôte ou le port diffère de l’endpoint LAN associé."
// (argument "endpoint") unless the endpoint is https with the scheme, host and port of the
// paired one.
void validatePinnedLanEndpoint(const QUrl& endpoint, const QUrl& pairedEndpoint);

} // namespace zelvan
