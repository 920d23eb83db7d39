/*
 * Works out which IPv4 address the server should bind. A lister supplies the machine's addresses
 * and the name of the default-route interface, either read from the system or given by the caller.
 * One shared static step then keeps the private addresses and puts the default route's first, and
 * the server address is the head of that list. The two reads are joined by interface name alone,
 * so both must spell it the same way.
 */
#include "platform/lan_interface_lister.h"

#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <limits>

#ifdef Q_OS_WIN
#include <iphlpapi.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#endif

namespace zelvan {

namespace {

bool isLoopback(const QString& address) {
    return address.startsWith(QLatin1String("127."));
}

} // namespace

bool LanInterfaceLister::isPrivateAddress(const QString& address) {
    static const QRegularExpression seize(QStringLiteral("^172\\.(1[6-9]|2\\d|3[01])\\."));
    QHostAddress parsed;
    if (!parsed.setAddress(address) || parsed.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    return address.startsWith(QLatin1String("10.")) || address.startsWith(QLatin1String("192.168.")) ||
           seize.match(address).hasMatch();
}

QStringList LanInterfaceLister::candidates(const QList<LanInterfaceIpv4>& interfaces,
                                           const std::optional<QString>& defaultRouteInterface,
                                           bool withLoopback) {
    QStringList first;
    QStringList others;
    QStringList loopback;
    for (const LanInterfaceIpv4& i : interfaces) {
        if (isPrivateAddress(i.address)) {
            QStringList& list =
                defaultRouteInterface && i.interfaceName == *defaultRouteInterface ? first : others;
            if (!list.contains(i.address))
                list.append(i.address);
        } else if (withLoopback && isLoopback(i.address) && !loopback.contains(i.address)) {
            loopback.append(i.address);
        }
    }
    return first + others + loopback;
}

QStringList LanInterfaceLister::serverCandidates() {
    return candidates(interfaces(), defaultRouteInterface());
}

std::optional<QString> LanInterfaceLister::serverAddress() {
    const QStringList found = serverCandidates();
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

std::optional<QString> LanInterfaceLister::defaultRouteFromProcNetRoute(const QByteArray& table) {
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT, in hex
    // where they are addresses or flags; the first line names them.
    constexpr unsigned routeUp = 0x1;
    std::optional<QString> best;
    unsigned bestMetric = std::numeric_limits<unsigned>::max();
    const QList<QByteArray> lines = table.split('\n');
    // Starts at 1 to skip the header line. A line that is short or fails to parse is passed over,
    // so the empty piece after the last newline does no harm.
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QList<QByteArray> fields = lines.at(n).simplified().split(' ');
        if (fields.size() < 8)
            continue;
        bool ok = false;
        const unsigned flags = fields.at(3).toUInt(&ok, 16);
        if (!ok || !(flags & routeUp))
            continue;
        const unsigned destination = fields.at(1).toUInt(&ok, 16);
        if (!ok || destination != 0)
            continue;
        const unsigned mask = fields.at(7).toUInt(&ok, 16);
        if (!ok || mask != 0)
            continue;
        const unsigned metric = fields.at(6).toUInt(&ok, 10);
        if (!ok)
            continue;
        // The `!best` test lets the first match in even if its metric equals the initial maximum.
        // On equal metrics the earlier line stays: 600, 100, 100 gives the second line.
        if (!best || metric < bestMetric) {
            best = QString::fromUtf8(fields.at(0));
            bestMetric = metric;
        }
    }
    return best;
}

QList<LanInterfaceIpv4> SystemLanInterfaceLister::interfaces() {
    QList<LanInterfaceIpv4> found;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!i.flags().testFlag(QNetworkInterface::IsUp) || !i.flags().testFlag(QNetworkInterface::IsRunning))
            continue;
        for (const QNetworkAddressEntry& entry : i.addressEntries()) {
            const QHostAddress address = entry.ip();
            // Link-local addresses (169.254/16) are dropped here, while loopback is kept and left
            // for `candidates` to filter.
            if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLinkLocal())
                continue;
            found.append({i.name(), address.toString()});
        }
    }
    return found;
}

std::optional<QString> SystemLanInterfaceLister::defaultRouteInterface() {
#if defined(Q_OS_LINUX)
    QFile table(QStringLiteral("/proc/net/route"));
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    return defaultRouteFromProcNetRoute(table.readAll());
#elif defined(Q_OS_WIN)
    // The interface Windows would use to reach an address outside the local network; nothing
    // is sent to it.
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr.s_addr = htonl(0x01010101);
    DWORD index = 0;
    if (GetBestInterfaceEx(reinterpret_cast<sockaddr*>(&destination), &index) != NO_ERROR)
        return std::nullopt;
    const QNetworkInterface i = QNetworkInterface::interfaceFromIndex(static_cast<int>(index));
    if (!i.isValid())
        return std::nullopt;
    // Must be the same `name()` that `interfaces()` reports, or `candidates` would match no
    // address to the default route.
    return i.name();
#else
    return std::nullopt;
#endif
}

std::unique_ptr<FixedLanInterfaceLister> FixedLanInterfaceLister::loopbackOnly() {
    auto lister = std::make_unique<FixedLanInterfaceLister>(
        QList<LanInterfaceIpv4>{{QStringLiteral("lo"), QStringLiteral("127.0.0.1")}});
    lister->m_withLoopback = true;
    return lister;
}

QStringList FixedLanInterfaceLister::serverCandidates() {
    return candidates(m_interfaces, m_defaultRoute, m_withLoopback);
}

} // namespace zelvan
