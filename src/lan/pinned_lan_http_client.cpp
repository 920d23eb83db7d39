/*
 * Sends HTTPS requests to one paired server, recognised by the SHA-256 fingerprint of its
 * certificate and not by an authority, and returns the reply to the caller synchronously.
 * `exchange` chooses between the connection kept from the last request and a new one; `exchangeOn`
 * then runs a local event loop until the HTTP parser has its reply, a fault occurs or a step runs
 * out of time. That loop delivers other events too, so `close` may arrive in the middle of an
 * exchange. The socket, with the host and port it was opened to, is the state shared between
 * exchanges, and all of it belongs to the thread that built the client.
 */
#include "lan/pinned_lan_http_client.h"

#include "core/argument_invalide_error.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <climits>
#include <http_parser.h>

namespace zelvan {

namespace {

QString messageFaute(LanHttpFault fault) {
    switch (fault) {
    case LanHttpFault::timeout:
        return QStringLiteral("Délai de l’échange LAN dépassé.");
    case LanHttpFault::tlsHandshake:
        return QStringLiteral("Poignée de main TLS refusée.");
    case LanHttpFault::socket:
        return QStringLiteral("Connexion LAN impossible.");
    case LanHttpFault::interrupted:
        return QStringLiteral("Connexion LAN interrompue.");
    case LanHttpFault::tooLarge:
        return QStringLiteral("Réponse LAN trop volumineuse.");
    case LanHttpFault::closed:
        return QStringLiteral("Client LAN fermé.");
    }
    return {};
}

// Before the connection was secured, a failure is one of reaching the server.
bool erreurDeConnexion(QAbstractSocket::SocketError erreur) {
    // An error outside this list that comes before the connection is secured, other than a failed
    // handshake, ends as `interrupted` in `fin`.
    switch (erreur) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::UnknownSocketError:
        return true;
    default:
        return false;
    }
}

// The request as it goes on the wire: its line, the Host the URL names, the caller's headers,
// the body's length, then the body.
QByteArray texteDeRequete(const LanHttpRequest& request, const QByteArray& corps) {
    // With host "poste", port 8787, no path and the query "x=1", the target is "/?x=1" and the
    // Host header "poste:8787"; port 443 would be left out.
    QByteArray cible = request.url.path(QUrl::FullyEncoded).toUtf8();
    if (cible.isEmpty())
        cible = "/";
    if (request.url.hasQuery())
        cible += '?' + request.url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray hote = request.url.host(QUrl::FullyEncoded).toUtf8();
    // QUrl gives an IPv6 host without its brackets. They go back on before the port is added,
    // since the port's own colon would otherwise pass this test.
    if (hote.contains(':'))
        hote = '[' + hote + ']';
    const int port = lanEndpointPort(request.url);
    if (port != 443)
        hote += ':' + QByteArray::number(port);
    QByteArray texte;
    texte.reserve(corps.size() + 512);
    texte += request.method + ' ' + cible + " HTTP/1.1\r\nHost: " + hote + "\r\n";
    for (const auto& [nom, valeur] : request.headers)
        texte += nom + ": " + valeur + "\r\n";
    // Written even for an empty body, as 0. The caller's headers must therefore not carry a Host
    // or a Content-Length of their own.
    texte += "Content-Length: " + QByteArray::number(corps.size()) + "\r\n\r\n";
    texte += corps;
    return texte;
}

// The reply as the HTTP parser reads it, with what the exchange decided along the way.
struct LectureReponse {
    http_parser parser{};
    http_parser_settings reglages{};
    qint64 limite = 0;
    // When false, a status outside 200 to 299 ends the reading at the head, and the body is not
    // waited for.
    bool lireRefus = true;
    bool teteRecue = false;
    bool arreteALaTete = false;
    bool fini = false;
    bool tropGros = false;
    int statut = 0;
    QByteArray corps;

    static LectureReponse* de(http_parser* p) { return static_cast<LectureReponse*>(p->data); }

    LectureReponse(qint64 limiteCorps, bool lireLesRefus) : limite(limiteCorps), lireRefus(lireLesRefus) {
        http_parser_init(&parser, HTTP_RESPONSE);
        // The callbacks find their object through this pointer, so it must stay where it was
        // built: copying or moving it would leave them writing to the old one.
        parser.data = this;
        http_parser_settings_init(&reglages);
        reglages.on_headers_complete = [](http_parser* p) {
            LectureReponse& l = *de(p);
            // An interim reply (100 Continue) is not the answer.
            if (p->status_code >= 100 && p->status_code < 200)
                return 0;
            l.teteRecue = true;
            l.statut = static_cast<int>(p->status_code);
            if (!l.lireRefus && (l.statut < 200 || l.statut > 299)) {
                l.arreteALaTete = true;
                // Pausing makes the parser return at once with HPE_PAUSED, which `lire` does not
                // count as an error; the flag set just before tells why it stopped.
                http_parser_pause(p, 1);
                return 0;
            }
            // Refuses an oversized body on its announced length, before reading it. With a limit
            // of 1000, an announced 1000 goes on and 1001 stops. A chunked body, or one that ends
            // with the connection, announces no length and is measured in `on_body`.
            if ((p->flags & F_CONTENTLENGTH) && p->content_length != ULLONG_MAX &&
                p->content_length > static_cast<quint64>(l.limite)) {
                l.tropGros = true;
                http_parser_pause(p, 1);
            }
            return 0;
        };
        reglages.on_body = [](http_parser* p, const char* at, size_t n) {
            LectureReponse& l = *de(p);
            // Tested before the append, so `corps` never grows past the limit: with 900 bytes held
            // and a limit of 1000, a piece of 100 is taken and one of 101 is not.
            if (l.corps.size() + static_cast<qint64>(n) > l.limite) {
                l.tropGros = true;
                http_parser_pause(p, 1);
                return 0;
            }
            l.corps.append(at, static_cast<qsizetype>(n));
            return 0;
        };
        reglages.on_message_complete = [](http_parser* p) {
            LectureReponse& l = *de(p);
            // An interim reply completes as a message too. Without this test it would pass for the
            // answer, with status 0 and no body.
            if (!l.teteRecue)
                return 0;
            l.fini = true;
            http_parser_pause(p, 1);
            return 0;
        };
    }

    // Feeds the bytes received (none: the peer closed); false once they cannot be read as a reply.
    bool lire(const QByteArray& octets) {
        // The outcome is settled and the parser paused; later bytes change nothing.
        if (fini || arreteALaTete || tropGros)
            return true;
        // A length of zero tells http_parser that the connection ended. It completes a body that
        // has no announced end and is an error in the middle of one that has.
        http_parser_execute(&parser, &reglages, octets.isEmpty() ? nullptr : octets.constData(),
                            static_cast<size_t>(octets.size()));
        const http_errno e = HTTP_PARSER_ERRNO(&parser);
        return e == HPE_OK || e == HPE_PAUSED;
    }
};

} // namespace

LanHttpClientFailure::LanHttpClientFailure(LanHttpFault fault)
    : ZelvanException(messageFaute(fault)), m_fault(fault) {}

// Gives the form `certificateFingerprint` produces, so the two compare byte for byte: "ab:cd "
// becomes "ABCD". Spaces inside the text stay, and make its length wrong for
// `createPinnedLanHttpClient`.
QString normalizeFingerprint(const QString& fingerprint) {
    QString texte = fingerprint;
    texte.remove(QLatin1Char(':'));
    return texte.trimmed().toUpper();
}

// The digest covers the whole DER certificate, not just its key: a certificate renewed with the
// same key has another fingerprint, and the pairing no longer matches it.
QByteArray certificateFingerprint(const QSslCertificate& certificate) {
    return QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256).toHex().toUpper();
}

// A URL without a port and one that names 443 give the same result, and so compare as the same
// place.
int lanEndpointPort(const QUrl& endpoint) {
    return endpoint.port(443);
}

std::unique_ptr<PinnedLanHttpClient> createPinnedLanHttpClient(const QString& certificateFingerprintText,
                                                               const QUrl& endpoint) {
    if (!endpoint.isValid() || endpoint.scheme() != QLatin1String("https") || endpoint.host().isEmpty()) {
        throw ArgumentInvalideError(QStringLiteral("Endpoint HTTPS invalide."), QStringLiteral("endpoint"),
                                    endpoint.toString());
    }
    const QString normalise = normalizeFingerprint(certificateFingerprintText);
    // A SHA-256 digest is 32 bytes, hence 64 hexadecimal digits. The digits themselves are not
    // examined: other characters give a client that accepts no certificate.
    if (normalise.size() != 64) {
        throw ArgumentInvalideError(QStringLiteral("Fingerprint SHA-256 invalide."),
                                    QStringLiteral("certificateFingerprint"), certificateFingerprintText);
    }
    return std::make_unique<PinnedLanHttpClient>(normalise.toLatin1(), endpoint.host(),
                                                 lanEndpointPort(endpoint));
}

// Throws unless scheme, host and port are those of the pairing, both sides being https. Path and
// query may differ.
void validatePinnedLanEndpoint(const QUrl& endpoint, const QUrl& pairedEndpoint) {
    const bool accepte = endpoint.scheme() == QLatin1String("https") &&
                         endpoint.scheme() == pairedEndpoint.scheme() && !endpoint.host().isEmpty() &&
                         endpoint.host() == pairedEndpoint.host() &&
                         lanEndpointPort(endpoint) == lanEndpointPort(pairedEndpoint);
    if (!accepte) {
        throw ArgumentInvalideError(QStringLiteral("L’hôte ou le port diffère de l’endpoint LAN associé."),
                                    QStringLiteral("endpoint"), endpoint.toString());
    }
}

void PinnedLanHttpClient::SocketDeleter::operator()(QSslSocket* socket) const {
    // The socket may be the one whose signal is being handled: it goes once that is done.
    socket->abort();
    socket->deleteLater();
}

PinnedLanHttpClient::PinnedLanHttpClient(QByteArray fingerprint, QString host, int port)
    : m_fingerprint(std::move(fingerprint)), m_host(std::move(host)), m_port(port),
      m_ssl(QSslConfiguration::defaultConfiguration()), m_thread(QThread::currentThread()) {
    // No authority at all, the system's included: every certificate comes to `accepts`.
    m_ssl.setCaCertificates({});
    // With no authority to satisfy it, verification reports errors, and the handshake goes on only
    // if the `sslErrors` slot of `exchangeOn` ignores them.
    m_ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
}

PinnedLanHttpClient::~PinnedLanHttpClient() {
    // Taken out of its owner so that the deferred deleter does not run: the socket is deleted at
    // once, with no need of an event loop still running on this thread.
    if (QSslSocket* socket = m_socket.release()) {
        socket->abort();
        delete socket;
    }
}

// The host and port must match as well as the certificate. A null certificate is refused before
// its digest is computed.
bool PinnedLanHttpClient::accepts(const QSslCertificate& certificate, const QString& host, int port) const {
    if (certificate.isNull() || host.compare(m_host, Qt::CaseInsensitive) != 0 || port != m_port)
        return false;
    return certificateFingerprint(certificate) == m_fingerprint;
}

void PinnedLanHttpClient::close() {
    // Set before the connection is dropped: aborting the socket can wake a running exchange, which
    // must then see that the client is closed. Nothing here reopens it.
    m_closed = true;
    dropConnection();
}

void PinnedLanHttpClient::dropConnection() {
    m_socket.reset();
    m_socketHost.clear();
    m_socketPort = 0;
}

LanHttpReply PinnedLanHttpClient::exchange(const LanHttpRequest& request, std::chrono::milliseconds stepLimit,
                                           qint64 bodyLimit) {
    if (m_closed)
        throw LanHttpClientFailure(LanHttpFault::closed);
    Q_ASSERT(QThread::currentThread() == m_thread);
    const QString hote = request.url.host();
    const int port = lanEndpointPort(request.url);
    // The kept-alive connection serves only while it is open to the same place with nothing
    // unasked waiting on it.
    const bool reutilisable = m_socket && m_socket->state() == QAbstractSocket::ConnectedState &&
                              m_socket->isEncrypted() && m_socket->bytesAvailable() == 0 &&
                              m_socketHost == hote && m_socketPort == port;
    if (!reutilisable)
        dropConnection();
    try {
        // Only a reused connection that ended before giving a byte throws StaleConnection, as when
        // the server let an idle one go. The request is then sent once more on a new connection.
        // The server may have received the first copy, so a request must bear being handled twice.
        return exchangeOn(request, hote, port, reutilisable, stepLimit, bodyLimit);
    } catch (const StaleConnection&) {
        dropConnection();
    }
    try {
        return exchangeOn(request, hote, port, false, stepLimit, bodyLimit);
    } catch (const StaleConnection&) {
        // A new connection is never marked stale, so this keeps the internal exception from
        // leaving the class should that change.
        dropConnection();
        throw LanHttpClientFailure(LanHttpFault::interrupted);
    }
}

LanHttpReply PinnedLanHttpClient::exchangeOn(const LanHttpRequest& request, const QString& hote, int port,
                                             bool reutilisee, std::chrono::milliseconds stepLimit,
                                             qint64 bodyLimit) {
    if (!m_socket) {
        m_socket = Socket(new QSslSocket);
        m_socket->setSslConfiguration(m_ssl);
        // The principal device is on the local network: a proxy set for the internet would
        // only stand between the two, or fail to reach it.
        m_socket->setProxy(QNetworkProxy::NoProxy);
        m_socketHost = hote;
        m_socketPort = port;
    }
    QSslSocket* socket = m_socket.get();
    const QByteArray corps = request.body.value_or(QByteArray());

    QEventLoop boucle;
    QTimer minuteur;
    minuteur.setSingleShot(true);
    // The limit applies to each step: securing the connection, waiting for the head, reading the
    // body. With 5 s, a new connection may take about 15 s in all, and about 20 s when a kept one
    // first proves stale.
    const int delai = static_cast<int>(stepLimit.count());
    std::optional<LanHttpFault> faute;
    bool securise = reutilisee;
    bool perimee = false;
    bool rienRecu = true;
    LectureReponse lecture(bodyLimit, request.readBodyOfRefusal);

    // True once the outcome is known. The slots test it because one event can bring several
    // signals, and those after the first must not alter the result.
    const auto termine = [&] {
        return faute || perimee || lecture.fini || lecture.arreteALaTete || lecture.tropGros;
    };
    const auto arreter = [&](LanHttpFault f) {
        // The first fault is the cause; those that follow are often its consequences.
        if (!faute)
            faute = f;
        boucle.quit();
    };
    const auto lire = [&] {
        if (termine())
            return;
        const QByteArray octets = socket->readAll();
        // An empty array must not reach `lecture.lire`, which would take it for the end of the
        // connection.
        if (octets.isEmpty())
            return;
        rienRecu = false;
        const bool avaitTete = lecture.teteRecue;
        if (!lecture.lire(octets))
            return arreter(LanHttpFault::interrupted);
        // Each step has its own time: the body's begins with the head.
        if (!avaitTete && lecture.teteRecue)
            minuteur.start(delai);
        if (termine())
            boucle.quit();
    };
    const auto envoyer = [&] {
        securise = true;
        socket->write(texteDeRequete(request, corps));
        minuteur.start(delai);
    };
    // The connection ended, closed by the peer or broken.
    const auto fin = [&](QAbstractSocket::SocketError erreur) {
        if (termine())
            return;
        // The peer may send its reply and close straight away, so what is still buffered is read
        // before the end is judged.
        lire();
        if (termine())
            return;
        // The order of the cases matters. A reused connection that gave nothing is stale whatever
        // the error. A handshake failure is named before the general connection errors. An end
        // after the head is good only if the parser accepts it as the end of the body.
        if (reutilisee && rienRecu)
            perimee = true;
        else if (erreur == QAbstractSocket::SslHandshakeFailedError)
            faute = LanHttpFault::tlsHandshake;
        else if (!securise && erreurDeConnexion(erreur))
            faute = LanHttpFault::socket;
        else if (securise && lecture.teteRecue && lecture.lire({}) && lecture.fini)
            ; // a body that runs until the connection closes
        else
            faute = LanHttpFault::interrupted;
        boucle.quit();
    };

    QObject::connect(&minuteur, &QTimer::timeout, &boucle, [&] { arreter(LanHttpFault::timeout); });
    QObject::connect(socket, &QSslSocket::sslErrors, &boucle, [&](const QList<QSslError>& erreurs) {
        // The socket may not hold the peer's certificate yet at this point; the first one found
        // among the errors then stands in for it.
        QSslCertificate certificat = socket->peerCertificate();
        for (qsizetype i = 0; certificat.isNull() && i < erreurs.size(); ++i)
            certificat = erreurs.at(i).certificate();
        if (accepts(certificat, hote, port))
            socket->ignoreSslErrors(erreurs);
        // Otherwise the handshake fails on its own and no byte of the request leaves.
    });
    QObject::connect(socket, &QSslSocket::encrypted, &boucle, [&] {
        // The decision again on the secured connection: nothing is sent to another
        // certificate, whatever path the handshake took.
        if (!accepts(socket->peerCertificate(), hote, port))
            return arreter(LanHttpFault::tlsHandshake);
        envoyer();
    });
    QObject::connect(socket, &QIODevice::readyRead, &boucle, lire);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, &boucle, fin);
    QObject::connect(socket, &QAbstractSocket::disconnected, &boucle,
                     [&] { fin(QAbstractSocket::RemoteHostClosedError); });
    // A `close` while still connecting may bring no `disconnected` signal; the socket's deferred
    // deletion then ends the loop. The pointer is cleared so that nothing below uses it.
    QObject::connect(socket, &QObject::destroyed, &boucle, [&] {
        socket = nullptr;
        arreter(LanHttpFault::closed);
    });

    minuteur.start(delai);
    // A kept connection had its certificate accepted when it was secured, so the request goes out
    // at once.
    if (reutilisee) {
        envoyer();
    } else {
        // The request leaves as one segment, without waiting on the acknowledgement of the
        // previous one.
        QObject::connect(socket, &QAbstractSocket::connected, &boucle,
                         [&] { socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
        socket->connectToHostEncrypted(hote, static_cast<quint16>(port));
    }
    // A signal may already have come during the calls above. Its `quit` has no effect on a loop
    // that is not running yet, and `exec` would then wait for an event that has passed.
    if (!termine())
        boucle.exec();
    minuteur.stop();
    // The slots refer to this call's local variables, while the socket may be kept for the next
    // exchange. Cut here, they also stay silent when `dropConnection` aborts the socket.
    if (socket)
        QObject::disconnect(socket, nullptr, &boucle, nullptr);

    // Looked at before `perimee`: closing a reused connection can look like a stale one, and must
    // not lead to a second attempt.
    if (m_closed || !socket) {
        dropConnection();
        throw LanHttpClientFailure(LanHttpFault::closed);
    }
    if (perimee)
        throw StaleConnection{};
    if (faute || lecture.tropGros || lecture.arreteALaTete) {
        // A failed exchange, or one left at its head, drops its connection: it is never reused.
        dropConnection();
        if (faute)
            throw LanHttpClientFailure(*faute);
        if (lecture.tropGros)
            throw LanHttpClientFailure(LanHttpFault::tooLarge);
        // A refusal left at its head is a reply, not a failure: the caller gets its status with an
        // empty body.
        return {lecture.statut, {}};
    }
    // The connection is kept if the reply's HTTP version and Connection header allow it and the
    // socket is still open. A body that ran until the close rules it out.
    if (!http_should_keep_alive(&lecture.parser) || socket->state() != QAbstractSocket::ConnectedState)
        dropConnection();
    return {lecture.statut, std::move(lecture.corps)};
}

} // namespace zelvan
