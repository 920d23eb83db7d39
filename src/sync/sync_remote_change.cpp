/*
 * Holds the data of a pulled change either as values or as JSON text parsed on first demand. A
 * non-null m_json marks the text form, in which m_lues caches the parsed map and m_valeurs is not
 * consulted. Concurrent readers may share an object; writing needs exclusive access.
 */
#include "sync/sync_remote_change.h"

#include "core/zelvan_exception.h"
#include "sync/sync_json_variant.h"
#include "sync/sync_wire.h"

#include <memory>

namespace zelvan {

namespace {

[[noreturn]] void illisible() {
    throw StateError(QStringLiteral("Donnée serveur illisible."));
}

} // namespace

SyncRemoteData SyncRemoteData::depuisJson(QByteArray texte) {
    if (!syncPayloadIsJsonObject(texte.constData(), texte.constData() + texte.size()))
        illisible();
    SyncRemoteData d;
    d.m_json = std::move(texte);
    return d;
}

// The cached map is cloned because each object deletes its own; the acquire load pairs with the
// publication in valeurs().
SyncRemoteData::SyncRemoteData(const SyncRemoteData& autre)
    : m_valeurs(autre.m_valeurs), m_json(autre.m_json) {
    if (const QVariantMap* lues = autre.m_lues.load(std::memory_order_acquire))
        m_lues.store(new QVariantMap(*lues), std::memory_order_relaxed);
}

// Moving, assigning and destroying have the object to themselves: only `valeurs` may meet
// another thread, and only through its exchange.
SyncRemoteData::SyncRemoteData(SyncRemoteData&& autre) noexcept
    : m_valeurs(std::move(autre.m_valeurs)), m_json(std::move(autre.m_json)),
      m_lues(autre.m_lues.load(std::memory_order_relaxed)) {
    autre.m_lues.store(nullptr, std::memory_order_relaxed);
}

SyncRemoteData& SyncRemoteData::operator=(const SyncRemoteData& autre) {
    if (this != &autre)
        *this = SyncRemoteData(autre);
    return *this;
}

SyncRemoteData& SyncRemoteData::operator=(SyncRemoteData&& autre) noexcept {
    if (this != &autre) {
        m_valeurs = std::move(autre.m_valeurs);
        m_json = std::move(autre.m_json);
        // A null text puts the source in the values form, whatever the move left in it.
        autre.m_json = QByteArray();
        // The old cache is freed before its pointer is overwritten, or it would leak.
        oublierLues();
        m_lues.store(autre.m_lues.load(std::memory_order_relaxed), std::memory_order_relaxed);
        autre.m_lues.store(nullptr, std::memory_order_relaxed);
    }
    return *this;
}

SyncRemoteData::~SyncRemoteData() {
    oublierLues();
}

void SyncRemoteData::oublierLues() noexcept {
    if (QVariantMap* lues = m_lues.load(std::memory_order_relaxed)) {
        m_lues.store(nullptr, std::memory_order_relaxed);
        delete lues;
    }
}

const QVariantMap& SyncRemoteData::valeurs() const {
    if (m_json.isNull())
        return m_valeurs;
    if (const QVariantMap* lues = m_lues.load(std::memory_order_acquire))
        return *lues;
    // Two readers at once both read the text; the first to publish its values wins.
    std::optional<QVariantMap> lu = sync_json::lireObjetVariant(m_json);
    if (!lu)
        illisible();
    auto neuves = std::make_unique<QVariantMap>(std::move(*lu));
    QVariantMap* attendu = nullptr;
    // The exchange must be the strong one: a spurious failure would leave attendu null for the
    // dereference below. On a real failure it holds the winner's map, and the unique_ptr frees
    // this one.
    if (m_lues.compare_exchange_strong(attendu, neuves.get(), std::memory_order_acq_rel))
        return *neuves.release();
    return *attendu;
}

QVariantMap& SyncRemoteData::modifier() {
    if (!m_json.isNull()) {
        // The values are copied before the text and cache go, since valeurs() depends on both.
        // References it returned earlier from the cache then dangle.
        m_valeurs = valeurs();
        m_json = QByteArray();
        oublierLues();
    }
    return m_valeurs;
}

} // namespace zelvan
