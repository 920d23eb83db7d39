/*
 * Runs a TLS listener and carries each HTTP request from socket bytes to reply. A connection
 * parses the request's head, pauses, and queues handle(), which admits the request, wraps it in an
 * exchange and passes it to the join or the sync handler; the body is read only when the handler
 * asks for it. Once the exchange's work has drained, the slot is given back and the connection
 * reads its next request or closes. stop() waits on the count of active requests, and the
 * lifecycle class at the end replaces the server, one job at a time, when the wanted address
 * changes.
 */
#include "lan/lan_sync_server.h"

#include "lan/lan_http_io.h"
#include "platform/accuse_reception.h"
#include "sync/lan_http_failure.h"
#include "sync_server/lan_json_body.h"

#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>
#include <http_parser.h>

namespace zelvan {

namespace {

using nlohmann::ordered_json;
using Body = std::function<void(std::optional<QByteArray>, std::optional<LanHttpFailure>)>;

// Plain bytes wait in the socket's buffer while a request is authorised: at most this much
// before the peer is made to wait.
constexpr qint64 kReadBuffer = 64 * 1024;

} // namespace

// One TLS connection: reads requests one at a time with the HTTP parser under the layer's
// limits, hands each to the server once its line and headers are read, and writes the reply.
// Lives on the server's thread.
class LanHttpConnection : public QObject {
public:
    // The server is the QObject parent, so a connection is created without a separate owner; it
    // ends through deleteLater() once its socket is gone, or in the server's destructor.
    LanHttpConnection(LanSyncServer& server, QSslSocket* socket)
        : QObject(&server), m_server(server), m_socket(socket) {
        // A pending socket is a child of the listener that accepted it. Taking it over lets
        // stopHere() destroy the listener while this connection still finishes its request.
        m_socket->setParent(this);
        m_socket->setReadBufferSize(kReadBuffer);
        // A reply is one write: it leaves at once, whatever of the previous one is still
        // unacknowledged.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The parser takes plain C function pointers, so the lambdas capture nothing and find the
        // connection through p->data, which resetParser() sets. A nonzero return aborts the parse,
        // except from the headers-complete callback, where 1 has another meaning.
        http_parser_settings_init(&m_settings);
        m_settings.on_message_begin = [](http_parser* p) { return self(p)->messageBegin(); };
        m_settings.on_url = [](http_parser* p, const char* at, size_t n) { return self(p)->url(at, n); };
        m_settings.on_header_field = [](http_parser* p, const char* at, size_t n) {
            return self(p)->headerField(at, n);
        };
        m_settings.on_header_value = [](http_parser* p, const char* at, size_t n) {
            return self(p)->headerValue(at, n);
        };
        m_settings.on_headers_complete = [](http_parser* p) { return self(p)->headersComplete(); };
        m_settings.on_body = [](http_parser* p, const char* at, size_t n) { return self(p)->body(at, n); };
        m_settings.on_message_complete = [](http_parser* p) { return self(p)->messageComplete(); };
        resetParser();
        connect(m_socket, &QIODevice::readyRead, this, &LanHttpConnection::pump);
        connect(m_socket, &QAbstractSocket::disconnected, this, &LanHttpConnection::peerGone);
        armIdle();
        m_server.m_open.insert(this);
        ++m_server.m_connections;
        // Bytes may have arrived before readyRead was connected; without this call they would wait
        // for the next signal.
        pump();
    }

    ~LanHttpConnection() override {
        m_server.m_open.remove(this);
        --m_server.m_connections;
    }

    // The request's line and headers.
    QString method() const { return m_method; }
    QString path() const { return m_path; }
    std::optional<QString> header(const QByteArray& name) const {
        const auto it = m_headers.constFind(name);
        if (it == m_headers.constEnd())
            return std::nullopt;
        return *it;
    }
    const QHash<QByteArray, QString>& headers() const { return m_headers; }
    QString peerAddress() const {
        const QHostAddress a = m_socket ? m_socket->peerAddress() : QHostAddress();
        return a.isNull() ? QStringLiteral("unknown") : a.toString();
    }

    // Reads the body under the path's limit and the body timeout; `done` gets the bytes or the
    // refusal, once.
    void readBody(Body done) {
        const LanHttpLimits& limits = m_server.m_runtime.limits();
        const qsizetype limit = limits.bodyLimit(m_path);
        if (m_declaredLength && *m_declaredLength > static_cast<quint64>(limit))
            return done(std::nullopt, LanHttpFailure(SyncWireError::PayloadTooLarge));
        // The declared length was checked above, and body() checks the running total against this
        // same limit. A refusal above leaves the phase at Waiting, which makes requestEnded()
        // close the connection instead of reading the refused body as a request.
        m_bodyLimit = limit;
        m_bodyDone = std::move(done);
        m_phase = Phase::Body;
        QPointer<LanHttpConnection> me(this);
        // One timer covers the whole body: bytes that arrive do not extend it.
        m_bodyTimer = m_server.m_clock.after(this, limits.bodyTimeout, [me] {
            if (me)
                me->settleBody(LanHttpFailure(SyncWireError::Timeout));
        });
        // The start of the body may already sit in m_pending, read together with the headers, and
        // no new readyRead would announce it.
        pump();
    }

    // Writes one reply; an error reply, or a request that asked for it, closes the connection
    // once the bytes are out (or the flush time has passed).
    void reply(const QByteArray& bytes, bool close) {
        // Set even when the peer has gone and nothing can be written: the request counts as
        // answered either way.
        m_replied = true;
        if (close)
            m_closeAfter = true;
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        m_socket->write(bytes);
        if (m_closeAfter)
            closeGracefully();
    }

    // The request has been answered and its work drained: read the next one, or close.
    void requestEnded() {
        // Cleared first, because closeGracefully() and peerGone() delete the connection only when
        // no request is under way.
        m_inRequest = false;
        // A body left unread would be taken for the next request: such a connection closes.
        const bool bodyLeft = m_phase != Phase::Done;
        // Only a body read to its end leaves the phase at Done with the connection still reusable.
        // A handler that replies without asking for the body therefore ends the connection, even
        // when the request had none.
        if (!m_replied || m_closeAfter || bodyLeft || m_server.m_stopping || !m_socket ||
            m_socket->state() != QAbstractSocket::ConnectedState) {
            closeGracefully();
            return;
        }
        // The order matters: pump() does nothing outside Headers and Body, and the idle timer
        // looks at m_started, which resetParser() clears. pump() comes last, to take up a next
        // request that is already buffered.
        m_phase = Phase::Headers;
        resetParser();
        armIdle();
        pump();
    }

    bool wantsClose() const { return m_closeAfter || m_server.m_stopping; }

    // The listener stops: a connection between requests closes now, one in a request after
    // its reply.
    void serverStopping() {
        m_closeAfter = true;
        if (!m_inRequest && m_phase == Phase::Headers)
            closeGracefully();
    }

private:
    // A request goes Headers, Waiting (head read, handler not yet asking for the body), Body,
    // Done, then back to Headers on a kept connection. Closing is final. pump() feeds the parser
    // only in Headers and Body, so in Waiting and Done the unread bytes stay in the socket and
    // slow the peer down.
    enum class Phase { Headers, Waiting, Body, Done, Closing };

    static LanHttpConnection* self(http_parser* p) { return static_cast<LanHttpConnection*>(p->data); }

    // Clears what belongs to one request. m_pending is left alone, since it may already hold the
    // beginning of the next one, and so are m_phase and m_closeAfter, which their callers manage.
    void resetParser() {
        http_parser_init(&m_parser, HTTP_REQUEST);
        m_parser.data = this;
        m_method.clear();
        m_url.clear();
        m_path.clear();
        m_headers.clear();
        m_field.clear();
        m_value.clear();
        m_valueNext = false;
        m_declaredLength.reset();
        m_contentLengths = 0;
        m_body.clear();
        m_refusal.reset();
        m_replied = false;
        m_started = false;
    }

    // Armed at connection and after each answered request, and not again as bytes arrive, so the
    // idle timeout covers both the silence before a request and the reading of its whole head.
    // headersComplete() cancels it.
    void armIdle() {
        if (m_idleTimer)
            m_idleTimer->cancel();
        QPointer<LanHttpConnection> me(this);
        m_idleTimer = m_server.m_clock.after(this, m_server.m_runtime.limits().idleTimeout, [me] {
            if (!me || me->m_phase != Phase::Headers)
                return;
            // Nothing asked: close quietly; a request begun and not finished in time: 408.
            if (!me->m_started && me->m_pending.isEmpty())
                me->closeGracefully();
            else
                me->refuseRaw(LanHttpFailure(SyncWireError::Timeout));
        });
    }

    void pump() {
        if (!m_socket)
            return;
        // Parses until the phase leaves Headers or Body or the input runs out. For a head and 300
        // body bytes received in one read, the parser pauses after the head and the 300 bytes stay
        // in m_pending until readBody() calls back here.
        while (m_phase == Phase::Headers || m_phase == Phase::Body) {
            if (m_pending.isEmpty()) {
                if (m_socket->bytesAvailable() <= 0) {
                    // A request cut short: its client may be holding the rest until what came
                    // is acknowledged. A request read whole needs nothing: its reply carries
                    // the acknowledgement.
                    if (m_started)
                        accuserReceptionSansDelai(m_socket->socketDescriptor());
                    return;
                }
                m_pending = m_socket->readAll();
            }
            // A length of zero would tell the parser that the stream has ended, hence the
            // emptiness check above.
            const size_t n = http_parser_execute(&m_parser, &m_settings, m_pending.constData(),
                                                 static_cast<size_t>(m_pending.size()));
            m_pending.remove(0, static_cast<qsizetype>(n));
            const http_errno e = HTTP_PARSER_ERRNO(&m_parser);
            if (e == HPE_PAUSED) {
                // headersComplete() and messageComplete() pause the parser to stop it at a
                // boundary. The pause is lifted here at once; the phase they have set is what ends
                // the loop.
                http_parser_pause(&m_parser, 0);
                continue;
            }
            if (e != HPE_OK)
                return parseFailed();
        }
    }

    // A malformed or refused request: during its headers the connection answers 400 at once;
    // during its body the read fails.
    void parseFailed() {
        // A callback that refuses for a particular reason leaves it in m_refusal; a plain syntax
        // error or an overlong line leaves it empty and becomes an invalid payload.
        const LanHttpFailure failure = m_refusal.value_or(LanHttpFailure::invalidPayload());
        if (m_phase == Phase::Body)
            return settleBody(failure);
        refuseRaw(failure);
    }

    // An answer before any handler saw the request.
    void refuseRaw(const LanHttpFailure& failure) {
        if (m_phase == Phase::Closing)
            return;
        bool close = true;
        reply(writeLanResponseBytes(failure.status(), failure.json(), m_server.m_runtime.limits(), close),
              true);
        // reply() returns before closeGracefully() when the socket is no longer connected, so the
        // phase is set here as well, which stops pump() and a second refusal.
        m_phase = Phase::Closing;
    }

    // Ends a body read in failure, from the timeout, a parse error or a lost peer. Whichever comes
    // first moves the phase to Done, and the later ones return at the check, so the callback runs
    // once.
    void settleBody(const LanHttpFailure& failure) {
        if (m_phase != Phase::Body)
            return;
        m_phase = Phase::Done;
        if (m_bodyTimer)
            m_bodyTimer->cancel();
        // The rest of the stream is not read: the connection closes after the reply.
        m_closeAfter = true;
        auto done = std::exchange(m_bodyDone, {});
        done(std::nullopt, failure);
    }

    int messageBegin() {
        m_started = true;
        return 0;
    }

    int url(const char* at, size_t n) {
        // Marks the request as begun, which makes the idle timer answer with a timeout instead of
        // closing quietly.
        m_started = true;
        m_url.append(at, static_cast<qsizetype>(n));
        // The target can come in several pieces, so the accumulated size is measured; the method
        // and the HTTP version are not part of it.
        if (m_url.size() > m_server.m_runtime.limits().maxRequestLine)
            return 1;
        return 0;
    }

    // Stores the header gathered so far under its lower-case name, so lookups have to use lower
    // case. A repeated name replaces the earlier value, which is why Content-Length occurrences
    // are counted separately.
    void commitHeader() {
        if (m_field.isEmpty())
            return;
        const QByteArray name = m_field.toLower();
        if (name == "content-length")
            ++m_contentLengths;
        m_headers.insert(name, QString::fromUtf8(m_value));
        m_field.clear();
        m_value.clear();
    }

    // The parser may cut a name or a value anywhere: "Hos" then "t" are two calls. A name piece
    // that follows a value piece is the sign that the previous header is complete, so that header
    // is stored before the new name is gathered.
    int headerField(const char* at, size_t n) {
        if (m_valueNext) {
            commitHeader();
            m_valueNext = false;
        }
        m_field.append(at, static_cast<qsizetype>(n));
        return lineTooLong() ? 1 : 0;
    }

    int headerValue(const char* at, size_t n) {
        m_valueNext = true;
        m_value.append(at, static_cast<qsizetype>(n));
        return lineTooLong() ? 1 : 0;
    }

    bool lineTooLong() const {
        const LanHttpLimits& limits = m_server.m_runtime.limits();
        // The count covers stored headers, while the one being read is not stored yet. With a
        // maximum of 100, the hundredth passes because 99 are stored, and the first piece of a
        // further one is refused.
        return m_field.size() + m_value.size() > limits.maxHeaderLine ||
               m_headers.size() >= limits.maxHeaders;
    }

    int headersComplete() {
        // No name follows the last header, so it is stored here.
        commitHeader();
        m_method = QString::fromLatin1(http_method_str(static_cast<http_method>(m_parser.method)));
        http_parser_url parsed;
        http_parser_url_init(&parsed);
        // Keeps the path without the query: "/lan/join/start?x=1" has its path at offset 0 with
        // length 15, giving "/lan/join/start". Percent escapes stay as written. A target the
        // parser cannot split is used whole.
        if (http_parser_parse_url(m_url.constData(), static_cast<size_t>(m_url.size()), 0, &parsed) == 0 &&
            (parsed.field_set & (1 << UF_PATH)))
            m_path =
                QString::fromUtf8(m_url.mid(parsed.field_data[UF_PATH].off, parsed.field_data[UF_PATH].len));
        else
            m_path = QString::fromUtf8(m_url);
        // Bodies come with a Content-Length only: a chunked or otherwise encoded body, or two
        // lengths, could be read two ways by two readers.
        if (m_headers.contains("transfer-encoding") || (m_parser.flags & F_CHUNKED) || m_contentLengths > 1) {
            m_refusal = LanHttpFailure::invalidPayload();
            // From this callback, 1 tells the parser to skip the body, not to fail. It then goes
            // straight to messageComplete(), which returns an error because the phase is still
            // Headers, and parseFailed() answers with m_refusal.
            return 1;
        }
        // Without this flag the parser's content_length holds its largest value, not zero, so the
        // length is copied only when the client sent one.
        if (m_parser.flags & F_CONTENTLENGTH)
            m_declaredLength = m_parser.content_length;
        // The parser applies the protocol's defaults: HTTP/1.1 stays open unless the client asks
        // to close, HTTP/1.0 closes unless it asks to stay open.
        const bool keepAlive = http_should_keep_alive(&m_parser) != 0;
        m_closeAfter = !keepAlive;
        m_phase = Phase::Waiting;
        m_inRequest = true;
        if (m_idleTimer)
            m_idleTimer->cancel();
        http_parser_pause(&m_parser, 1);
        QPointer<LanHttpConnection> me(this);
        // Queued because this runs inside http_parser_execute(): a handler that asks for the body
        // at once would reach pump() and enter the same parser again, while m_pending is still
        // being read.
        QMetaObject::invokeMethod(
            this,
            [me] {
                if (me)
                    me->m_server.handle(me);
            },
            Qt::QueuedConnection);
        return 0;
    }

    int body(const char* at, size_t n) {
        if (m_phase != Phase::Body)
            return 1;
        // A total equal to the limit is accepted. With a limit of 1000 and 900 bytes held, a piece
        // of 100 passes and a piece of 101 is refused.
        if (m_body.size() + static_cast<qsizetype>(n) > m_bodyLimit) {
            m_refusal = LanHttpFailure(SyncWireError::PayloadTooLarge);
            return 1;
        }
        m_body.append(at, static_cast<qsizetype>(n));
        return 0;
    }

    int messageComplete() {
        // Reaching the end outside Body means that headersComplete() refused the request; the
        // error makes pump() call parseFailed().
        if (m_phase != Phase::Body)
            return 1;
        m_phase = Phase::Done;
        if (m_bodyTimer)
            m_bodyTimer->cancel();
        // Stops the parser at the end of this message, so that bytes of a following request stay
        // in m_pending until this one is answered.
        http_parser_pause(&m_parser, 1);
        auto done = std::exchange(m_bodyDone, {});
        QByteArray bytes = std::exchange(m_body, {});
        // Queued for the same reason as handle(): the callback starts the handler's further work,
        // which must not run within the parser's call.
        QMetaObject::invokeMethod(
            this, [done, bytes] { done(bytes, std::nullopt); }, Qt::QueuedConnection);
        return 0;
    }

    // Runs when the socket has disconnected, by either side. During a request the object stays
    // alive, and requestEnded() then finds the socket closed and deletes it through
    // closeGracefully().
    void peerGone() {
        if (m_phase == Phase::Body)
            settleBody(LanHttpFailure::invalidPayload());
        m_closeAfter = true;
        if (!m_inRequest)
            deleteLater();
    }

    // May run twice for one connection, once from the reply and again from requestEnded(). The
    // second call is what deletes the object if the socket closed in between.
    void closeGracefully() {
        m_phase = Phase::Closing;
        if (m_idleTimer)
            m_idleTimer->cancel();
        if (!m_socket || m_socket->state() == QAbstractSocket::UnconnectedState) {
            if (!m_inRequest)
                deleteLater();
            return;
        }
        // Bytes already written are still sent before the socket closes. If the peer does not take
        // them within the flush time, abort() drops them; both ways end in the disconnected signal
        // and so in peerGone().
        m_socket->disconnectFromHost();
        QPointer<QSslSocket> socket(m_socket);
        m_server.m_clock.after(this, m_server.m_runtime.limits().flushTimeout, [socket] {
            if (socket && socket->state() != QAbstractSocket::UnconnectedState)
                socket->abort();
        });
    }

    LanSyncServer& m_server;
    QPointer<QSslSocket> m_socket;
    http_parser m_parser{};
    http_parser_settings m_settings{};
    Phase m_phase = Phase::Headers;
    // Bytes taken from the socket that the parser has not consumed yet.
    QByteArray m_pending;
    bool m_started = false;
    // True from the end of the headers until requestEnded(); it holds back deletion while the
    // request is being handled.
    bool m_inRequest = false;
    bool m_replied = false;
    bool m_closeAfter = false;

    QString m_method;
    QByteArray m_url;
    QString m_path;
    QHash<QByteArray, QString> m_headers;
    QByteArray m_field;
    QByteArray m_value;
    // True once a value piece has arrived for the current header, so the next name piece begins a
    // new one.
    bool m_valueNext = false;
    int m_contentLengths = 0;
    std::optional<quint64> m_declaredLength;
    std::optional<LanHttpFailure> m_refusal;

    qsizetype m_bodyLimit = 0;
    QByteArray m_body;
    Body m_bodyDone;
    std::shared_ptr<LanTimer> m_bodyTimer;
    std::shared_ptr<LanTimer> m_idleTimer;
};

namespace {

// One request as the handlers see it, over its connection.
class LanExchange final : public SyncHttpExchange {
public:
    // The method, path and headers are copied, and the connection is held by a QPointer, because a
    // handler can keep the exchange after the connection has been deleted or reset for its next
    // request.
    LanExchange(LanSyncServer& server, LanHttpConnection* connection, LanHttpRuntime& runtime,
                LanClock& clock, QThreadPool& parsers)
        : m_server(server), m_connection(connection), m_runtime(runtime), m_clock(clock), m_parsers(parsers),
          m_method(connection->method()), m_path(connection->path()), m_headers(connection->headers()),
          m_deadline(std::make_shared<LanRequestDeadline>(clock, runtime.limits().requestTimeout)),
          m_work(&server, clock) {}

    QString method() const override { return m_method; }
    QString path() const override { return m_path; }
    std::optional<QString> header(const QByteArray& name) const override {
        const auto it = m_headers.constFind(name);
        if (it == m_headers.constEnd())
            return std::nullopt;
        return *it;
    }
    const LanHttpLimits& limits() const override { return m_runtime.limits(); }
    QObject* context() const override { return &m_server; }
    RequestScope scope() const override { return m_deadline->scope(); }
    void checkDeadline() const override { m_deadline->check(); }

    // Joins two asynchronous steps in one future: the connection gathers the bytes, then
    // parseLanBody() turns them into a document with the help of the thread pool. A failure of
    // either step arrives as the future's exception.
    QFuture<ordered_json> body() override {
        auto promise = std::make_shared<QPromise<ordered_json>>();
        promise->start();
        QFuture<ordered_json> future = promise->future();
        if (!m_connection) {
            promise->setException(std::make_exception_ptr(LanHttpFailure::invalidPayload()));
            promise->finish();
            return future;
        }
        QPointer<LanSyncServer> server(&m_server);
        const QString path = m_path;
        LanClock* clock = &m_clock;
        QThreadPool* parsers = &m_parsers;
        const LanHttpLimits* limits = &m_runtime.limits();
        m_connection->readBody([promise, server, path, clock, parsers, limits](
                                   std::optional<QByteArray> bytes, std::optional<LanHttpFailure> failure) {
            if (failure || !server) {
                promise->setException(
                    std::make_exception_ptr(failure.value_or(LanHttpFailure::invalidPayload())));
                promise->finish();
                return;
            }
            parseLanBody(path, *bytes, server.data(), *parsers, *clock, *limits)
                .then(server.data(),
                      [promise](QFuture<ordered_json> parsed) {
                          try {
                              // Moved on, not copied: the document is the whole body.
                              promise->addResult(LanJsonBody::takeFrom(parsed));
                          } catch (...) {
                              promise->setException(std::current_exception());
                          }
                          // A continuation that takes the future runs for a result or an exception
                          // but is skipped on cancellation, so onCanceled() below has to complete
                          // the promise, or the handler would wait without end.
                          promise->finish();
                      })
                .onCanceled(server.data(), [promise] {
                    promise->setException(std::make_exception_ptr(LanHttpFailure::invalidPayload()));
                    promise->finish();
                });
        });
        return future;
    }

    QFuture<void> work(QFuture<void> operation, std::chrono::milliseconds limit) override {
        return m_work.run(operation, limit, m_deadline);
    }
    QFuture<void> drain() override { return m_work.drain(); }

    void enterDevice(const QString& key) override { m_runtime.enterDevice(key); }
    void leaveDevice(const QString& key) override { m_runtime.leaveDevice(key); }

    void respond(const SyncHttpReply& reply) override {
        // The first reply wins. This lets handle() try a fallback reply after a handler has
        // failed, without knowing whether that handler had already answered.
        if (m_responded)
            return;
        m_responded = true;
        // With no connection left there is nothing to keep open, and the bytes built below are
        // dropped.
        bool close = m_connection ? m_connection->wantsClose() : true;
        QByteArray bytes;
        try {
            bytes = reply.encoded ? writeLanResponseBytes(reply.status, *reply.encoded, limits(), close)
                                  : writeLanResponseBytes(reply.status, reply.body, limits(), close);
        } catch (...) {
            // A body the encoder cannot write (text that is not UTF-8) is the request's fault.
            const LanHttpFailure failure = LanHttpFailure::invalidPayload();
            close = true;
            bytes = writeLanResponseBytes(failure.status(), failure.json(), limits(), close);
        }
        if (m_connection)
            m_connection->reply(bytes, close);
    }
    bool responded() const override { return m_responded; }

private:
    LanSyncServer& m_server;
    QPointer<LanHttpConnection> m_connection;
    LanHttpRuntime& m_runtime;
    LanClock& m_clock;
    QThreadPool& m_parsers;
    QString m_method;
    QString m_path;
    QHash<QByteArray, QString> m_headers;
    std::shared_ptr<LanRequestDeadline> m_deadline;
    LanRequestWork m_work;
    bool m_responded = false;
};

} // namespace

// The clock and the runtime are built from m_setup, not from the moved-from parameter. Members are
// initialised in the order of their declaration, so m_setup has to come before m_clock, and
// m_clock before m_runtime.
LanSyncServer::LanSyncServer(LanSyncServerSetup setup)
    : m_setup(std::move(setup)), m_clock(m_setup.clock ? *m_setup.clock : LanClock::system()),
      m_runtime(m_setup.limits ? *m_setup.limits : LanHttpLimits::standard(), m_clock) {
    m_parsers.setMaxThreadCount(4);
}

LanSyncServer::~LanSyncServer() {
    // Parsing jobs were given references to the clock and to the limits inside m_runtime, so they
    // finish before those members are destroyed.
    m_parsers.waitForDone();
    // The connections reach the server's members as they go: they go before those members do.
    const QSet<LanHttpConnection*> open = m_open;
    // The loop walks a copy because each connection's destructor removes itself from m_open.
    for (LanHttpConnection* connection : open)
        delete connection;
}

bool LanSyncServer::isWildcard(const QHostAddress& address) {
    return address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress(QHostAddress::AnyIPv6) ||
           address == QHostAddress(QHostAddress::Any);
}

// Locked because callers may be on other threads: reconcileNow() asks from its pool thread while
// the server's own thread changes the value.
LanSyncServerStatus LanSyncServer::status() const {
    std::lock_guard verrou(m_mutex);
    return m_status;
}

std::optional<QHostAddress> LanSyncServer::boundAddress() const {
    std::lock_guard verrou(m_mutex);
    return m_boundAddress;
}

std::optional<quint16> LanSyncServer::boundPort() const {
    std::lock_guard verrou(m_mutex);
    return m_boundPort;
}

// The lock is released before the signal, so a slot called directly can read status(), which takes
// the same lock.
void LanSyncServer::setStatus(LanSyncServerStatus status) {
    {
        std::lock_guard verrou(m_mutex);
        m_status = status;
    }
    if (!m_disposed)
        emit statusChanged(status);
}

QFuture<void> LanSyncServer::start() {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    // Runs at once when called on the server's thread and is queued to it otherwise, so a caller
    // that waits on the future from another thread needs this thread's event loop to be running.
    QMetaObject::invokeMethod(this, [this, done] {
        try {
            startHere();
        } catch (...) {
            done->setException(std::current_exception());
        }
        done->finish();
    });
    return future;
}

void LanSyncServer::startHere() {
    const LanSyncServerStatus now = status();
    // Thrown outside the try block below: a second start is refused without turning a running
    // server's status into error.
    if (now != LanSyncServerStatus::stopped && now != LanSyncServerStatus::error)
        throw LanSyncServerException(messageAlreadyStarted());
    setStatus(LanSyncServerStatus::starting);
    try {
        QHostAddress address;
        if (!address.setAddress(m_setup.configuration.address))
            throw LanSyncServerException(messageInvalidAddress());
        // Only the interface the administrator chose: an any-address would open the server on
        // every network the machine is on.
        if (isWildcard(address))
            throw LanSyncServerException(messageWildcard());
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(m_setup.tls);
        server->setHandshakeTimeout(static_cast<int>(m_runtime.limits().idleTimeout.count()));
        connect(server.get(), &QTcpServer::pendingConnectionAvailable, this, &LanSyncServer::accept);
        if (!server->listen(address, m_setup.configuration.port))
            throw LanSyncServerException(server->errorString());
        {
            std::lock_guard verrou(m_mutex);
            // Read back from the listener instead of the configuration: with port 0 the system
            // picks the port, and this is where it becomes known.
            m_boundAddress = server->serverAddress();
            m_boundPort = server->serverPort();
        }
        // Kept only after listen() succeeded; on a failure the local pointer destroys the
        // listener.
        m_server = std::move(server);
    } catch (...) {
        setStatus(LanSyncServerStatus::error);
        throw;
    }
    setStatus(LanSyncServerStatus::active);
}

void LanSyncServer::accept() {
    // Takes everything that waits, not one connection per signal. The null check covers a signal
    // that arrives after stopHere() has released the listener.
    while (m_server && m_server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        new LanHttpConnection(*this, socket);
    }
}

void LanSyncServer::handle(LanHttpConnection* connection) {
    try {
        // A refused request takes no slot and is not counted as active, so this path calls neither
        // m_runtime.leave() nor the server's requestEnded().
        m_runtime.enter(connection->peerAddress());
    } catch (const LanHttpFailure& refusal) {
        bool close = true;
        connection->reply(writeLanResponseBytes(refusal.status(), refusal.json(), m_runtime.limits(), close),
                          true);
        connection->requestEnded();
        return;
    }
    ++m_activeRequests;
    auto exchange = std::make_shared<LanExchange>(*this, connection, m_runtime, m_clock, m_parsers);
    QPointer<LanHttpConnection> conn(connection);
    QFuture<void> handled;
    if (exchange->path().startsWith(QLatin1String("/lan/join/"))) {
        if (!m_setup.join) {
            exchange->respond(
                SyncHttpReply{404, LanHttpFailure(SyncWireError::NotFound).json(), std::nullopt});
            handled = exchange->drain();
        } else {
            QFuture<void> join;
            try {
                join = m_setup.join(exchange);
            } catch (...) {
                // An exception thrown before the handler returned its future is put into one, so
                // both kinds of failure pass through the same continuation below.
                auto p = std::make_shared<QPromise<void>>();
                p->start();
                p->setException(std::current_exception());
                p->finish();
                join = p->future();
            }
            handled =
                exchange->work(join, m_runtime.limits().joinTimeout).then(this, [exchange](QFuture<void> f) {
                    try {
                        f.waitForFinished();
                    } catch (const LanHttpFailure& failure) {
                        exchange->respond(SyncHttpReply{failure.status(), failure.json(), std::nullopt});
                    } catch (...) {
                        const LanHttpFailure failure = LanHttpFailure::invalidPayload();
                        exchange->respond(SyncHttpReply{failure.status(), failure.json(), std::nullopt});
                    }
                });
        }
    } else {
        handled = handleSyncHttpRequest(exchange, m_setup.sync);
    }
    // Whatever the handler did, the request's work drains before its slot is given back.
    auto after = [this, exchange, conn] {
        exchange->drain().then(this, [this, exchange, conn](QFuture<void>) {
            if (!exchange->responded()) {
                const LanHttpFailure failure = LanHttpFailure::invalidPayload();
                exchange->respond(SyncHttpReply{failure.status(), failure.json(), std::nullopt});
            }
            // The order matters: the fallback reply comes first because a connection without a
            // reply closes in its requestEnded(), and the server's own requestEnded() comes last
            // because it may complete a waiting stop().
            m_runtime.leave();
            if (conn)
                conn->requestEnded();
            requestEnded();
        });
    };
    // A cancelled future skips then(), so the same closure is also attached to cancellation;
    // otherwise the slot and the active count would not be given back.
    handled.then(this, [after](QFuture<void>) { after(); }).onCanceled(this, after);
}

void LanSyncServer::requestEnded() {
    if (--m_activeRequests > 0)
        return;
    // Several stop() calls can wait for the same last request. The list is emptied before its
    // promises finish, so a continuation that adds a new one does not disturb the loop.
    const auto drained = std::exchange(m_drained, {});
    for (const auto& promise : drained)
        promise->finish();
}

QFuture<void> LanSyncServer::stop() {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    QMetaObject::invokeMethod(this, [this, done] { stopHere(done); });
    return future;
}

void LanSyncServer::stopHere(std::shared_ptr<QPromise<void>> done) {
    if (status() == LanSyncServerStatus::stopped) {
        done->finish();
        return;
    }
    setStatus(LanSyncServerStatus::stopping);
    {
        std::lock_guard verrou(m_mutex);
        m_boundAddress.reset();
        m_boundPort.reset();
    }
    // Stops accepting; the connections already open finish their exchanges and take no other.
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    m_stopping = true;
    for (LanHttpConnection* connection : QSet<LanHttpConnection*>(m_open))
        connection->serverStopping();
    auto finished = std::make_shared<QPromise<void>>();
    finished->start();
    finished->future().then(this, [this, done](QFuture<void>) {
        // Lowered again so that a later start() serves connections that can be kept open between
        // requests.
        m_stopping = false;
        setStatus(LanSyncServerStatus::stopped);
        done->finish();
    });
    // Only requests are waited for: with none active the stop completes now, even if closing
    // sockets are still flushing.
    if (m_activeRequests > 0)
        m_drained.append(finished);
    else
        finished->finish();
}

QFuture<void> LanSyncServer::dispose() {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    QPointer<LanSyncServer> self(this);
    stop().then(this, [self, done](QFuture<void>) {
        // Raised after the stop has completed, so "stopping" and "stopped" are still announced;
        // status changes after that emit no signal.
        if (self)
            self->m_disposed = true;
        done->finish();
    });
    return future;
}

LanSyncServerBindingLifecycle::LanSyncServerBindingLifecycle() {
    // With a single thread, reconcile and dispose jobs run one after another, so reconcileNow()
    // can examine the server and then replace it without holding the lock throughout.
    m_serial.setMaxThreadCount(1);
}

LanSyncServerBindingLifecycle::~LanSyncServerBindingLifecycle() {
    // Queued jobs use this object, so they finish before its members go. They may themselves be
    // waiting for the server's thread, which therefore has to be free to run.
    m_serial.waitForDone();
}

std::shared_ptr<LanSyncServer> LanSyncServerBindingLifecycle::server() const {
    std::lock_guard verrou(m_mutex);
    return m_server;
}

QFuture<std::shared_ptr<LanSyncServer>>
LanSyncServerBindingLifecycle::reconcile(const QString& address, std::function<void()> stopDiscovery,
                                         Factory factory) {
    auto promise = std::make_shared<QPromise<std::shared_ptr<LanSyncServer>>>();
    promise->start();
    QFuture<std::shared_ptr<LanSyncServer>> future = promise->future();
    m_serial.start(
        [this, promise, address, stopDiscovery = std::move(stopDiscovery), factory = std::move(factory)] {
            try {
                promise->addResult(reconcileNow(address, stopDiscovery, factory));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    return future;
}

std::shared_ptr<LanSyncServer> LanSyncServerBindingLifecycle::reconcileNow(
    const QString& address, const std::function<void()>& stopDiscovery, const Factory& factory) {
    std::shared_ptr<LanSyncServer> current = server();
    QHostAddress wanted;
    wanted.setAddress(address);
    // A stopped server has no bound address and skips this branch; one in error is replaced
    // further down.
    if (current && current->status() != LanSyncServerStatus::error && current->boundAddress() &&
        *current->boundAddress() != wanted) {
        // Discovery announces the old address: it stops before that address goes away.
        if (stopDiscovery)
            stopDiscovery();
        current->dispose().waitForFinished();
        std::lock_guard verrou(m_mutex);
        m_server.reset();
        current.reset();
    }
    // Three outcomes: no server or one in error gets a fresh one, a stopped one is started again,
    // and one already active on the wanted address is returned untouched.
    if (!current || current->status() == LanSyncServerStatus::error) {
        if (current)
            current->dispose().waitForFinished();
        // Runs on the pool thread, which has no event loop. The server's sockets and timers need
        // one, so the factory has to give back a server that belongs to a thread running its loop.
        std::shared_ptr<LanSyncServer> fresh = factory();
        try {
            fresh->start().waitForFinished();
        } catch (...) {
            // waitForFinished() rethrows the start's failure. The fresh server is disposed of and
            // m_server is not changed, so server() does not hand out one that failed to start.
            fresh->dispose().waitForFinished();
            throw;
        }
        std::lock_guard verrou(m_mutex);
        m_server = fresh;
        current = fresh;
    } else if (current->status() == LanSyncServerStatus::stopped) {
        current->start().waitForFinished();
    }
    // The address parameter is only compared; the server listens on the one in its own
    // configuration. This catches a factory, or a restarted server, configured for another
    // address.
    if (!current->boundAddress() || *current->boundAddress() != wanted)
        throw LanSyncServerException(messageNotOnAddress(address));
    return current;
}

QFuture<void> LanSyncServerBindingLifecycle::dispose() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    m_serial.start([this, promise] {
        std::shared_ptr<LanSyncServer> current;
        {
            std::lock_guard verrou(m_mutex);
            // Taken out under the lock and disposed of outside it: server() returns null from here
            // on and does not block while the requests drain.
            current = std::exchange(m_server, {});
        }
        try {
            if (current)
                current->dispose().waitForFinished();
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace zelvan
