#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <functional>
#include <memory>
#include <optional>

class QSslServer;
class QSslSocket;

namespace zelvan::test {

// A self-signed RSA-2048 certificate for 127.0.0.1, made with OpenSSL as the principal device
// makes its own. `expire` makes one whose validity ended yesterday.
struct CertificatLan {
    QSslCertificate certificat;
    QSslKey cle;
    // Upper-case hexadecimal SHA-256 of the DER.
    QByteArray empreinte;

    static CertificatLan fabriquer(bool expire = false);
    // Made once per run: the one the tests pin, another, and an expired one.
    static const CertificatLan& principal();
    static const CertificatLan& autre();
    static const CertificatLan& expire();
};

// One request as the server read it.
struct RequeteRecue {
    QByteArray methode;
    QByteArray chemin;
    QMap<QByteArray, QByteArray> entetes; // names in lower case
    QByteArray corps;
};

// What the server does with a request.
struct Scenario {
    enum class Mode {
        normal,
        // Sends the head, then nothing more, connection kept open.
        silenceApresTete,
        // Reads the request and never answers.
        silence,
        // Sends the head then the body in pieces of `morceau` bytes every `pauseMs`.
        goutteAGoutte,
        // Resets the connection once the request is read.
        reinitialiser,
    };

    Scenario() = default;
    // A Content-Length other than the body's (none: the body's; -1: no length, the body runs
    // until the connection closes).
    Scenario(int statut_, QByteArray corps_ = {}, QList<QPair<QByteArray, QByteArray>> entetes_ = {},
             Mode mode_ = Mode::normal, qint64 morceau_ = 64 * 1024, int pauseMs_ = 0,
             std::optional<qint64> longueurAnnoncee_ = std::nullopt)
        : statut(statut_), corps(std::move(corps_)), entetes(std::move(entetes_)), mode(mode_),
          morceau(morceau_), pauseMs(pauseMs_), longueurAnnoncee(longueurAnnoncee_) {}

    int statut = 200;
    QByteArray corps;
    QList<QPair<QByteArray, QByteArray>> entetes;
    Mode mode = Mode::normal;
    qint64 morceau = 64 * 1024;
    int pauseMs = 0;
    std::optional<qint64> longueurAnnoncee;
};

// An HTTPS server on 127.0.0.1 (a free port) over real TLS with a given certificate: it reads
// HTTP/1.1 requests (Content-Length bodies, kept-alive connections) and answers each with what
// the test's function says. It counts the handshakes begun and the bytes received after them,
// so that a test can tell that nothing of a request left the client.
class ServeurLanScripte : public QObject {
    Q_OBJECT
public:
    explicit ServeurLanScripte(const CertificatLan& certificat = CertificatLan::principal());
    ~ServeurLanScripte() override;

    void repondre(std::function<Scenario(const RequeteRecue&)> script) { m_script = std::move(script); }
    quint16 port() const;
    // "https://127.0.0.1:<port>"
    QString endpoint() const;

    // Resets every open connection at once, as a server that went away between two requests.
    void couperConnexions();

    int poigneesDeMainCommencees() const { return m_poignees; }
    int connexionsChiffrees() const { return m_chiffrees; }
    qint64 octetsRecus() const { return m_octetsRecus; }
    const QList<RequeteRecue>& requetes() const { return m_requetes; }

private:
    void accueillir();
    void lire(QSslSocket* socket);
    void servir(QSslSocket* socket, const RequeteRecue& requete);

    std::unique_ptr<QSslServer> m_serveur;
    std::function<Scenario(const RequeteRecue&)> m_script;
    int m_poignees = 0;
    int m_chiffrees = 0;
    qint64 m_octetsRecus = 0;
    QList<RequeteRecue> m_requetes;
};

// The body of a reply of the synchronisation routes for the given server.
QByteArray enveloppeSync(const QByteArray& serverId, const QByteArray& membres = {});
// The body of a reply of the join routes.
QByteArray enveloppeJoin(const QByteArray& membres = {});

} // namespace zelvan::test
