/*
 * Publishes and browses network services through one Avahi client whose callbacks run on the
 * library's polling thread. The backend, its registrations and its browses share the connection,
 * which closes when the last of them goes. Calls from other threads take the poll's lock, while a
 * separate mutex guards the results a browse gathers. A browse turns each new service into a
 * resolver, and each successful resolution is merged by service name into the list that callers
 * copy.
 */
#include "platform/avahi_lan_discovery_backend.h"

#include <QMutex>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

namespace zelvan {

// The daemon connection and its polling thread; every call into the client library is made
// with the poll locked, or from its own callbacks.
struct AvahiLanDiscoveryBackend::Etat {
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;

    // Stopping the thread first means no callback can run while the client is freed, and the
    // client goes before the poll it uses. The null tests serve a backend constructor that threw
    // halfway. The stop waits for the thread, so the last holder must not let go from a callback
    // or with the poll locked.
    ~Etat() {
        if (poll)
            avahi_threaded_poll_stop(poll);
        if (client)
            avahi_client_free(client);
        if (poll)
            avahi_threaded_poll_free(poll);
    }
};

namespace avahi_discovery {

QString erreur(const char* quoi, int code) {
    // Both texts are filled in by a single call, so a "%2" inside the first would not be replaced.
    return QStringLiteral("Découverte LAN indisponible (%1 : %2).")
        .arg(QString::fromLatin1(quoi), QString::fromUtf8(avahi_strerror(code)));
}

// Holds the poll's lock for a scope, exceptions included. Callbacks already run under that lock
// and must not take it again.
class Verrou {
public:
    explicit Verrou(AvahiThreadedPoll* poll) : m_poll(poll) { avahi_threaded_poll_lock(m_poll); }
    ~Verrou() { avahi_threaded_poll_unlock(m_poll); }

private:
    AvahiThreadedPoll* m_poll;
};

// Keeps a service announced for as long as it lives. Sharing the connection lets it outlast the
// backend that made it.
class Registration final : public LanDiscoveryRegistration {
public:
    Registration(std::shared_ptr<AvahiLanDiscoveryBackend::Etat> etat, AvahiEntryGroup* groupe)
        : m_etat(std::move(etat)), m_groupe(groupe) {}
    ~Registration() override { unpublish(); }
    void unpublish() override {
        // The group is cleared after its release, so an explicit call followed by the destructor
        // frees it once.
        if (!m_groupe)
            return;
        Verrou verrou(m_etat->poll);
        avahi_entry_group_free(m_groupe);
        m_groupe = nullptr;
    }

private:
    std::shared_ptr<AvahiLanDiscoveryBackend::Etat> m_etat;
    AvahiEntryGroup* m_groupe;
};

// One running search. The library holds a raw pointer to this object, so the browser and the
// resolvers must be freed before it is destroyed.
class Browse final : public LanDiscoveryBrowse {
public:
    explicit Browse(std::shared_ptr<AvahiLanDiscoveryBackend::Etat> etat) : m_etat(std::move(etat)) {}
    ~Browse() override { stop(); }

    void start(const QString& type) {
        // The lock also keeps the first callback waiting until m_browser is assigned; surService
        // drops events while it is null.
        Verrou verrou(m_etat->poll);
        m_browser = avahi_service_browser_new(m_etat->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                              type.toUtf8().constData(), nullptr, AvahiLookupFlags(0),
                                              &Browse::surService, this);
        if (!m_browser)
            throw LanDiscoveryFailure(erreur("browse", avahi_client_errno(m_etat->client)));
    }

    QList<LanServiceAnnouncement> found() override {
        // This mutex, not the poll's lock, guards the list, so a caller gets a copy without
        // waiting for the polling thread's other work.
        QMutexLocker verrou(&m_mutex);
        return m_found;
    }

    void stop() override {
        // Once the lock is released, no callback can reach this object. A second call finds
        // nothing to free, and the services already found stay readable.
        Verrou verrou(m_etat->poll);
        for (AvahiServiceResolver* r : std::as_const(m_resolvers))
            avahi_service_resolver_free(r);
        m_resolvers.clear();
        if (m_browser)
            avahi_service_browser_free(m_browser);
        m_browser = nullptr;
    }

private:
    static void surService(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                           AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                           AvahiLookupResultFlags, void* data) {
        auto* self = static_cast<Browse*>(data);
        // Removals are ignored too: the list holds what was seen since the start, not what is
        // still present.
        if (event != AVAHI_BROWSER_NEW || !self->m_browser)
            return;
        // Both families: the IPv4 address is preferred, a host name is the fallback.
        if (AvahiServiceResolver* r = avahi_service_resolver_new(
                self->m_etat->client, interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
                AvahiLookupFlags(0), &Browse::surResolution, self))
            self->m_resolvers.append(r);
    }

    static void surResolution(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                              const char* name, const char*, const char*, const char* host,
                              const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                              AvahiLookupResultFlags, void* data) {
        // A failed resolution adds nothing and leaves earlier results in place.
        if (event != AVAHI_RESOLVER_FOUND)
            return;
        auto* self = static_cast<Browse*>(data);
        // Stays empty when no address comes, and merge then adds none. The library's strings are
        // valid during the callback alone, so they are copied into Qt strings.
        char texte[AVAHI_ADDRESS_STR_MAX] = {};
        if (address)
            avahi_address_snprint(texte, sizeof texte, address);
        QMutexLocker verrou(&self->m_mutex);
        AvahiLanDiscoveryBackend::merge(self->m_found, QString::fromUtf8(name), QString::fromUtf8(host),
                                        QString::fromLatin1(texte), port, txt);
    }

    std::shared_ptr<AvahiLanDiscoveryBackend::Etat> m_etat;
    AvahiServiceBrowser* m_browser = nullptr;
    QList<AvahiServiceResolver*> m_resolvers;
    QMutex m_mutex;
    QList<LanServiceAnnouncement> m_found;
};

} // namespace avahi_discovery

// If a step throws, this class's destructor does not run, but m_etat is still destroyed and
// releases what was created.
AvahiLanDiscoveryBackend::AvahiLanDiscoveryBackend() : m_etat(std::make_shared<Etat>()) {
    m_etat->poll = avahi_threaded_poll_new();
    if (!m_etat->poll)
        throw LanDiscoveryFailure(QStringLiteral("Découverte LAN indisponible."));
    int code = 0;
    // The thread has not started yet, so no lock is needed. The error comes back through code, as
    // there is no client to ask on failure.
    m_etat->client =
        avahi_client_new(avahi_threaded_poll_get(m_etat->poll), AvahiClientFlags(0), nullptr, nullptr, &code);
    if (!m_etat->client)
        throw LanDiscoveryFailure(avahi_discovery::erreur("client", code));
    if (avahi_threaded_poll_start(m_etat->poll) < 0)
        throw LanDiscoveryFailure(QStringLiteral("Découverte LAN indisponible."));
}

AvahiLanDiscoveryBackend::~AvahiLanDiscoveryBackend() = default;

std::unique_ptr<LanDiscoveryRegistration>
AvahiLanDiscoveryBackend::publish(const LanServiceRegistration& registration) {
    // Held to the end, so the client's last error, read below, cannot be replaced by work on the
    // polling thread.
    avahi_discovery::Verrou verrou(m_etat->poll);
    AvahiEntryGroup* groupe = avahi_entry_group_new(m_etat->client, nullptr, nullptr);
    if (!groupe)
        throw LanDiscoveryFailure(avahi_discovery::erreur("publish", avahi_client_errno(m_etat->client)));
    AvahiStringList* txt = txtList(registration.txt);
    const int code = avahi_entry_group_add_service_strlst(
        groupe, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
        registration.name.toUtf8().constData(), registration.type.toUtf8().constData(), nullptr, nullptr,
        registration.port, txt);
    // The entry group has taken its own copy of the strings, so the list can go whether or not the
    // call succeeded.
    avahi_string_list_free(txt);
    if (code < 0 || avahi_entry_group_commit(groupe) < 0) {
        // A refused service carries its own code; for a failed commit the client is asked, before
        // the group is freed.
        const int erreur = code < 0 ? code : avahi_client_errno(m_etat->client);
        avahi_entry_group_free(groupe);
        throw LanDiscoveryFailure(avahi_discovery::erreur("publish", erreur));
    }
    return std::make_unique<avahi_discovery::Registration>(m_etat, groupe);
}

std::unique_ptr<LanDiscoveryBrowse> AvahiLanDiscoveryBackend::browse(const QString& type) {
    auto b = std::make_unique<avahi_discovery::Browse>(m_etat);
    // If this throws, b is destroyed and its stop takes the lock again, which start has released
    // by then.
    b->start(type);
    return b;
}

QList<QPair<QByteArray, QByteArray>> AvahiLanDiscoveryBackend::txtPairs(AvahiStringList* txt) {
    QList<QPair<QByteArray, QByteArray>> pairs;
    for (AvahiStringList* s = txt; s; s = avahi_string_list_get_next(s)) {
        // The stored size is used, so a value holding zero bytes stays whole.
        const QByteArray entry(reinterpret_cast<const char*>(avahi_string_list_get_text(s)),
                               static_cast<qsizetype>(avahi_string_list_get_size(s)));
        // Cuts at the first "=": "a=b=c" gives the key "a" and the value "b=c".
        const qsizetype egal = entry.indexOf('=');
        pairs.append(egal < 0 ? qMakePair(entry, QByteArray())
                              : qMakePair(entry.left(egal), entry.mid(egal + 1)));
    }
    // The library keeps the strings in reverse order of insertion.
    std::reverse(pairs.begin(), pairs.end());
    return pairs;
}

AvahiStringList* AvahiLanDiscoveryBackend::txtList(const QList<QPair<QByteArray, QByteArray>>& pairs) {
    AvahiStringList* list = nullptr;
    // Each call returns the new head of the list. No pairs leaves it null, which the library reads
    // as an empty list. The value is passed with its size, but the key ends at its first zero
    // byte.
    for (const auto& [key, value] : pairs)
        list = avahi_string_list_add_pair_arbitrary(list, key.constData(),
                                                    reinterpret_cast<const uint8_t*>(value.constData()),
                                                    static_cast<size_t>(value.size()));
    return list;
}

void AvahiLanDiscoveryBackend::merge(QList<LanServiceAnnouncement>& found, const QString& name,
                                     const QString& host, const QString& address, quint16 port,
                                     AvahiStringList* txt) {
    // The name alone identifies a service: an IPv4 and then an IPv6 resolution of the same name
    // give one entry with two addresses. The list is not locked here; the caller sees to that.
    auto it = std::find_if(found.begin(), found.end(), [&](const auto& a) { return a.name == name; });
    if (it == found.end()) {
        found.append(LanServiceAnnouncement{name, {}, std::nullopt, {}, {}});
        // Appending may move the list's storage, so the iterator is taken afresh.
        it = found.end() - 1;
    }
    it->host = host;
    it->port = port;
    it->txt = txtPairs(txt);
    if (!address.isEmpty() && !it->addresses.contains(address))
        it->addresses.append(address);
}

} // namespace zelvan
