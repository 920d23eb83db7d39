/*
 * Makes a throwaway certificate chain with OpenSSL and serves canned replies over TLS on the
 * loopback address. The constructor loads the shared certificates and listens; accueillir then
 * takes each connection, lire gathers the request until its blank line and looks the path up, and
 * envoyer sends the body piece by piece. Everything after the constructor is driven by signals and
 * timers, so the thread's event loop must run for a client to be answered. A connection carries
 * one request, and its progress is kept in properties of the socket.
 */
#include "support/serveur_https_local.h"

#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace zelvan::test {

namespace {

// One deleter for the three OpenSSL types: the overload is chosen by the pointer's type.
struct Liberer {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};

std::unique_ptr<EVP_PKEY, Liberer> nouvelleCle() {
    return std::unique_ptr<EVP_PKEY, Liberer>(EVP_EC_gen("P-256"));
}

// The issuer and subject go into the context for extensions that refer to them. X509_add_ext
// stores a copy, so the extension made here is freed afterwards.
void ajouterExtension(X509* certificat, X509* emetteur, int nid, const char* valeur) {
    X509V3_CTX contexte;
    X509V3_set_ctx_nodb(&contexte);
    X509V3_set_ctx(&contexte, emetteur, certificat, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &contexte, nid, valeur);
    X509_add_ext(certificat, extension, -1);
    X509_EXTENSION_free(extension);
}

// With a null `emetteur` and `cleEmetteur` the certificate names itself as issuer and is signed
// with its own key, which makes the root authority.
std::unique_ptr<X509, Liberer> certificat(EVP_PKEY* cle, const char* nom, long serie, X509* emetteur,
                                          EVP_PKEY* cleEmetteur, bool autorite) {
    std::unique_ptr<X509, Liberer> c(X509_new());
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(c.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serie);
    // Starts an hour in the past, so that a certificate made just now is already valid.
    X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), 86400L * 2);
    X509_set_pubkey(c.get(), cle);
    X509_NAME* sujet = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(sujet, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(nom), -1, -1,
                               0);
    X509_set_issuer_name(c.get(), emetteur ? X509_get_subject_name(emetteur) : sujet);
    X509* signataire = emetteur ? emetteur : c.get();
    if (autorite) {
        ajouterExtension(c.get(), signataire, NID_basic_constraints, "critical,CA:TRUE");
        ajouterExtension(c.get(), signataire, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ajouterExtension(c.get(), signataire, NID_basic_constraints, "critical,CA:FALSE");
        // Clients connect by address, so the name to match is an IP entry rather than a DNS one.
        ajouterExtension(c.get(), signataire, NID_subject_alt_name, "IP:127.0.0.1");
        ajouterExtension(c.get(), signataire, NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last because the signature covers the fields and extensions set above; a later
    // change would invalidate it.
    X509_sign(c.get(), cleEmetteur ? cleEmetteur : cle, EVP_sha256());
    return c;
}

QByteArray pem(X509* c) {
    std::unique_ptr<BIO, Liberer> bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), c);
    char* donnees = nullptr;
    // `donnees` points into the BIO's own buffer, so the bytes are copied into the QByteArray
    // before the BIO is freed.
    const long taille = BIO_get_mem_data(bio.get(), &donnees);
    return QByteArray(donnees, static_cast<int>(taille));
}

QByteArray pem(EVP_PKEY* cle) {
    std::unique_ptr<BIO, Liberer> bio(BIO_new(BIO_s_mem()));
    // No cipher is given, so the key is written unencrypted and QSslKey reads it without a
    // passphrase.
    PEM_write_bio_PrivateKey(bio.get(), cle, nullptr, nullptr, 0, nullptr, nullptr);
    char* donnees = nullptr;
    const long taille = BIO_get_mem_data(bio.get(), &donnees);
    return QByteArray(donnees, static_cast<int>(taille));
}

QByteArray raison(int statut) {
    switch (statut) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

} // namespace

const CertificatsDeTest& CertificatsDeTest::partages() {
    // Built on the first call and kept until the process ends, so servers in the same run share
    // one authority. Its private key is dropped when the lambda returns.
    static const CertificatsDeTest certificats = [] {
        auto cleCa = nouvelleCle();
        auto ca = certificat(cleCa.get(), "Autorite de test", 1, nullptr, nullptr, true);
        auto cleServeur = nouvelleCle();
        auto serveur = certificat(cleServeur.get(), "127.0.0.1", 2, ca.get(), cleCa.get(), false);
        CertificatsDeTest resultat;
        resultat.ca = QSslCertificate(pem(ca.get()));
        resultat.serveur = QSslCertificate(pem(serveur.get()));
        resultat.cleServeur = QSslKey(pem(cleServeur.get()), QSsl::Ec);
        return resultat;
    }();
    return certificats;
}

QSslConfiguration CertificatsDeTest::configurationClient() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({ca});
    return configuration;
}

ServeurHttpsLocal::ServeurHttpsLocal() : m_serveur(std::make_unique<QSslServer>()) {
    const CertificatsDeTest& certificats = CertificatsDeTest::partages();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificats.serveur);
    configuration.setPrivateKey(certificats.cleServeur);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_serveur->setSslConfiguration(configuration);
    // This signal comes once the socket is in the pending queue, where accueillir looks for it.
    connect(m_serveur.get(), &QTcpServer::pendingConnectionAvailable, this, &ServeurHttpsLocal::accueillir);
    m_serveur->listen(QHostAddress::LocalHost, 0);
}

ServeurHttpsLocal::~ServeurHttpsLocal() = default;

quint16 ServeurHttpsLocal::port() const {
    return m_serveur->serverPort();
}

QString ServeurHttpsLocal::hote() const {
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

// Setting a path again replaces the entry for later requests; a reply already leaving holds its
// own shared pointer and finishes with the old one.
void ServeurHttpsLocal::repondre(const QByteArray& chemin, Reponse reponse) {
    m_reponses.insert(chemin, std::make_shared<Reponse>(std::move(reponse)));
}

void ServeurHttpsLocal::accueillir() {
    while (m_serveur->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_serveur->nextPendingConnection());
        if (!socket) {
            continue;
        }
        socket->setParent(this);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { lire(socket); });
        // Bytes that arrived before readyRead was connected would raise no new signal, so they are
        // read at once.
        lire(socket);
    }
}

void ServeurHttpsLocal::lire(QSslSocket* socket) {
    if (socket->property("servie").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray tampon = socket->property("tampon").toByteArray() + socket->readAll();
    socket->setProperty("tampon", tampon);
    // A request may come in fragments: after "GET /a HT" nothing is answered, and the buffer waits
    // for the rest.
    if (!tampon.contains("\r\n\r\n")) {
        return;
    }
    socket->setProperty("servie", true);
    // "GET /a HTTP/1.1" gives "/a". The method is ignored, and a query string stays part of the
    // path.
    const QList<QByteArray> ligne = tampon.left(tampon.indexOf("\r\n")).split(' ');
    const QByteArray chemin = ligne.value(1);
    // Counted before the lookup, so requests answered by 404 or by silence count too.
    m_requetes[chemin] += 1;
    std::shared_ptr<Reponse> reponse = m_reponses.value(chemin);
    if (!reponse) {
        reponse = std::make_shared<Reponse>();
        reponse->statut = 404;
        reponse->corps = "absent";
    }
    if (reponse->silence) {
        return;
    }
    QByteArray tete =
        "HTTP/1.1 " + QByteArray::number(reponse->statut) + ' ' + raison(reponse->statut) + "\r\n";
    // Announces the whole body even when morceauxAvantSilence will stop it early, so the client is
    // left waiting for the remainder.
    tete += "Content-Length: " + QByteArray::number(reponse->corps.size()) + "\r\n";
    tete += "Connection: close\r\n";
    for (const auto& [nom, valeur] : reponse->entetes) {
        tete += nom + ": " + valeur + "\r\n";
    }
    tete += "\r\n";
    socket->write(tete);
    auto envoye = std::make_shared<qint64>(0);
    auto indice = std::make_shared<int>(0);
    envoyer(socket, reponse, envoye, indice);
}

// Sends one piece and arranges the next call. A body of 150000 bytes with the default size leaves
// as 65536, 65536 and 18928; the fourth call finds everything sent and closes the connection.
void ServeurHttpsLocal::envoyer(QSslSocket* socket, std::shared_ptr<Reponse> reponse,
                                std::shared_ptr<qint64> envoye, std::shared_ptr<int> indice) {
    if (*envoye >= reponse->corps.size()) {
        socket->disconnectFromHost();
        return;
    }
    // Checked after the end of the body: a two-piece body with a limit of 2 still closes normally.
    // A limit of 0 sends the headers alone, and a negative one never applies.
    if (reponse->morceauxAvantSilence >= 0 && *indice >= reponse->morceauxAvantSilence) {
        return;
    }
    if (reponse->avantMorceau) {
        reponse->avantMorceau(*indice);
    }
    const QByteArray morceau = reponse->corps.mid(*envoye, reponse->tailleMorceau);
    *envoye += morceau.size();
    *indice += 1;
    // Becomes null if the socket is deleted before the next piece is due.
    QPointer<QSslSocket> vivant(socket);
    auto suite = [this, vivant, reponse, envoye, indice] {
        if (vivant) {
            envoyer(vivant, reponse, envoye, indice);
        }
    };
    socket->write(morceau);
    // The next piece waits until this one has gone, so that the client sees it arrive alone.
    auto connexion = std::make_shared<QMetaObject::Connection>();
    *connexion =
        connect(socket, &QSslSocket::encryptedBytesWritten, this, [socket, connexion, suite, reponse] {
            if (socket->encryptedBytesToWrite() > 0 || socket->bytesToWrite() > 0) {
                return;
            }
            // Each piece makes its own connection; left in place, this one would fire again for
            // the next piece and send twice.
            disconnect(*connexion);
            if (reponse->pauseMs > 0) {
                QTimer::singleShot(reponse->pauseMs, socket, suite);
            } else {
                // Even without a pause the next piece goes through the event loop, not from inside
                // the socket's signal. With the socket as context, the timer is dropped if it
                // dies.
                QTimer::singleShot(0, socket, suite);
            }
        });
}

} // namespace zelvan::test
