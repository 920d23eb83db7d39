#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace zelvan {

// One IPv4 address of one network interface, as the system lists it.
struct LanInterfaceIpv4 {
    QString interfaceName;
    QString address;

    bool operator==(const LanInterfaceIpv4&) const = default;
};

// The machine's network interfaces as the principal device's server sees them: their IPv4
// addresses, and the interface that holds the default route. The server binds one explicit
// address, never every interface; the tests give their own list (127.0.0.1 only), so that no
// test ever binds or announces an address of the machine.
class LanInterfaceLister {
public:
    virtual ~LanInterfaceLister() = default;
    // Every IPv4 address of the interfaces that are up, loopback included, in the system's
    // order.
    virtual QList<LanInterfaceIpv4> interfaces() = 0;
    // The name of the interface that holds the default IPv4 route, or none.
    virtual std::optional<QString> defaultRouteInterface() = 0;

    static QString messageNoPrivateAddress() {
        return QStringLiteral("Aucune interface IPv4 LAN privée disponible.");
    }

    // 10/8, 172.16/12 and 192.168/16: the addresses a shop's other devices can reach and that
    // never leave the local network.
    static bool isPrivateAddress(const QString& address);
    // The addresses the server may bind, best first: those of the default-route interface,
    // then the other private addresses in the system's order. The first private address found
    // is often a virtual adapter's (a hypervisor's or a container bridge's), which the other
    // tills cannot reach; the default route is the one the shop's network uses.
    // `withLoopback` also keeps 127.0.0.0/8 addresses (last): only a lister made for tests and
    // tools asks for it.
    static QStringList candidates(const QList<LanInterfaceIpv4>& interfaces,
                                  const std::optional<QString>& defaultRouteInterface,
                                  bool withLoopback = false);
    // The first of `serverCandidates`, or none (the caller then says `messageNoPrivateAddress`).
    std::optional<QString> serverAddress();
    // `candidates` over this lister's own reads.
    virtual QStringList serverCandidates();

    // The interface of the default route in the text of Linux's /proc/net/route: the route up
    // whose destination and mask are both 0, with the lowest metric; none when there is none.
    static std::optional<QString> defaultRouteFromProcNetRoute(const QByteArray& table);
};

// The system's lister: QNetworkInterface for the addresses; the default route from
// /proc/net/route on Linux, GetBestInterfaceEx on Windows (none elsewhere).
class SystemLanInterfaceLister final : public LanInterfaceLister {
public:
    QList<LanInterfaceIpv4> interfaces() override;
    std::optional<QString> defaultRouteInterface() override;
};

// A list given by the caller: the tests and the tools that must stay on 127.0.0.1.
class FixedLanInterfaceLister final : public LanInterfaceLister {
public:
    explicit FixedLanInterfaceLister(QList<LanInterfaceIpv4> interfaces,
                                     std::optional<QString> defaultRoute = std::nullopt)
        : m_interfaces(std::move(interfaces)), m_defaultRoute(std::move(defaultRoute)) {}

    // 127.0.0.1 alone, taken as the server's address.
    static std::unique_ptr<FixedLanInterfaceLister> loopbackOnly();

    QList<LanInterfaceIpv4> interfaces() override { return m_interfaces; }
    std::optional<QString> defaultRouteInterface() override { return m_defaultRoute; }
    QStringList serverCandidates() override;

private:
    QList<LanInterfaceIpv4> m_interfaces;
    std::optional<QString> m_defaultRoute;
    bool m_withLoopback = false;
};

} // namespace zelvan
