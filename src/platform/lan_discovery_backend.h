#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zelvan {

// One service as the system's DNS service discovery resolved it. TXT values are the raw
// bytes received: nothing here trusts them to be text.
struct LanServiceAnnouncement {
    QString name;
    // The resolved host name, "" when none.
    QString host;
    std::optional<quint16> port;
    // Address texts in the order resolved, IPv4 and IPv6 alike.
    QList<QString> addresses;
    QList<QPair<QByteArray, QByteArray>> txt;
};

// A service this device announces: no host is given, the system announces this machine.
struct LanServiceRegistration {
    QString name;
    QString type;
    quint16 port = 0;
    QList<QPair<QByteArray, QByteArray>> txt;
};

// A failure of the system's discovery service (not running, refused the registration).
class LanDiscoveryFailure : public std::runtime_error {
public:
    explicit LanDiscoveryFailure(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// A registration that lasts until it is unpublished.
class LanDiscoveryRegistration {
public:
    virtual ~LanDiscoveryRegistration() = default;
    virtual void unpublish() = 0;
};

// A browse of one service type, started at once; what it found so far can be read at any
// time, from any thread, until it is stopped.
class LanDiscoveryBrowse {
public:
    virtual ~LanDiscoveryBrowse() = default;
    virtual QList<LanServiceAnnouncement> found() = 0;
    virtual void stop() = 0;
};

// DNS service discovery behind one interface: the system's service (Avahi on Linux, the DNS-SD
// API on Windows) in production, an in-process registry in tests.
class LanDiscoveryBackend {
public:
    virtual ~LanDiscoveryBackend() = default;
    virtual std::unique_ptr<LanDiscoveryRegistration> publish(const LanServiceRegistration& registration) = 0;
    virtual std::unique_ptr<LanDiscoveryBrowse> browse(const QString& type) = 0;
};

} // namespace zelvan
