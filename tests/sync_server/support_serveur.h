/*
 * Prepares both sides of a server test: the JSON a device would send, wrapped in outbox events,
 * and a Serveur that receives it. A test gets a server from serveurMemoire or serveurSqlite,
 * builds a payload with one of the j functions, wraps it with evt or evtSecurite, sends it through
 * pousser and reads the outcome back with donnees or version. Contexts, events and read-backs use
 * enterprise 1, and establishment 1 unless told otherwise, so the defaults match one another.
 */
#pragma once

// What the tests of the server logic build: events, products, lots, sales, purchases and user
// snapshots as the devices send them, and a server over either store.

#include "sync/sync_outbox_event.h"
#include "sync/sync_wire.h"
#include "sync_server/in_memory_synchronisation_server_store.h"
#include "sync_server/lan_server_database_helper.h"
#include "sync_server/memory_synchronisation_remote_gateway.h"
#include "sync_server/sqlite_synchronisation_server_store.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace zelvan::test_serveur {

using Json = nlohmann::ordered_json;

// ctxDe and accorder share these two constants, so a context built here names a token that the
// server has registered.
inline const QString jetonHote = QStringLiteral("jeton-hote");
inline const QString jetonAppareil = QStringLiteral("jeton-appareil");

inline SyncAuthContext ctxDe(const QString& jeton = jetonHote, qint64 etablissement = 1) {
    // The device id stays the same whichever token is given; a test that changes the token changes
    // nothing else in the context.
    return SyncAuthContext{jeton, QStringLiteral("appareil-a"), 1, etablissement, std::nullopt};
}

// Wraps a payload as the outbox would hold it. The JSON is dumped to text here, so later changes
// to the payload object do not reach the event.
inline SyncOutboxEvent evt(const QString& eventId, const QString& type, const QString& id, SyncOperation op,
                           const Json& payload, std::optional<qint64> attendue = std::nullopt,
                           SyncScope scope = SyncScope::Establishment) {
    SyncOutboxEvent e;
    e.eventId = eventId;
    e.entityType = type;
    e.entityId = id;
    e.operation = op;
    e.payload = QString::fromStdString(payload.dump());
    e.scope = scope;
    // One argument feeds both version fields. Left out, both stay empty, which is how a test sends
    // a change that expects no earlier server version.
    e.serverVersion = attendue;
    e.expectedServerVersion = attendue;
    e.entrepriseId = 1;
    // Fixed at 1 even if the batch is sent with a context for another establishment; a test that
    // needs them to agree sets this field itself.
    e.etablissementId = 1;
    e.localVersion = 1;
    return e;
}

inline Json jProduit(const QString& id, double stock, double prixAchat = 500) {
    // A brace list whose elements are all pairs starting with a string becomes a JSON object, not
    // an array.
    return Json{{"syncId", id.toStdString()},
                {"nom", "Produit " + id.toStdString()},
                {"stock", stock},
                {"prixAchat", prixAchat},
                {"prixVente", 800}};
}

inline Json jLot(const QString& id, const QString& produitId, double quantite) {
    return Json{{"syncId", id.toStdString()},
                {"produitSyncId", produitId.toStdString()},
                {"numeroLot", "L-" + id.toStdString()},
                {"quantiteDisponible", quantite},
                {"statut", "actif"}};
}

// The part of a line drawn from one lot. The builders do not check that the parts add up to the
// line's quantity.
struct Allocation {
    QString lotId;
    double quantite;
};

// One line of a sale or a purchase. Without allocations the line is written with no lot keys, and
// the unit purchase price is used by jAchat alone.
struct Ligne {
    QString produitId;
    double quantite;
    std::vector<Allocation> allocations = {};
    double prixAchatUnitaire = 600;
};

// Ids are derived from the sale's own, so they are predictable in assertions: sale "v-1" has a
// first line "v-1-l1", whose second allocation is "v-1-l1-a2".
inline Json jVente(const QString& id, const std::vector<Ligne>& lignes, bool annulation = false,
                   const QString& origine = {}) {
    Json v{{"schema", "ZELVAN_SALE_AGGREGATE"},
           {"version", 1},
           {"aggregateSyncId", id.toStdString()},
           {"reference", "VTE-" + id.toStdString()},
           {"dateVente", "2026-03-10T09:00:00"}};
    // An ordinary sale carries no action key at all. The origin is read for a cancellation only,
    // and must then be given or it is written as an empty string.
    if (annulation) {
        v["action"] = "cancellation";
        v["originalAggregateSyncId"] = origine.toStdString();
    }
    Json ls = Json::array();
    int n = 0;
    for (const Ligne& l : lignes) {
        Json j{{"lineSyncId", id.toStdString() + "-l" + std::to_string(++n)},
               {"productSyncId", l.produitId.toStdString()},
               {"quantite", l.quantite}};
        // The key is left out for a line without lots, rather than written as an empty array.
        if (!l.allocations.empty()) {
            Json as = Json::array();
            // Restarts for each line; the line id in front keeps allocation ids distinct within
            // the sale.
            int k = 0;
            for (const Allocation& a : l.allocations)
                as.push_back(Json{
                    {"allocationSyncId", j["lineSyncId"].get<std::string>() + "-a" + std::to_string(++k)},
                    {"lotSyncId", a.lotId.toStdString()},
                    {"quantite", a.quantite}});
            j["lotAllocations"] = as;
        }
        ls.push_back(j);
    }
    v["lines"] = ls;
    return v;
}

// Same layout as jVente, with a unit price on each line and lot details that describe the stock
// coming in. A cancellation names its original in the same way.
inline Json jAchat(const QString& id, const std::vector<Ligne>& lignes, bool annulation = false,
                   const QString& origine = {}) {
    Json v{{"schema", "ZELVAN_PURCHASE_AGGREGATE"},
           {"version", 1},
           {"aggregateSyncId", id.toStdString()},
           {"reference", "ACH-" + id.toStdString()},
           {"dateAchat", "2026-03-11T10:00:00"}};
    if (annulation) {
        v["action"] = "cancellation";
        v["originalAggregateSyncId"] = origine.toStdString();
    }
    Json ls = Json::array();
    int n = 0;
    for (const Ligne& l : lignes) {
        Json j{{"lineSyncId", id.toStdString() + "-l" + std::to_string(++n)},
               {"productSyncId", l.produitId.toStdString()},
               {"quantite", l.quantite},
               {"prixAchatUnitaire", l.prixAchatUnitaire}};
        if (!l.allocations.empty()) {
            j["suiviLots"] = true;
            // A purchase line is written with one lot, the first of its allocations, so its
            // allocation id ends in "-a" without a number. The lot takes the line's purchase
            // price.
            const Allocation& a = l.allocations.front();
            j["lotAllocations"] =
                Json::array({Json{{"allocationSyncId", j["lineSyncId"].get<std::string>() + "-a"},
                                  {"lotSyncId", a.lotId.toStdString()},
                                  {"numeroLot", "N-" + a.lotId.toStdString()},
                                  {"quantite", a.quantite},
                                  {"dateEntree", "2026-03-11T10:00:00"},
                                  {"prixAchat", l.prixAchatUnitaire}}});
        }
        ls.push_back(j);
    }
    v["lines"] = ls;
    return v;
}

// Builds a full user snapshot in which the identity, role, active flag and expected revision vary.
// The hash is 32 filler bytes, which agrees with argonHashLength, and "et-1" is the identifier
// accorder gives to establishment 1.
inline Json jUtilisateur(const QString& uuid, const QString& role, bool actif, qint64 revisionAttendue) {
    return Json{{"schema", "ZELVAN_ENTERPRISE_SECURITY_V1"},
                {"version", 1},
                {"userUuid", uuid.toStdString()},
                {"login", "login-" + uuid.toStdString()},
                {"displayName", "Nom " + uuid.toStdString()},
                {"active", actif},
                {"passwordHash", QByteArray(32, 'h').toBase64().toStdString()},
                {"passwordSalt", QByteArray(16, 's').toBase64().toStdString()},
                {"passwordAlgorithm", "argon2id-v1"},
                {"argonMemory", 19456},
                {"argonIterations", 2},
                {"argonParallelism", 1},
                {"argonHashLength", 32},
                {"roleCode", role.toStdString()},
                {"permissionCodes", Json::array()},
                {"establishmentUuids", Json::array({"et-1"})},
                {"userRevision", 1},
                {"expectedSecurityRevision", revisionAttendue},
                {"modifiedAtUtc", "2026-03-05T10:00:00Z"}};
}

inline SyncOutboxEvent evtSecurite(const QString& eventId, const Json& snapshot,
                                   std::optional<qint64> attendue = std::nullopt,
                                   SyncOperation op = SyncOperation::Create) {
    // The entity id is read from the snapshot, so the two cannot differ. The snapshot must hold
    // userUuid, because reading an absent key of a const JSON object does not create it.
    return evt(eventId, QStringLiteral("enterpriseSecurity"),
               QString::fromStdString(snapshot["userUuid"].get<std::string>()), op, snapshot, attendue,
               SyncScope::Enterprise);
}

// A server over a store, with the grants of the principal device's own credential and of a
// joining device, both for establishments 1 and 2 of enterprise 1.
struct Serveur {
    // Declaration order matters: members are destroyed in reverse, so the gateway goes before the
    // store it was built on, the store before its helper, and the helper before the directory
    // holding its file. The first two stay null for the in-memory server.
    std::unique_ptr<QTemporaryDir> dossier;
    std::unique_ptr<LanServerDatabaseHelper> helper;
    std::unique_ptr<SynchronisationServerStore> store;
    SyncTokenGrants grants;
    std::unique_ptr<MemorySynchronisationRemoteGateway> logique;

    // Call it once the store is set, since the gateway is built from *store, and before pousser,
    // which needs the gateway. The two registrations differ in their establishment list and in the
    // last flag.
    void accorder() {
        const QMap<qint64, QString> uuids{{1, QStringLiteral("et-1")}, {2, QStringLiteral("et-2")}};
        grants.registerToken(jetonHote, {1, 2}, 1, uuids, 1, true);
        grants.registerToken(jetonAppareil, {1}, 1, uuids, 1, false);
        logique = std::make_unique<MemorySynchronisationRemoteGateway>(*store, grants);
    }

    SyncPushResult pousser(const QList<SyncOutboxEvent>& events, const SyncAuthContext& ctx = ctxDe()) {
        // Taking the result here gives the test a finished SyncPushResult to check.
        return logique->push(SyncPushBatch{ctx, events}).result();
    }

    Json donnees(const QString& type, const QString& id, qint64 etablissement = 1) {
        const auto e = store->entity(1, etablissement, type, id);
        // An absent entity gives a JSON null, which a test can tell apart from a stored empty
        // object.
        return e ? Json::parse(e->payload.toStdString()) : Json();
    }

    std::optional<qint64> version(const QString& type, const QString& id, qint64 etablissement = 1) {
        const auto e = store->entity(1, etablissement, type, id);
        // An absent entity gives nullopt, so it is not confused with a version number. The
        // explicit optional gives both branches of the conditional a common type.
        return e ? std::optional<qint64>(e->serverVersion) : std::nullopt;
    }
};

inline std::unique_ptr<Serveur> serveurMemoire() {
    auto s = std::make_unique<Serveur>();
    s->store = std::make_unique<InMemorySynchronisationServerStore>();
    s->accorder();
    return s;
}

// The file-backed counterpart of serveurMemoire, built from the bottom up: directory, helper,
// store, then grants and gateway. Returning a pointer keeps the grants at the address they had
// when the gateway was built.
inline std::unique_ptr<Serveur> serveurSqlite() {
    auto s = std::make_unique<Serveur>();
    s->dossier = std::make_unique<QTemporaryDir>();
    s->helper =
        std::make_unique<LanServerDatabaseHelper>(LanServerDatabaseHelper::pathIn(s->dossier->path()));
    auto store = std::make_unique<SqliteSynchronisationServerStore>(*s->helper);
    // Done while the pointer still has its concrete type, and before the gateway is built on the
    // store. The move that follows transfers the same object.
    store->initialize();
    s->store = std::move(store);
    s->accorder();
    return s;
}

} // namespace zelvan::test_serveur
