#include "lan/nsd_lan_discovery_service.h"
#include "platform/avahi_lan_discovery_backend.h"

#include <avahi-common/strlst.h>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Only the mapping between the daemon's records and ours: no test publishes or browses on the
// network.
TEST(AvahiLanDiscoveryBackend, TxtRecordsRoundTripAsBytes) {
    const QList<QPair<QByteArray, QByteArray>> paires = {{"sid", "srv-1"},
                                                         {"name", "Boutique \xC3\xA9t\xC3\xA9"},
                                                         {"ent", "7"},
                                                         {"bin", QByteArray("\xFF\x00=", 3)}};
    AvahiStringList* liste = AvahiLanDiscoveryBackend::txtList(paires);
    EXPECT_EQ(AvahiLanDiscoveryBackend::txtPairs(liste), paires);
    avahi_string_list_free(liste);

    // A string without "=" is a key with an empty value.
    AvahiStringList* brut = avahi_string_list_new("drapeau", "sid=srv-2", nullptr);
    EXPECT_EQ(AvahiLanDiscoveryBackend::txtPairs(brut),
              (QList<QPair<QByteArray, QByteArray>>{{"drapeau", ""}, {"sid", "srv-2"}}));
    avahi_string_list_free(brut);
}

TEST(AvahiLanDiscoveryBackend, ResolutionsOfOneServiceMergeTheirAddresses) {
    AvahiStringList* txt = AvahiLanDiscoveryBackend::txtList({{"sid", "srv-1"}, {"name", "Boutique"}});
    QList<LanServiceAnnouncement> trouves;
    AvahiLanDiscoveryBackend::merge(trouves, "Boutique", "boutique.local", "fe80::1", 8787, txt);
    AvahiLanDiscoveryBackend::merge(trouves, "Boutique", "boutique.local", "192.168.1.20", 8787, txt);
    AvahiLanDiscoveryBackend::merge(trouves, "Boutique", "boutique.local", "192.168.1.20", 8787, txt);
    AvahiLanDiscoveryBackend::merge(trouves, "Autre", "autre.local", "", 9000, nullptr);
    avahi_string_list_free(txt);
    ASSERT_EQ(trouves.size(), 2);
    EXPECT_EQ(trouves[0].addresses, (QList<QString>{"fe80::1", "192.168.1.20"}));
    EXPECT_EQ(trouves[0].port, 8787);
    EXPECT_TRUE(trouves[1].addresses.isEmpty());

    // Through the service's decoding: the IPv4 address first, the host name otherwise, and a
    // service without "sid" left out.
    const auto serveurs = NsdLanDiscoveryService::servers(trouves);
    ASSERT_EQ(serveurs.size(), 1);
    EXPECT_EQ(serveurs.front(),
              (DiscoveredLanServer{"srv-1", "Boutique", "192.168.1.20", 8787, std::nullopt}));
}

} // namespace
