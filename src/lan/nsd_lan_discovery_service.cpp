/*
 * Announces one server through the system's discovery backend and turns what a browse finds into a
 * list of servers. `discover` and `stop` each raise a shared generation number, and a `discover`
 * whose number is no longer current gives up with an empty list. The mutex guards the current
 * browse, the registration and what was last published. Browses are started and stopped outside
 * it, so a slow backend call there does not hold up another thread.
 */
#include "lan/nsd_lan_discovery_service.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QStringDecoder>

namespace zelvan {

namespace nsd_discovery {

// An empty value decodes to an empty text, not to nullopt. Stateless makes a sequence cut off at
// the end an error instead of a wait for more bytes.
std::optional<QString> strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The decoding happens on conversion to QString, so the error flag means something only after
    // the previous statement.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace nsd_discovery

QUrl DiscoveredLanServer::endpoint() const {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPort(port);
    return url;
}

NsdLanDiscoveryService::NsdLanDiscoveryService(LanDiscoveryBackend& backend,
                                               std::function<void(std::chrono::milliseconds)> pause)
    : m_backend(backend), m_pause(std::move(pause)) {}

NsdLanDiscoveryService::~NsdLanDiscoveryService() {
    try {
        stop();
    } catch (...) {
        // The system's service went away first; nothing is left to withdraw.
    }
}

void NsdLanDiscoveryService::publish(const DiscoveredLanServer& server) {
    QMutexLocker verrou(&m_mutex);
    if (m_registration && m_published && m_published->serverId == server.serverId &&
        m_published->endpoint() == server.endpoint() && m_published->name == server.name)
        return;
    if (m_registration)
        m_registration->unpublish();
    m_registration.reset();
    // Forgotten before the backend is called: if that throws, the next `publish` of the same
    // server tries again instead of returning early.
    m_published.reset();
    LanServiceRegistration r;
    r.name = server.name;
    r.type = serviceType();
    r.port = server.port;
    r.txt = {{"sid", server.serverId.toUtf8()}, {"name", server.name.toUtf8()}};
    if (server.entrepriseId)
        r.txt.append({"ent", QByteArray::number(*server.entrepriseId)});
    m_registration = m_backend.publish(r);
    m_published = server;
}

void NsdLanDiscoveryService::wait(std::chrono::milliseconds duration, qint64 generation) {
    if (m_pause) {
        m_pause(duration);
        return;
    }
    QMutexLocker verrou(&m_mutex);
    QDeadlineTimer deadline(duration);
    // The generation is raised before `wakeAll`, which needs this mutex, so a wake cannot slip
    // between the check and the wait. The loop also absorbs spurious wakes.
    while (m_generation.load() == generation && !deadline.hasExpired())
        m_wake.wait(&m_mutex, deadline);
}

QList<DiscoveredLanServer> NsdLanDiscoveryService::servers(const QList<LanServiceAnnouncement>& found) {
    QList<DiscoveredLanServer> result;
    QHash<QString, qsizetype> seen;
    for (const LanServiceAnnouncement& a : found) {
        std::optional<QString> sid;
        std::optional<QString> name;
        std::optional<QString> ent;
        bool sound = true;
        for (const auto& [key, value] : a.txt) {
            // The 1 is the "=" between key and value: "sid" with 251 bytes makes 255 and passes,
            // with 252 it makes 256 and the whole announcement is dropped.
            if (key.size() + 1 + value.size() > maxTxtEntry) {
                sound = false;
                break;
            }
            const auto text = nsd_discovery::strictUtf8(value);
            if (!text) {
                sound = false;
                break;
            }
            if (key == "sid")
                sid = text;
            else if (key == "name")
                name = text;
            else if (key == "ent")
                ent = text;
        }
        if (!sound || !sid || sid->isEmpty() || !a.port)
            continue;
        // The first IPv4 address wins; an announcement that has none falls back on its host name.
        QString host;
        for (const QString& address : a.addresses) {
            if (QHostAddress(address).protocol() == QAbstractSocket::IPv4Protocol) {
                host = address;
                break;
            }
        }
        if (host.isEmpty())
            host = a.host;
        if (host.isEmpty())
            continue;
        // Tested after the other checks, so an unusable announcement does not take the place of a
        // later good one with the same id.
        if (seen.contains(*sid))
            continue;
        DiscoveredLanServer server;
        server.serverId = *sid;
        server.name = name && !name->isEmpty() ? *name : (!a.name.isEmpty() ? a.name : *sid);
        server.host = host;
        server.port = *a.port;
        if (ent) {
            bool ok = false;
            const qint64 id = ent->toLongLong(&ok);
            // An "ent" that is not a number leaves the field unset, and the server is still
            // listed.
            if (ok)
                server.entrepriseId = id;
        }
        seen.insert(*sid, result.size());
        result.append(server);
    }
    return result;
}

QList<DiscoveredLanServer> NsdLanDiscoveryService::discover() {
    const qint64 generation = ++m_generation;
    std::shared_ptr<LanDiscoveryBrowse> previous;
    {
        QMutexLocker verrou(&m_mutex);
        previous = std::move(m_browse);
        m_wake.wakeAll();
    }
    if (previous)
        previous->stop();
    std::shared_ptr<LanDiscoveryBrowse> browse = m_backend.browse(serviceType());
    // A `stop` that came while the browse was starting could not find it in `m_browse`, so it is
    // ended here. One that comes later is noticed by `wait`.
    if (m_generation.load() != generation) {
        browse->stop();
        return {};
    }
    {
        QMutexLocker verrou(&m_mutex);
        m_browse = browse;
    }
    wait(window, generation);
    QList<DiscoveredLanServer> result;
    if (m_generation.load() == generation)
        result = servers(browse->found());
    // `stop` or a newer `discover` may have stopped this browse already, so the backend must
    // accept a second call.
    browse->stop();
    QMutexLocker verrou(&m_mutex);
    // A newer `discover` may have stored its own browse meanwhile; that one must stay.
    if (m_browse == browse)
        m_browse.reset();
    return result;
}

// Ends a running `discover` and withdraws the announcement. Both objects are moved out under the
// lock and told to stop after it is released.
void NsdLanDiscoveryService::stop() {
    ++m_generation;
    std::shared_ptr<LanDiscoveryBrowse> browse;
    std::unique_ptr<LanDiscoveryRegistration> registration;
    {
        QMutexLocker verrou(&m_mutex);
        browse = std::move(m_browse);
        registration = std::move(m_registration);
        m_published.reset();
        m_wake.wakeAll();
    }
    if (browse)
        browse->stop();
    if (registration)
        registration->unpublish();
}

} // namespace zelvan
