#pragma once

#include "platform/lan_discovery_backend.h"

#include <QMutex>
#include <QString>
#include <memory>

namespace zelvan {

// Announcements kept in this process, or in one file that several processes of a test share
// (the file is read at every browse and rewritten at every change). Nothing goes on the
// network. A published service is announced on 127.0.0.1 under the host name "localhost".
class InProcessLanDiscoveryRegistry {
public:
    // Without a file: this process only.
    explicit InProcessLanDiscoveryRegistry(QString file = {});

    // Adds an announcement as the system would resolve it (tests give hostile ones here);
    // returns its key for `withdraw`.
    qint64 announce(const LanServiceAnnouncement& announcement, const QString& type);
    void withdraw(qint64 key);
    QList<LanServiceAnnouncement> announcements(const QString& type);
    // How many browses were started (a test checks that a stopped one is not restarted).
    int browsesStarted() const;
    void countBrowse();

private:
    struct Entry {
        qint64 key = 0;
        QString type;
        LanServiceAnnouncement announcement;
    };
    QList<Entry> load();
    void save(const QList<Entry>& entries);

    QString m_file;
    mutable QMutex m_mutex;
    QList<Entry> m_entries;
    qint64 m_nextKey = 1;
    int m_browses = 0;
};

class InProcessLanDiscoveryBackend final : public LanDiscoveryBackend {
public:
    explicit InProcessLanDiscoveryBackend(std::shared_ptr<InProcessLanDiscoveryRegistry> registry)
        : m_registry(std::move(registry)) {}

    std::unique_ptr<LanDiscoveryRegistration> publish(const LanServiceRegistration& registration) override;
    std::unique_ptr<LanDiscoveryBrowse> browse(const QString& type) override;

    InProcessLanDiscoveryRegistry& registry() { return *m_registry; }

private:
    std::shared_ptr<InProcessLanDiscoveryRegistry> m_registry;
};

} // namespace zelvan
