/*
 * Plays a network's service discovery through a shared registry. Publishing turns a service into
 * an announcement, stores it and gives a handle that withdraws it by key; browsing gives a handle
 * that queries the registry again each time it is asked what it found. The registry loads its
 * whole list, changes it and saves it whole, in memory or as a JSON file depending on whether it
 * was given a file name. One mutex guards these steps, and the handles share ownership of the
 * registry, so it lives as long as they do.
 */
#include "platform/in_process_lan_discovery_backend.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace zelvan {

namespace in_process_discovery {

QJsonObject toJson(qint64 key, const QString& type, const LanServiceAnnouncement& a) {
    QJsonArray addresses;
    for (const QString& address : a.addresses)
        addresses.append(address);
    QJsonArray txt;
    // TXT bytes in base64: a hostile value need not be text.
    for (const auto& [k, v] : a.txt)
        txt.append(QJsonArray{QString::fromLatin1(k.toBase64()), QString::fromLatin1(v.toBase64())});
    QJsonObject o{{QStringLiteral("key"), key},
                  {QStringLiteral("type"), type},
                  {QStringLiteral("name"), a.name},
                  {QStringLiteral("host"), a.host},
                  {QStringLiteral("addresses"), addresses},
                  {QStringLiteral("txt"), txt}};
    // Left out when absent, so that `fromJson` gives back an announcement without a port instead
    // of port 0.
    if (a.port)
        o.insert(QStringLiteral("port"), *a.port);
    return o;
}

LanServiceAnnouncement fromJson(const QJsonObject& o) {
    LanServiceAnnouncement a;
    a.name = o.value(QStringLiteral("name")).toString();
    a.host = o.value(QStringLiteral("host")).toString();
    if (o.contains(QStringLiteral("port")))
        a.port = static_cast<quint16>(o.value(QStringLiteral("port")).toInt());
    for (const QJsonValue& v : o.value(QStringLiteral("addresses")).toArray())
        a.addresses.append(v.toString());
    for (const QJsonValue& v : o.value(QStringLiteral("txt")).toArray()) {
        const QJsonArray pair = v.toArray();
        a.txt.append({QByteArray::fromBase64(pair.at(0).toString().toLatin1()),
                      QByteArray::fromBase64(pair.at(1).toString().toLatin1())});
    }
    return a;
}

class Registration final : public LanDiscoveryRegistration {
public:
    Registration(std::shared_ptr<InProcessLanDiscoveryRegistry> registry, qint64 key)
        : m_registry(std::move(registry)), m_key(key) {}
    void unpublish() override {
        // Zero marks an entry already withdrawn, so a second call does nothing; keys start at 1,
        // so no announced entry has it.
        if (m_key)
            m_registry->withdraw(m_key);
        m_key = 0;
    }

private:
    std::shared_ptr<InProcessLanDiscoveryRegistry> m_registry;
    qint64 m_key;
};

class Browse final : public LanDiscoveryBrowse {
public:
    Browse(std::shared_ptr<InProcessLanDiscoveryRegistry> registry, QString type)
        : m_registry(std::move(registry)), m_type(std::move(type)) {}
    QList<LanServiceAnnouncement> found() override {
        // Held while the registry takes its own mutex; the registry does not call back into a
        // browse, so the two locks are taken in this order only.
        QMutexLocker verrou(&m_mutex);
        return m_stopped ? QList<LanServiceAnnouncement>{} : m_registry->announcements(m_type);
    }
    void stop() override {
        QMutexLocker verrou(&m_mutex);
        m_stopped = true;
    }

private:
    std::shared_ptr<InProcessLanDiscoveryRegistry> m_registry;
    QString m_type;
    QMutex m_mutex;
    bool m_stopped = false;
};

} // namespace in_process_discovery

InProcessLanDiscoveryRegistry::InProcessLanDiscoveryRegistry(QString file) : m_file(std::move(file)) {}

// The caller holds `m_mutex`, which is not recursive, so locking it here would block forever.
QList<InProcessLanDiscoveryRegistry::Entry> InProcessLanDiscoveryRegistry::load() {
    if (m_file.isEmpty())
        return m_entries;
    QList<Entry> entries;
    QFile f(m_file);
    // A file that does not open counts as an empty registry, as before the first announcement.
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array()) {
        const QJsonObject o = v.toObject();
        entries.append({o.value(QStringLiteral("key")).toInteger(),
                        o.value(QStringLiteral("type")).toString(), in_process_discovery::fromJson(o)});
    }
    return entries;
}

void InProcessLanDiscoveryRegistry::save(const QList<Entry>& entries) {
    if (m_file.isEmpty()) {
        m_entries = entries;
        return;
    }
    QJsonArray array;
    for (const Entry& e : entries)
        array.append(in_process_discovery::toJson(e.key, e.type, e.announcement));
    // Readers in other processes see the old list or the new one, since the commit replaces the
    // file in one step.
    QSaveFile f(m_file);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(array).toJson()) < 0 || !f.commit())
        throw LanDiscoveryFailure(QStringLiteral("Registre de découverte non écrit."));
}

qint64 InProcessLanDiscoveryRegistry::announce(const LanServiceAnnouncement& announcement,
                                               const QString& type) {
    QMutexLocker verrou(&m_mutex);
    QList<Entry> entries = load();
    // The key must pass both this registry's counter and the keys other processes put in the file:
    // with the counter at 1 and keys 1 and 4 stored, it becomes 5 and the counter 6. The counter
    // also keeps a withdrawn key from being given again here.
    qint64 key = m_nextKey;
    for (const Entry& e : entries)
        key = std::max(key, e.key + 1);
    m_nextKey = key + 1;
    entries.append({key, type, announcement});
    // When this throws, the announcement is not listed and its key is simply skipped.
    save(entries);
    return key;
}

void InProcessLanDiscoveryRegistry::withdraw(qint64 key) {
    QMutexLocker verrou(&m_mutex);
    QList<Entry> entries = load();
    entries.removeIf([key](const Entry& e) { return e.key == key; });
    save(entries);
}

QList<LanServiceAnnouncement> InProcessLanDiscoveryRegistry::announcements(const QString& type) {
    QMutexLocker verrou(&m_mutex);
    QList<LanServiceAnnouncement> list;
    for (const Entry& e : load())
        if (e.type == type)
            list.append(e.announcement);
    return list;
}

int InProcessLanDiscoveryRegistry::browsesStarted() const {
    QMutexLocker verrou(&m_mutex);
    return m_browses;
}

void InProcessLanDiscoveryRegistry::countBrowse() {
    QMutexLocker verrou(&m_mutex);
    ++m_browses;
}

std::unique_ptr<LanDiscoveryRegistration>
InProcessLanDiscoveryBackend::publish(const LanServiceRegistration& registration) {
    LanServiceAnnouncement a;
    a.name = registration.name;
    a.host = QStringLiteral("localhost");
    a.port = registration.port;
    a.addresses = {QStringLiteral("127.0.0.1")};
    a.txt = registration.txt;
    const qint64 key = m_registry->announce(a, registration.type);
    return std::make_unique<in_process_discovery::Registration>(m_registry, key);
}

std::unique_ptr<LanDiscoveryBrowse> InProcessLanDiscoveryBackend::browse(const QString& type) {
    // Counted at the start of a browse; later `found` calls leave the count alone.
    m_registry->countBrowse();
    return std::make_unique<in_process_discovery::Browse>(m_registry, type);
}

} // namespace zelvan
