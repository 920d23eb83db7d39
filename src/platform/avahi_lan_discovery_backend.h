#pragma once

#include "platform/lan_discovery_backend.h"

#include <memory>

struct AvahiStringList;

namespace zelvan {

// DNS service discovery through the Avahi daemon (libavahi-client), on its own polling
// thread. A browse resolves every service it sees (host, port, TXT) and looks up its
// addresses of both families. Linux only.
class AvahiLanDiscoveryBackend final : public LanDiscoveryBackend {
public:
    AvahiLanDiscoveryBackend();
    ~AvahiLanDiscoveryBackend() override;

    std::unique_ptr<LanDiscoveryRegistration> publish(const LanServiceRegistration& registration) override;
    std::unique_ptr<LanDiscoveryBrowse> browse(const QString& type) override;

    // The mapping between the daemon's records and ours, kept apart so that it can be checked
    // without a daemon. A TXT string without "=" is a key with an empty value.
    static QList<QPair<QByteArray, QByteArray>> txtPairs(AvahiStringList* txt);
    // A new list the caller frees with avahi_string_list_free.
    static AvahiStringList* txtList(const QList<QPair<QByteArray, QByteArray>>& pairs);
    // A resolved service, merged into what a browse already holds for the same name: the
    // addresses accumulate, the rest is the latest resolution's.
    static void merge(QList<LanServiceAnnouncement>& found, const QString& name, const QString& host,
                      const QString& address, quint16 port, AvahiStringList* txt);

    struct Etat;

private:
    std::shared_ptr<Etat> m_etat;
};

} // namespace zelvan
