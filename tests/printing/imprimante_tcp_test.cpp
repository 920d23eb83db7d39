/*
 * Prints through real sockets on the loopback address, to check the network connector together
 * with the engine. The first two tests use a Qt server on the test's own event loop, which runs
 * while the test waits for its result. The last one uses a plain socket reader on a separate
 * thread, slow enough to make a send outlast its wait several times. A result only tells that the
 * sender is done, so the tests wait for the receiving side to see the close before they compare
 * bytes.
 */
#include "fixture_impression.h"
#include "printing/fabrique_connecteurs_systeme.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// The engine with this machine's connectors, towards printers on 127.0.0.1.
class ImpressionTcpTest : public ImpressionTest {
protected:
    ImprimanteService reel{base.helper(), autour.reglages, autorisations, autour.autour.contexte,
                           horloge,       systeme,         delaisCourts()};

    // Turns the callback into a return value by running the event loop for up to 30 seconds.
    // Without an answer it records a failure and returns a cancelled result whose text says so,
    // which spares the caller an empty optional.
    ResultatImpression imprimerReel(const QByteArray& octets, int port) {
        std::optional<ResultatImpression> resultat;
        reel.imprimerTicket(octets, imprimanteReseau(QStringLiteral("tcp"), QStringLiteral("Caisse"), port),
                            kUtiliser, [&](const ResultatImpression& r) { resultat = r; });
        EXPECT_TRUE(attendre([&] { return resultat.has_value(); }, 30000));
        return resultat.value_or(
            ResultatImpression{StatutImpression::annulee, QStringLiteral("(no answer)")});
    }

    FabriqueConnecteursSysteme systeme;
};

// A printer that takes its bytes slowly: a few kilobytes at a time with a pause between
// reads, on a thread of its own, until the sender closes.
class LecteurLent {
public:
    // Port 0 lets the system pick a free port, which getsockname reads back after the bind. The
    // socket listens before the thread starts, so a sender may connect as soon as the constructor
    // returns.
    LecteurLent() {
        m_ecoute = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in adresse{};
        adresse.sin_family = AF_INET;
        adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_ecoute, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse);
        ::listen(m_ecoute, 1);
        socklen_t taille = sizeof adresse;
        ::getsockname(m_ecoute, reinterpret_cast<sockaddr*>(&adresse), &taille);
        m_port = ntohs(adresse.sin_port);
        m_fil = std::thread([this] {
            const int client = ::accept(m_ecoute, nullptr, nullptr);
            QByteArray tampon(64 * 1024, '\0');
            for (;;) {
                const ssize_t lus = ::read(client, tampon.data(), tampon.size());
                // Zero means that the sender closed, a negative value an error. A failed accept
                // ends here too, since reading from descriptor -1 fails.
                if (lus <= 0) {
                    break;
                }
                m_recus.append(tampon.constData(), lus);
                // This pause sets the pace: at most 64 KiB are taken every 8 ms.
                std::this_thread::sleep_for(std::chrono::milliseconds(8));
            }
            ::close(client);
            // Set after the last append. The atomic store makes the bytes visible to a thread that
            // has read true from fini().
            m_fini = true;
        });
    }
    // The shutdown wakes a thread still blocked in accept, and the descriptor is closed only once
    // the thread has ended.
    ~LecteurLent() {
        ::shutdown(m_ecoute, SHUT_RDWR);
        if (m_fil.joinable()) {
            m_fil.join();
        }
        ::close(m_ecoute);
    }
    int port() const { return m_port; }
    bool fini() const { return m_fini; }
    // No lock protects these bytes, so read them only after fini() has returned true.
    const QByteArray& recus() const { return m_recus; }

private:
    int m_ecoute = -1;
    int m_port = 0;
    std::thread m_fil;
    QByteArray m_recus;
    std::atomic<bool> m_fini{false};
};

// Counts through all 256 byte values again and again, so null, newline and control bytes are sent
// too and a lost or altered byte shows.
QByteArray ticketDe(qsizetype taille) {
    QByteArray octets;
    for (qsizetype i = 0; i < taille; ++i) {
        octets.append(static_cast<char>(i % 256));
    }
    return octets;
}

} // namespace

TEST_F(ImpressionTcpTest, TheBytesReachTheListenerUnchanged) {
    QTcpServer serveur;
    ASSERT_TRUE(serveur.listen(QHostAddress::LocalHost));
    QByteArray recus;
    bool ferme = false;
    QObject::connect(&serveur, &QTcpServer::newConnection, &serveur, [&] {
        QTcpSocket* client = serveur.nextPendingConnection();
        // client is captured by value because the local pointer is gone once the connection
        // handler returns.
        QObject::connect(client, &QTcpSocket::readyRead, client, [&, client] { recus += client->readAll(); });
        QObject::connect(client, &QTcpSocket::disconnected, client, [&] { ferme = true; });
    });
    const QByteArray ticket = ticketDe(2048);
    const ResultatImpression r = imprimerReel(ticket, serveur.serverPort());
    EXPECT_EQ(r.statut, StatutImpression::succes);
    EXPECT_EQ(r.message, QStringLiteral("Ticket imprimé avec succès."));
    // The result may come before the last bytes were read here, so the comparison waits for the
    // disconnection.
    ASSERT_TRUE(attendre([&] { return ferme; }));
    EXPECT_EQ(recus, ticket);
    EXPECT_FALSE(reel.impressionEnCours());
}

TEST_F(ImpressionTcpTest, AClosedPortCannotBeConnectedTo) {
    quint16 port = 0;
    {
        // Listening for a moment yields a port that was free, and leaving the scope closes it, so
        // nothing answers there.
        QTcpServer libre;
        ASSERT_TRUE(libre.listen(QHostAddress::LocalHost));
        port = libre.serverPort();
    }
    const ResultatImpression r = imprimerReel(QByteArray("ticket"), port);
    EXPECT_EQ(r.statut, StatutImpression::connexionImpossible);
    EXPECT_EQ(r.message, QStringLiteral("Impossible de se connecter à l’imprimante."));
    EXPECT_FALSE(reel.impressionEnCours());
}

TEST_F(ImpressionTcpTest, ASlowReaderThatKeepsTakingBytesIsNoTimeOut) {
    // A long label run on a slow network printer: the stream takes several send waits to
    // go, but the printer keeps taking bytes all along.
    DelaisImpression delais = delaisCourts();
    delais.envoi = 1000;
    // A service of its own is needed because reel was built with the short delays.
    ImprimanteService lent(base.helper(), autour.reglages, autorisations, autour.autour.contexte, horloge,
                           systeme, delais);
    LecteurLent lecteur;
    // 48 MiB at 64 KiB per read is at least 768 reads, and 768 x 8 ms is about 6.1 s, well over
    // three waits of 1 s.
    const QByteArray flux = ticketDe(48 * 1024 * 1024);
    QElapsedTimer duree;
    duree.start();
    std::optional<ResultatImpression> r;
    lent.imprimerTicket(flux,
                        imprimanteReseau(QStringLiteral("tcp"), QStringLiteral("Caisse"), lecteur.port()),
                        kUtiliser, [&](const ResultatImpression& resultat) { r = resultat; });
    ASSERT_TRUE(attendre([&] { return r.has_value(); }, 60000));
    const qint64 ecoule = duree.elapsed();
    EXPECT_EQ(r->statut, StatutImpression::succes)
        << r->message.toStdString() << " after " << ecoule << " ms";
    // Without this bound a fast send would pass without showing anything about the wait.
    EXPECT_GT(ecoule, 3 * delais.envoi);
    ASSERT_TRUE(attendre([&] { return lecteur.fini(); }, 60000));
    EXPECT_EQ(lecteur.recus().size(), flux.size());
    // A plain boolean keeps a failure from printing both 48 MiB arrays.
    EXPECT_TRUE(lecteur.recus() == flux);
}
