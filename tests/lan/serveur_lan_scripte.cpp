/*
 * Builds throwaway TLS identities with OpenSSL and runs a small HTTPS server whose answers, delays
 * and breaks are chosen by a test's function. A connection goes from the handshake to accueillir,
 * which hands its bytes to lire; lire cuts them into requests, records each one and passes it to
 * servir, which asks the script for a Scenario and plays it. Bytes of an unfinished request stay
 * on the socket as a property, so several connections never mix. Everything runs on signals and
 * timers, so the thread that owns the server must keep its event loop turning.
 */
#include "lan/serveur_lan_scripte.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <QCryptographicHash>

namespace zelvan::test {

namespace {

// One deleter for the three OpenSSL types, so that each unique_ptr releases its object with the
// matching free function.
struct Liberer {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};

// Copies the bytes out, since the pointer given by BIO_get_mem_data belongs to the BIO and dies
// with it.
QByteArray texteBio(BIO* bio) {
    char* donnees = nullptr;
    const long taille = BIO_get_mem_data(bio, &donnees);
    return QByteArray(donnees, static_cast<int>(taille));
}

// The certificate is passed as both issuer and subject because it signs itself. X509_add_ext
// stores a copy, so the extension made here is still ours to free.
void extension(X509* c, int nid, const char* valeur) {
    X509V3_CTX contexte;
    X509V3_set_ctx_nodb(&contexte);
    X509V3_set_ctx(&contexte, c, c, nullptr, nullptr, 0);
    X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &contexte, nid, valeur);
    X509_add_ext(c, e, -1);
    X509_EXTENSION_free(e);
}

QByteArray raison(int statut) {
    return statut == 200 ? QByteArray("OK") : QByteArray("Error");
}

} // namespace

// Fills the certificate, signs it, then carries it and its key to Qt as PEM text. With `expire`
// the validity runs from ten days ago to one day ago; otherwise it runs from an hour ago, which
// tolerates a small clock difference, to 825 days ahead.
CertificatLan CertificatLan::fabriquer(bool expire) {
    std::unique_ptr<EVP_PKEY, Liberer> cle(EVP_RSA_gen(2048));
    std::unique_ptr<X509, Liberer> c(X509_new());
    // Shared by all calls and raised before use, so certificates made in one run have different
    // serial numbers, the first being 101, although they share the same subject.
    static long serie = 100;
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    X509_set_version(c.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.get()), ++serie);
    X509_gmtime_adj(X509_getm_notBefore(c.get()), expire ? -86400L * 10 : -3600);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), expire ? -86400L : 86400L * 825);
    X509_set_pubkey(c.get(), cle.get());
    X509_NAME* sujet = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(sujet, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Poste principal"), -1, -1, 0);
    X509_set_issuer_name(c.get(), sujet);
    extension(c.get(), NID_subject_alt_name, "IP:127.0.0.1");
    // The signature covers all the fields set above, so it comes last; a later change would make
    // it invalid.
    X509_sign(c.get(), cle.get(), EVP_sha256());

    std::unique_ptr<BIO, Liberer> bioC(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bioC.get(), c.get());
    std::unique_ptr<BIO, Liberer> bioK(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bioK.get(), cle.get(), nullptr, nullptr, 0, nullptr, nullptr);
    CertificatLan resultat;
    resultat.certificat = QSslCertificate(texteBio(bioC.get()));
    resultat.cle = QSslKey(texteBio(bioK.get()), QSsl::Rsa);
    resultat.empreinte =
        QCryptographicHash::hash(resultat.certificat.toDer(), QCryptographicHash::Sha256).toHex().toUpper();
    return resultat;
}

const CertificatLan& CertificatLan::principal() {
    // Built on the first call and kept, so each caller sees the same key and fingerprint and the
    // cost of generating an RSA key is paid once.
    static const CertificatLan c = fabriquer();
    return c;
}
const CertificatLan& CertificatLan::autre() {
    static const CertificatLan c = fabriquer();
    return c;
}
const CertificatLan& CertificatLan::expire() {
    static const CertificatLan c = fabriquer(true);
    return c;
}

ServeurLanScripte::ServeurLanScripte(const CertificatLan& certificat)
    : m_serveur(std::make_unique<QSslServer>()) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificat.certificat);
    configuration.setPrivateKey(certificat.cle);
    // The server asks nothing of its clients: they authenticate with their bearer credential.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_serveur->setSslConfiguration(configuration);
    // Counted when a handshake starts, whatever its outcome, while m_chiffrees grows only for
    // connections handed over by accueillir. A client that refuses the certificate therefore
    // raises the first count and not the second.
    connect(m_serveur.get(), &QSslServer::startedEncryptionHandshake, this, [this] { ++m_poignees; });
    connect(m_serveur.get(), &QTcpServer::pendingConnectionAvailable, this, &ServeurLanScripte::accueillir);
    // Port 0 lets the system choose a free port, which port() then reports.
    m_serveur->listen(QHostAddress::LocalHost, 0);
}

// Defined here because the header only declares QSslServer, and unique_ptr needs the full type to
// delete it.
ServeurLanScripte::~ServeurLanScripte() = default;

quint16 ServeurLanScripte::port() const {
    return m_serveur->serverPort();
}

QString ServeurLanScripte::endpoint() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

void ServeurLanScripte::couperConnexions() {
    // accueillir makes each socket a direct child of the server, which is what lets this search
    // find the open connections.
    for (QSslSocket* socket : findChildren<QSslSocket*>(Qt::FindDirectChildrenOnly)) {
        struct linger l {
            1, 0
        };
        ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
        // With a linger of zero the close sends a reset instead of an orderly end. The option has
        // to be set first, while the descriptor is still open.
        socket->abort();
    }
}

void ServeurLanScripte::accueillir() {
    while (m_serveur->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_serveur->nextPendingConnection());
        if (!socket)
            continue;
        ++m_chiffrees;
        socket->setParent(this);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { lire(socket); });
        // Bytes may have arrived before readyRead was connected, and no new signal would announce
        // them, so they are read at once.
        lire(socket);
    }
}

// Adds the new bytes to what the socket had left over and serves every complete request in it, so
// requests sent back to back are answered in order. A head or body still incomplete waits for the
// next readyRead.
void ServeurLanScripte::lire(QSslSocket* socket) {
    const QByteArray neuf = socket->readAll();
    m_octetsRecus += neuf.size();
    QByteArray tampon = socket->property("tampon").toByteArray() + neuf;
    for (;;) {
        const qsizetype fin = tampon.indexOf("\r\n\r\n");
        if (fin < 0)
            break;
        RequeteRecue requete;
        const QList<QByteArray> lignes = tampon.left(fin).split('\n');
        const QList<QByteArray> premiere = lignes.value(0).trimmed().split(' ');
        requete.methode = premiere.value(0);
        requete.chemin = premiere.value(1);
        for (qsizetype i = 1; i < lignes.size(); ++i) {
            const qsizetype deux = lignes[i].indexOf(':');
            // A line without a colon, or with nothing before it, is dropped.
            if (deux > 0)
                requete.entetes.insert(lignes[i].left(deux).trimmed().toLower(),
                                       lignes[i].mid(deux + 1).trimmed());
        }
        const qint64 longueur = requete.entetes.value("content-length", "0").toLongLong();
        // The 4 is the blank line's "\r\n\r\n". With the head ending at 80 and a body of 10, the
        // request is complete at 94 bytes.
        if (tampon.size() < fin + 4 + longueur)
            break;
        requete.corps = tampon.mid(fin + 4, longueur);
        tampon.remove(0, fin + 4 + longueur);
        // Recorded before it is served, so the script already finds the current request in
        // requetes().
        m_requetes.append(requete);
        servir(socket, requete);
    }
    socket->setProperty("tampon", tampon);
}

void ServeurLanScripte::servir(QSslSocket* socket, const RequeteRecue& requete) {
    // Without a script each request gets a 404 carrying an empty join envelope.
    const Scenario s = m_script ? m_script(requete) : Scenario{404, enveloppeJoin()};
    if (s.mode == Scenario::Mode::silence)
        return;
    if (s.mode == Scenario::Mode::reinitialiser) {
        // A linger of zero makes the close a reset.
        struct linger l {
            1, 0
        };
        ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
        socket->abort();
        return;
    }
    QByteArray tete = "HTTP/1.1 " + QByteArray::number(s.statut) + ' ' + raison(s.statut) + "\r\n";
    tete += "Content-Type: application/json; charset=utf-8\r\n";
    // The announced length may differ from the body's on purpose: announcing 100 for a body of 10
    // leaves the client waiting for 90 bytes.
    const qint64 longueur = s.longueurAnnoncee.value_or(s.corps.size());
    if (longueur >= 0)
        tete += "Content-Length: " + QByteArray::number(longueur) + "\r\n";
    else
        tete += "Connection: close\r\n";
    for (const auto& [nom, valeur] : s.entetes)
        tete += nom + ": " + valeur + "\r\n";
    tete += "\r\n";
    socket->write(tete);
    if (s.mode == Scenario::Mode::silenceApresTete)
        return;
    if (s.mode == Scenario::Mode::normal) {
        socket->write(s.corps);
        // Without a length the close marks the end of the body; disconnectFromHost first lets the
        // pending bytes go out.
        if (longueur < 0)
            socket->disconnectFromHost();
        return;
    }
    // Drop by drop, each piece after the previous one's pause.
    auto envoye = std::make_shared<qint64>(0);
    auto suite = std::make_shared<std::function<void()>>();
    // The client may close during a pause and the socket then deletes itself, so it is checked
    // before each piece.
    QPointer<QSslSocket> vivant(socket);
    *suite = [vivant, envoye, s, suite] {
        if (!vivant || vivant->state() != QAbstractSocket::ConnectedState)
            return;
        // Reached one pause after the last piece. The connection closes only if no length was
        // announced; otherwise it stays open for the next request.
        if (*envoye >= s.corps.size()) {
            if (s.longueurAnnoncee == -1)
                vivant->disconnectFromHost();
            return;
        }
        // mid stops at the end of the body: 10 bytes with a `morceau` of 4 go out as 4, 4 and 2.
        // `morceau` must not be 0, or the offset would never advance.
        const QByteArray morceau = s.corps.mid(*envoye, s.morceau);
        *envoye += morceau.size();
        vivant->write(morceau);
        QTimer::singleShot(s.pauseMs, vivant.data(), [suite] { (*suite)(); });
    };
    (*suite)();
}

// `membres` is raw JSON text without outer braces, such as "cursor":"3", and is pasted in
// unescaped, so the caller must supply valid JSON.
QByteArray enveloppeSync(const QByteArray& serverId, const QByteArray& membres) {
    return "{\"schema\":\"ZELVAN_SYNC_RESPONSE\",\"version\":1,\"serverId\":\"" + serverId + "\"" +
           (membres.isEmpty() ? QByteArray() : "," + membres) + "}";
}

QByteArray enveloppeJoin(const QByteArray& membres) {
    return "{\"schema\":\"ZELVAN_LAN_JOIN_RESPONSE\",\"version\":1" +
           (membres.isEmpty() ? QByteArray() : "," + membres) + "}";
}

} // namespace zelvan::test
