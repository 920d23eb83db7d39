#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <functional>
#include <memory>

class QSslServer;
class QSslSocket;

namespace zelvan::test {

// A certificate authority made for one test run and a server certificate for 127.0.0.1 signed
// by it: only a client given `ca` trusts the server, and no other address is named.
struct CertificatsDeTest {
    QSslCertificate ca;
    QSslCertificate serveur;
    QSslKey cleServeur;

    static const CertificatsDeTest& partages();
    // The client side: the test authority as the only one trusted.
    QSslConfiguration configurationClient() const;
    QByteArray caPem() const { return ca.toPem(); }
};

// An HTTPS server on 127.0.0.1 (a free port) that answers each path with what the test set.
class ServeurHttpsLocal : public QObject {
    Q_OBJECT
public:
    struct Reponse {
        int statut = 200;
        QByteArray corps{};
        QList<QPair<QByteArray, QByteArray>> entetes{};
        // Never answer: the request is read and left without a reply.
        bool silence = false;
        // The body leaves in pieces of this size, the next once the previous is written.
        qint64 tailleMorceau = 64 * 1024;
        // Pause before each piece after the first.
        int pauseMs = 0;
        // Called before each piece with its index; a test cancels a download from there.
        std::function<void(int)> avantMorceau{};
        // After this many pieces the server goes silent (keeps the connection open).
        int morceauxAvantSilence = -1;
    };

    ServeurHttpsLocal();
    ~ServeurHttpsLocal() override;

    void repondre(const QByteArray& chemin, Reponse reponse);
    quint16 port() const;
    // "127.0.0.1:<port>"
    QString hote() const;
    int requetes(const QByteArray& chemin) const { return m_requetes.value(chemin); }

private:
    void accueillir();
    void lire(QSslSocket* socket);
    void envoyer(QSslSocket* socket, std::shared_ptr<Reponse> reponse, std::shared_ptr<qint64> envoye,
                 std::shared_ptr<int> indice);

    std::unique_ptr<QSslServer> m_serveur;
    QHash<QByteArray, std::shared_ptr<Reponse>> m_reponses;
    QHash<QByteArray, int> m_requetes;
};

} // namespace zelvan::test
