/*
 * Publishes and finds services on the local network through the Windows DNS-SD functions, which
 * answer later through callbacks. Publishing builds a service instance, registers it and hands it
 * to an object that withdraws and frees it. Browsing starts one query; each PTR record it returns
 * starts a resolve, and each successful resolve appends an announcement to the list that found()
 * copies. The member callbacks are static and reach their object through pQueryContext, and a
 * mutex guards the list between them and the caller.
 */
#include "platform/windows_lan_discovery_backend.h"

#include <QHostInfo>
#include <QMutex>
#include <QWaitCondition>
#include <windns.h>
#include <windows.h>

#include <vector>

namespace zelvan {

namespace windows_discovery {

std::wstring large(const QString& texte) {
    return texte.toStdWString();
}

// The instance name DNS-SD wants: "<name>.<type>.local".
std::wstring instance(const QString& name, const QString& type) {
    // "Caisse" and "_ipp._tcp" give "Caisse._ipp._tcp.local".
    return large(name + QLatin1Char('.') + type + QStringLiteral(".local"));
}

// Owns the instance that publish registered. Withdrawing it needs that same instance, so the
// destructor unpublishes first and frees it afterwards.
class Registration final : public LanDiscoveryRegistration {
public:
    explicit Registration(PDNS_SERVICE_INSTANCE service) : m_service(service) {}
    ~Registration() override {
        unpublish();
        if (m_service)
            DnsServiceFreeInstance(m_service);
    }
    void unpublish() override {
        // The destructor calls this again after an explicit unpublish; the flag makes that second
        // call do nothing.
        if (m_unpublished || !m_service)
            return;
        m_unpublished = true;
        DNS_SERVICE_REGISTER_REQUEST request{};
        request.Version = DNS_QUERY_REQUEST_VERSION1;
        request.pServiceInstance = m_service;
        request.pRegisterCompletionCallback = &Registration::fini;
        request.pQueryContext = this;
        // Locked before the request goes out: the callback needs this mutex to signal, so it
        // cannot do so until wait() has released it. Otherwise the wake-up could come before the
        // wait, which would then last the full 2000 ms.
        QMutexLocker verrou(&m_mutex);
        if (DnsServiceDeRegister(&request, nullptr) == DNS_REQUEST_PENDING)
            m_done.wait(&m_mutex, 2000);
    }

private:
    static void WINAPI fini(DWORD, PVOID context, PDNS_SERVICE_INSTANCE instance) {
        auto* self = static_cast<Registration*>(context);
        // Windows hands the callback an instance of its own to free; m_service is a different one
        // and is left to the destructor.
        if (instance)
            DnsServiceFreeInstance(instance);
        QMutexLocker verrou(&self->m_mutex);
        self->m_done.wakeAll();
    }

    PDNS_SERVICE_INSTANCE m_service;
    bool m_unpublished = false;
    QMutex m_mutex;
    QWaitCondition m_done;
};

// Runs one query from construction until stop() and gathers what it resolves. Its address is given
// to Windows as the callback context, so the object must stay where it was built.
class Browse final : public LanDiscoveryBrowse {
public:
    explicit Browse(const QString& type) : m_query(large(type + QStringLiteral(".local"))) {
        DNS_SERVICE_BROWSE_REQUEST request{};
        request.Version = DNS_QUERY_REQUEST_VERSION1;
        // The request points into the member m_query rather than a temporary, so the text lasts as
        // long as the browse.
        request.QueryName = m_query.c_str();
        request.pBrowseCallback = &Browse::surReponse;
        request.pQueryContext = this;
        const DNS_STATUS statut = DnsServiceBrowse(&request, &m_cancel);
        // DNS_REQUEST_PENDING is the success value here. With another status no browse has
        // started, and throwing from the constructor means the destructor does not run, so nothing
        // gets cancelled.
        if (statut != DNS_REQUEST_PENDING)
            throw LanDiscoveryFailure(QStringLiteral("Découverte LAN indisponible (%1).").arg(statut));
        m_running = true;
    }
    ~Browse() override { stop(); }

    QList<LanServiceAnnouncement> found() override {
        QMutexLocker verrou(&m_mutex);
        // The caller gets a copy taken under the lock, which later answers do not change. A
        // service resolved twice appears twice, since appending does not look for duplicates.
        return m_found;
    }
    void stop() override {
        if (m_running)
            DnsServiceBrowseCancel(&m_cancel);
        m_running = false;
        for (auto& resolution : m_resolutions)
            DnsServiceResolveCancel(&resolution->cancel);
    }

private:
    // What one resolve needs while it is pending. It lives on the heap because Windows holds its
    // address, its name and its cancel handle, which must not move when the vector grows.
    struct Resolution {
        Browse* browse = nullptr;
        std::wstring name;
        DNS_SERVICE_CANCEL cancel{};
    };

    static void WINAPI surReponse(DWORD statut, PVOID context, PDNS_RECORD records) {
        auto* self = static_cast<Browse*>(context);
        if (statut == ERROR_SUCCESS) {
            for (PDNS_RECORD r = records; r; r = r->pNext) {
                // Data is a union read according to wType, so Data.PTR has a meaning for PTR
                // records alone; those carry the instance name to resolve.
                if (r->wType != DNS_TYPE_PTR)
                    continue;
                auto resolution = std::make_unique<Resolution>();
                resolution->browse = self;
                resolution->name = r->Data.PTR.pNameHost;
                DNS_SERVICE_RESOLVE_REQUEST request{};
                request.Version = DNS_QUERY_REQUEST_VERSION1;
                request.QueryName = const_cast<PWSTR>(resolution->name.c_str());
                request.pResolveCompletionCallback = &Browse::surResolution;
                request.pQueryContext = resolution.get();
                // The vector takes ownership once the resolve is pending; the object itself does
                // not move, so the context pointer stays valid. If the call fails, the unique_ptr
                // frees it at the end of this turn.
                if (DnsServiceResolve(&request, &resolution->cancel) == DNS_REQUEST_PENDING)
                    self->m_resolutions.push_back(std::move(resolution));
            }
        }
        // The list belongs to this callback, whatever the status. The names were copied into the
        // resolutions, so it can go now.
        if (records)
            DnsRecordListFree(records, DnsFreeRecordList);
    }

    static void WINAPI surResolution(DWORD statut, PVOID context, PDNS_SERVICE_INSTANCE instance) {
        auto* resolution = static_cast<Resolution*>(context);
        if (statut != ERROR_SUCCESS || !instance) {
            if (instance)
                DnsServiceFreeInstance(instance);
            return;
        }
        LanServiceAnnouncement a;
        QString nom = QString::fromWCharArray(instance->pszInstanceName);
        // Keeps the text before the first dot: "Caisse._ipp._tcp.local" gives "Caisse". Without a
        // dot, indexOf gives -1 and left() returns the whole text.
        a.name = nom.left(nom.indexOf(QLatin1Char('.')));
        if (instance->pszHostName)
            a.host = QString::fromWCharArray(instance->pszHostName);
        a.port = instance->wPort;
        if (instance->ip4Address) {
            // The first number of the address is in the low byte: 0x0100A8C0 gives 192.168.0.1.
            const DWORD ip = *instance->ip4Address;
            a.addresses.append(QStringLiteral("%1.%2.%3.%4")
                                   .arg(ip & 0xFF)
                                   .arg((ip >> 8) & 0xFF)
                                   .arg((ip >> 16) & 0xFF)
                                   .arg((ip >> 24) & 0xFF));
        }
        for (DWORD i = 0; i < instance->dwPropertyCount; ++i)
            // Values come as wide text: bytes that were not UTF-8 are already replaced by the
            // system, so they reach the decoder as text.
            a.txt.append({QString::fromWCharArray(instance->keys[i]).toUtf8(),
                          QString::fromWCharArray(instance->values[i]).toUtf8()});
        // The fields have been copied into Qt types by now, so the instance is freed first and the
        // lock covers only the append.
        DnsServiceFreeInstance(instance);
        QMutexLocker verrou(&resolution->browse->m_mutex);
        resolution->browse->m_found.append(a);
    }

    std::wstring m_query;
    DNS_SERVICE_CANCEL m_cancel{};
    bool m_running = false;
    std::vector<std::unique_ptr<Resolution>> m_resolutions;
    QMutex m_mutex;
    QList<LanServiceAnnouncement> m_found;
};

} // namespace windows_discovery

std::unique_ptr<LanDiscoveryRegistration>
WindowsLanDiscoveryBackend::publish(const LanServiceRegistration& registration) {
    std::vector<std::wstring> cles;
    std::vector<std::wstring> valeurs;
    for (const auto& [k, v] : registration.txt) {
        cles.push_back(QString::fromUtf8(k).toStdWString());
        valeurs.push_back(QString::fromUtf8(v).toStdWString());
    }
    // These pointers lead into the strings of cles and valeurs, so they are taken once both
    // vectors are full: growing a vector can move its strings and leave earlier pointers dangling.
    std::vector<PCWSTR> pc;
    std::vector<PCWSTR> pv;
    for (size_t i = 0; i < cles.size(); ++i) {
        pc.push_back(cles[i].c_str());
        pv.push_back(valeurs[i].c_str());
    }
    const std::wstring nom = windows_discovery::instance(registration.name, registration.type);
    const std::wstring hote = windows_discovery::large(QHostInfo::localHostName() + QStringLiteral(".local"));
    // The two null arguments are the IPv4 and IPv6 addresses, left out here; the two zeros are the
    // priority and the weight.
    PDNS_SERVICE_INSTANCE service =
        DnsServiceConstructInstance(nom.c_str(), hote.c_str(), nullptr, nullptr, registration.port, 0, 0,
                                    static_cast<DWORD>(pc.size()), pc.data(), pv.data());
    if (!service)
        throw LanDiscoveryFailure(QStringLiteral("Découverte LAN indisponible."));
    DNS_SERVICE_REGISTER_REQUEST request{};
    request.Version = DNS_QUERY_REQUEST_VERSION1;
    request.pServiceInstance = service;
    request.pRegisterCompletionCallback = [](DWORD, PVOID, PDNS_SERVICE_INSTANCE instance) {
        if (instance)
            DnsServiceFreeInstance(instance);
    };
    if (DnsServiceRegister(&request, nullptr) != DNS_REQUEST_PENDING) {
        // No Registration owns the instance yet, so it is freed by hand here; on success the
        // returned object takes it over.
        DnsServiceFreeInstance(service);
        throw LanDiscoveryFailure(QStringLiteral("Enregistrement DNS-SD refusé."));
    }
    return std::make_unique<windows_discovery::Registration>(service);
}

std::unique_ptr<LanDiscoveryBrowse> WindowsLanDiscoveryBackend::browse(const QString& type) {
    return std::make_unique<windows_discovery::Browse>(type);
}

} // namespace zelvan
