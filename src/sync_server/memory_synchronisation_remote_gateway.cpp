/*
 * Answers the status, push, pull and bootstrap requests of syncing devices against a server store;
 * each request runs inside one store operation, starts by authorizing its context, and comes back
 * through an already finished future. A pushed aggregate goes through its validator, then an
 * accept method that tests it against stored stock, lots or balances and stages the new figures,
 * and then the event, the aggregate's row and a change-log entry are recorded. Pulls read that
 * change log, or the stored rows for a whole snapshot. Bootstrap fills the store page by page
 * without moving stock. The store and the token grants are shared by these paths; user pages of a
 * bootstrap are gathered in memory, under a mutex, until the last one arrives.
 */
#include "sync_server/memory_synchronisation_remote_gateway.h"

#include "core/format_error.h"
#include "sync/lan_http_failure.h"
#include "sync/sync_enterprise_security_aggregate.h"
#include "sync/sync_entity_registry.h"
#include "sync/sync_financial_aggregate.h"
#include "sync/sync_inventory_aggregate.h"
#include "sync/sync_json_lecture.h"
#include "sync/sync_purchase_aggregate.h"
#include "sync/sync_sale_aggregate.h"
#include "sync/sync_stock_adjustment_aggregate.h"
#include "sync/sync_stock_transfer_aggregate.h"

#include <QDateTime>
#include <QPromise>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

namespace zelvan {

namespace {

using nlohmann::ordered_json;
using sync_json::egal;
using sync_json::texte;

const QString typeSecurite = QStringLiteral("enterpriseSecurity");
const QString typeVente = QStringLiteral("saleAggregate");
const QString typeAchat = QStringLiteral("purchaseAggregate");
const QString typeTransfert = QStringLiteral("stockTransferAggregate");
const QString typeProduit = QStringLiteral("product");
const QString typeLot = QStringLiteral("batch");
const QString typeInventaire = QStringLiteral("inventoryAggregate");
const QString typeAjustement = QStringLiteral("stockAdjustmentAggregate");
const QString typeCreance = QStringLiteral("receivableAggregate");
const QString typeDette = QStringLiteral("payableAggregate");

// Lot quantities are compared with this margin; product stock has none.
constexpr double toleranceLot = 0.000001;

// Asked for every event of a push: seven comparisons, most of them settled by the length,
// cost less than hashing the type's text.
bool typeAgregat(const QString& type) {
    return type == typeVente || type == typeAchat || type == typeCreance || type == typeDette ||
           type == typeInventaire || type == typeAjustement || type == typeTransfert;
}

// The kind a business conflict of this aggregate type is told under; empty for a type without
// an acceptance of its own.
QString genreMetier(const QString& type) {
    if (type == typeVente)
        return QStringLiteral("sale");
    if (type == typeAchat)
        return QStringLiteral("purchase");
    if (type == typeCreance || type == typeDette)
        return QStringLiteral("financial");
    if (type == typeInventaire)
        return QStringLiteral("inventory");
    if (type == typeAjustement)
        return QStringLiteral("stockAdjustment");
    return QString();
}

// Whether two figures differ beyond the margin of a reference test.
bool ecart(double a, double b) {
    return std::fabs(a - b) > toleranceLot;
}

// Where a payment's cancellation is recorded: a processed line of the payment, so that a second
// cancellation of it is found by key and not by reading every cancellation.
const QString ligneAnnulationReglement = QStringLiteral("paymentCancellation");

// Runs the work at once on the caller's thread and returns a finished future, so callers may
// capture their arguments by reference. An exception thrown by the work is stored in the future
// instead of escaping from the call; finish() follows on both paths, since a waiting reader would
// otherwise not be released.
template <typename T, typename F> QFuture<T> immediat(F&& travail) {
    QPromise<T> promesse;
    promesse.start();
    try {
        promesse.addResult(travail());
    } catch (...) {
        promesse.setException(std::current_exception());
    }
    promesse.finish();
    return promesse.future();
}

// Reads a stored payload. With its last argument false, parse returns a discarded value instead of
// throwing, so text that cannot be read and JSON that is not an object both end in the same
// StateError.
ordered_json lireObjet(const QString& texteJson) {
    ordered_json valeur = ordered_json::parse(texteJson.toStdString(), nullptr, false);
    if (valeur.is_discarded() || !valeur.is_object())
        throw StateError(QStringLiteral("Donnée serveur illisible."));
    return valeur;
}

QString texteJson(const ordered_json& objet) {
    return QString::fromStdString(objet.dump());
}

// A figure the server computed, written as an integer when it is one, so that a stock of 7
// reads "7" wherever it travels.
ordered_json figure(double valeur) {
    // The bound is 2 to the power 53, below which a double holds integers exactly and the cast to
    // long long cannot overflow. So 7.0 becomes 7, 2.5 stays 2.5, and an infinity or NaN fails the
    // first test and is returned as a double.
    if (std::isfinite(valeur) && std::floor(valeur) == valeur && std::fabs(valeur) < 9007199254740992.0)
        return static_cast<long long>(valeur);
    return valeur;
}

// A number the acceptance cannot do without: its absence is a fault of the data, not a
// business refusal, and fails the whole push.
double requis(const ordered_json& objet, const char* cle) {
    // nombre gives an optional, so a number that is zero passes while one that is absent throws.
    // Use ouZero where absence may be read as nothing held.
    const auto valeur = sync_json::nombre(objet, cle);
    if (!valeur)
        throw StateError(QStringLiteral("Valeur numérique absente : %1.").arg(QLatin1String(cle)));
    return *valeur;
}

// The tolerant counterpart of requis: an absent number counts as 0, for instance the quantity of a
// lot that a purchase is about to create.
double ouZero(const ordered_json& objet, const char* cle) {
    return sync_json::nombre(objet, cle).value_or(0.0);
}

// The margin keeps the residue of floating-point subtraction from leaving a lot open: 0.3 - 0.1 -
// 0.2 is not exactly 0 in doubles, yet the lot reads as "epuise".
QString statutLot(double quantite) {
    return quantite > toleranceLot ? QStringLiteral("actif") : QStringLiteral("epuise");
}

std::string std_(const QString& texte) {
    return texte.toStdString();
}

// Credentials never leave the server inside a conflict: the receiving device resolves a
// security conflict from the next snapshot, not from the hash.
QString donneesDeConflit(const ServerEntity& entite) {
    ordered_json donnees = lireObjet(entite.payload);
    if (entite.entityType == typeSecurite) {
        donnees.erase("passwordHash");
        donnees.erase("passwordSalt");
    }
    return texteJson(donnees);
}

SyncEventAck ack(const QString& eventId, std::optional<qint64> version = std::nullopt,
                 std::optional<QString> message = std::nullopt) {
    return SyncEventAck{eventId, version, std::move(message)};
}

} // namespace

// Holds the rows one aggregate is changing until the whole aggregate has passed. Accept methods
// read through lire, so they see their own earlier changes, and call ecrire as their last step; a
// refusal thrown before that discards the object and leaves the store as it was. Keys carry no
// establishment, so a transfer uses one instance for each side.
class MemorySynchronisationRemoteGateway::Staging {
public:
    Staging(SynchronisationServerStore& store, const SyncAuthContext& context)
        : m_store(store), m_context(context) {}

    // A staged row hides the stored one, which is how a second line on the same product or lot
    // starts from the figure left by the first. Deleted rows are returned too, so callers that
    // need a live row must test the flag.
    std::optional<ServerEntity> lire(const QString& type, const QString& id) {
        const auto it = m_entites.find({type, id});
        if (it != m_entites.end())
            return it->second;
        return m_store.entity(m_context.entrepriseId, m_context.etablissementId, type, id);
    }

    // Stages `donnees` as the entity's new data, one version above the current one (1 for an
    // entity the server did not hold).
    void mettre(const QString& type, const QString& id, const ordered_json& donnees) {
        // Reading through lire makes the version climb with each staging: a lot stored at version
        // 4 and staged twice by one sale is written once, at version 6. The staged row is marked
        // as not deleted, so callers test for a deleted row beforehand.
        const auto actuelle = lire(type, id);
        ServerEntity e;
        e.entrepriseId = m_context.entrepriseId;
        e.etablissementId = m_context.etablissementId;
        e.entityType = type;
        e.entityId = id;
        e.serverVersion = actuelle ? actuelle->serverVersion + 1 : 1;
        e.deleted = false;
        e.payload = texteJson(donnees);
        // The key joins the order list at its first staging and later stagings replace the value
        // alone, so ecrire writes a row once, in order of first change.
        if (m_entites.find({type, id}) == m_entites.end())
            m_ordre.push_back({type, id});
        m_entites[{type, id}] = std::move(e);
    }

    // Writes rows without appending to the change log here. The resulting figures reach other
    // devices inside the aggregate's own payload, under fields such as serverStockAfter and
    // serverQuantityAfter.
    void ecrire() {
        for (const auto& cle : m_ordre)
            m_store.upsertEntity(m_entites.at(cle));
    }

private:
    using Cle = std::pair<QString, QString>;
    SynchronisationServerStore& m_store;
    // Kept by reference: the context must outlive this object, and a later change to its
    // establishment would redirect both reads and writes.
    const SyncAuthContext& m_context;
    std::map<Cle, ServerEntity> m_entites;
    std::vector<Cle> m_ordre;
};

MemorySynchronisationRemoteGateway::MemorySynchronisationRemoteGateway(SynchronisationServerStore& store,
                                                                       SyncTokenGrants& grants)
    : m_store(store), m_grants(grants) {}

void MemorySynchronisationRemoteGateway::registerToken(const QString& token,
                                                       const QList<qint64>& etablissementIds,
                                                       qint64 entrepriseId,
                                                       const QMap<qint64, QString>& etablissementUuids,
                                                       qint64 etablissementId, bool hostCredential) {
    m_grants.registerToken(token, etablissementIds, entrepriseId, etablissementUuids, etablissementId,
                           hostCredential);
}

QFuture<SyncServerStatus> MemorySynchronisationRemoteGateway::status(const SyncAuthContext& context) {
    return immediat<SyncServerStatus>([&] {
        // The callable given to operation returns nothing, so the result is carried out through
        // this optional. It is dereferenced after operation returns; an exception skips that line
        // and ends in the future. The three methods below work the same way.
        std::optional<SyncServerStatus> r;
        m_store.operation([&] { r = statusDansOperation(context); });
        return *r;
    });
}

QFuture<SyncPushResult> MemorySynchronisationRemoteGateway::push(const SyncPushBatch& batch) {
    return immediat<SyncPushResult>([&] {
        std::optional<SyncPushResult> r;
        m_store.operation([&] { r = pushDansOperation(batch); });
        return *r;
    });
}

QFuture<SyncPullResult> MemorySynchronisationRemoteGateway::pull(const SyncAuthContext& context,
                                                                 const std::optional<QString>& cursor,
                                                                 std::optional<int> limit) {
    return immediat<SyncPullResult>([&] {
        std::optional<SyncPullResult> r;
        m_store.operation([&] { r = pullDansOperation(context, cursor, limit); });
        return *r;
    });
}

QFuture<SyncBootstrapResult> MemorySynchronisationRemoteGateway::bootstrap(const SyncAuthContext& context,
                                                                           const SyncBootstrapPage& page) {
    return immediat<SyncBootstrapResult>([&] {
        std::optional<SyncBootstrapResult> r;
        m_store.operation([&] { r = bootstrapDansOperation(context, page); });
        return *r;
    });
}

ServerEntityKey MemorySynchronisationRemoteGateway::key(const SyncAuthContext& context,
                                                        const QString& entityType, const QString& entityId) {
    return {context.entrepriseId, context.etablissementId, entityType, entityId};
}

// User snapshots belong to the enterprise and not to one establishment: their rows are filed under
// establishment -1, so a user has the same row whichever establishment the request comes from.
ServerEntityKey MemorySynchronisationRemoteGateway::securityKey(qint64 entrepriseId,
                                                                const QString& userUuid) {
    return {entrepriseId, -1, typeSecurite, userUuid};
}

bool MemorySynchronisationRemoteGateway::supports(const QString& entityType) {
    return entityType == typeSecurite || typeAgregat(entityType) || SyncEntityRegistry::supports(entityType);
}

bool MemorySynchronisationRemoteGateway::isAggregate(const QString& entityType) {
    return typeAgregat(entityType);
}

// An enterprise with no recorded revision reads as 0, so the first accepted user event has to
// expect revision 0 and leaves the enterprise at 1.
qint64 MemorySynchronisationRemoteGateway::securityRevision(qint64 entrepriseId) {
    return m_store.securityRevision(entrepriseId).value_or(0);
}

void MemorySynchronisationRemoteGateway::setSecurityRevision(qint64 entrepriseId, qint64 revision) {
    if (revision < 0)
        throw ArgumentError(messageRevisionNegative());
    m_store.setSecurityRevision(entrepriseId, revision);
}

// Answers whether an active administrator would remain once this user's snapshot is applied or
// deleted. The incoming snapshot counts unless the event deletes it; otherwise another stored user
// must qualify. Nothing is written, so push can ask before accepting the event.
bool MemorySynchronisationRemoteGateway::wouldKeepActiveAdministrator(const ordered_json& snapshot,
                                                                      bool deletes, qint64 entrepriseId,
                                                                      const QString& userUuid) {
    if (!deletes && SyncEnterpriseSecurityAggregate::isActiveAdmin(snapshot))
        return true;
    // The enterprise-wide rows of an enterprise are its users' snapshots: a handful, read by pages.
    std::optional<std::pair<QString, QString>> apres;
    constexpr int page = 200;
    for (;;) {
        const QList<ServerEntity> lot = m_store.snapshotPage(entrepriseId, -1, apres, page);
        for (const ServerEntity& e : lot) {
            // The user's own stored row is left out because the event is about to replace it: an
            // administrator who demotes himself must not be counted on the strength of his old
            // snapshot.
            if (e.entityType == typeSecurite && !e.deleted && e.entityId != userUuid &&
                SyncEnterpriseSecurityAggregate::isActiveAdmin(lireObjet(e.payload)))
                return true;
        }
        // A page shorter than requested is the last one. With exactly 200 rows the loop asks once
        // more, gets an empty page and stops here, before last() could be called on an empty list.
        if (lot.size() < page)
            return false;
        apres = std::make_pair(lot.last().entityType, lot.last().entityId);
    }
}

SyncServerStatus MemorySynchronisationRemoteGateway::statusDansOperation(const SyncAuthContext& context) {
    // The returned grant is not used: reaching the next line means that authorize has not thrown,
    // and this is all a positive status reports.
    m_grants.authorize(context);
    SyncServerStatus s;
    s.available = true;
    return s;
}

// Handles the events in order and answers each one as accepted, rejected or in conflict. Malformed
// or forbidden events are rejected, those that clash with stored data become conflicts, and a
// StateError leaves the method and fails the batch. Later events see what earlier ones wrote, so
// order matters. The checks run from cheap to costly: type, replay, transfer, user rights,
// version, then content; the writes start once these have passed.
SyncPushResult MemorySynchronisationRemoteGateway::pushDansOperation(const SyncPushBatch& batch) {
    const SyncAuthContext& ctx = batch.context;
    const SyncTokenGrant grant = m_grants.authorize(ctx);
    SyncPushResult resultat;
    // One timestamp serves the whole batch, so all events recorded by this push carry the same
    // time.
    const QString maintenant = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    bool ecrit = false;

    // The payloads read off the wire, when the batch carries them, stand for their texts.
    const bool objetsLus = batch.payloads.size() == static_cast<std::size_t>(batch.events.size());
    for (qsizetype position = 0; position < batch.events.size(); ++position) {
        const SyncOutboxEvent& ev = batch.events[position];
        // Null when the two lists differ in length, since a payload could then be paired with the
        // wrong event; the event's text is parsed instead.
        const ordered_json* lu = objetsLus ? &batch.payloads[static_cast<std::size_t>(position)] : nullptr;
        const QString& type = ev.entityType;
        const bool securite = type == typeSecurite;
        // The type is known before anything is looked up under it.
        if (!supports(type)) {
            resultat.rejected << ack(ev.eventId, std::nullopt, messageTypeNonSupporte());
            continue;
        }
        // A device that missed the reply sends the event again. It is acknowledged without being
        // applied a second time, which would take the stock out twice. The version returned is the
        // row's present one, possibly higher than the one this event produced, and none if the row
        // is not found.
        if (m_store.eventProcessed(ev.eventId)) {
            const ServerEntityKey k = securite && ev.scope == SyncScope::Enterprise
                                          ? securityKey(ctx.entrepriseId, ev.entityId)
                                          : key(ctx, type, ev.entityId);
            const auto e = m_store.entity(k.entrepriseId, k.etablissementId, k.entityType, k.entityId);
            resultat.accepted << ack(ev.eventId, e ? std::optional<qint64>(e->serverVersion) : std::nullopt);
            continue;
        }
        // A transfer has no expected version: it is written once, for both of its establishments,
        // and any later event naming it is answered with the stored copy.
        if (type == typeTransfert) {
            if (const auto stocke = findTransfer(ctx, grant, ev.entityId)) {
                // Recorded although nothing is applied, so that the next sending of the same event
                // is answered by the replay test above without searching the establishments.
                m_store.recordEvent(ev.eventId, maintenant);
                resultat.accepted << ack(ev.eventId, stocke->serverVersion);
                ecrit = true;
                continue;
            }
            ordered_json t = ordered_json::parse(ev.payload.toStdString(), nullptr, false);
            if (t.is_discarded() || !t.is_object())
                throw StateError(QStringLiteral("Payload d’événement illisible."));
            try {
                SyncStockTransferAggregate::validate(t);
                if (texte(t, "aggregateSyncId") != ev.entityId)
                    throw FormatError(messageIdentifiantTransfert());
                // Acceptance tests and writes the stock of both sides and returns the destination
                // establishment, which publishTransfer needs. Publishing first would leave a
                // transfer on record even if its stock movement were refused.
                const qint64 destination = acceptStockTransferAggregate(ctx, grant, t);
                publishTransfer(ctx, t, destination, ev.entityId);
            } catch (const FormatError& e) {
                // A FormatError means the event itself is unacceptable, so it is rejected with the
                // reason; the conflict branch below is for a well-formed transfer that no longer
                // matches the server's stock. In both cases the event stays unrecorded, so a new
                // attempt is examined afresh.
                resultat.rejected << ack(ev.eventId, std::nullopt, e.message());
                continue;
            } catch (const SaleStockConflict& e) {
                resultat.conflicts << ack(
                    ev.eventId, std::nullopt,
                    conflitDe(ctx, type, QStringLiteral("stockTransfer"), t, e.message()));
                continue;
            }
            m_store.recordEvent(ev.eventId, maintenant);
            // The version is 1 because publishTransfer writes the transfer at that version and the
            // lookup above prevents a second writing.
            resultat.accepted << ack(ev.eventId, 1);
            ecrit = true;
            continue;
        }
        // User rows are keyed by enterprise, so an event scoped to an establishment has no row it
        // could apply to. This also guarantees that securityKey below is used for enterprise
        // events alone.
        if (securite && ev.scope != SyncScope::Enterprise) {
            resultat.rejected << ack(ev.eventId, std::nullopt, messagePorteeSecurite());
            continue;
        }
        // User accounts are authored on the principal device: its own credential only, whatever
        // user the body names.
        if (securite && !grant.hostCredential) {
            resultat.rejected << ack(ev.eventId, std::nullopt, messageComptesPrincipal());
            continue;
        }
        const ServerEntityKey k =
            securite ? securityKey(ctx.entrepriseId, ev.entityId) : key(ctx, type, ev.entityId);
        const auto existant = m_store.entity(k.entrepriseId, k.etablissementId, k.entityType, k.entityId);
        const std::optional<qint64> attendue = ev.serverVersion;
        // The device must have seen the version it replaces, whatever the operation, a create
        // included. With version 4 stored, an event expecting 3, or carrying no version, gets a
        // conflict with version 4 and the server's data. A deleted row still counts as existing,
        // so its version is compared too.
        if (existant && attendue != existant->serverVersion) {
            resultat.conflicts << ack(ev.eventId, existant->serverVersion, donneesDeConflit(*existant));
            continue;
        }
        // Without a stored row, a create passes with any expected version, while an update or
        // delete passes only if it expects version 0. An absent version differs from 0 and so is a
        // conflict; the empty object tells the device that the server holds nothing.
        if (!existant && ev.operation != SyncOperation::Create && attendue != 0) {
            resultat.conflicts << ack(ev.eventId, 0, QStringLiteral("{}"));
            continue;
        }
        // A copy, because acceptance adds server figures to p while the wire payload must stay
        // intact for the comparison made before storing.
        ordered_json p = lu ? *lu : ordered_json::parse(ev.payload.toStdString(), nullptr, false);
        // An unreadable payload throws instead of rejecting this one event, so the whole push
        // fails and none of its acknowledgements is returned.
        if (p.is_discarded() || !p.is_object())
            throw StateError(QStringLiteral("Payload d’événement illisible."));
        const qint64 versionExistante = existant ? existant->serverVersion : 0;

        if (securite) {
            try {
                // Work goes on with the validated snapshot, and it replaces p at the end of the
                // block, so what is stored is the validator's result and not the raw payload.
                ordered_json s = SyncEnterpriseSecurityAggregate::validate(p);
                if (texte(s, "userUuid") != ev.entityId)
                    throw FormatError(messageIdentiteSecurite());
                const qint64 courante = securityRevision(ctx.entrepriseId);
                const auto envoyee = sync_json::nombre(s, "expectedSecurityRevision");
                // The sender must know the enterprise's current revision, which rises with each
                // accepted user event. If the revision is 5, two user events in one batch must
                // expect 5 and then 6; a second one still expecting 5 is a conflict. The version
                // test above protects one user, this one the set of users.
                if (!envoyee || static_cast<qint64>(*envoyee) != courante) {
                    ordered_json c;
                    c["businessConflict"] = "enterpriseSecurityRevision";
                    c["expectedSecurityRevision"] = s.contains("expectedSecurityRevision")
                                                        ? s["expectedSecurityRevision"]
                                                        : ordered_json(nullptr);
                    c["currentSecurityRevision"] = courante;
                    resultat.conflicts << ack(ev.eventId, versionExistante, texteJson(c));
                    continue;
                }
                // Checked last, because it may have to read the stored users. If A and B are the
                // active administrators, deleting A is accepted; deleting B afterwards finds no
                // other and ends in a conflict.
                if (!wouldKeepActiveAdministrator(s, ev.operation == SyncOperation::Delete, ctx.entrepriseId,
                                                  ev.entityId)) {
                    ordered_json c;
                    c["businessConflict"] = "enterpriseSecurityAdminInvariant";
                    c["message"] = std_(messageAdministrateur());
                    c["currentSecurityRevision"] = courante;
                    resultat.conflicts << ack(ev.eventId, versionExistante, texteJson(c));
                    continue;
                }
                p = std::move(s);
            } catch (const FormatError& e) {
                resultat.rejected << ack(ev.eventId, std::nullopt, e.message());
                continue;
            }
        } else if (const QString genre = genreMetier(type); !genre.isEmpty()) {
            try {
                // Acceptance both moves the stock or balance and writes the server's resulting
                // figures into p, so this must come before p is compared, stored and logged below.
                accepterAgregat(ctx, type, p);
            } catch (const FormatError& e) {
                resultat.rejected << ack(ev.eventId, std::nullopt, e.message());
                continue;
            } catch (const SaleStockConflict& e) {
                // SaleStockConflict serves every aggregate type here, not sales alone; genre tells
                // the device which kind of business conflict it has received. No version is sent,
                // since it is the stock or balance that clashed and not the aggregate's version.
                resultat.conflicts << ack(ev.eventId, std::nullopt,
                                          conflitDe(ctx, type, genre, p, e.message()));
                continue;
            }
        }

        // A product's stock and a lot's quantity move on the server only through aggregates:
        // an entity update keeps the server's figure whatever it carries.
        if (existant && (type == typeProduit || type == typeLot)) {
            // If the stored row lacks the field, the incoming one is dropped, so an update cannot
            // bring in a figure the server does not have. A product or lot without a stored row
            // keeps the quantity it came with, which gives the server its starting figure.
            const char* protege = type == typeProduit ? "stock" : "quantiteDisponible";
            const ordered_json ancien = lireObjet(existant->payload);
            if (ancien.contains(protege))
                p[protege] = ancien[protege];
            else
                p.erase(protege);
        }
        // The receiving device tells its own aggregate from another device's by this id.
        if (isAggregate(type))
            p["eventId"] = std_(ev.eventId);

        // A new row starts at 1 and an existing one goes up by one. The test above has shown that
        // the sender knew the previous version, so no intermediate change is skipped.
        const qint64 version = versionExistante + 1;
        ServerEntity e;
        e.entrepriseId = k.entrepriseId;
        e.etablissementId = k.etablissementId;
        e.entityType = type;
        e.entityId = ev.entityId;
        e.serverVersion = version;
        // A deletion keeps the row, with its payload and a higher version. Later events are
        // therefore still compared with it, instead of the id starting again as unknown.
        e.deleted = ev.operation == SyncOperation::Delete;
        // A payload kept as it came is stored as the text it came with, which is its `dump`.
        e.payload = lu && p == *lu ? ev.payload : texteJson(p);
        m_store.upsertEntity(e);
        m_store.recordEvent(ev.eventId, maintenant);
        // Done with the final payload and after the event has been accepted, so refused aggregates
        // leave no processed lines behind.
        if (isAggregate(type))
            enregistrerTraite(ctx, type, ev.entityId, p);
        ServerChange c;
        c.entrepriseId = k.entrepriseId;
        c.etablissementId = k.etablissementId;
        c.entityType = type;
        c.entityId = ev.entityId;
        c.operation = nomSyncOperation(ev.operation);
        c.serverVersion = version;
        // The log carries the payload as stored, server figures included, so a device that pulls
        // this change receives the accepted stock or balance and not the sender's own estimate.
        c.payload = e.payload;
        m_store.appendChange(c);
        // Raised once for each accepted user event, after its row is written. The value is read
        // again from the store, so successive user events of a batch add up.
        if (securite)
            setSecurityRevision(ctx.entrepriseId, securityRevision(ctx.entrepriseId) + 1);
        resultat.accepted << ack(ev.eventId, version);
        ecrit = true;
    }
    // The tenant is recorded when at least one event changed something. A batch made of replays,
    // rejections and conflicts does not get here.
    if (ecrit)
        m_store.recordTenant(ctx.entrepriseId);
    return resultat;
}

// Applies a sale, or gives its quantities back when the action is a cancellation. Products and
// lots are all tested first, lots are then applied one allocation at a time, and product stocks
// are set last. The stock found after the movement is written into the lines and allocations of p,
// which push stores and logs.
void MemorySynchronisationRemoteGateway::acceptSaleAggregate(const SyncAuthContext& ctx, ordered_json& p) {
    const bool annulation = egal(p, "action", "cancellation");
    Staging staging(m_store, ctx);
    if (annulation) {
        const auto origine = staging.lire(typeVente, texte(p, "originalAggregateSyncId"));
        if (!origine || origine->deleted)
            throw SaleStockConflict(QStringLiteral("Vente d’origine introuvable."));
    }
    auto& lignes = p["lines"];
    // Quantities per product, in order of first appearance.
    std::vector<std::pair<QString, double>> sommes;
    // Lines of the same product are added up so that they are tested together. With a stock of 5,
    // two lines of 3 and 4 would each pass alone; their sum of 7 is refused.
    for (const auto& ligne : lignes) {
        const QString produit = texte(ligne, "productSyncId");
        const double q = requis(ligne, "quantite");
        auto it =
            std::find_if(sommes.begin(), sommes.end(), [&](const auto& s) { return s.first == produit; });
        if (it == sommes.end())
            sommes.emplace_back(produit, q);
        else
            it->second += q;
    }
    for (const auto& [produit, somme] : sommes) {
        const auto e = staging.lire(typeProduit, produit);
        if (!e || e->deleted)
            throw SaleStockConflict(QStringLiteral("Produit de la vente introuvable."));
        // A stock that is absent reads as 0, so such a product cannot be sold but can be restocked
        // by a cancellation. The comparison has no margin, unlike the one for lots.
        if (!annulation && ouZero(lireObjet(e->payload), "stock") < somme)
            throw SaleStockConflict(QStringLiteral("Stock insuffisant pour cette vente."));
    }
    // The lot tests run once against the stored lots, then again against the current value while
    // applying, since several allocations of one sale may draw on the same lot.
    const auto testerLot = [&](const ordered_json& ligne, const ordered_json& allocation) {
        const auto lot = staging.lire(typeLot, texte(allocation, "lotSyncId"));
        if (!lot || lot->deleted)
            throw SaleStockConflict(QStringLiteral("Lot de vente introuvable."));
        ordered_json donnees = lireObjet(lot->payload);
        // An allocation naming another product's lot would empty a lot whose product stock does
        // not move, and the two figures would drift apart.
        if (texte(donnees, "produitSyncId") != texte(ligne, "productSyncId"))
            throw SaleStockConflict(QStringLiteral("Le lot appartient à un autre produit."));
        if (!annulation &&
            requis(allocation, "quantite") > requis(donnees, "quantiteDisponible") + toleranceLot)
            throw SaleStockConflict(QStringLiteral("Stock du lot insuffisant pour cette vente."));
        // Returns the lot's data as just read, so that the applying pass changes exactly the
        // figures it has tested.
        return donnees;
    };
    for (const auto& ligne : lignes) {
        if (ligne.contains("lotAllocations"))
            for (const auto& allocation : ligne["lotAllocations"])
                testerLot(ligne, allocation);
    }
    for (auto& ligne : lignes) {
        if (!ligne.contains("lotAllocations"))
            continue;
        for (auto& allocation : ligne["lotAllocations"]) {
            // Reads the staged lot. Take a lot holding 5 and two allocations of 3: both pass the
            // first round, the first one leaves 2, and the second is refused here. As nothing has
            // been flushed yet, the first allocation disappears with the staging.
            ordered_json donnees = testerLot(ligne, allocation);
            const double q = requis(allocation, "quantite");
            const double nouvelle = requis(donnees, "quantiteDisponible") + (annulation ? q : -q);
            donnees["quantiteDisponible"] = figure(nouvelle);
            donnees["statut"] = std_(statutLot(nouvelle));
            // The date comes from the sale and not from the server clock; without one the field is
            // set to null, which replaces the previous date.
            donnees["dateModification"] = p.contains("dateVente") ? p["dateVente"] : ordered_json(nullptr);
            staging.mettre(typeLot, texte(allocation, "lotSyncId"), donnees);
            // This is the lot's quantity after this very allocation, so two allocations on one lot
            // carry successive figures: 10, then 3 and 4 taken, gives 7 and 3.
            allocation["serverQuantityAfter"] = figure(nouvelle);
        }
    }
    // Each product is staged once with its total, and its lines all receive the final stock. For a
    // stock of 10 and lines of 3 and 4, both lines carry serverStockAfter 3.
    for (const auto& [produit, somme] : sommes) {
        // The dereference relies on the first loop over sommes, which has already thrown for any
        // product without a row.
        ordered_json donnees = lireObjet(staging.lire(typeProduit, produit)->payload);
        const double nouveau = ouZero(donnees, "stock") + (annulation ? somme : -somme);
        donnees["stock"] = figure(nouveau);
        staging.mettre(typeProduit, produit, donnees);
        for (auto& ligne : lignes) {
            if (texte(ligne, "productSyncId") == produit)
                ligne["serverStockAfter"] = figure(nouveau);
        }
    }
    staging.ecrire();
}

// Applies a purchase or cancels one. A first loop tests all lines; the second applies them one by
// one and reads through the staging, so repeated products and lots accumulate. A purchase raises
// the stock, recomputes the average cost and creates lots the server does not know; a cancellation
// takes the quantities out again and leaves the average cost as it is.
void MemorySynchronisationRemoteGateway::acceptPurchaseAggregate(const SyncAuthContext& ctx,
                                                                 ordered_json& p) {
    const bool annulation = egal(p, "action", "cancellation");
    Staging staging(m_store, ctx);
    if (annulation && !staging.lire(typeAchat, texte(p, "originalAggregateSyncId")))
        throw SaleStockConflict(QStringLiteral("Achat d’origine introuvable."));
    const auto produitVivant = [&](const ordered_json& ligne) {
        const auto e = staging.lire(typeProduit, texte(ligne, "productSyncId"));
        if (!e || e->deleted)
            throw SaleStockConflict(QStringLiteral("Produit de l’achat introuvable."));
        ordered_json donnees = lireObjet(e->payload);
        // A cancellation removes goods, so they must still be there: cancelling a purchase of 10
        // when 4 have since been sold leaves 6 in stock and is refused. A purchase itself has no
        // upper limit to check.
        if (annulation && requis(ligne, "quantite") > requis(donnees, "stock"))
            throw SaleStockConflict(QStringLiteral("Annulation impossible : stock insuffisant."));
        return donnees;
    };
    // A lot the server does not hold yet reads as empty; one it holds must be the line's product's.
    const auto testerLot = [&](const ordered_json& ligne, const ordered_json& allocation) {
        const auto lot = staging.lire(typeLot, texte(allocation, "lotSyncId"));
        ordered_json donnees = lot ? lireObjet(lot->payload) : ordered_json::object();
        if (lot && texte(donnees, "produitSyncId") != texte(ligne, "productSyncId"))
            throw SaleStockConflict(QStringLiteral("Le lot appartient à un autre produit."));
        // Needed for cancellations only, since a purchase adds to the lot. An unknown lot counts
        // as 0, so cancelling a positive quantity from it is refused.
        if (annulation &&
            requis(allocation, "quantite") > ouZero(donnees, "quantiteDisponible") + toleranceLot)
            throw SaleStockConflict(QStringLiteral("Annulation achat impossible : stock lot insuffisant."));
        return donnees;
    };
    auto& lignes = p["lines"];
    // Dry run whose returned data is dropped: it catches a bad line before any computing. The
    // later calls repeat the tests because an earlier line may have changed the same product or
    // lot.
    for (const auto& ligne : lignes) {
        produitVivant(ligne);
        if (ligne.contains("lotAllocations"))
            for (const auto& allocation : ligne["lotAllocations"])
                testerLot(ligne, allocation);
    }
    for (auto& ligne : lignes) {
        ordered_json produit = produitVivant(ligne);
        const double q = requis(ligne, "quantite");
        const double s = requis(produit, "stock");
        double cout = 0.0;
        if (annulation) {
            // The cost is carried over unchanged: the average before the purchase is not
            // recomputed, since other movements may have taken place in between.
            cout = ouZero(produit, "prixAchat");
        } else {
            const double prix = requis(ligne, "prixAchatUnitaire");
            // Average weighted by quantity. With 10 in stock at 4 and 5 bought at 7, the cost
            // becomes (40 + 35) / 15 = 5. With an empty stock the purchase price is the cost, and
            // the product's own price is not required, so a product never bought before passes.
            cout = s == 0.0 ? prix : (s * requis(produit, "prixAchat") + q * prix) / (s + q);
        }
        const double stock = annulation ? s - q : s + q;
        produit["stock"] = figure(stock);
        // A cancellation on a product without a price leaves the field out, so the 0 that stood in
        // for it above is not stored as a real cost.
        if (!annulation || produit.contains("prixAchat"))
            produit["prixAchat"] = figure(cout);
        staging.mettre(typeProduit, texte(ligne, "productSyncId"), produit);
        // Unlike a sale, each line carries the stock just after itself: from 10, two lines of 5
        // and 3 of one product give 15 and then 18.
        ligne["serverStockAfter"] = figure(stock);
        ligne["serverAverageCostAfter"] =
            produit.contains("prixAchat") ? produit["prixAchat"] : ordered_json(nullptr);
        if (!ligne.contains("lotAllocations"))
            continue;
        for (auto& allocation : ligne["lotAllocations"]) {
            ordered_json lot = testerLot(ligne, allocation);
            const double l = requis(allocation, "quantite");
            const double h = ouZero(lot, "quantiteDisponible");
            const double nouvelle = annulation ? h - l : h + l;
            // A field the allocation lacks becomes null in the lot, so the lot describes the
            // allocation in full and keeps no mixture of old and new values.
            const auto copier = [&](const char* cle) {
                lot[cle] = allocation.contains(cle) ? allocation[cle] : ordered_json(nullptr);
            };
            // Identity is written as well because the lot may be an empty object at this point.
            // For a known lot, testerLot has already shown that the product is the same.
            lot["syncId"] = allocation["lotSyncId"];
            lot["produitSyncId"] = ligne["productSyncId"];
            for (const char* cle :
                 {"numeroLot", "dateEntree", "dateFabrication", "datePeremption", "prixAchat"})
                copier(cle);
            lot["quantiteDisponible"] = figure(nouvelle);
            lot["statut"] = std_(statutLot(nouvelle));
            // Depends on copier having set dateEntree just before, from the allocation or as null.
            lot["dateCreation"] = lot["dateEntree"];
            lot["dateModification"] = p.contains("dateAchat") ? p["dateAchat"] : ordered_json(nullptr);
            staging.mettre(typeLot, texte(allocation, "lotSyncId"), lot);
            allocation["serverQuantityAfter"] = figure(nouvelle);
        }
    }
    staging.ecrire();
}

// Picks the validator and the accept method for a type. Validation has to run first: the accept
// methods use fields such as "lines" directly and would work on a shape nobody has checked. A
// refusal leaves as an exception, and p returns with the server's figures added.
void MemorySynchronisationRemoteGateway::accepterAgregat(const SyncAuthContext& ctx, const QString& type,
                                                         ordered_json& p) {
    if (type == typeVente) {
        SyncSaleAggregate::validate(p);
        acceptSaleAggregate(ctx, p);
    } else if (type == typeAchat) {
        SyncPurchaseAggregate::validate(p);
        acceptPurchaseAggregate(ctx, p);
    } else if (type == typeCreance || type == typeDette) {
        SyncFinancialAggregate::validate(type, p);
        acceptFinancialAggregate(ctx, type, p);
    } else if (type == typeInventaire) {
        SyncInventoryAggregate::validate(p);
        acceptInventoryAggregate(ctx, p);
    } else if (type == typeAjustement) {
        SyncStockAdjustmentAggregate::validate(p);
        acceptStockAdjustmentAggregate(ctx, p);
    }
}

// Builds the JSON message that accompanies a business conflict. A financial conflict also carries
// the account's paid amount, balance and status as the server holds them, so the device can
// correct its view; if the account is unknown, the reason goes alone.
QString MemorySynchronisationRemoteGateway::conflitDe(const SyncAuthContext& ctx, const QString& type,
                                                      const QString& genre, const ordered_json& p,
                                                      const QString& message) {
    ordered_json c;
    c["businessConflict"] = std_(genre);
    c["message"] = std_(message);
    if (genre == QLatin1String("financial")) {
        const auto compte =
            m_store.entity(ctx.entrepriseId, ctx.etablissementId, type, texte(p, "accountSyncId"));
        if (compte) {
            const ordered_json d = lireObjet(compte->payload);
            // The server figures appear on an account once a payment has been accepted. Before
            // that the amounts from its creation are the current ones, so they are the fallback,
            // and null follows if neither is there.
            const auto serveurOu = [&](const char* serveur, const char* client) {
                return d.contains(serveur)  ? d[serveur]
                       : d.contains(client) ? d[client]
                                            : ordered_json(nullptr);
            };
            c["serverPaidAfter"] = serveurOu("serverPaidAfter", "paidAmount");
            c["serverBalanceAfter"] = serveurOu("serverBalanceAfter", "balance");
            c["serverStatusAfter"] = serveurOu("serverStatusAfter", "status");
        }
    }
    return texteJson(c);
}

// Records which aggregates, lines and allocations have been applied, keyed by enterprise without
// the establishment. It is called after acceptance and stores identifiers alone, no quantities.
void MemorySynchronisationRemoteGateway::enregistrerTraite(const SyncAuthContext& ctx, const QString& type,
                                                           const QString& entityId, const ordered_json& p) {
    // An inventory page is its own entity ("id", "id#2"…): each page is a processed aggregate.
    const ServerAggregateKey agregat{ctx.entrepriseId, type, entityId};
    m_store.recordAggregate(agregat);
    if (const auto lignes = p.find("lines"); lignes != p.end() && lignes->is_array()) {
        for (const auto& ligne : *lignes) {
            // A line without an id cannot be recorded, and its allocations are passed over with
            // it.
            if (!ligne.is_object() || texte(ligne, "lineSyncId").isEmpty())
                continue;
            m_store.recordLine(agregat, texte(ligne, "lineSyncId"));
            if (const auto allocations = ligne.find("lotAllocations");
                allocations != ligne.end() && allocations->is_array()) {
                for (const auto& allocation : *allocations)
                    m_store.recordAllocation(agregat, texte(allocation, "allocationSyncId"));
            }
        }
    }
    // The mark is filed under the payment being cancelled and not under the cancellation, because
    // a second cancellation has a different id but names the same payment.
    // acceptFinancialAggregate looks it up with this same key.
    if ((type == typeCreance || type == typeDette) && egal(p, "action", "paymentCancellation"))
        m_store.recordLine({ctx.entrepriseId, type, texte(p, "compensatesPaymentSyncId")},
                           ligneAnnulationReglement);
}

// Applies a payment or its cancellation to the account it names. The creation of an account
// changes nothing else and returns at once. For the others, the account row is rewritten with the
// new paid amount, balance and status, and the same three figures go into the event.
void MemorySynchronisationRemoteGateway::acceptFinancialAggregate(const SyncAuthContext& ctx,
                                                                  const QString& type, ordered_json& p) {
    if (egal(p, "action", "create"))
        return;
    Staging staging(m_store, ctx);
    const QString compteId = texte(p, "accountSyncId");
    const auto compte = staging.lire(type, compteId);
    ordered_json donnees = compte ? lireObjet(compte->payload) : ordered_json::object();
    // Accounts, payments and cancellations share one entity type, so the id alone could point to a
    // payment. Requiring the action "create" makes sure that the row is an account.
    if (!compte || compte->deleted || !egal(donnees, "action", "create"))
        throw SaleStockConflict(QStringLiteral("Compte financier d’origine introuvable."));
    const double montant = requis(p, "paymentAmount");
    // The server's running figure takes precedence over the amount given at creation, which stays
    // unchanged in the row. Using paidAmount after a first payment would lose that payment.
    const double paye = donnees.contains("serverPaidAfter") ? requis(donnees, "serverPaidAfter")
                                                            : requis(donnees, "paidAmount");
    const double solde = donnees.contains("serverBalanceAfter") ? requis(donnees, "serverBalanceAfter")
                                                                : requis(donnees, "balance");
    const bool annulation = egal(p, "action", "paymentCancellation");
    // The margin lets a payment equal to the balance through in spite of rounding. A cancellation
    // increases the balance and needs no such limit.
    if (!annulation && montant > solde + toleranceLot)
        throw SaleStockConflict(QStringLiteral("Le règlement dépasse le solde restant."));
    if (annulation) {
        const QString reglementId = texte(p, "compensatesPaymentSyncId");
        const auto reglement = staging.lire(type, reglementId);
        // The named row must itself be a payment, so neither an account nor another cancellation
        // can be compensated.
        if (!reglement || !egal(lireObjet(reglement->payload), "action", "payment"))
            throw SaleStockConflict(QStringLiteral("Règlement d’origine introuvable."));
        // Without this mark, a second cancellation sent as a new event would put the amount back
        // on the balance twice.
        if (m_store.lineProcessed({ctx.entrepriseId, type, reglementId}, ligneAnnulationReglement))
            throw SaleStockConflict(QStringLiteral("Ce règlement est déjà annulé."));
    }
    // With 20 paid and 80 due, a payment of 30 gives 50 and 50; cancelling it restores 20 and 80.
    // The sum of the two stays the same either way.
    const double nouveauPaye = annulation ? paye - montant : paye + montant;
    const double nouveauSolde = annulation ? solde + montant : solde - montant;
    // The balance is tested first, so a fully paid account is "SOLDEE" although its paid amount is
    // also positive. Cancelling the only payment brings the paid amount to 0 and the status back
    // to "OUVERTE".
    const char* statut = nouveauSolde <= toleranceLot ? "SOLDEE"
                         : nouveauPaye > toleranceLot ? "PARTIELLE"
                                                      : "OUVERTE";
    // The account keeps the figures for the next payment, and the event carries them to the
    // devices that pull it.
    for (ordered_json* cible : {&donnees, &p}) {
        (*cible)["serverPaidAfter"] = figure(nouveauPaye);
        (*cible)["serverBalanceAfter"] = figure(nouveauSolde);
        (*cible)["serverStatusAfter"] = statut;
    }
    staging.mettre(type, compteId, donnees);
    staging.ecrire();
}

// Replaces stocks and lot quantities by the counted ones. Each line carries the quantity its count
// was based on, and a line whose reference no longer matches the server refuses the whole
// inventory.
void MemorySynchronisationRemoteGateway::acceptInventoryAggregate(const SyncAuthContext& ctx,
                                                                  ordered_json& p) {
    Staging staging(m_store, ctx);
    auto& lignes = p["lines"];
    const auto lotVivant = [&](const ordered_json& ligne, const ordered_json& lotLigne) {
        const auto lot = staging.lire(typeLot, texte(lotLigne, "lotSyncId"));
        if (!lot || lot->deleted)
            throw SaleStockConflict(QStringLiteral("Lot introuvable."));
        ordered_json d = lireObjet(lot->payload);
        if (texte(d, "produitSyncId") != texte(ligne, "productSyncId"))
            throw SaleStockConflict(QStringLiteral("Le lot appartient à un autre produit."));
        return d;
    };
    // Every line is tested before the first figure changes: a refused inventory changes nothing.
    for (const auto& ligne : lignes) {
        const auto produit = staging.lire(typeProduit, texte(ligne, "productSyncId"));
        if (!produit || produit->deleted)
            throw SaleStockConflict(QStringLiteral("Produit de l’inventaire introuvable."));
        // Counted figures overwrite the stock, so a movement made since the count began would be
        // erased. If the count started from 12 and the server now holds 10, the inventory is
        // refused.
        if (ecart(requis(lireObjet(produit->payload), "stock"), requis(ligne, "referenceStock")))
            throw SaleStockConflict(QStringLiteral("Référence de stock obsolète."));
        if (ligne.contains("lotLines") && ligne["lotLines"].is_array()) {
            for (const auto& lotLigne : ligne["lotLines"]) {
                if (ecart(requis(lotVivant(ligne, lotLigne), "quantiteDisponible"),
                          requis(lotLigne, "referenceQuantity")))
                    throw SaleStockConflict(QStringLiteral("Référence de lot obsolète."));
            }
        }
    }
    for (auto& ligne : lignes) {
        const QString produitId = texte(ligne, "productSyncId");
        ordered_json produit = lireObjet(staging.lire(typeProduit, produitId)->payload);
        // The count is stored as it is, not as a difference; the reference test above is what
        // makes this replacement valid.
        const double compte = requis(ligne, "countedStock");
        produit["stock"] = figure(compte);
        staging.mettre(typeProduit, produitId, produit);
        ligne["serverStockAfter"] = figure(compte);
        // Lots are optional: a line without an array of them changes the product's stock alone.
        if (!ligne.contains("lotLines") || !ligne["lotLines"].is_array())
            continue;
        for (auto& lotLigne : ligne["lotLines"]) {
            ordered_json lot = lotVivant(ligne, lotLigne);
            const double quantite = requis(lotLigne, "countedQuantity");
            lot["quantiteDisponible"] = figure(quantite);
            lot["statut"] = std_(statutLot(quantite));
            lot["dateModification"] = p.contains("closedAt") ? p["closedAt"] : ordered_json(nullptr);
            staging.mettre(typeLot, texte(lotLigne, "lotSyncId"), lot);
            lotLigne["serverQuantityAfter"] = figure(quantite);
        }
    }
    staging.ecrire();
}

// Adds a signed delta to one product and, if a lot is named, the same delta to that lot. Both are
// tested against the references sent by the device and written together at the end, so a refusal
// on the lot also leaves the product untouched.
void MemorySynchronisationRemoteGateway::acceptStockAdjustmentAggregate(const SyncAuthContext& ctx,
                                                                        ordered_json& p) {
    Staging staging(m_store, ctx);
    const QString produitId = texte(p, "productSyncId");
    const auto produit = staging.lire(typeProduit, produitId);
    if (!produit || produit->deleted)
        throw SaleStockConflict(QStringLiteral("Produit introuvable."));
    ordered_json donnees = lireObjet(produit->payload);
    const double stock = requis(donnees, "stock");
    const double delta = requis(p, "delta");
    if (ecart(stock, requis(p, "referenceStock")))
        throw SaleStockConflict(QStringLiteral("Référence de stock obsolète."));
    // A negative delta may empty the stock but not go below it: from 5, a delta of -5 gives 0 and
    // passes, and -6 is refused. The margin absorbs rounding.
    if (stock + delta < -toleranceLot)
        throw SaleStockConflict(QStringLiteral("Stock insuffisant."));
    // An absent or null lot means that the adjustment concerns the product alone.
    if (p.contains("lotSyncId") && !p["lotSyncId"].is_null()) {
        const QString lotId = texte(p, "lotSyncId");
        // An empty id is treated as a lot that was not found, without asking the store.
        const auto lot = lotId.isEmpty() ? std::nullopt : staging.lire(typeLot, lotId);
        if (!lot || lot->deleted)
            throw SaleStockConflict(QStringLiteral("Lot introuvable."));
        ordered_json l = lireObjet(lot->payload);
        if (texte(l, "produitSyncId") != produitId)
            throw SaleStockConflict(QStringLiteral("Le lot appartient à un autre produit."));
        const double quantite = requis(l, "quantiteDisponible");
        if (ecart(quantite, requis(p, "referenceLotQuantity")))
            throw SaleStockConflict(QStringLiteral("Référence de lot obsolète."));
        // Tested apart from the product because a lot may hold less than the product as a whole:
        // with 10 in stock and 2 in the lot, a delta of -3 passes above and is refused here.
        if (quantite + delta < -toleranceLot)
            throw SaleStockConflict(QStringLiteral("Stock du lot insuffisant."));
        l["quantiteDisponible"] = figure(quantite + delta);
        l["statut"] = std_(statutLot(quantite + delta));
        l["dateModification"] = p.contains("occurredAt") ? p["occurredAt"] : ordered_json(nullptr);
        staging.mettre(typeLot, lotId, l);
        p["serverLotQuantityAfter"] = figure(quantite + delta);
    }
    donnees["stock"] = figure(stock + delta);
    staging.mettre(typeProduit, produitId, donnees);
    p["serverStockAfter"] = figure(stock + delta);
    staging.ecrire();
}

// Looks for a transfer in all the establishments the grant lists, since either side may send it.
// The row found is returned even if deleted. If just the processed record remains, a row with
// version 1 and an empty payload stands for it, so callers may rely on the version but not on the
// payload.
std::optional<ServerEntity> MemorySynchronisationRemoteGateway::findTransfer(const SyncAuthContext& ctx,
                                                                             const SyncTokenGrant& grant,
                                                                             const QString& aggregateId) {
    // The grant knows every establishment of the enterprise by its uuid; the request's own comes first.
    QList<qint64> etablissements{ctx.etablissementId};
    // The two lists of the grant can name the same establishment, hence the test that keeps an id
    // from being searched twice.
    for (const qint64 id : grant.etablissementUuids.keys() + grant.etablissementIds) {
        if (!etablissements.contains(id))
            etablissements << id;
    }
    for (const qint64 id : etablissements) {
        if (auto e = m_store.entity(ctx.entrepriseId, id, typeTransfert, aggregateId))
            return e;
    }
    // Its processed record is kept enterprise-wide: a transfer published in an establishment the
    // enterprise no longer lists is still never applied twice.
    if (m_store.aggregateProcessed({ctx.entrepriseId, typeTransfert, aggregateId}))
        return ServerEntity{ctx.entrepriseId, ctx.etablissementId, typeTransfert, aggregateId, 1, false, {}};
    return std::nullopt;
}

// Looks up a product in the establishments this credential acts for, leaving out the skipped one,
// and returns the first row found with its establishment. The entity type is fixed to products,
// and a deleted row is returned as well, so the caller tests it.
std::optional<std::pair<qint64, ServerEntity>> MemorySynchronisationRemoteGateway::findAuthorizedEntity(
    const SyncAuthContext& ctx, const SyncTokenGrant& grant, const QString& productId, qint64 skipped) {
    for (const qint64 id : grant.etablissementIds) {
        if (id == skipped)
            continue;
        if (auto e = m_store.entity(ctx.entrepriseId, id, typeProduit, productId))
            return std::make_pair(id, *e);
    }
    return std::nullopt;
}

// Checks that an enterprise or establishment named by a transfer exists, live, among the rows of
// the request's establishment. An establishment must also name the given enterprise. Failure is a
// FormatError, so push rejects the transfer instead of reporting a conflict.
void MemorySynchronisationRemoteGateway::requireOrganizationReference(const SyncAuthContext& ctx,
                                                                      const QString& entityType,
                                                                      const QString& entityId,
                                                                      const QString& enterpriseUuid) {
    const auto e = m_store.entity(ctx.entrepriseId, ctx.etablissementId, entityType, entityId);
    const bool valable = e && !e->deleted &&
                         (entityType != QLatin1String("establishment") ||
                          texte(lireObjet(e->payload), "entrepriseUuid") == enterpriseUuid);
    if (!valable)
        throw FormatError(entityType + QStringLiteral(" hors entreprise ou introuvable."));
}

// Tells whether a live lot of this product already bears this number in the establishment. It
// scans lots page by page and reads their payloads, so its cost grows with the number of lots; the
// transfer calls it for unknown destination lots alone.
bool MemorySynchronisationRemoteGateway::lotNumberTaken(qint64 entrepriseId, qint64 etablissementId,
                                                        const QString& productId, const QString& lotNumber) {
    // The lots of an establishment follow each other in the keyset order (type, id).
    std::optional<std::pair<QString, QString>> apres = std::make_pair(typeLot, QString());
    constexpr int page = 500;
    for (;;) {
        const QList<ServerEntity> lot = m_store.snapshotPage(entrepriseId, etablissementId, apres, page);
        for (const ServerEntity& e : lot) {
            // Lots are contiguous in the key order and the scan starts at their beginning, so the
            // first row of another type means that they are exhausted.
            if (e.entityType != typeLot)
                return false;
            // A deleted lot no longer holds its number, so a new lot may take it.
            if (e.deleted)
                continue;
            const ordered_json d = lireObjet(e.payload);
            if (texte(d, "produitSyncId") == productId && texte(d, "numeroLot") == lotNumber)
                return true;
        }
        if (lot.size() < page)
            return false;
        apres = std::make_pair(lot.last().entityType, lot.last().entityId);
    }
}

// Moves quantities between two establishments of one enterprise and returns the destination's id
// for publishTransfer. The organisation is checked first, then the lines are tested and staged one
// at a time, and both sides are written at the end. The payload is const: unlike the other accept
// methods, this one adds no server figures to it.
qint64 MemorySynchronisationRemoteGateway::acceptStockTransferAggregate(const SyncAuthContext& ctx,
                                                                        const SyncTokenGrant& grant,
                                                                        const ordered_json& p) {
    const QString entreprise = texte(p, "enterpriseUuid");
    const QString sourceUuid = texte(p, "sourceEstablishmentUuid");
    const QString destinationUuid = texte(p, "destinationEstablishmentUuid");
    if (sourceUuid == destinationUuid)
        throw FormatError(QStringLiteral("Établissements identiques."));
    // The source must be the establishment the request is made for. An id missing from the map
    // gives an empty text, which does not match a source uuid that has one.
    if (grant.etablissementUuids.value(ctx.etablissementId) != sourceUuid)
        throw FormatError(QStringLiteral("Établissement source non autorisé pour ce jeton."));
    requireOrganizationReference(ctx, QStringLiteral("enterprise"), entreprise, entreprise);
    requireOrganizationReference(ctx, QStringLiteral("establishment"), sourceUuid, entreprise);
    requireOrganizationReference(ctx, QStringLiteral("establishment"), destinationUuid, entreprise);

    // Nothing is written until every line has passed: the source side in the request's context,
    // the destination side in the establishment the first line's product is found in.
    Staging source(m_store, ctx);
    // Declared before the destination's staging, which keeps a reference to it; its establishment
    // is filled in before that staging is created.
    SyncAuthContext ctxDestination = ctx;
    std::optional<Staging> destination;
    std::optional<qint64> destinationId;
    const ordered_json date = p.contains("occurredAt") ? p["occurredAt"] : ordered_json(nullptr);
    for (const auto& ligne : p.at("lines")) {
        const QString produitSource = texte(ligne, "sourceProductSyncId");
        const QString produitDestination = texte(ligne, "destinationProductSyncId");
        const auto ps = source.lire(typeProduit, produitSource);
        if (!ps || ps->deleted)
            throw SaleStockConflict(QStringLiteral("Produit source introuvable."));
        // The destination is deduced from where the product is found, among the establishments the
        // credential acts for, the source being skipped. Its uuid is compared with the declared
        // one after the loop.
        const auto trouve = findAuthorizedEntity(ctx, grant, produitDestination, ctx.etablissementId);
        if (!trouve || trouve->second.deleted)
            throw SaleStockConflict(
                QStringLiteral("Produit destination introuvable ou établissement non autorisé."));
        // The first line settles the establishment. The staging is created at this moment because
        // its context needs the id; later lines must lead to the same establishment, since one
        // staging writes for one alone.
        if (!destinationId) {
            destinationId = trouve->first;
            ctxDestination.etablissementId = trouve->first;
            destination.emplace(m_store, ctxDestination);
        } else if (*destinationId != trouve->first) {
            throw SaleStockConflict(
                QStringLiteral("Tous les produits destination doivent appartenir au même établissement."));
        }
        ordered_json donneesSource = lireObjet(ps->payload);
        // Read through the staging and not from the row just found, so that a product already
        // credited by an earlier line starts from its new stock.
        ordered_json donneesDestination =
            lireObjet(destination->lire(typeProduit, produitDestination)->payload);
        const double q = requis(ligne, "quantity");
        const double s = requis(donneesSource, "stock");
        const double d = requis(donneesDestination, "stock");
        // References follow the lines in order. From a stock of 10, if the first line moves 4, a
        // second line on the same product must announce 6 as its stock before, not 10.
        if (ecart(s, requis(ligne, "sourceStockBefore")))
            throw SaleStockConflict(QStringLiteral("Référence de stock source obsolète."));
        if (ecart(d, requis(ligne, "destinationStockBefore")))
            throw SaleStockConflict(QStringLiteral("Référence de stock destination obsolète."));
        if (q > s + toleranceLot)
            throw SaleStockConflict(QStringLiteral("Stock source insuffisant."));
        donneesSource["stock"] = figure(s - q);
        donneesDestination["stock"] = figure(d + q);
        source.mettre(typeProduit, produitSource, donneesSource);
        destination->mettre(typeProduit, produitDestination, donneesDestination);

        const auto allocations = ligne.find("lotAllocations");
        if (allocations == ligne.end() || !allocations->is_array())
            continue;
        for (const auto& a : *allocations) {
            const QString lotSource = texte(a, "sourceLotSyncId");
            const QString lotDestination = texte(a, "destinationLotSyncId");
            const QString numero = texte(a, "lotNumber");
            const double l = requis(a, "quantity");
            const auto ls = source.lire(typeLot, lotSource);
            // An unknown lot becomes an empty object so that the product test below can be written
            // in one condition; the test on ls refuses it in any case.
            ordered_json donneesLotSource = ls ? lireObjet(ls->payload) : ordered_json::object();
            if (!ls || ls->deleted || texte(donneesLotSource, "produitSyncId") != produitSource)
                throw SaleStockConflict(QStringLiteral("Lot source introuvable ou hors produit."));
            const double n = requis(donneesLotSource, "quantiteDisponible");
            if (ecart(n, requis(a, "sourceQuantityBefore")))
                throw SaleStockConflict(QStringLiteral("Référence de lot source obsolète."));
            if (l > n + toleranceLot)
                throw SaleStockConflict(QStringLiteral("Stock du lot source insuffisant."));

            const auto ld = destination->lire(typeLot, lotDestination);
            ordered_json donneesLotDestination;
            if (!ld) {
                // A lot of the same product and number already there would be merged without
                // anyone choosing it: the sender must name that lot instead.
                if (lotNumberTaken(ctx.entrepriseId, *destinationId, produitDestination, numero))
                    throw SaleStockConflict(
                        QStringLiteral("Fusion implicite avec un lot destination interdite."));
                // The sender has to announce 0 for a lot that does not exist yet; any other figure
                // means that it believes the lot is already there.
                if (ecart(requis(a, "destinationQuantityBefore"), 0.0))
                    throw SaleStockConflict(
                        QStringLiteral("Lot destination absent mais référence non nulle."));
                const auto copie = [&](const char* cle) {
                    return a.contains(cle) ? a[cle] : ordered_json(nullptr);
                };
                // The new lot starts empty and then follows the same path as an existing one: it
                // reads 0 below, and receiving 5 brings it to 5. Product and number come from the
                // transfer, the remaining details from the allocation or null.
                donneesLotDestination = ordered_json{{"syncId", std_(lotDestination)},
                                                     {"produitSyncId", std_(produitDestination)},
                                                     {"numeroLot", std_(numero)},
                                                     {"quantiteDisponible", 0},
                                                     {"dateEntree", date},
                                                     {"dateFabrication", copie("manufacturedAt")},
                                                     {"datePeremption", copie("expiresAt")},
                                                     {"prixAchat", copie("purchasePrice")},
                                                     {"statut", "epuise"},
                                                     {"dateCreation", date},
                                                     {"dateModification", date}};
            } else {
                donneesLotDestination = lireObjet(ld->payload);
                // A known lot is credited only if it is live and has the same product and number,
                // so that goods of different lots are not mixed under one id.
                if (ld->deleted || texte(donneesLotDestination, "produitSyncId") != produitDestination ||
                    texte(donneesLotDestination, "numeroLot") != numero)
                    throw SaleStockConflict(QStringLiteral("Lot destination introuvable ou incompatible."));
            }
            const double u = requis(donneesLotDestination, "quantiteDisponible");
            if (ecart(u, requis(a, "destinationQuantityBefore")))
                throw SaleStockConflict(QStringLiteral("Référence de lot destination obsolète."));
            donneesLotSource["quantiteDisponible"] = figure(n - l);
            donneesLotSource["statut"] = std_(statutLot(n - l));
            donneesLotSource["dateModification"] = date;
            donneesLotDestination["quantiteDisponible"] = figure(u + l);
            donneesLotDestination["statut"] = "actif";
            donneesLotDestination["dateModification"] = date;
            source.mettre(typeLot, lotSource, donneesLotSource);
            destination->mettre(typeLot, lotDestination, donneesLotDestination);
        }
    }
    // Reached without a destination when the transfer has no lines. This must come before the uuid
    // comparison, which dereferences the id.
    if (!destinationId)
        throw FormatError(QStringLiteral("Destination de transfert absente."));
    // The products decided which establishment receives the goods; here it is compared with the
    // one the transfer declares, still before anything is written.
    if (grant.etablissementUuids.value(*destinationId) != destinationUuid)
        throw FormatError(QStringLiteral("Établissement destination non autorisé pour ce jeton."));
    // Both writes come after the last test that can refuse, so a refusal leaves neither side
    // debited or credited alone.
    source.ecrire();
    destination->ecrire();
    return *destinationId;
}

// Stores the transfer under both establishments at version 1 and appends one change for each, so
// that devices of either side find it in their own log. If both ids are equal, it is written once.
// It moves no stock; push does that through acceptStockTransferAggregate beforehand.
void MemorySynchronisationRemoteGateway::publishTransfer(const SyncAuthContext& ctx, const ordered_json& p,
                                                         qint64 destinationId, const QString& aggregateId) {
    const QString donnees = texteJson(p);
    QList<qint64> etablissements{ctx.etablissementId};
    if (destinationId != ctx.etablissementId)
        etablissements << destinationId;
    for (const qint64 etablissement : etablissements) {
        m_store.upsertEntity(
            ServerEntity{ctx.entrepriseId, etablissement, typeTransfert, aggregateId, 1, false, donnees});
        m_store.appendChange(ServerChange{0, ctx.entrepriseId, etablissement, typeTransfert, aggregateId,
                                          QStringLiteral("create"), 1, donnees});
    }
    enregistrerTraite(ctx, typeTransfert, aggregateId, p);
}

// Takes in the transfers of a bootstrap page. They are published without being accepted again, so
// no stock moves: they are stored as past records. A transfer the server already knows is left
// alone and noted as data that was there before the session.
void MemorySynchronisationRemoteGateway::accepterPageTransferts(const SyncAuthContext& ctx,
                                                                const SyncTokenGrant& grant,
                                                                const SyncBootstrapPage& page,
                                                                const QString& cleDonnees,
                                                                const QString& maintenant) {
    // Reverse search in the grant's map from id to uuid, since the payload names establishments by
    // uuid and the store by id.
    const auto etablissementDe = [&](const QString& uuid) -> std::optional<qint64> {
        for (auto it = grant.etablissementUuids.cbegin(); it != grant.etablissementUuids.cend(); ++it) {
            if (it.value() == uuid)
                return it.key();
        }
        return std::nullopt;
    };
    for (const ordered_json& item : page.items) {
        SyncStockTransferAggregate::validate(item);
        const auto source = etablissementDe(texte(item, "sourceEstablishmentUuid"));
        const auto destination = etablissementDe(texte(item, "destinationEstablishmentUuid"));
        // Both sides must be establishments this credential acts for, not merely of its enterprise.
        if (!source || !destination || !grant.etablissementIds.contains(*source) ||
            !grant.etablissementIds.contains(*destination))
            throw StateError(messageBootstrapTransfert());
        // The request's context may be for another establishment, so a copy with the transfer's
        // source is used; publishing under the request's own would file the row in the wrong
        // place.
        SyncAuthContext ctxSource = ctx;
        ctxSource.etablissementId = *source;
        const QString id = texte(item, "aggregateSyncId");
        if (findTransfer(ctxSource, grant, id)) {
            m_store.recordBootstrapPage(cleDonnees, maintenant);
            continue;
        }
        publishTransfer(ctxSource, item, *destination, id);
    }
    m_store.recordTenant(ctx.entrepriseId);
}

namespace {

// What one change costs in a reply, counted generously (keys, quotes, envelope share), so that a
// page stops before the reply's 8 MiB cap instead of being refused. The reply writes the stored
// payload's bytes as they are.
qsizetype poidsChangement(const ServerPulledChange& c) {
    return c.payload.size() + c.entityType.size() + c.entityId.size() + 160;
}

// 8 MiB less 64 KiB, which is 8 323 072, so the parts of the reply that the estimate does not
// count still fit under the cap.
constexpr qsizetype budgetReponse = 8388608 - 65536;

// The change as the reply carries it: its data is the stored text, checked here and read only
// by whoever asks for its values.
SyncRemoteChange versDistant(QString type, QString id, SyncOperation operation, qint64 version,
                             QByteArray payload) {
    return SyncRemoteChange{std::move(type),
                            std::move(id),
                            operation,
                            version,
                            SyncRemoteData::depuisJson(std::move(payload)),
                            QStringLiteral("establishment")};
}

// Where a type comes in a whole snapshot: user snapshots first, then the registry's entities in
// their order, then the aggregates that name them.
int ordreSnapshot(const QString& type) {
    if (type == typeSecurite)
        return 0;
    if (type == typeVente || type == typeAchat)
        return 1000;
    if (type == typeCreance || type == typeDette)
        return 1100;
    if (type == typeInventaire)
        return 1200;
    if (type == typeAjustement)
        return 1210;
    if (type == typeTransfert)
        return 1220;
    return SyncEntityRegistry::definition(type).order;
}

// Within a type: an account before its payments before their cancellations, and a sale or a
// purchase before its cancellation, whatever their ids say.
int ordreAction(const ordered_json& donnees) {
    const QString action = texte(donnees, "action");
    if (action == QLatin1String("payment"))
        return 1;
    if (action == QLatin1String("paymentCancellation") || action == QLatin1String("cancellation"))
        return 2;
    return 0;
}

} // namespace

// Answers in one of two ways. With neither cursor nor limit it returns a whole snapshot of the
// stored rows; otherwise it returns a page of the change log after the cursor, from the start if
// there is none. The cursor returned is that of the last change included, so the next pull resumes
// right after it.
SyncPullResult MemorySynchronisationRemoteGateway::pullDansOperation(const SyncAuthContext& context,
                                                                     const std::optional<QString>& cursor,
                                                                     std::optional<int> limit) {
    m_grants.authorize(context);
    if (limit && (*limit < 1 || *limit > kSyncPullLimitMax))
        throw LanHttpFailure::invalidPayload();
    qint64 depuis = 0;
    if (cursor) {
        bool lu = false;
        // The cursor comes from the request, so its form is checked before conversion. The length
        // test does not exclude overflow: 9223372036854775808 has 19 digits and passes, but
        // toLongLong then reports failure through lu and the pull is refused.
        const bool chiffres =
            !cursor->isEmpty() && cursor->size() <= 20 &&
            std::all_of(cursor->cbegin(), cursor->cend(), [](QChar c) { return c.isDigit(); });
        depuis = chiffres ? cursor->toLongLong(&lu) : 0;
        if (!chiffres || !lu)
            throw LanHttpFailure::invalidPayload();
    }
    const qint64 entreprise = context.entrepriseId;
    SyncPullResult resultat;
    if (!cursor && !limit)
        return snapshotEntier(context);

    // Pages in change-log order, by keyset on the cursor: the establishment's own changes and the
    // enterprise's user snapshots, merged. A snapshot is the log from its start, so that the
    // cursor of its last page carries on as an ordinary pull.
    const int taille = limit.value_or(kSyncPullMaxChanges);
    // One more than the page size is requested: the extra change is not sent but shows that more
    // remain.
    QList<ServerPulledChange> propres =
        m_store.pulledChangesAfter(entreprise, context.etablissementId, depuis, taille + 1);
    QList<ServerPulledChange> securite;
    for (ServerPulledChange& c : m_store.pulledChangesAfter(entreprise, -1, depuis, taille + 1)) {
        if (c.entityType == typeSecurite)
            securite << std::move(c);
    }
    QList<ServerPulledChange> fusion;
    if (securite.isEmpty()) {
        // The usual page: the establishment's changes alone, taken as they are.
        fusion = std::move(propres);
    } else {
        fusion.reserve(propres.size() + securite.size());
        // Both lists come in cursor order, which merge requires. Each was read up to one past the
        // page size, so the first changes of the merged list are the right ones even if all of
        // them come from a single list.
        std::merge(std::make_move_iterator(propres.begin()), std::make_move_iterator(propres.end()),
                   std::make_move_iterator(securite.begin()), std::make_move_iterator(securite.end()),
                   std::back_inserter(fusion), [](const ServerPulledChange& a, const ServerPulledChange& b) {
                       return a.cursor < b.cursor;
                   });
    }
    // A caller that gave a cursor but no limit has not asked for pages, so too many changes are
    // refused instead of being cut.
    if (!limit && fusion.size() > taille)
        throw LanHttpFailure(SyncWireError::PayloadTooLarge);
    qsizetype poids = 0;
    // Starting from the requested cursor means that an empty page returns it unchanged, and the
    // device does not go back to the beginning.
    qint64 dernier = depuis;
    resultat.changes.reserve(std::min<qsizetype>(fusion.size(), taille));
    for (ServerPulledChange& c : fusion) {
        if (resultat.changes.size() >= taille)
            break;
        poids += poidsChangement(c);
        // The first change goes out whatever its weight. If a single one above the budget stopped
        // the page, the cursor would not advance and the device would ask for the same page for
        // ever.
        if (!resultat.changes.isEmpty() && poids > budgetReponse)
            break;
        dernier = c.cursor;
        resultat.changes << versDistant(std::move(c.entityType), std::move(c.entityId), c.operation,
                                        c.serverVersion, std::move(c.payload));
    }
    // True after either stop, by count or by weight. Moving the contents out of the merged list
    // leaves its size unchanged, so the comparison holds.
    resultat.hasMore = fusion.size() > resultat.changes.size();
    resultat.cursor = QString::number(dernier);
    // Given when the pull starts from the beginning, so that the device knows the revision its
    // next user event must expect.
    if (!cursor)
        resultat.securityRevision = securityRevision(entreprise);
    return resultat;
}

// Builds the full state from stored rows instead of the log: it collects, sorts and then converts
// them. Sorting is what lets a device apply the list from top to bottom, with referenced entities
// before the aggregates that name them.
SyncPullResult MemorySynchronisationRemoteGateway::snapshotEntier(const SyncAuthContext& context) {
    struct Element {
        int ordre;
        int action;
        ServerEntity entite;
    };
    std::vector<Element> elements;
    // The enterprise-wide rows under -1 are read first, then the establishment's own.
    for (const qint64 etablissement : {qint64(-1), context.etablissementId}) {
        std::optional<std::pair<QString, QString>> apres;
        constexpr int page = 1000;
        for (;;) {
            const QList<ServerEntity> lot =
                m_store.snapshotPage(context.entrepriseId, etablissement, apres, page);
            for (const ServerEntity& e : lot) {
                // User snapshots are taken from the enterprise rows alone, and other types from
                // the establishment alone, so a row filed on the wrong side is not sent.
                // Unsupported types are skipped before ordreSnapshot, which would look them up in
                // the registry.
                if (!supports(e.entityType) || (etablissement == -1) != (e.entityType == typeSecurite))
                    continue;
                elements.push_back({ordreSnapshot(e.entityType), ordreAction(lireObjet(e.payload)), e});
                // An unpaged pull never answers more than this: the device must ask by pages.
                if (elements.size() > std::size_t(kSyncPullMaxChanges))
                    throw LanHttpFailure(SyncWireError::PayloadTooLarge);
            }
            if (lot.size() < page)
                break;
            apres = std::make_pair(lot.last().entityType, lot.last().entityId);
        }
    }
    // Sorted by type rank, then action rank, then id. Within receivables, an account comes before
    // its payment even if its id sorts after it, and the id gives equal ranks a fixed order.
    std::stable_sort(elements.begin(), elements.end(), [](const Element& a, const Element& b) {
        return std::tie(a.ordre, a.action, a.entite.entityId) <
               std::tie(b.ordre, b.action, b.entite.entityId);
    });
    SyncPullResult resultat;
    // Deleted rows are sent as deletions, so a device that still holds them can remove them; the
    // others go as updates, whether or not the device knows them.
    for (const Element& e : elements)
        resultat.changes << versDistant(e.entite.entityType, e.entite.entityId,
                                        e.entite.deleted ? SyncOperation::Delete : SyncOperation::Update,
                                        e.entite.serverVersion, e.entite.payload.toUtf8());
    // The next pull starts from the end of the log as it stands, since the rows above already
    // contain the effect of the earlier changes.
    resultat.cursor = QString::number(m_store.lastCursor());
    resultat.securityRevision = securityRevision(context.entrepriseId);
    return resultat;
}

// Takes one page of a device's initial upload. The first call of a session notes whether the
// server already held data; a page already accepted is answered without being handled again;
// otherwise it goes by type to the user, transfer or general path. Existing rows win over uploaded
// ones, except for users, who are replaced as a set. The reply tells whether the server had data
// of its own.
SyncBootstrapResult
MemorySynchronisationRemoteGateway::bootstrapDansOperation(const SyncAuthContext& context,
                                                           const SyncBootstrapPage& page) {
    const SyncTokenGrant grant = m_grants.authorize(context);
    const bool securite = page.entityType == typeSecurite;
    const qint64 entreprise = context.entrepriseId;
    const QString prefixe = QStringLiteral("%1:%2:%3:")
                                .arg(entreprise)
                                .arg(securite ? qint64(-1) : context.etablissementId)
                                .arg(page.sessionId);
    // A page is identified by its context, session, type and number, so a repeated sending is
    // recognised while another session may upload the same page number.
    const QString clePage = prefixe + page.entityType + QLatin1Char(':') + QString::number(page.page);
    // Whether the context held anything before this session's first page: what the session itself
    // uploads does not count.
    const QString cleDebut =
        QStringLiteral("%1:%2:%3:debut").arg(entreprise).arg(context.etablissementId).arg(page.sessionId);
    // Present in the store when data existed that this session did not bring. It is set by the
    // first call or later, when an uploaded id turns out to be taken.
    const QString cleDonnees = cleDebut + QStringLiteral(":donnees");
    const QString maintenant = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    if (!m_store.bootstrapPageAccepted(cleDebut)) {
        // Asking for a single row is enough to know. The enterprise-wide rows count too, since
        // users alone already make the server non-empty.
        const bool present =
            !m_store.snapshotPage(entreprise, context.etablissementId, std::nullopt, 1).isEmpty() ||
            !m_store.snapshotPage(entreprise, -1, std::nullopt, 1).isEmpty();
        m_store.recordBootstrapPage(cleDebut, maintenant);
        if (present)
            m_store.recordBootstrapPage(cleDonnees, maintenant);
    }
    SyncBootstrapResult resultat;
    resultat.accepted = true;
    if (m_store.bootstrapPageAccepted(clePage)) {
        resultat.serverHasData = m_store.bootstrapPageAccepted(cleDonnees);
        return resultat;
    }
    if (securite) {
        // User accounts are authored on the principal device: a joining device's run is refused
        // before anything of it is kept.
        if (!grant.hostCredential)
            throw StateError(messageComptesPrincipal());
        accepterPageSecurite(context, page);
    } else if (page.entityType == typeTransfert) {
        accepterPageTransferts(context, grant, page, cleDonnees, maintenant);
    } else if (supports(page.entityType)) {
        // Aggregates are identified by aggregateSyncId, while the registry names the key field of
        // the simpler entities.
        const QString champ = isAggregate(page.entityType)
                                  ? QStringLiteral("aggregateSyncId")
                                  : SyncEntityRegistry::definition(page.entityType).keyColumn;
        for (const ordered_json& item : page.items) {
            if (!item.is_object())
                continue;
            const QString id = texte(item, champ.toUtf8().constData());
            if (id.isEmpty())
                continue;
            // A deleted row also counts as existing, so an upload does not bring back what the
            // server has deleted.
            if (m_store.entity(entreprise, context.etablissementId, page.entityType, id)) {
                // The server's copy wins; it was not this session's.
                m_store.recordBootstrapPage(cleDonnees, maintenant);
                continue;
            }
            // Stored as received, at version 1 and without an accept method: the uploaded stocks
            // already include these aggregates, and applying them again would count them twice.
            ServerEntity e{entreprise, context.etablissementId, page.entityType, id, 1,
                           false,      texteJson(item)};
            m_store.upsertEntity(e);
            m_store.appendChange(ServerChange{0, entreprise, context.etablissementId, page.entityType, id,
                                              QStringLiteral("create"), 1, e.payload});
        }
        m_store.recordTenant(entreprise);
    }
    // Marked after the page has been handled, so a page that threw does not reach this line and is
    // not noted here as accepted.
    m_store.recordBootstrapPage(clePage, maintenant);
    resultat.serverHasData = m_store.bootstrapPageAccepted(cleDonnees);
    return resultat;
}

// Gathers the user pages of one session in memory and writes nothing until the last page. The
// pages must then be complete, the revision unchanged and an active administrator present; the run
// then replaces the enterprise's users as a whole. Writing page by page could leave the enterprise
// with half its users.
void MemorySynchronisationRemoteGateway::accepterPageSecurite(const SyncAuthContext& context,
                                                              const SyncBootstrapPage& page) {
    const qint64 entreprise = context.entrepriseId;
    const QString cleRun = QStringLiteral("%1:%2:%3").arg(entreprise).arg(page.sessionId, page.entityType);
    // The runs are shared by all calls, and the lock is held to the end because run refers to an
    // element of the map that another call could erase.
    std::lock_guard verrou(m_runsMutex);
    RunSecurite& run = m_runsSecurite[cleRun];
    if (!page.securityRevision || *page.securityRevision < 0)
        throw StateError(QStringLiteral("SECURITY_REVISION_REQUIRED"));
    // All pages of a run must describe the same state of the users. A change of revision between
    // two pages means that the device's accounts changed while it was sending them.
    if (run.revision && *run.revision != *page.securityRevision)
        throw StateError(QStringLiteral("SECURITY_REVISION_CHANGED_DURING_BOOTSTRAP"));
    run.revision = page.securityRevision;
    std::vector<ordered_json> snapshots;
    // The whole page is validated into a separate list first, so an invalid user throws before the
    // run receives any part of the page.
    for (const ordered_json& item : page.items)
        snapshots.push_back(SyncEnterpriseSecurityAggregate::validate(item));
    // Stored by page number, so a page sent again replaces its earlier version instead of adding
    // to it.
    run.pages[page.page] = std::move(snapshots);
    if (page.page < 0)
        throw StateError(QStringLiteral("ENTERPRISE_SECURITY_BOOTSTRAP_PAGE_INVALID"));
    if (!page.isLastPage)
        return;
    // Numbering starts at 0. If pages 0 and 2 have come and 2 is the last, the test stops at 1 and
    // reports the gap; without it, the users of page 1 would be marked as deleted below.
    for (qint64 k = 0; k <= page.page; ++k) {
        if (!run.pages.count(k))
            throw StateError(QStringLiteral("ENTERPRISE_SECURITY_BOOTSTRAP_PAGE_GAP"));
    }
    // A page numbered beyond the one declared last contradicts the declaration; the map is sorted,
    // so its last key is the highest page.
    if (run.pages.rbegin()->first > page.page)
        throw StateError(QStringLiteral("ENTERPRISE_SECURITY_BOOTSTRAP_LAST_PAGE_INVALID"));
    if (*run.revision != securityRevision(entreprise)) {
        // The run is forgotten because its users were prepared against another revision. From here
        // run no longer refers to anything and must not be read.
        m_runsSecurite.erase(cleRun);
        throw StateError(QStringLiteral("SECURITY_REVISION_CONFLICT"));
    }
    std::map<QString, ordered_json> fusion;
    for (const auto& [numero, liste] : run.pages) {
        // Pages are visited in ascending order, so a user sent twice keeps the later snapshot.
        for (const ordered_json& s : liste)
            fusion[texte(s, "userUuid")] = s;
    }
    // Tested on the whole run, not on single pages, since the administrator may be on any of them.
    // It comes before the first write because the stored users are about to be replaced.
    if (std::none_of(fusion.begin(), fusion.end(), [](const auto& e) {
            return SyncEnterpriseSecurityAggregate::isActiveAdmin(e.second);
        })) {
        m_runsSecurite.erase(cleRun);
        throw StateError(QStringLiteral("ENTERPRISE_SECURITY_ADMIN_REQUIRED"));
    }
    // The stored users are replaced by the run's: those it leaves out are kept as deleted, so that
    // the row is never reused under another version.
    std::optional<std::pair<QString, QString>> apres;
    constexpr int taille = 200;
    for (;;) {
        const QList<ServerEntity> lot = m_store.snapshotPage(entreprise, -1, apres, taille);
        for (ServerEntity e : lot) {
            // Rows already deleted are left as they are, so their version does not climb with
            // every bootstrap. Marking a row keeps its key, so the paging by key is not disturbed.
            if (e.entityType == typeSecurite && !fusion.count(e.entityId) && !e.deleted) {
                e.deleted = true;
                e.serverVersion += 1;
                m_store.upsertEntity(e);
            }
        }
        if (lot.size() < taille)
            break;
        apres = std::make_pair(lot.last().entityType, lot.last().entityId);
    }
    for (const auto& [uuid, s] : fusion)
        m_store.upsertEntity(ServerEntity{entreprise, -1, typeSecurite, uuid, 1, false, texteJson(s)});
    // The revision is read from run, so the run can be erased only after this line.
    setSecurityRevision(entreprise, *run.revision);
    m_runsSecurite.erase(cleRun);
}

} // namespace zelvan
