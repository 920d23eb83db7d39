#pragma once

#include "core/sync_operation.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <initializer_list>
#include <utility>

namespace zelvan {

// The data of a pulled change: its values, or the JSON text of an object they are read from
// the first time they are asked for. The server hands a page's payloads on as their stored
// text, which its reply writes as it is: only a reader of the values pays for reading them.
// It reads as a `QVariantMap`; a change to it reads the values first and drops the text.
class SyncRemoteData {
public:
    SyncRemoteData() = default;
    SyncRemoteData(QVariantMap valeurs) : m_valeurs(std::move(valeurs)) {}
    SyncRemoteData(std::initializer_list<std::pair<QString, QVariant>> valeurs) : m_valeurs(valeurs) {}
    // The text of one JSON object; anything else is refused (`StateError`) here, before any
    // reader or reply meets it.
    static SyncRemoteData depuisJson(QByteArray texte);

    SyncRemoteData(const SyncRemoteData& autre);
    SyncRemoteData(SyncRemoteData&& autre) noexcept;
    SyncRemoteData& operator=(const SyncRemoteData& autre);
    SyncRemoteData& operator=(SyncRemoteData&& autre) noexcept;
    ~SyncRemoteData();

    // The values, read from the text once, whichever thread asks first.
    const QVariantMap& valeurs() const;
    operator const QVariantMap&() const { return valeurs(); }
    // The JSON text the values stand for, or null when they were given as values or changed.
    const QByteArray* json() const { return m_json.isNull() ? nullptr : &m_json; }

    QVariant value(const QString& cle, const QVariant& defaut = QVariant()) const {
        return valeurs().value(cle, defaut);
    }
    QVariant operator[](const QString& cle) const { return valeurs().value(cle); }
    bool contains(const QString& cle) const { return valeurs().contains(cle); }
    bool isEmpty() const { return valeurs().isEmpty(); }
    qsizetype size() const { return valeurs().size(); }
    QStringList keys() const { return valeurs().keys(); }
    QVariantMap::const_iterator cbegin() const { return valeurs().cbegin(); }
    QVariantMap::const_iterator cend() const { return valeurs().cend(); }
    QVariantMap::const_iterator begin() const { return valeurs().cbegin(); }
    QVariantMap::const_iterator end() const { return valeurs().cend(); }

    // Equal values, whatever form each holds them in.
    friend bool operator==(const SyncRemoteData& a, const SyncRemoteData& b) {
        return a.valeurs() == b.valeurs();
    }
    friend bool operator==(const SyncRemoteData& a, const QVariantMap& b) { return a.valeurs() == b; }

    QVariantMap& modifier();
    QVariantMap::iterator insert(const QString& cle, const QVariant& valeur) {
        return modifier().insert(cle, valeur);
    }
    qsizetype remove(const QString& cle) { return modifier().remove(cle); }
    QVariant& operator[](const QString& cle) { return modifier()[cle]; }

private:
    void oublierLues() noexcept;

    QVariantMap m_valeurs;
    QByteArray m_json;
    // The values read from `m_json`, published once.
    mutable std::atomic<QVariantMap*> m_lues{nullptr};
};

// One change pulled from the principal device, as the server sent it: an entity of the
// registry, or an aggregate whose `data` is its whole payload.
struct SyncRemoteChange {
    QString entityType;
    // The sync id, uuid or settings key of the entity, or the aggregate's sync id, exactly as
    // received.
    QString entityId;
    SyncOperation operation = SyncOperation::Update;
    qint64 serverVersion = 0;
    // A registry entity's delete carries none.
    SyncRemoteData data;
    // "establishment" or "enterprise"; the projections do not consult it.
    QString scope;
};

} // namespace zelvan
