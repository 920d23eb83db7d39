/*
 * Provides what a test needs to run a real LanSyncServer over TLS while controlling time and the
 * logic behind it. ServeurLanDeTest places the server on its own thread and wires it to a manual
 * clock, a gateway double and an authenticator double; ClientLan sends it raw bytes, often built
 * by requeteHttp, and parses the replies. The doubles answer with futures that are already
 * finished, except for a push held until liberer is called. The test's thread and the server's may
 * both reach the doubles, so their recorded state sits behind mutexes. Teardown has an order: the
 * held push is released first, then the server is disposed of and deleted on its thread, and that
 * thread stops last.
 */
#pragma once

#include "lan/lan_http_runtime.h"
#include "lan/lan_sync_server.h"
#include "support/attente.h"
#include "support/certificat_auto_signe.h"
#include "sync/synchronisation_remote_gateway.h"
#include "sync_server/sync_http_handler.h"

#include <QFuture>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QSslError>
#include <QSslSocket>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace zelvan::test {

// A clock the test moves: timers fire, on their own thread, only when the test moves past them.
class HorlogeLanManuelle final : public LanClock {
public:
    qint64 nowMs() const override {
        QMutexLocker verrou(&m_mutex);
        return m_ms;
    }
    // Stores an absolute deadline and starts no real timer: a delay of 500 asked for at 1,000,000
    // falls due at 1,000,500. The list and the caller share the returned object, so the caller can
    // cancel it while the clock still holds it.
    std::shared_ptr<LanTimer> after(QObject* context, std::chrono::milliseconds delay,
                                    std::function<void()> action) override {
        auto minuterie = std::make_shared<Minuterie>();
        QMutexLocker verrou(&m_mutex);
        minuterie->echeance = m_ms + delay.count();
        minuterie->contexte = context;
        minuterie->action = std::move(action);
        m_minuteries.append(minuterie);
        return minuterie;
    }
    // Timers set and neither fired nor cancelled.
    int enAttente() const {
        QMutexLocker verrou(&m_mutex);
        int n = 0;
        // Cancelling only raises a flag; the entry stays in the list until its deadline passes, so
        // it has to be left out of the count here.
        for (const auto& m : m_minuteries)
            n += m->annulee.load() ? 0 : 1;
        return n;
    }
    // Moves the time and takes the due timers out under the lock, then posts their actions after
    // releasing it. Actions are queued to the thread of their context and have not necessarily run
    // when this returns. They are posted in the order the timers were set, not by deadline.
    void avancerMs(qint64 ms) {
        QList<std::shared_ptr<Minuterie>> dues;
        {
            QMutexLocker verrou(&m_mutex);
            m_ms += ms;
            for (auto it = m_minuteries.begin(); it != m_minuteries.end();) {
                // The bound is inclusive: a timer of 500 fires when the clock advances by exactly
                // 500.
                if ((*it)->echeance <= m_ms) {
                    dues.append(*it);
                    it = m_minuteries.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const auto& m : dues) {
            // A timer whose context has been destroyed is dropped, since no object is left to run
            // its action on.
            if (!m->annulee.load() && m->contexte)
                QMetaObject::invokeMethod(m->contexte.data(), m->action, Qt::QueuedConnection);
        }
    }

private:
    struct Minuterie final : LanTimer {
        // Takes no lock, hence the atomic flag: cancel may be called on one thread while the test
        // moves the clock on another.
        void cancel() override { annulee.store(true); }
        qint64 echeance = 0;
        QPointer<QObject> contexte;
        std::function<void()> action;
        std::atomic<bool> annulee{false};
    };
    mutable QMutex m_mutex;
    qint64 m_ms = 1'000'000;
    QList<std::shared_ptr<Minuterie>> m_minuteries;
};

// A future that is finished from the start, so a caller gets its value without waiting.
template <typename T> QFuture<T> pret(T valeur) {
    return QtFuture::makeReadyFuture(std::move(valeur));
}

// The server logic as the handler sees it: answers at once from what the test set, records
// what it was asked, and holds a push open when told to.
class PasserelleDeTest final : public SynchronisationRemoteGateway {
public:
    QFuture<SyncServerStatus> status(const SyncAuthContext& context) override {
        QMutexLocker verrou(&mutex);
        contextes.append(context);
        // The failure travels inside the future instead of being thrown at the call. Only status
        // looks at this flag; the other calls still succeed.
        if (echouer)
            return QtFuture::makeExceptionalFuture<SyncServerStatus>(
                std::make_exception_ptr(ZelvanException(QStringLiteral("Token invalide."))));
        SyncServerStatus s;
        s.available = true;
        s.message = QStringLiteral("Serveur prêt.");
        return pret(s);
    }
    // Accepts every event of the batch, acknowledging each by its own id. The batch is recorded
    // before any holding, so a test can inspect it while the reply is still pending.
    QFuture<SyncPushResult> push(const SyncPushBatch& batch) override {
        QMutexLocker verrou(&mutex);
        contextes.append(batch.context);
        lots.append(batch);
        SyncPushResult r;
        for (const auto& e : batch.events)
            r.accepted.append(SyncEventAck{e.eventId, 1, std::nullopt});
        // There is room for one held push: a second one would replace the promise and abandon the
        // first, so call liberer in between. The result is computed now and kept for liberer to
        // deliver.
        if (retenir) {
            promesseRetenue = std::make_shared<QPromise<SyncPushResult>>();
            promesseRetenue->start();
            resultatRetenu = r;
            return promesseRetenue->future();
        }
        return pret(r);
    }
    QFuture<SyncPullResult> pull(const SyncAuthContext& context, const std::optional<QString>& cursor,
                                 std::optional<int> limit) override {
        QMutexLocker verrou(&mutex);
        contextes.append(context);
        // A missing cursor is recorded as "<aucun>" and a missing limit as -1, so a test can tell
        // an absent parameter from one that was sent.
        curseurs.append(cursor.value_or(QStringLiteral("<aucun>")));
        limites.append(limit.value_or(-1));
        SyncPullResult r;
        // The size of the reply is set by the test alone, and `limit` is recorded but not applied.
        // With changementsAuPull at 3 and tailleNom at 4, it holds p-0 to p-2, each named "xxxx",
        // and the cursor "3". Raising either field makes a large body.
        for (int i = 0; i < changementsAuPull; ++i) {
            SyncRemoteChange c;
            c.entityType = QStringLiteral("product");
            c.entityId = QStringLiteral("p-%1").arg(i);
            c.serverVersion = 1;
            c.data.insert(QStringLiteral("nom"), QString(tailleNom, QLatin1Char('x')));
            c.scope = QStringLiteral("establishment");
            r.changes.append(c);
        }
        r.cursor = QString::number(changementsAuPull);
        return pret(r);
    }
    QFuture<SyncBootstrapResult> bootstrap(const SyncAuthContext& context,
                                           const SyncBootstrapPage&) override {
        QMutexLocker verrou(&mutex);
        contextes.append(context);
        return pret(SyncBootstrapResult{true, false});
    }

    // Ends the held push (from the test's thread).
    void liberer() {
        // Does nothing when no push is held, so teardown can call it in every case.
        QMutexLocker verrou(&mutex);
        if (promesseRetenue) {
            promesseRetenue->addResult(resultatRetenu);
            promesseRetenue->finish();
            promesseRetenue.reset();
        }
    }
    // Lets a test wait until the push has really reached the gateway before acting on the server.
    bool retenue() {
        QMutexLocker verrou(&mutex);
        return promesseRetenue != nullptr;
    }

    // Guards the fields below. They are public, so a test that reads or changes them while
    // requests are running must take it too.
    QMutex mutex;
    QList<SyncAuthContext> contextes;
    QList<SyncPushBatch> lots;
    QStringList curseurs;
    QList<int> limites;
    int changementsAuPull = 0;
    int tailleNom = 4;
    bool retenir = false;
    // The server logic fails (a credential without a grant).
    bool echouer = false;
    std::shared_ptr<QPromise<SyncPushResult>> promesseRetenue;
    SyncPushResult resultatRetenu;
};

// Accepts every credential but the revoked one.
class AuthentificateurDeTest final : public LanDeviceAuthenticator {
public:
    QFuture<void> authorise(const QString& credential, const QString& deviceId, qint64 entrepriseId,
                            qint64 etablissementId) override {
        QMutexLocker verrou(&mutex);
        // Recorded before the decision, so refused calls appear as well. The entry reads
        // device/entreprise/etablissement, for instance "poste-2/1/1", and leaves the credential
        // out.
        appels.append(QStringLiteral("%1/%2/%3").arg(deviceId).arg(entrepriseId).arg(etablissementId));
        if (credential == revoque)
            return QtFuture::makeExceptionalFuture(
                std::make_exception_ptr(ZelvanException(QStringLiteral("revoque"))));
        return QtFuture::makeReadyFuture();
    }
    QStringList lesAppels() {
        QMutexLocker verrou(&mutex);
        return appels;
    }
    QMutex mutex;
    QStringList appels;
    QString revoque = QStringLiteral("jeton-revoque");
};

// One reply as read off the socket.
struct ReponseHttp {
    int statut = 0;
    QByteArray ligne;
    QMap<QByteArray, QByteArray> entetes;
    QByteArray corps;
    // True only if the reply announced "Connection: close" and the connection was then seen to end
    // within the wait.
    bool fermee = false;

    // Throws if the body is not valid JSON. code() relies on it and gives an empty string when the
    // object has no "code".
    nlohmann::ordered_json json() const { return nlohmann::ordered_json::parse(corps.toStdString()); }
    std::string code() const { return json().value("code", std::string()); }
};

// A client over TLS that trusts the test certificate alone; it writes bytes as given, so that a
// malformed request reaches the server as it stands.
class ClientLan {
public:
    // `configuration`: the trust of the client, the test certificate's when none is given;
    // `admises`: the handshake errors this client lets pass (each for one certificate).
    explicit ClientLan(quint16 port, std::optional<QSslConfiguration> configuration = std::nullopt,
                       QList<QSslError> admises = {})
        : m_port(port), m_configuration(std::move(configuration)), m_admises(std::move(admises)) {}
    // Starts a new socket each time and succeeds only once the connection is encrypted. The
    // admitted errors are given before connecting because they must be known when the certificate
    // is checked.
    bool connecter() {
        m_socket = std::make_unique<QSslSocket>();
        m_socket->setSslConfiguration(
            m_configuration.value_or(CertificatAutoSigne::partage().configurationClient()));
        if (!m_admises.isEmpty())
            m_socket->ignoreSslErrors(m_admises);
        m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
        return attendre([this] { return m_socket->isEncrypted(); }, 10000);
    }
    void ecrire(const QByteArray& octets) {
        m_socket->write(octets);
        // Pushes the bytes towards the network now instead of leaving them for the next turn of
        // the event loop.
        m_socket->flush();
    }
    // The next reply, read by its Content-Length; the closing of the connection is noted.
    std::optional<ReponseHttp> lire(int delaiMs = 15000) {
        // Also stops waiting when the connection ends, so a server that closes without replying
        // does not cost the whole delay. The caller gets nullopt for a timeout as well as for a
        // close before a full reply.
        const bool ok = attendre(
            [this] {
                m_tampon += m_socket->readAll();
                return reponseComplete() || m_socket->state() == QAbstractSocket::UnconnectedState;
            },
            delaiMs);
        // Picks up bytes that arrived together with the close, after the last read inside the
        // wait.
        m_tampon += m_socket->readAll();
        if (!ok || !reponseComplete())
            return std::nullopt;
        ReponseHttp r;
        const qsizetype fin = m_tampon.indexOf("\r\n\r\n");
        const QList<QByteArray> lignes = m_tampon.left(fin).split('\n');
        r.ligne = lignes.first().trimmed();
        // In "HTTP/1.1 200 OK" the status starts at offset 9, after the eight characters of the
        // version and a space.
        r.statut = r.ligne.mid(9, 3).toInt();
        for (qsizetype i = 1; i < lignes.size(); ++i) {
            const qsizetype deux = lignes[i].indexOf(':');
            r.entetes.insert(lignes[i].left(deux).trimmed().toLower(), lignes[i].mid(deux + 1).trimmed());
        }
        const qsizetype longueur = r.entetes.value("content-length").toLongLong();
        r.corps = m_tampon.mid(fin + 4, longueur);
        // Removes this reply alone; bytes of a following one stay for the next call.
        m_tampon.remove(0, fin + 4 + longueur);
        if (r.entetes.value("connection") == "close")
            r.fermee =
                attendre([this] { return m_socket->state() == QAbstractSocket::UnconnectedState; }, 10000);
        return r;
    }
    std::optional<ReponseHttp> requete(const QByteArray& octets, int delaiMs = 15000) {
        // Reuses an open connection and reconnects only when there is none, so successive calls
        // exercise keep-alive.
        if ((!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) && !connecter())
            return std::nullopt;
        ecrire(octets);
        return lire(delaiMs);
    }
    bool fermee() const { return !m_socket || m_socket->state() == QAbstractSocket::UnconnectedState; }
    QSslSocket& socket() { return *m_socket; }

private:
    // A head without Content-Length never counts as complete, so lire returns nullopt for such a
    // reply.
    bool reponseComplete() const {
        const qsizetype fin = m_tampon.indexOf("\r\n\r\n");
        if (fin < 0)
            return false;
        const qsizetype debut = m_tampon.toLower().indexOf("content-length:");
        // A match beyond the head belongs to the body and must not be taken for a header.
        if (debut < 0 || debut > fin)
            return false;
        const qsizetype eol = m_tampon.indexOf("\r\n", debut);
        // 15 is the length of "content-length:". After "HTTP/1.1 200 OK\r\n" the header starts at
        // 17; with "Content-Length: 5" its line ends at 34, so two characters are read from 32,
        // giving 5, and the reply is complete at 34 + 4 + 5 = 43 bytes.
        const qsizetype longueur = m_tampon.mid(debut + 15, eol - debut - 15).trimmed().toLongLong();
        return m_tampon.size() >= fin + 4 + longueur;
    }
    quint16 m_port;
    std::optional<QSslConfiguration> m_configuration;
    QList<QSslError> m_admises;
    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_tampon;
};

inline QByteArray
requeteHttp(const QByteArray& methode, const QByteArray& chemin, const QByteArray& corps = {},
            const QList<QPair<QByteArray, QByteArray>>& entetes = {{"Authorization", "Bearer jeton-1"}}) {
    QByteArray r = methode + ' ' + chemin + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [nom, valeur] : entetes)
        r += nom + ": " + valeur + "\r\n";
    // A POST states its length even when empty, as "Content-Length: 0"; another method does so
    // only when it has a body.
    if (!corps.isEmpty() || methode == "POST")
        r += "Content-Length: " + QByteArray::number(corps.size()) + "\r\n";
    return r + "\r\n" + corps;
}

// A listener on 127.0.0.1 (a free port) on a thread of its own, with the doubles above and the
// test's clock; `tls` is the test certificate's unless given (a principal device's identity).
class ServeurLanDeTest {
public:
    // The thread runs before the server is moved to it, and the constructor returns only once
    // start() has finished. The server is created without a parent, as moveToThread requires.
    explicit ServeurLanDeTest(LanJoinHandler join = {}, std::optional<QSslConfiguration> tls = std::nullopt) {
        m_thread.start();
        LanSyncServerSetup setup;
        setup.configuration.address = QStringLiteral("127.0.0.1");
        setup.configuration.port = 0;
        setup.tls = tls.value_or(CertificatAutoSigne::partage().configurationServeur());
        setup.sync.gateway = [this](const RequestScope& scope) {
            portees.append(scope);
            // The gateway is a member of this object, so the shared_ptr has a deleter that does
            // nothing; the default one would delete memory it does not own.
            return std::shared_ptr<SynchronisationRemoteGateway>(&passerelle,
                                                                 [](SynchronisationRemoteGateway*) {});
        };
        setup.sync.authenticator = &authentificateur;
        setup.sync.entrepriseId = 1;
        setup.sync.etablissementId = 1;
        setup.sync.serverId = QStringLiteral("srv-test");
        setup.join = std::move(join);
        setup.clock = &horloge;
        serveur = new LanSyncServer(std::move(setup));
        serveur->moveToThread(&m_thread);
        serveur->start().waitForFinished();
    }
    ~ServeurLanDeTest() {
        // A push still held must end before the wait below: that wait blocks this thread, and
        // nobody else would release it.
        passerelle.liberer();
        serveur->dispose().waitForFinished();
        // The server is deleted on the thread it lives on. The blocking call needs that thread's
        // event loop, so quit comes only afterwards.
        QMetaObject::invokeMethod(
            serveur, [s = serveur] { delete s; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    // 0 means that no port is bound.
    quint16 port() const { return serveur->boundPort().value_or(0); }
    // Moves the clock and lets the server's thread run what fell due.
    void avancer(qint64 ms) {
        horloge.avancerMs(ms);
        laisserTourner(50);
    }

    // The server keeps pointers to these doubles. They outlive it because the destructor's body
    // deletes it before any member is destroyed.
    HorlogeLanManuelle horloge;
    PasserelleDeTest passerelle;
    AuthentificateurDeTest authentificateur;
    QList<RequestScope> portees;
    LanSyncServer* serveur = nullptr;

private:
    QThread m_thread;
};

} // namespace zelvan::test
