// Sales travelling between two devices through the principal device: device A pushes 10 000
// sale events over loopback HTTPS (the run's batches of 50, through the pinned gateway, the
// listener and the server database), then device B pulls them in pages of 500 and applies them
// with the inbound loop and the sales projection on its own database. The baseline writes the
// same rows with bare prepared statements: the server's rows of each push (the product's stock,
// the sale, the records of its event, aggregate and line, its change and the cursor) in one
// transaction per push on a copy of the server's file, and B's rows in the same page
// transactions on B's file; and it sends the same request bytes over one bare TLS socket to a
// server that answers each with the same reply bytes. A second figure: this device's unacknowledged stock for
// one product with 500 pending sales against the bare SUM query over the same events.
#include "app/application_services.h"
#include "banc.h"
#include "banc_donnees.h"
#include "banc_lan.h"
#include "core/database_helper.h"
#include "core/database_worker.h"
#include "core/horloge.h"
#include "core/secure_random.h"
#include "envoi_tls_brut.h"
#include "lan/http_synchronisation_remote_gateway.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "lan/lan_security_device_authenticator.h"
#include "lan/lan_security_service.h"
#include "lan/lan_sync_server.h"
#include "lan/serveur_lan_scripte.h"
#include "platform/secret_store.h"
#include "releve_ratios.h"
#include "sql_brut.h"
#include "sync/lan_http_limits.h"
#include "sync/stock_non_acquitte.h"
#include "sync/sync_wire.h"
#include "sync/synchronisation_outbox_service.h"
#include "sync_engine/application_entrante_service.h"
#include "sync_engine/services_sync_engine.h"
#include "sync_engine/sqlite_conflict_repository.h"
#include "sync_server/scoped_persistent_gateway.h"
#include "sync_server/services_serveur_sync.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

using namespace zelvan;
using mesure::Poste;
using mesure::Principal;

namespace {

// BancVentes owns both sides of the sales comparison: the principal device with its two clients,
// and a copy of the server's file for the bare writes. echanger runs the real exchange and keeps
// its requests and replies in bytes, then ecrireBrut and envoyerBrut redo the database work and
// the network work one after the other. The exchange must come first, since the replay has nothing
// to send without it. The counter serie gives each pass its own references, because all passes
// write to the same databases. BancEnAttente is a separate fixture with a filled outbox for the
// pending stock figure.
constexpr int kVentes = 10000;
// Must divide kVentes: the loops step by this amount and fill whole batches without checking the
// end again. 10 000 / 50 gives 200 pushes.
constexpr int kLotPush = 50;
// Must divide kVentes as well, because ecrireBrut writes whole pages: 10 000 / 500 gives 20
// transactions.
constexpr int kPage = 500;
// The sales go round the products in turn, so each product receives 100 of the 10 000 sales in a
// pass.
constexpr int kProduits = 100;
// Pending sales of the measured product alone. The fixture queues ten times as many, spread over
// ten products.
constexpr int kEnAttente = 500;

// Builds a creation event with a fixed date, version 1 and scope 1/1. The caller must supply a
// distinct event id for each event, since the server keeps a record of the ids it has processed.
SyncOutboxEvent evenement(const QString& deviceId, const QString& id, const QString& type,
                          const QString& entite, const QString& payload) {
    SyncOutboxEvent e;
    e.eventId = id;
    e.entityType = type;
    e.entityId = entite;
    e.operation = SyncOperation::Create;
    e.payload = payload;
    e.createdAtUtc = e.updatedAtUtc = QStringLiteral("2026-12-17T08:00:00.000Z");
    e.sourceDeviceId = deviceId;
    e.entrepriseId = 1;
    e.etablissementId = 1;
    e.localVersion = 1;
    return e;
}

// One sale of one unit of a product, as the checkout's writer builds it.
QString venteJson(const QString& reference, int produit) {
    // The first arg fills each %1 with the reference and the second each %2 with the product
    // number, so a reference must not itself contain a % marker. ecrireServeurBrut edits this text
    // by its exact form: it looks for "codeBarres":null} and counts on the closing brace being the
    // last character.
    return QStringLiteral(
               R"({"schema":"ZELVAN_SALE_AGGREGATE","version":1,"aggregateSyncId":"%1","action":"sale",)"
               R"("dateVente":"2026-12-17T09:00:00.000","reference":"%1","clientNom":null,"modePaiement":"ESPECES",)"
               R"("montantTotal":750,"coutTotal":500,"benefice":250,"nombreArticles":1,"lines":[{"lineSyncId":"%1-l",)"
               R"("productSyncId":"product-%2","nomProduit":"Produit %2","quantite":1,"quantiteX2":2,)"
               R"("prixAchatUnitaire":500,"prixVenteUnitaire":750,"sousTotal":750,"beneficeLigne":250,)"
               R"("codeBarres":null}]})")
        .arg(reference)
        .arg(produit);
}

// Writes by hand the request that the baseline sends, under the given device's identity. The
// length is that of the encoded body in bytes, which the receiver needs to find the next request
// on a connection kept open.
QByteArray requete(const char* chemin, quint16 port, const Poste& poste, const QByteArray& corps) {
    return "POST " + QByteArray(chemin) + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\nauthorization: Bearer " + poste.credential.toUtf8() +
           "\r\nx-zelvan-device-id: " + poste.deviceId.toUtf8() +
           "\r\nx-zelvan-entreprise-id: 1\r\nx-zelvan-etablissement-id: 1\r\n"
           "content-type: application/json; charset=utf-8\r\nconnection: keep-alive\r\nContent-Length: " +
           QByteArray::number(corps.size()) + "\r\n\r\n" + corps;
}

// The listener takes 180 requests a minute from one device, and one device's 10 000 sales are 200
// pushes of 50 before the pulls: the benchmark's own listener lets one device send them all in
// one minute. Every other bound is the program's; the program's own listener never changes.
LanHttpLimits limitesDuBanc() {
    LanHttpLimits limites = LanHttpLimits::standard();
    limites.deviceRequestsPerWindow = 100000;
    return limites;
}

// The order of the members matters: principal comes before the two clients built on it, and
// conflits before entrant, which is given a reference to it. Destruction runs the other way round.
struct BancVentes {
    Principal principal{limitesDuBanc()};
    Poste a{principal, QStringLiteral("appareil-a")};
    Poste b{principal, QStringLiteral("appareil-b")};
    mesure::BancDonnees baseB{mesure::Volumes{.produits = kProduits}};
    HorlogeSysteme horloge;
    std::unique_ptr<SqliteConflictRepository> conflits;
    std::unique_ptr<ApplicationEntranteService> entrant;
    // B's position in the server's change log. It is empty for the first pull and then carried
    // from one exchange to the next, so a repetition receives just the sales pushed since the
    // previous one.
    std::optional<QString> curseur;
    // Raised by echanger and by ecrireBrut, and part of the sale references. Together with the
    // prefixes VTE-B, VTE-S and VTE-N, it keeps repetitions and the two sides from reusing a
    // reference.
    int serie = 0;
    // What the last measured exchange sent and received, replayed by the baseline.
    std::vector<QByteArray> requetes;
    // Paired with requetes by index: the scripted server answers the n-th request with the n-th
    // entry.
    std::vector<QByteArray> reponses;
    test::ServeurLanScripte nu;
    size_t suivante = 0;
    // The bare side's server file: a copy of the server's, taken once the products are in.
    QTemporaryDir dossierServeurBrut;
    sqlite3* serveurBrut = nullptr;
    // Last cursor used in the copied change log. ecrireServeurBrut raises it before each insert,
    // so the numbering goes on from the server's own.
    qint64 curseurBrut = 0;
    // Indexed by product number, from 1 to kProduits, with slot 0 unused. Each product starts at
    // version 1, so its first bare sale writes version 2.
    std::vector<qint64> versionsProduits = std::vector<qint64>(kProduits + 1, 1);

    // The body of a destructor runs before the members are destroyed, so the connection is closed
    // before the temporary folder that holds its file is removed.
    ~BancVentes() {
        if (serveurBrut)
            sqlite3_close(serveurBrut);
    }

    BancVentes() {
        ApplicationServices& s = baseB.services();
        conflits = std::make_unique<SqliteConflictRepository>(s.database(), horloge);
        // A pointer that the projection lambda can copy. Capturing the local reference s by
        // reference instead would leave the lambda with a dangling reference once the constructor
        // returns, whereas the engine lives as long as baseB.
        ServicesSyncEngine* moteur = &s.syncEngine();
        // The collaborators are given by position, so their order must match the declaration. The
        // callback in fifth place does nothing, and the last three are left at their default
        // values.
        entrant = std::make_unique<ApplicationEntranteService>(ApplicationEntranteService::Collaborateurs{
            s.database(),
            [moteur](const QString& type) { return moteur->projection(type); },
            *conflits,
            horloge,
            [] {},
            {},
            {},
            {}});
        // The principal device knows the products, with a stock no benchmark exhausts.
        SyncPushBatch produits{a.contexte(), {}};
        for (int p = 1; p <= kProduits; ++p)
            produits.events << evenement(
                a.deviceId, QStringLiteral("evt-produit-%1").arg(p), QStringLiteral("product"),
                QStringLiteral("product-%1").arg(p),
                QStringLiteral(
                    R"({"syncId":"product-%1","nom":"Produit %1","prixAchat":500,"prixVente":750,"stock":1000000000})")
                    .arg(p));
        // Waiting for the result guarantees that the push is over before B reads the log and
        // before the server's file is copied.
        a.gateway->push(produits).result();
        // B has them already: the cursor passes them by.
        for (;;) {
            // The pages are read for their cursor and their changes dropped, since baseB was
            // created with its own products. If product changes were left for later, echanger
            // would count them as sales and find more than 10 000. An empty page ends the loop
            // even if hasMore is set.
            const SyncPullResult page = b.gateway->pull(b.contexte(), curseur, kPage).result();
            curseur = page.cursor;
            if (!page.hasMore || page.changes.isEmpty())
                break;
        }
        // Answers by position and not by content, so the replay must send the recorded requests in
        // their order and must rewind suivante first.
        nu.repondre([this](const test::RequeteRecue&) {
            const QByteArray corps = suivante < reponses.size() ? reponses[suivante] : QByteArray();
            ++suivante;
            return test::Scenario{200, corps};
        });
        // Last step of the constructor: the copy then holds the products and their log entries but
        // no sale, which is also the state from which the first exchange starts.
        copierServeur();
    }

    // The server's file as it stands, copied for the bare side and opened as the server opens
    // its own (write-ahead log, full synchronisation, the same cache).
    void copierServeur() {
        const std::string copie =
            dossierServeurBrut.filePath(QStringLiteral("serveur_brut.db")).toStdString();
        sqlite3* source = nullptr;
        // SQLite usually hands back a connection even when opening fails, which is why source can
        // be passed on to report the error.
        if (sqlite3_open(principal.serveur.database().path().toStdString().c_str(), &source) != SQLITE_OK)
            mesure::arreter(source, "open server file");
        // VACUUM INTO writes a consistent copy from within SQLite, including committed pages that
        // are still in the write-ahead log, which a plain copy of the main file would miss. The
        // target must not already hold data, which the new temporary folder ensures.
        sqlite3_stmt* vers = mesure::preparer(source, "VACUUM INTO ?1");
        mesure::lierTexte(vers, 1, copie);
        mesure::pas(source, vers);
        sqlite3_finalize(vers);
        sqlite3_close(source);
        if (sqlite3_open(copie.c_str(), &serveurBrut) != SQLITE_OK)
            mesure::arreter(serveurBrut, "open bare server file");
        // synchronous, foreign_keys and cache_size belong to the connection and not to the file,
        // so the copy does not bring them along. A negative cache size is in KiB: -16384 is 16
        // MiB.
        for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL",
                                   "PRAGMA foreign_keys = ON", "PRAGMA cache_size = -16384"})
            mesure::executerBrut(serveurBrut, pragma);
        // MAX over an empty log is NULL. COALESCE turns it into 0, so the first bare cursor would
        // then be 1.
        sqlite3_stmt* curseur =
            mesure::preparer(serveurBrut, "SELECT COALESCE(MAX(cursor), 0) FROM sync_change_log");
        if (sqlite3_step(curseur) != SQLITE_ROW)
            mesure::arreter(serveurBrut, "cursor");
        curseurBrut = sqlite3_column_int64(curseur, 0);
        sqlite3_finalize(curseur);
    }

    // 10 000 sales pushed by A, then pulled and applied by B.
    bool echanger(benchmark::State& state) {
        // New references and event ids for this pass. With those of an earlier pass, the server
        // would meet events that it has already recorded.
        ++serie;
        // The lists restart with each exchange, so the baseline replays the last pass and not the
        // sum of them all.
        requetes.clear();
        reponses.clear();
        const QString serverId = principal.identite.serverId;
        for (int debut = 0; debut < kVentes; debut += kLotPush) {
            SyncPushBatch lot{a.contexte(), {}};
            for (int i = debut; i < debut + kLotPush; ++i) {
                const QString reference = QStringLiteral("VTE-B%1-%2").arg(serie).arg(i);
                // i % 100 + 1 goes round the products: sale 0 takes product 1, sale 99 product
                // 100, and sale 100 product 1 again. The suffix -e makes the event id from the
                // reference, and ecrireServeurBrut follows the same pattern.
                lot.events << evenement(a.deviceId, reference + QStringLiteral("-e"),
                                        QStringLiteral("saleAggregate"), reference,
                                        venteJson(reference, i % kProduits + 1));
            }
            const SyncPushResult r = a.gateway->push(lot).result();
            // A partly accepted batch stops the pass here, since the missing sales would otherwise
            // show up only as a short count on B's side.
            if (r.accepted.size() != kLotPush) {
                state.SkipWithError("a sale was not accepted");
                return false;
            }
            // Built for the scripted server's port but with the body that A has just sent, so the
            // replay carries the same payload to a different listener.
            requetes.push_back(
                requete("/sync/push", nu.port(), a, QByteArray::fromStdString(lot.toJson().dump())));
            reponses.push_back(
                QByteArray::fromStdString(SyncResponseEnvelope::wrap(serverId, r.toJson()).dump()));
        }
        qint64 recues = 0;
        ApplicationServices& s = baseB.services();
        for (;;) {
            // Noted before the pull because the request holds the cursor as it is now, and the
            // cursor moves on once the page has been applied.
            requetes.push_back(
                requete("/sync/pull", nu.port(), b,
                        QByteArray::fromStdString(syncPullRequestJson(b.contexte(), curseur, kPage).dump())));
            const SyncPullResult page = b.gateway->pull(b.contexte(), curseur, kPage).result();
            reponses.push_back(QByteArray::fromStdString(page.encode(serverId)));
            // The page is applied on the database worker's thread, where the services of this
            // database are run. The lambda captures page by reference, which requires the call to
            // finish before the loop goes on.
            s.database().worker().executer(
                [&] { entrant->_applyPull(baseB.entrepriseId(), baseB.etablissementId(), page, false); });
            recues += page.changes.size();
            // An empty cursor leaves the previous one in place, so the next pull does not start
            // again from the beginning of the log.
            if (!page.cursor.isEmpty())
                curseur = page.cursor;
            // The second condition ends the loop on an empty page even when more is announced;
            // otherwise it could ask for the same page without end.
            if (!page.hasMore || page.changes.isEmpty())
                break;
        }
        // Counts the changes received in this pass: 20 full pages of 500 make 10 000. Anything
        // else would mean that the two sides of the ratio had not handled the same sales.
        if (recues != kVentes) {
            state.SkipWithError("B did not receive every sale");
            return false;
        }
        return true;
    }

    // The rows the server writes for the same sales, by bare statements, one transaction per
    // push of 50: the product's new stock and the sale as the server holds them, its event,
    // aggregate and line recorded as processed, its change in the log and the log's cursor.
    void ecrireServeurBrut() {
        // Uses serie as it stands; ecrireBrut has raised it just before the call. The statements
        // are prepared once and reused for the 10 000 sales, so the cost of parsing SQL is paid
        // once per pass.
        sqlite3* db = serveurBrut;
        // Serves twice per sale, first for the product and then for the sale itself. All four
        // parameters are bound again each time, as values left from the other use would end up in
        // the wrong row.
        sqlite3_stmt* entite = mesure::preparer(
            db, "INSERT OR REPLACE INTO sync_canonical_entities (entrepriseId, etablissementId, entityType, "
                "entityId, serverVersion, deleted, payload) VALUES (1, 1, ?1, ?2, ?3, 0, ?4)");
        sqlite3_stmt* evenementTraite = mesure::preparer(
            db, "INSERT OR IGNORE INTO sync_processed_events (eventId, processedAtUtc) VALUES (?1, "
                "'2026-12-17T09:00:00.000Z')");
        sqlite3_stmt* agregatTraite =
            mesure::preparer(db, "INSERT OR IGNORE INTO sync_processed_aggregates (entrepriseId, entityType, "
                                 "aggregateSyncId) VALUES (1, 'saleAggregate', ?1)");
        sqlite3_stmt* ligneTraitee =
            mesure::preparer(db, "INSERT OR IGNORE INTO sync_processed_lines (entrepriseId, entityType, "
                                 "aggregateSyncId, lineSyncId) VALUES (1, 'saleAggregate', ?1, ?2)");
        sqlite3_stmt* changement = mesure::preparer(
            db, "INSERT INTO sync_change_log (cursor, entrepriseId, etablissementId, entityType, entityId, "
                "operation, serverVersion, payload) VALUES (?1, 1, 1, 'saleAggregate', ?2, 'create', 1, ?3)");
        sqlite3_stmt* curseur = mesure::preparer(
            db, "INSERT OR REPLACE INTO server_metadata (key, value) VALUES ('lastCursor', ?1)");
        sqlite3_stmt* tenant = mesure::preparer(
            db, "INSERT OR IGNORE INTO sync_tenants (entrepriseId, metadata) VALUES (1, '{}')");
        for (int debut = 0; debut < kVentes; debut += kLotPush) {
            // IMMEDIATE takes the write lock at the start of the batch instead of at its first
            // write.
            mesure::executerBrut(db, "BEGIN IMMEDIATE");
            for (int i = debut; i < debut + kLotPush; ++i) {
                const QString reference = QStringLiteral("VTE-S%1-%2").arg(serie).arg(i);
                const std::string ref = reference.toStdString();
                const int p = i % kProduits + 1;
                // Each sale of a product raises its version by one, and the stock written below
                // falls by one with it. The vector outlives the call, so a repetition carries on
                // from the last version.
                const qint64 version = ++versionsProduits[static_cast<size_t>(p)];
                const qint64 stockApres = 1000000000 - version;
                const std::string produit = "product-" + std::to_string(p);
                mesure::lierTexte(entite, 1, "product");
                mesure::lierTexte(entite, 2, produit);
                sqlite3_bind_int64(entite, 3, version);
                mesure::lierTexte(entite, 4,
                                  R"({"syncId":")" + produit + R"(","nom":"Produit )" + std::to_string(p) +
                                      R"(","prixAchat":500,"prixVente":750,"stock":)" +
                                      std::to_string(stockApres) + "}");
                mesure::pas(db, entite);
                // Adds the server's two fields to the checkout's text without parsing it. The
                // replacement puts serverStockAfter before the end of the single line, then chop
                // removes the outer closing brace so that the event id can follow. For VTE-S2-0
                // the text then ends in ,"eventId":"VTE-S2-0-e"}.
                QString vente = venteJson(reference, p);
                vente.replace(QStringLiteral(R"("codeBarres":null})"),
                              QStringLiteral(R"("codeBarres":null,"serverStockAfter":%1})").arg(stockApres));
                vente.chop(1);
                vente += QStringLiteral(R"(,"eventId":"%1-e"})").arg(reference);
                const std::string payload = vente.toStdString();
                mesure::lierTexte(entite, 1, "saleAggregate");
                mesure::lierTexte(entite, 2, ref);
                // The sale is new on the server, so its version is 1, the same value that the
                // change log insert has written into its SQL.
                sqlite3_bind_int64(entite, 3, 1);
                mesure::lierTexte(entite, 4, payload);
                mesure::pas(db, entite);
                mesure::lierTexte(evenementTraite, 1, ref + "-e");
                mesure::pas(db, evenementTraite);
                mesure::lierTexte(agregatTraite, 1, ref);
                mesure::pas(db, agregatTraite);
                mesure::lierTexte(ligneTraitee, 1, ref);
                // The suffix -l gives the lineSyncId that venteJson writes, so the processed line
                // matches the one in the payload.
                mesure::lierTexte(ligneTraitee, 2, ref + "-l");
                mesure::pas(db, ligneTraitee);
                // The change carries the same payload as the stored sale. Raising the cursor
                // before the insert gives the row the first free number.
                sqlite3_bind_int64(changement, 1, ++curseurBrut);
                mesure::lierTexte(changement, 2, ref);
                mesure::lierTexte(changement, 3, payload);
                mesure::pas(db, changement);
                // Rewritten for each sale, so the same key is replaced 50 times in a transaction
                // and the commit keeps the last value, equal to the highest cursor in the log.
                mesure::lierTexte(curseur, 1, std::to_string(curseurBrut));
                mesure::pas(db, curseur);
            }
            mesure::pas(db, tenant);
            mesure::executerBrut(db, "COMMIT");
        }
        // The statements must be finalized before the connection can close: sqlite3_close refuses
        // with SQLITE_BUSY while one of them remains.
        for (sqlite3_stmt* st :
             {entite, evenementTraite, agregatTraite, ligneTraitee, changement, curseur, tenant})
            sqlite3_finalize(st);
    }

    // The rows the projection writes for the same sales, by bare statements, one transaction
    // per page.
    void ecrireBrut() {
        // Raised once for both halves: the server's rows use the prefix VTE-S and B's rows VTE-N
        // with the same number. B's database already holds the VTE-B sales of the exchange.
        ++serie;
        ecrireServeurBrut();
        sqlite3* db = baseB.brut();
        sqlite3_stmt* entete =
            mesure::preparer(db, "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, "
                                 "nombreArticles, clientNom, "
                                 "modePaiement, reference, statut, entrepriseId, etablissementId) VALUES "
                                 "('2026-12-17T09:00:00.000', "
                                 "750, 500, 250, 1, NULL, 'ESPECES', ?1, 'VALIDE', ?2, ?3)");
        // RETURNING yields the product's local id and its new stock in the same statement, which
        // saves a SELECT before or after the update.
        sqlite3_stmt* stock = mesure::preparer(db, "UPDATE produits SET stock = stock - 1, stockX2 = stockX2 "
                                                   "- 2 WHERE syncId = ?1 AND entrepriseId = ?2 "
                                                   "AND etablissementId = ?3 RETURNING id, stockX2");
        sqlite3_stmt* mouvement = mesure::preparer(
            db,
            "INSERT INTO mouvements_stock (produitId, produitNom, typeMouvement, sens, quantite, quantiteX2, "
            "stockAvant, stockAvantX2, stockApres, stockApresX2, dateMouvement, dateCreation, reference, "
            "sourceType, sourceId, motif, entrepriseId, etablissementId) VALUES (?1, ?2, 'vente', 'sortie', "
            "1, 2, "
            "?3, ?4, ?5, ?6, '2026-12-17T09:00:00.000', '2026-12-17T09:00:00.000', ?7, 'vente', ?8, "
            "'Vente synchronisee', ?9, ?10)");
        sqlite3_stmt* detail = mesure::preparer(db, "INSERT INTO details_ventes (venteId, produitId, "
                                                    "nomProduit, quantite, quantiteX2, prixAchatUnitaire, "
                                                    "prixVenteUnitaire, sousTotal, beneficeLigne, "
                                                    "codeBarres) VALUES (?1, ?2, ?3, 1, 2, 500, 750, 750, "
                                                    "250, NULL)");
        sqlite3_stmt* ligne = mesure::preparer(
            db,
            "INSERT INTO ventes (produitId, produitNom, quantite, quantiteX2, prixAchat, prixVente, total, "
            "benefice, date, venteGroupeId, reference, entrepriseId, etablissementId) VALUES (?1, ?2, 1, 2, "
            "500, "
            "750, 750, 250, '2026-12-17T09:00:00.000', ?3, ?4, ?5, ?6)");
        sqlite3_stmt* agregat = mesure::preparer(
            db, "INSERT INTO sync_sale_aggregates (aggregateType, aggregateSyncId, payload, appliedAtUtc, "
                "entrepriseId, etablissementId) VALUES ('saleAggregate', ?1, ?2, '2026-12-17T09:00:00Z', ?3, "
                "?4)");
        sqlite3_stmt* version = mesure::preparer(
            db,
            "INSERT OR REPLACE INTO sync_entity_state (entityType, entityId, serverVersion, entrepriseId, "
            "etablissementId, updatedAtUtc) VALUES ('saleAggregate', ?1, 1, ?2, ?3, '2026-12-17T09:00:00Z')");
        const qint64 e = baseB.entrepriseId();
        const qint64 et = baseB.etablissementId();
        // Twenty transactions of 500 sales, the size of the pages that B pulls and applies in the
        // measured exchange.
        for (int debut = 0; debut < kVentes; debut += kPage) {
            mesure::executerBrut(db, "BEGIN IMMEDIATE");
            for (int i = debut; i < debut + kPage; ++i) {
                const std::string reference = "VTE-N" + std::to_string(serie) + "-" + std::to_string(i);
                const int p = i % kProduits + 1;
                const std::string produit = "product-" + std::to_string(p);
                const std::string nom = "Produit " + std::to_string(p);
                mesure::lierTexte(entete, 1, reference);
                sqlite3_bind_int64(entete, 2, e);
                sqlite3_bind_int64(entete, 3, et);
                mesure::pas(db, entete);
                // Must be read straight after the header's insert: the later inserts on this
                // connection replace the value, and the stock movement, the detail and the line
                // all refer to this id.
                const qint64 venteId = sqlite3_last_insert_rowid(db);
                mesure::lierTexte(stock, 1, produit);
                sqlite3_bind_int64(stock, 2, e);
                sqlite3_bind_int64(stock, 3, et);
                // SQLite makes all the changes of an UPDATE with RETURNING during the first step,
                // before it yields a row, so one step is enough. No row means that the product is
                // not in B's database, and the bench stops.
                if (sqlite3_step(stock) != SQLITE_ROW)
                    mesure::arreter(db, "stock");
                // Both columns are read before sqlite3_reset, after which they are no longer
                // available. The reset also makes the statement ready for the next sale.
                const qint64 produitId = sqlite3_column_int64(stock, 0);
                const qint64 apres = sqlite3_column_int64(stock, 1);
                sqlite3_reset(stock);
                sqlite3_bind_int64(mouvement, 1, produitId);
                mesure::lierTexte(mouvement, 2, nom);
                // The stock before the sale is worked out from the stock after it, in half units.
                // If apres is 1998, the stock was 2000, so the movement records 1000.0 before and
                // 999.0 after.
                sqlite3_bind_double(mouvement, 3, (apres + 2) / 2.0);
                sqlite3_bind_int64(mouvement, 4, apres + 2);
                sqlite3_bind_double(mouvement, 5, apres / 2.0);
                sqlite3_bind_int64(mouvement, 6, apres);
                mesure::lierTexte(mouvement, 7, reference);
                sqlite3_bind_int64(mouvement, 8, venteId);
                sqlite3_bind_int64(mouvement, 9, e);
                sqlite3_bind_int64(mouvement, 10, et);
                mesure::pas(db, mouvement);
                sqlite3_bind_int64(detail, 1, venteId);
                sqlite3_bind_int64(detail, 2, produitId);
                mesure::lierTexte(detail, 3, nom);
                mesure::pas(db, detail);
                sqlite3_bind_int64(ligne, 1, produitId);
                mesure::lierTexte(ligne, 2, nom);
                sqlite3_bind_int64(ligne, 3, venteId);
                mesure::lierTexte(ligne, 4, reference);
                sqlite3_bind_int64(ligne, 5, e);
                sqlite3_bind_int64(ligne, 6, et);
                mesure::pas(db, ligne);
                mesure::lierTexte(agregat, 1, reference);
                // Holds the sale as the checkout writes it, without the two fields that
                // ecrireServeurBrut adds to its own copy.
                mesure::lierTexte(agregat, 2, venteJson(QString::fromStdString(reference), p).toStdString());
                sqlite3_bind_int64(agregat, 3, e);
                sqlite3_bind_int64(agregat, 4, et);
                mesure::pas(db, agregat);
                mesure::lierTexte(version, 1, reference);
                sqlite3_bind_int64(version, 2, e);
                sqlite3_bind_int64(version, 3, et);
                mesure::pas(db, version);
            }
            mesure::executerBrut(db, "COMMIT");
        }
        for (sqlite3_stmt* st : {entete, stock, mouvement, detail, ligne, agregat, version})
            sqlite3_finalize(st);
    }

    // The same requests over one bare TLS socket, each answered with the recorded reply.
    bool envoyerBrut() {
        // Starts the replies again from the first; the counter is left at the end of the list by
        // the previous replay.
        suivante = 0;
        return mesure::envoyerRequetesTlsBrutes(nu.port(), requetes);
    }
};

// Made on first use, torn down by main while the application object still runs the threads.
std::unique_ptr<BancVentes>& instanceBanc() {
    // Held through a pointer so that the main can destroy the fixture at a chosen moment. A plain
    // static object would last until after the main has returned.
    static std::unique_ptr<BancVentes> instance;
    return instance;
}

BancVentes& banc() {
    if (!instanceBanc())
        instanceBanc() = std::make_unique<BancVentes>();
    return *instanceBanc();
}

// When echanger returns false it has already reported the reason through state, so leaving the
// loop is all that remains to do.
void BM_Sync10000Ventes(benchmark::State& state) {
    for (auto _ : state)
        if (!banc().echanger(state))
            return;
}

// Adds up the two bare halves, the rows of both databases and then the network replay. The
// requests come from the last real exchange, so without one the benchmark reports an error.
void BM_Sync10000VentesBrut(benchmark::State& state) {
    BancVentes& b = banc();
    if (b.requetes.empty()) {
        state.SkipWithError("no exchange recorded");
        return;
    }
    for (auto _ : state) {
        b.ecrireBrut();
        if (!b.envoyerBrut()) {
            state.SkipWithError("bare TLS exchange failed");
            return;
        }
    }
}

// 500 sales of one product waiting in the outbox among 4 500 events of other products.
struct BancEnAttente {
    mesure::BancDonnees base{
        mesure::Volumes{.produits = 10, .modeSynchronisation = QStringLiteral("hybride")}};

    BancEnAttente() {
        ApplicationServices& s = base.services();
        s.database().worker().executer([&] {
            s.database().database()->transaction([&](DatabaseExecutor& t) {
                // i runs to 5 000 and i % 10 + 1 names the product, so product-1 gets i = 0, 10,
                // 20 and so on, 500 sales in all. The single transaction spares a commit per
                // event.
                for (int i = 0; i < kEnAttente * 10; ++i) {
                    const QString reference = QStringLiteral("VTE-A-%1").arg(i);
                    s.outbox().enqueueCreationTexte(reference, QStringLiteral("saleAggregate"),
                                                    base.entrepriseId(), base.etablissementId(), t,
                                                    venteJson(reference, i % 10 + 1));
                }
                return 0;
            });
        });
    }
};

std::unique_ptr<BancEnAttente>& instanceEnAttente() {
    static std::unique_ptr<BancEnAttente> instance;
    return instance;
}

BancEnAttente& enAttente() {
    if (!instanceEnAttente())
        instanceEnAttente() = std::make_unique<BancEnAttente>();
    return *instanceEnAttente();
}

// Each turn includes the passage to the database worker and back. The total is checked after the
// loop, on the value of the last turn.
void BM_StockNonAcquitte(benchmark::State& state) {
    BancEnAttente& b = enAttente();
    ApplicationServices& s = b.base.services();
    qint64 total = 0;
    for (auto _ : state)
        total = s.database().worker().executer([&] {
            return StockNonAcquitte::produitX2(*s.database().database(), b.base.entrepriseId(),
                                               b.base.etablissementId(), QStringLiteral("product-1"));
        });
    // Each pending sale takes out one unit, counted as 2 in half units and with a minus sign: 500
    // sales give -1000.
    if (total != -2 * kEnAttente)
        state.SkipWithError("wrong pending quantity");
}

void BM_StockNonAcquitteSommeBrute(benchmark::State& state) {
    BancEnAttente& b = enAttente();
    sqlite3* db = b.base.brut();
    // json_each turns the lines of each payload into rows, so the sum covers the lines of
    // product-1 whatever sale they belong to. The statement is prepared outside the loop, so the
    // timing covers binding, running and resetting it.
    sqlite3_stmt* st = mesure::preparer(
        db,
        "SELECT SUM(json_extract(l.value, '$.quantiteX2')) FROM sync_outbox o, json_each(o.payload, "
        "'$.lines') l "
        "WHERE o.entrepriseId = ?1 AND o.etablissementId = ?2 AND o.settledAtUtc IS NULL AND o.entityType = "
        "'saleAggregate' AND json_extract(l.value, '$.productSyncId') = 'product-1'");
    qint64 total = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(st, 1, b.base.entrepriseId());
        sqlite3_bind_int64(st, 2, b.base.etablissementId());
        if (sqlite3_step(st) != SQLITE_ROW)
            mesure::arreter(db, "sum");
        // SUM gives NULL when no line matches, and SQLite reads that as 0 here, so an empty or
        // wrongly scoped queue fails the check below.
        total = sqlite3_column_int64(st, 0);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // The bare sum adds up the quantities sold and is therefore positive, 1000, where the service
    // reports the same amount as -1000.
    if (total != 2 * kEnAttente)
        state.SkipWithError("wrong bare sum");
}

} // namespace

// One iteration is a full pass of 10 000 sales, and the three repetitions follow one another on
// the same databases, which grow with each pass. The real exchange is registered first because the
// next benchmark replays it.
BENCHMARK(BM_Sync10000Ventes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Sync10000VentesBrut)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_StockNonAcquitte)->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(3);
BENCHMARK(BM_StockNonAcquitteSommeBrute)->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(3);

ZELVAN_BANC_PRINCIPAL(sync_sales_bench) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    mesure::ReleveRatios releve;
    // The reporter gathers the times during the runs, so the ratios can be asked for only
    // afterwards, under the exact names of the functions registered above.
    benchmark::RunSpecifiedBenchmarks(&releve);
    benchmark::Shutdown();
    releve.ratio("sync_10000_sales_vs_bare", "BM_Sync10000Ventes", "BM_Sync10000VentesBrut", "3");
    releve.ratio("unacked_stock_vs_bare_sum", "BM_StockNonAcquitte", "BM_StockNonAcquitteSommeBrute", "1.5");
    std::fflush(stdout);
    // Both fixtures are released here, before application goes out of scope at the end of the
    // main. If a filter left one unused, its pointer is empty and reset does nothing.
    instanceEnAttente().reset();
    instanceBanc().reset();
    return 0;
}
