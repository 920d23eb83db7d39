#pragma once

#include "platform/lan_discovery_backend.h"

#include <QMutex>
#include <QString>
#include <QUrl>
#include <QWaitCondition>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelvan {

// One principal device seen on the network.
struct DiscoveredLanServer {
    QString serverId;
    QString name;
    // An IPv4 address, or a host name.
    QString host;
    quint16 port = 0;
    std::optional<qint64> entrepriseId;

    // https://<host>:<port>, no path.
    QUrl endpoint() const;
    bool operator==(const DiscoveredLanServer&) const = default;
};

// Announces the principal device's HTTPS server by DNS service discovery
// ("_zelvan-sync._tcp", TXT "sid", "name" and "ent") and browses for it. `discover` blocks the
// calling thread for the browse window; `stop` or a newer `discover`, from any thread, ends
// an older one early with an empty list.
//
// An announcement is anyone's to make: one whose TXT is not valid UTF-8, lacks "sid" or a
// port, or carries an entry longer than DNS-SD allows (255 bytes) is skipped, and the others
// are listed. Two announcements with the same "sid" give one server, the first seen.
class NsdLanDiscoveryService {
public:
    static QString serviceType() { return QStringLiteral("_zelvan-sync._tcp"); }
    static constexpr std::chrono::milliseconds window{2000};
    static constexpr qsizetype maxTxtEntry = 255;

    // `pause` waits for the window; by default on a condition that `stop` and a newer
    // `discover` wake.
    explicit NsdLanDiscoveryService(LanDiscoveryBackend& backend,
                                    std::function<void(std::chrono::milliseconds)> pause = {});
    ~NsdLanDiscoveryService();

    void publish(const DiscoveredLanServer& server);
    QList<DiscoveredLanServer> discover();
    void stop();

    qint64 generation() const { return m_generation.load(); }
    // The decoding of one browse result, in the order found.
    static QList<DiscoveredLanServer> servers(const QList<LanServiceAnnouncement>& found);

private:
    void wait(std::chrono::milliseconds duration, qint64 generation);

    LanDiscoveryBackend& m_backend;
    std::function<void(std::chrono::milliseconds)> m_pause;
    std::atomic<qint64> m_generation{0};
    QMutex m_mutex;
    QWaitCondition m_wake;
    std::unique_ptr<LanDiscoveryRegistration> m_registration;
    std::optional<DiscoveredLanServer> m_published;
    // Shared with the discover that waits on it, so that `stop` can end it from elsewhere.
    std::shared_ptr<LanDiscoveryBrowse> m_browse;
};

} // namespace zelvan
