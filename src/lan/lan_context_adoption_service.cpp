/*
 * Links the enterprise and establishments offered by a paired server to rows of the local
 * database, and translates local ids into the server's ids. Adoption fetches a fresh catalogue,
 * compares it with the proposal, finds or creates the rows by uuid in one transaction, then stores
 * the catalogue in the pairing. Resolution later starts from that stored catalogue and checks it
 * against both the local rows and the server. Identity rests on uuids, because numeric ids differ
 * on each side. A conflict ends in a LanJoinException, and an optional run object carries results
 * from one resolution to the next.
 */
#include "lan/lan_context_adoption_service.h"

#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/database_worker.h"
#include "core/enterprise_context_service.h"
#include "core/entreprise.h"
#include "core/etablissement.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/settings_store.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_join_exception.h"
#include "sync_engine/synchronisation_mode.h"

#include <QTimeZone>

namespace zelvan {

namespace lan_adoption {

// Gives null both for an unknown uuid and for one that appears twice, so an ambiguous catalogue is
// treated as no match. The pointer leads into the catalogue, which must outlive its use.
const LanEstablishmentContext* etablissementDuCatalogue(const LanContextCatalog& catalogue,
                                                        const QString& uuid) {
    const LanEstablishmentContext* trouve = nullptr;
    for (const LanEstablishmentContext& e : catalogue.establishments()) {
        if (e.uuid != uuid)
            continue;
        if (trouve)
            return nullptr;
        trouve = &e;
    }
    return trouve;
}

[[noreturn]] void refuser(const char* message) {
    throw LanJoinException(QString::fromUtf8(message));
}

} // namespace lan_adoption

LanContextAdoptionService::LanContextAdoptionService(LanClientPairingStore& pairings,
                                                     DatabaseHelper& databaseHelper,
                                                     EnterpriseContextService& contexts,
                                                     PermissionAuthorizer& permissions,
                                                     FetchContexts fetchContexts, const Horloge& horloge,
                                                     DatabaseWorker* databaseWorker)
    : m_pairings(pairings), m_database(databaseHelper), m_contexts(contexts), m_permissions(permissions),
      m_fetchContexts(std::move(fetchContexts)), m_horloge(horloge), m_worker(databaseWorker) {}

// Runs the work on the database worker when there is one, otherwise directly on the calling
// thread, and gives back its result either way. The callers' lambdas capture locals by reference,
// so they rely on the work being finished on return.
template <typename F> auto LanContextAdoptionService::onDatabase(F&& work) {
    if (m_worker)
        return m_worker->executer(std::forward<F>(work));
    return work();
}

void LanContextAdoptionService::authorizeProduction() {
    m_permissions.exiger(QStringLiteral("parametres.modifier"));
}

// The catalogue may offer less than the pairing grants but not more: with granted ids 3 and 7, a
// catalogue of 3 passes and one of 3 and 9 is refused. Server, device and enterprise id must be
// equal.
void LanContextAdoptionService::checkGrant(const LanClientPairing& pairing,
                                           const LanContextCatalog& catalogue) {
    bool dansLesDroits = catalogue.serverId() == pairing.serverId &&
                         catalogue.deviceId() == pairing.deviceId &&
                         catalogue.entrepriseId() == pairing.entrepriseId;
    for (const LanEstablishmentContext& e : catalogue.establishments())
        dansLesDroits = dansLesDroits && pairing.establishmentIds.contains(e.id);
    if (!dansLesDroits)
        lan_adoption::refuser("Contexte reçu hors des droits du credential.");
    // Once a catalogue has been adopted, its server and enterprise uuid are fixed for this
    // pairing. A first adoption has nothing to compare with and skips this test.
    if (pairing.contextCatalog && (pairing.contextCatalog->serverId() != catalogue.serverId() ||
                                   pairing.contextCatalog->entrepriseUuid() != catalogue.entrepriseUuid()))
        lan_adoption::refuser("Conflit de contexte : identité entreprise ou serveur différente.");
}

// Compares identities only, regardless of order. Names are left out, so a renamed establishment
// still counts as the same, while a changed id, uuid or code does not.
bool LanContextAdoptionService::sameIdentities(const LanContextCatalog& a, const LanContextCatalog& b) {
    if (a.serverId() != b.serverId() || a.deviceId() != b.deviceId() ||
        a.entrepriseId() != b.entrepriseId() || a.entrepriseUuid() != b.entrepriseUuid() ||
        a.establishments().size() != b.establishments().size())
        return false;
    for (const LanEstablishmentContext& e : a.establishments()) {
        const bool present =
            std::any_of(b.establishments().begin(), b.establishments().end(),
                        [&](const auto& f) { return f.id == e.id && f.uuid == e.uuid && f.code == e.code; });
        if (!present)
            return false;
    }
    return true;
}

// Fetches the catalogue with the pairing that is active now, not with the caller's copy, which may
// have been taken earlier. The caller's pairing serves to detect that another server, device or
// credential has taken its place.
LanContextCatalog LanContextAdoptionService::fetchChecked(const LanClientPairing& pairing) {
    const auto actif = m_pairings.loadActive();
    if (!actif || actif->serverId != pairing.serverId || actif->deviceId != pairing.deviceId ||
        actif->credentialReference != pairing.credentialReference)
        lan_adoption::refuser("Le rattachement actif a changé. Reprenez la sélection.");
    // token() reads the current pairing, which loadActive has just set; the two calls must stay in
    // this order for the credential to belong to actif.
    const LanContextCatalog catalogue = m_fetchContexts(*actif, m_pairings.token());
    // Both copies are checked because they can differ in granted establishments or stored
    // catalogue even when server, device and credential agree. The fetched catalogue has to fit
    // both.
    checkGrant(*actif, catalogue);
    checkGrant(pairing, catalogue);
    return catalogue;
}

LanContextCatalog LanContextAdoptionService::discover(const LanClientPairing& pairing) {
    authorizeProduction();
    return fetchChecked(pairing);
}

// Finds or creates the local rows for a catalogue, returns the local id for each establishment
// uuid and sets entrepriseId. It must run inside the caller's transaction, since a refusal can
// come after some rows have been inserted.
QHash<QString, qint64> LanContextAdoptionService::adoptRows(DatabaseExecutor& txn,
                                                            const LanContextCatalog& fresh,
                                                            bool confirmDistinctEnterprise,
                                                            qint64& entrepriseId) {
    const QString cle = bindingKey(fresh.entrepriseUuid());
    const auto lien = SettingsStore::lire(txn, cle);
    // An enterprise belongs to one server. No binding or a binding to the same server passes, so
    // adopting again is possible; another server is refused.
    if (lien && *lien != fresh.serverId())
        lan_adoption::refuser("Conflit de contexte : entreprise rattachée à un autre serveur.");
    const SqlRows entreprises = txn.rawQuery(
        QStringLiteral("SELECT id, actif FROM entreprises WHERE uuid = ?"), {fresh.entrepriseUuid()});
    // No row means the enterprise is still to be created and one active row is reused. Several
    // rows, or an inactive one, are refused.
    if (entreprises.size() > 1 ||
        (entreprises.size() == 1 && entreprises.front().value(QStringLiteral("actif")).toLongLong() != 1))
        lan_adoption::refuser("Conflit de contexte : entreprise ambiguë ou inactive.");
    const QDateTime maintenant = m_horloge.maintenant().toTimeZone(QTimeZone::utc());
    const QString horodatage = maintenant.toString(Qt::ISODateWithMs);
    if (entreprises.empty()) {
        // In an empty database the enterprise is created without a question. If some other
        // enterprise exists, the caller must have confirmed, because the new one is added beside
        // it and not merged.
        if (txn.scalar(QStringLiteral("SELECT 1 FROM entreprises LIMIT 1")) && !confirmDistinctEnterprise)
            lan_adoption::refuser(
                "Entreprise distincte : confirmez sa création séparée. Aucune fusion ne sera effectuée.");
        Entreprise e;
        e.uuid = fresh.entrepriseUuid();
        e.raisonSociale = fresh.nomEntreprise();
        e.nomCommercial = fresh.nomEntreprise();
        e.actif = true;
        e.dateCreation = maintenant;
        e.dateModification = maintenant;
        entrepriseId = txn.insert(QStringLiteral("entreprises"), e.toMap());
    } else {
        entrepriseId = entreprises.front().value(QStringLiteral("id")).toLongLong();
    }

    QHash<QString, qint64> locaux;
    for (const LanEstablishmentContext& c : fresh.establishments()) {
        const SqlRows lignes = txn.rawQuery(
            QStringLiteral("SELECT id, entrepriseId, actif FROM etablissements WHERE uuid = ?"), {c.uuid});
        // An existing establishment is reused only if it is active and belongs to the enterprise
        // found or created above; it is not moved from another one.
        if (lignes.size() > 1 ||
            (lignes.size() == 1 &&
             (lignes.front().value(QStringLiteral("entrepriseId")).toLongLong() != entrepriseId ||
              lignes.front().value(QStringLiteral("actif")).toLongLong() != 1)))
            lan_adoption::refuser(
                "Conflit de contexte : établissement ambigu ou rattaché à une autre entreprise.");
        qint64 id = 0;
        if (lignes.size() == 1) {
            id = lignes.front().value(QStringLiteral("id")).toLongLong();
        } else {
            // The uuid is unknown here, so a row with the same code would be a different
            // establishment. The lookup uses the trimmed upper-case form: " ag1 " is searched as
            // "AG1".
            const QString code = c.code.trimmed().toUpper();
            if (txn.scalar(QStringLiteral("SELECT 1 FROM etablissements WHERE entrepriseId = ? AND code = ?"),
                           {entrepriseId, code}))
                lan_adoption::refuser("Conflit de contexte : même code pour des UUID différents.");
            Etablissement e;
            e.uuid = c.uuid;
            e.entrepriseId = entrepriseId;
            e.code = c.code;
            e.nom = c.nom;
            e.principal = false;
            e.actif = true;
            e.dateCreation = maintenant;
            e.dateModification = maintenant;
            id = txn.insert(QStringLiteral("etablissements"), e.toMap());
        }
        locaux.insert(c.uuid, id);
    }
    // Written in the same transaction as the rows, so that the binding and the rows it stands for
    // are kept or dropped together. For an existing binding it writes the same server id again.
    SettingsStore::ecrire(txn, cle, fresh.serverId(), horodatage);
    return locaux;
}

// Order matters throughout. The server is asked before the transaction opens, so the database is
// not held during the exchange, and the pairing is updated only after the rows exist.
EnterpriseContext LanContextAdoptionService::adopt(const QString& establishmentUuid,
                                                   const LanClientPairing& pairing,
                                                   const LanContextCatalog& proposal,
                                                   bool confirmDistinctEnterprise,
                                                   bool notifyConfigurationChange) {
    const LanContextCatalog fresh = discover(pairing);
    // The proposal is what the caller chose from. If the server's answer has changed since, the
    // choice has to be made again on the new one.
    if (!sameIdentities(fresh, proposal))
        lan_adoption::refuser("Les contextes autorisés ont changé. Actualisez la proposition.");
    // This check also guarantees the lookup in locaux further down: the uuid is in the fresh
    // catalogue, so adoptRows has recorded an id for it. A missing key would give 0.
    if (!lan_adoption::etablissementDuCatalogue(fresh, establishmentUuid))
        lan_adoption::refuser("Établissement UUID non autorisé.");
    const EnterpriseContext contexte = onDatabase([&] {
        return m_database.database()->transaction([&](DatabaseExecutor& txn) {
            // Checked again because time has passed since discover() checked it, and from here on
            // rows are written.
            authorizeProduction();
            qint64 entrepriseId = 0;
            const QHash<QString, qint64> locaux =
                adoptRows(txn, fresh, confirmDistinctEnterprise, entrepriseId);
            return m_contexts.adopterSelectionAvecExecutor(txn, entrepriseId,
                                                           locaux.value(establishmentUuid));
        });
    });
    // The pairing is read again, as it may have been replaced during the transaction. A refusal
    // here comes after that transaction, so the adopted rows remain, and a repeated adoption finds
    // them by uuid.
    const auto actif = m_pairings.loadActive();
    if (!actif || actif->serverId != pairing.serverId ||
        actif->credentialReference != pairing.credentialReference)
        lan_adoption::refuser("Le rattachement a changé pendant l’adoption. Reprenez la sélection.");
    // Starts from the pairing just read, so an endpoint changed in the meantime is kept and only
    // the catalogue is replaced.
    m_pairings.updateConfiguration(actif->copyWith(std::nullopt, fresh), {}, notifyConfigurationChange);
    // Reloads the context service once both the database selection and the pairing are up to date.
    onDatabase([&] { return m_contexts.charger(); });
    return contexte;
}

// Translates a local context into the server's ids after checking both sides. Without a run each
// call reads the database and asks the server. With a run, a full match is remembered and later
// calls with the same key skip both.
LanResolvedContext LanContextAdoptionService::resolve(const LanClientPairing& pairing,
                                                      const SyncAuthContext& local, LanContextRun* run) {
    // A run brings its own access check, which takes the place of the user permission and is
    // repeated at each call, even when the answer is already remembered.
    if (run)
        run->checkAccess();
    else
        authorizeProduction();
    // Nothing is adopted implicitly here: without a stored catalogue, or with a context made for
    // another device, the caller is sent back to adoption.
    if (!pairing.contextCatalog || local.deviceId != pairing.deviceId)
        lan_adoption::refuser("Adoption explicite du contexte LAN requise.");
    const LanContextCatalog& stocke = *pairing.contextCatalog;
    checkGrant(pairing, stocke);
    // Within a run the local binding does not move (a reset of the data stops the runs first):
    // its rows and the catalogue's match are read by the run's first exchange, not by each.
    const QString cleRun = QStringLiteral("%1|%2|%3|%4|%5")
                               .arg(pairing.serverId, local.deviceId)
                               .arg(local.entrepriseId)
                               .arg(local.etablissementId)
                               .arg(stocke.entrepriseId());
    // The remembered result may stem from a call with another token. The caller's own context is
    // therefore used, and only the two server ids are taken over.
    const auto pourLocal = [&local](const LanResolvedContext& r) {
        LanResolvedContext resolu = r;
        resolu.serverAuth = local;
        resolu.serverAuth.entrepriseId = r.serverAuth.entrepriseId;
        resolu.serverAuth.etablissementId = r.serverAuth.etablissementId;
        return resolu;
    };
    if (run && run->m_resolved && run->m_resolvedKey == cleRun)
        return pourLocal(*run->m_resolved);

    // Carries plain values out of the database work, so that the checks below run on the calling
    // thread without touching the connection.
    struct Lecture {
        std::optional<QString> lien;
        qsizetype entreprises = 0;
        QList<QString> etablissements; // uuids of the matching rows
    };
    const auto lire = [&] {
        return onDatabase([&] {
            DatabaseConnection& db = *m_database.database();
            Lecture l;
            l.lien = SettingsStore::lire(db, bindingKey(stocke.entrepriseUuid()));
            l.entreprises =
                db.rawQuery(
                      QStringLiteral("SELECT id FROM entreprises WHERE id = ? AND uuid = ? AND actif = 1"),
                      {local.entrepriseId, stocke.entrepriseUuid()})
                    .size();
            for (const SqlRow& r : db.rawQuery(
                     QStringLiteral("SELECT uuid FROM etablissements WHERE id = ? AND entrepriseId = ? AND "
                                    "actif = 1"),
                     {local.etablissementId, local.entrepriseId}))
                l.etablissements.append(r.value(QStringLiteral("uuid")).toString());
            return l;
        });
    };
    Lecture l = lire();
    // The binding row alone is gone (the commercial data were reset, the enterprise and its
    // establishments made again with the same uuids): bind again by uuid, as adoption does,
    // rather than stop every run until someone adopts by hand.
    if (!l.lien && l.entreprises == 1 && l.etablissements.size() == 1) {
        // No confirmation is needed, since the active enterprise row with this uuid has just been
        // found and adoptRows will reuse it. Establishments of the stored catalogue that are
        // absent locally are created, and adoptRows' own conflict checks still apply.
        onDatabase([&] {
            return m_database.database()->transaction([&](DatabaseExecutor& txn) {
                qint64 entrepriseId = 0;
                adoptRows(txn, stocke, false, entrepriseId);
                return entrepriseId;
            });
        });
        // Read again so that the test below judges what is really stored, not what the rebinding
        // was expected to write.
        l = lire();
    }
    // All three must hold: the binding names this server, the local enterprise id carries the
    // catalogue's uuid, and the establishment is an active row of that enterprise.
    if (!l.lien || *l.lien != pairing.serverId || l.entreprises != 1 || l.etablissements.size() != 1)
        lan_adoption::refuser("Conflit de contexte : mapping SQLite invalide.");
    const QString uuidLocal = l.etablissements.front();
    const LanEstablishmentContext* etablissement = lan_adoption::etablissementDuCatalogue(stocke, uuidLocal);
    if (!etablissement)
        lan_adoption::refuser("Établissement UUID non autorisé.");

    // A catalogue agrees when the enterprise uuid is the same and the local establishment's uuid
    // still has the same server id. If the stored id is 12 and the server now gives 15, the stored
    // translation no longer holds.
    const auto correspond = [&](const LanContextCatalog& frais) {
        if (frais.entrepriseUuid() != stocke.entrepriseUuid())
            return false;
        const LanEstablishmentContext* f = lan_adoption::etablissementDuCatalogue(frais, uuidLocal);
        return f && f->id == etablissement->id;
    };
    // Leaves the fetched catalogue in the run, where later resolutions for other establishments
    // can use it without another request, and counts the fetch.
    const auto lireCatalogue = [&] {
        LanContextCatalog frais = fetchChecked(pairing);
        if (run) {
            ++run->m_reads;
            run->m_catalogue = frais;
        }
        return frais;
    };
    bool ok = false;
    // The run's catalogue is tried first. If it does not agree, it may simply be old, so the
    // server is asked once more before refusing.
    if (run && run->m_catalogue)
        ok = correspond(*run->m_catalogue) || correspond(lireCatalogue());
    else
        ok = correspond(lireCatalogue());
    if (!ok)
        lan_adoption::refuser("Les droits ou le mapping du serveur ont changé.");

    // Token and device stay those of the caller; only the two ids change, for example local 4 and
    // 12 into the server's 30 and 7.
    SyncAuthContext serveur = local;
    serveur.entrepriseId = stocke.entrepriseId();
    serveur.etablissementId = etablissement->id;
    LanResolvedContext resolu{stocke, *etablissement, serveur};
    // Remembered only after every check has passed, so a refused resolution is not reused. The key
    // is stored with the result because a run can pass through several establishments.
    if (run) {
        run->m_resolved = resolu;
        run->m_resolvedKey = cleRun;
    }
    return resolu;
}

// Switches each establishment of the adopted catalogue to hybrid mode, one after the other. A
// refusal stops the loop, and the establishments before it have already been switched.
void LanContextAdoptionService::enableAuthorizedContexts(SynchronisationSettingsService& settings) {
    authorizeProduction();
    const auto actif = m_pairings.loadActive();
    if (!actif || !actif->contextCatalog)
        lan_adoption::refuser("Adoptez d’abord le contexte autorisé.");
    const LanContextCatalog& catalogue = *actif->contextCatalog;
    for (const LanEstablishmentContext& e : catalogue.establishments()) {
        const SqlRows lignes = onDatabase([&] {
            return m_database.database()->rawQuery(
                QStringLiteral("SELECT e.id, e.entrepriseId FROM etablissements e JOIN entreprises en ON "
                               "en.id = e.entrepriseId WHERE e.uuid = ? AND en.uuid = ? AND e.actif = 1 AND "
                               "en.actif = 1"),
                {e.uuid, catalogue.entrepriseUuid()});
        });
        // Exactly one active row must match by uuid. None means that the establishment was not
        // adopted here or is inactive.
        if (lignes.size() != 1)
            lan_adoption::refuser("Mapping de contexte absent ou ambigu.");
        SyncAuthContext local;
        local.token = m_pairings.token();
        local.deviceId = actif->deviceId;
        local.entrepriseId = lignes.front().value(QStringLiteral("entrepriseId")).toLongLong();
        local.etablissementId = lignes.front().value(QStringLiteral("id")).toLongLong();
        // Called for its checks alone: an exception keeps the mode from being changed, and the
        // result is not needed. No run is passed, so the server is asked for each establishment.
        resolve(*actif, local);
        // The settings are keyed by the local ids, not by the server's ids that resolve() works
        // out.
        settings.changerMode(local.entrepriseId, local.etablissementId, ModeSynchronisation::Hybride);
    }
}

} // namespace zelvan
