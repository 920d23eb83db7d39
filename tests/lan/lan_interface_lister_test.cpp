/*
 * Checks how a server's address is chosen from a list of network interfaces and an optional
 * default route. Table rows go through the static candidates() and then through a
 * FixedLanInterfaceLister, so the ordered list and the single address must agree. Plain tests then
 * pin the loopback exception and the parsing of the kernel's route text. All input is literal, so
 * results don't depend on the machine's network.
 */
#include "platform/lan_interface_lister.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// One table row: nom ends up in the test's name, routeParDefaut is an interface name rather than
// an address, and attendues is the whole expected list in order.
struct CasAdresse {
    const char* nom;
    QList<LanInterfaceIpv4> interfaces;
    std::optional<QString> routeParDefaut;
    QStringList attendues;
};

class ChoixAdresseServeur : public testing::TestWithParam<CasAdresse> {};

LanInterfaceIpv4 i(const char* nom, const char* adresse) {
    return {QString::fromLatin1(nom), QString::fromLatin1(adresse)};
}

} // namespace

// The default route's interface wins over a virtual adapter listed first; loopback,
// link-local, public and out-of-range 172 addresses are never offered.
TEST_P(ChoixAdresseServeur, OffersTheDefaultRouteFirstThenTheOtherPrivateAddresses) {
    const CasAdresse& cas = GetParam();
    EXPECT_EQ(LanInterfaceLister::candidates(cas.interfaces, cas.routeParDefaut), cas.attendues);
    // An empty candidate list must become nullopt, not an empty string.
    FixedLanInterfaceLister lister(cas.interfaces, cas.routeParDefaut);
    EXPECT_EQ(lister.serverAddress(),
              cas.attendues.isEmpty() ? std::nullopt : std::optional<QString>(cas.attendues.first()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChoixAdresseServeur,
    testing::Values(CasAdresse{"routeParDefaut",
                               {i("lo", "127.0.0.1"), i("eth0", "192.168.1.20")},
                               QStringLiteral("eth0"),
                               {QStringLiteral("192.168.1.20")}},
                    CasAdresse{
                        "adaptateurVirtuelEnPremier",
                        {i("docker0", "172.17.0.1"), i("vboxnet0", "192.168.56.1"), i("wlan0", "10.0.0.7")},
                        QStringLiteral("wlan0"),
                        {QStringLiteral("10.0.0.7"), QStringLiteral("172.17.0.1"),
                         QStringLiteral("192.168.56.1")}},
                    CasAdresse{"sansRouteLOrdreDuSysteme",
                               {i("eth1", "172.15.0.2"), i("eth2", "172.20.0.5"), i("eth3", "172.32.0.1")},
                               std::nullopt,
                               {QStringLiteral("172.20.0.5")}},
                    CasAdresse{"routeSurUneAdressePublique",
                               {i("ppp0", "81.2.3.4"), i("eth0", "10.1.2.3")},
                               QStringLiteral("ppp0"),
                               {QStringLiteral("10.1.2.3")}},
                    CasAdresse{"aucune",
                               {i("lo", "127.0.0.1"), i("eth0", "169.254.3.4"), i("eth1", "8.8.4.4")},
                               QStringLiteral("eth0"),
                               {}}),
    [](const testing::TestParamInfo<CasAdresse>& info) { return std::string(info.param.nom); });

// The lister of the tests and tools offers 127.0.0.1, which the machine's lister never does.
TEST(ChoixAdresseServeur, OnlyTheLoopbackListerOffersLoopback) {
    EXPECT_EQ(FixedLanInterfaceLister::loopbackOnly()->serverAddress(), QStringLiteral("127.0.0.1"));
    FixedLanInterfaceLister ordinaire({i("lo", "127.0.0.1")});
    EXPECT_EQ(ordinaire.serverAddress(), std::nullopt);
}

// The kernel's route table: the default route up with the lowest metric; a route down, a
// network route or a malformed line is not it.
TEST(ChoixAdresseServeur, ReadsTheDefaultRouteFromTheKernelTable) {
    // Destination 00000000 marks a default route, and flag 0001 a route that is up. eth9 has
    // metric 0 but flags 0002, so it is out; eth0 then beats wlan0 with 100 against 600, although
    // it comes later.
    const QByteArray table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
        "eth9\t00000000\t0101A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
        "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "garbage line\n";
    EXPECT_EQ(LanInterfaceLister::defaultRouteFromProcNetRoute(table), QStringLiteral("eth0"));

    const QByteArray sansDefaut = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                                  "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\n";
    EXPECT_EQ(LanInterfaceLister::defaultRouteFromProcNetRoute(sansDefaut), std::nullopt);
    EXPECT_EQ(LanInterfaceLister::defaultRouteFromProcNetRoute(QByteArray()), std::nullopt);
}
