#include "lan/pinned_lan_http_client.h"

#include "core/argument_invalide_error.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QThread>
#include <QTimer>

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

// A status the server answered, as QNetworkReply reports it through an error code (400
// comes as an invalid operation, 409 as a content conflict, 5xx as server errors).
bool erreurDeStatutHttp(QNetworkReply::NetworkError erreur) {
    return erreur >= QNetworkReply::ContentAccessDenied && erreur != QNetworkReply::ProtocolFailure;
}

// Before the connection was secured, a failure is one of reaching the server.
bool erreurDeConnexion(QNetworkReply::NetworkError erreur) {
    switch (erreur) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

} // namespace

LanHttpClientFailure::LanHttpClientFailure(LanHttpFault fault)
    : ZelvanException(messageFaute(fault)), m_fault(fault) {}

QString normalizeFingerprint(const QString& fingerprint) {
    QString texte = fingerprint;
    texte.remove(QLatin1Char(':'));
    return texte.trimmed().toUpper();
}

QByteArray certificateFingerprint(const QSslCertificate& certificate) {
    return QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256).toHex().toUpper();
}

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
    if (normalise.size() != 64) {
        throw ArgumentInvalideError(QStringLiteral("Fingerprint SHA-256 invalide."),
                                    QStringLiteral("certificateFingerprint"), certificateFingerprintText);
    }
    return std::make_unique<PinnedLanHttpClient>(normalise.toLatin1(), endpoint.host(),
                                                 lanEndpointPort(endpoint));
}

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

PinnedLanHttpClient::PinnedLanHttpClient(QByteArray fingerprint, QString host, int port)
    : m_fingerprint(std::move(fingerprint)), m_host(std::move(host)), m_port(port),
      m_ssl(QSslConfiguration::defaultConfiguration()), m_manager(std::make_unique<QNetworkAccessManager>()) {
    // No authority at all, the system's included: every certificate comes to `accepts`.
    m_ssl.setCaCertificates({});
    m_ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // The principal device is on the local network: a proxy set for the internet would only
    // stand between the two, or fail to reach it.
    m_manager->setProxy(QNetworkProxy::NoProxy);
    m_manager->setAutoDeleteReplies(false);
}

PinnedLanHttpClient::~PinnedLanHttpClient() = default;

bool PinnedLanHttpClient::accepts(const QSslCertificate& certificate, const QString& host, int port) const {
    if (certificate.isNull() || host.compare(m_host, Qt::CaseInsensitive) != 0 || port != m_port)
        return false;
    return certificateFingerprint(certificate) == m_fingerprint;
}

void PinnedLanHttpClient::close() {
    // The replies are the manager's children: they go with it, their connections shut.
    m_manager.reset();
}

LanHttpReply PinnedLanHttpClient::exchange(const LanHttpRequest& request, std::chrono::milliseconds stepLimit,
                                           qint64 bodyLimit) {
    if (!m_manager)
        throw LanHttpClientFailure(LanHttpFault::closed);
    Q_ASSERT(QThread::currentThread() == m_manager->thread());

    QNetworkRequest requete(request.url);
    requete.setSslConfiguration(m_ssl);
    requete.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    requete.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    requete.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    requete.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto& [nom, valeur] : request.headers)
        requete.setRawHeader(nom, valeur);
    const QByteArray corps = request.body.value_or(QByteArray());
    requete.setHeader(QNetworkRequest::ContentLengthHeader, corps.size());

    QPointer<QNetworkReply> reponse = m_manager->sendCustomRequest(requete, request.method, corps);
    const QString hote = request.url.host();
    const int port = lanEndpointPort(request.url);

    QEventLoop boucle;
    QTimer minuteur;
    minuteur.setSingleShot(true);
    const int delai = static_cast<int>(stepLimit.count());
    std::optional<LanHttpFault> faute;
    bool securise = false;
    bool teteRecue = false;
    bool arreteALaTete = false;
    int statut = 0;
    QByteArray recu;

    auto arreter = [&](LanHttpFault f) {
        if (!faute)
            faute = f;
        if (reponse)
            reponse->abort();
    };
    auto decider = [&](const QSslCertificate& certificat) { return accepts(certificat, hote, port); };

    QObject::connect(&minuteur, &QTimer::timeout, &boucle, [&] { arreter(LanHttpFault::timeout); });
    QObject::connect(reponse.data(), &QNetworkReply::sslErrors, &boucle,
                     [&](const QList<QSslError>& erreurs) {
                         QSslCertificate certificat = reponse->sslConfiguration().peerCertificate();
                         for (qsizetype i = 0; certificat.isNull() && i < erreurs.size(); ++i)
                             certificat = erreurs.at(i).certificate();
                         if (decider(certificat))
                             reponse->ignoreSslErrors(erreurs);
                         // Otherwise the handshake fails on its own and no byte of the request leaves.
                     });
    QObject::connect(reponse.data(), &QNetworkReply::encrypted, &boucle, [&] {
        // The decision again on the secured connection: nothing is sent to another
        // certificate, whatever path the handshake took.
        if (!decider(reponse->sslConfiguration().peerCertificate())) {
            arreter(LanHttpFault::tlsHandshake);
            return;
        }
        securise = true;
        if (!teteRecue)
            minuteur.start(delai);
    });
    QObject::connect(reponse.data(), &QNetworkReply::requestSent, &boucle, [&] {
        securise = true;
        if (!teteRecue)
            minuteur.start(delai);
    });
    QObject::connect(reponse.data(), &QNetworkReply::metaDataChanged, &boucle, [&] {
        const QVariant code = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (teteRecue || !code.isValid())
            return;
        teteRecue = true;
        securise = true;
        statut = code.toInt();
        minuteur.start(delai);
        if (!request.readBodyOfRefusal && (statut < 200 || statut > 299)) {
            arreteALaTete = true;
            reponse->abort();
            return;
        }
        const QVariant longueur = reponse->header(QNetworkRequest::ContentLengthHeader);
        if (longueur.isValid() && longueur.toLongLong() > bodyLimit)
            arreter(LanHttpFault::tooLarge);
    });
    QObject::connect(reponse.data(), &QNetworkReply::readyRead, &boucle, [&] {
        if (arreteALaTete || faute)
            return;
        recu += reponse->readAll();
        if (recu.size() > bodyLimit)
            arreter(LanHttpFault::tooLarge);
    });
    QObject::connect(reponse.data(), &QNetworkReply::finished, &boucle, &QEventLoop::quit);
    QObject::connect(reponse.data(), &QObject::destroyed, &boucle, &QEventLoop::quit);

    minuteur.start(delai);
    if (!reponse->isFinished())
        boucle.exec();
    minuteur.stop();

    if (!reponse)
        throw LanHttpClientFailure(LanHttpFault::closed);
    // The reply goes with this scope; an aborted one has dropped its connection.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> garde(
        reponse.data(), [](QNetworkReply* r) { r->deleteLater(); });
    if (faute)
        throw LanHttpClientFailure(*faute);
    if (arreteALaTete)
        return {statut, {}};

    const QNetworkReply::NetworkError erreur = reponse->error();
    if (erreur == QNetworkReply::NoError || (teteRecue && erreurDeStatutHttp(erreur))) {
        recu += reponse->readAll();
        if (recu.size() > bodyLimit)
            throw LanHttpClientFailure(LanHttpFault::tooLarge);
        return {statut, recu};
    }
    if (erreur == QNetworkReply::SslHandshakeFailedError)
        throw LanHttpClientFailure(LanHttpFault::tlsHandshake);
    if (!securise && erreurDeConnexion(erreur))
        throw LanHttpClientFailure(LanHttpFault::socket);
    if (erreur == QNetworkReply::OperationCanceledError && !m_manager)
        throw LanHttpClientFailure(LanHttpFault::closed);
    throw LanHttpClientFailure(LanHttpFault::interrupted);
}

} // namespace zelvan
