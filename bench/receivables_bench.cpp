// The receivables page on 10 000 customers, 100 000 receivables of the five statuses (a fifth
// with due dates) and 100 000 payments: its load (the late marking, the list, the customers,
// the records and the search keys) against the same update and reads stepped bare; one
// keystroke of the search with a chip against a bare loop over plain strings; and a cash
// payment through CreanceClientService against its statements bare in one transaction.
#include "banc.h"
#include "banc_donnees.h"
#include "compteur_instructions.h"
#include "releve_ratios.h"
#include "sql_brut.h"

#include "app/application_services.h"
#include "core/enterprise_context_service.h"
#include "core/services_core.h"
#include "customers/client_service.h"
#include "customers/creance_client_service.h"
#include "customers/recherche_creances.h"
#include "customers/services_clients.h"
#include "platform/fuseau_horaire_processus.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace zelvan;

namespace {

using mesure::arreter;
using mesure::lierTexte;
using mesure::pas;
using mesure::preparer;

// The seeding creates ten more sales than receivables, and creanceAPayer attaches its own
// receivable to the sale with the highest id.
constexpr int kCreances = 100'000;

// One database, seeded on the first call, serves the page load, the search and the payments. What
// one benchmark writes stays visible to those that run after it, which is why the payments are
// kept to a single receivable of their own.
mesure::BancDonnees& bancReceivables() {
    static mesure::BancDonnees b([] {
        mesure::Volumes v;
        v.produits = 10;
        v.ventes = kCreances + 10;
        v.clients = 10'000;
        v.creances = kCreances;
        v.paiementsCreances = 100'000;
        v.fondCaisse = 1e9;
        return v;
    }());
    return b;
}

// The length comes from sqlite3_column_bytes, so text containing a zero byte is not cut short. A
// NULL column becomes an empty string, and the copy stays valid after the statement is stepped
// again or reset.
std::string colonneTexteReceivables(sqlite3_stmt* st, int i) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(st, i))) : std::string();
}

// The page's load, as its worker runs it.
struct Charge {
    // donnees holds the rows and answers the searches, while resume is the summary computed from
    // it. The summary must be taken after donnees has been loaded.
    RechercheCreances donnees;
    ResumeCreances resume;
};

// Late receivables are marked before the list is read; in the other order the page would show the
// statuses of the previous load. The list and the customers' names then go together into donnees.
// The lambda turns a customer id into a label, 42 giving "Client n° 42".
void chargerSysteme(Charge& charge) {
    ApplicationServices& s = bancReceivables().services();
    CreanceClientService& creances = s.clients().creances();
    const EnterpriseContext actif = s.core().contexte().charger();
    creances.actualiserRetards(actif.entrepriseId(), actif.etablissementId());
    const QList<CreanceClient> liste = creances.listerCreances(actif.entrepriseId(), actif.etablissementId());
    charge.donnees.charger(liste, s.clients().clients().nomsClients(),
                           [](qint64 id) { return QStringLiteral("Client n° %1").arg(id); });
    charge.resume = charge.donnees.resume();
}

void BM_SystemeChargement(benchmark::State& state) {
    // A new Charge is built at each pass, so filling it from nothing, and freeing it, belongs to
    // the measured time. Reusing one object would let later passes benefit from memory already
    // allocated.
    for (auto _ : state) {
        Charge charge;
        chargerSysteme(charge);
        benchmark::DoNotOptimize(charge.resume.resteDu);
    }
}

// The same statements on the bare handle, every column read into plain values.
struct CreanceBrute {
    sqlite3_int64 id, venteGroupeId, clientId;
    double montantInitial, montantPaye, resteDu;
    std::string reference, statut, dateCreation, dateEcheance, observation, utilisateurNom;
};
struct ClientBrut {
    sqlite3_int64 id;
    std::string nom, telephone;
};

void BM_BrutChargement(benchmark::State& state) {
    auto& b = bancReceivables();
    sqlite3* db = b.brut();
    // A receivable is late when its due date is strictly before today: on 10 March, one due on the
    // 9th is marked and one due on the 10th is not. ISO dates sort as text in date order, so a
    // plain comparison is enough. Rows marked once have left the two statuses looked for, so later
    // passes find little or nothing to change.
    sqlite3_stmt* marque = preparer(
        db,
        "UPDATE creances_clients SET statut = ? WHERE entrepriseId = ? AND etablissementId = ? AND "
        "dateEcheance IS NOT NULL AND dateEcheance <> '' AND dateEcheance < ? AND resteDu > 0 AND statut IN "
        "(?, ?)");
    // The inner join leaves out a receivable whose customer does not exist. Ordering on the id
    // after the date gives rows of the same date a fixed order.
    sqlite3_stmt* liste =
        preparer(db, "SELECT c.* FROM creances_clients c INNER JOIN clients cl ON cl.id = c.clientId WHERE "
                     "c.entrepriseId = ? AND c.etablissementId = ? ORDER BY c.dateCreation DESC, c.id DESC");
    sqlite3_stmt* clients =
        preparer(db, "SELECT * FROM clients WHERE entrepriseId = ? AND etablissementId = ? ORDER BY nom ASC");
    // The date is taken once, outside the loop, as are the three prepared statements; the passes
    // only bind, step and read.
    const std::string aujourdhui = QDate::currentDate().toString(Qt::ISODate).toStdString();
    for (auto _ : state) {
        // Parameters follow the order of the question marks in the UPDATE: the new status, the
        // active pair, today's date, then the two statuses that may become late.
        lierTexte(marque, 1, "EN_RETARD");
        sqlite3_bind_int64(marque, 2, b.entrepriseId());
        sqlite3_bind_int64(marque, 3, b.etablissementId());
        lierTexte(marque, 4, aujourdhui);
        lierTexte(marque, 5, "OUVERTE");
        lierTexte(marque, 6, "PARTIELLE");
        pas(db, marque);
        std::vector<CreanceBrute> creances;
        sqlite3_bind_int64(liste, 1, b.entrepriseId());
        sqlite3_bind_int64(liste, 2, b.etablissementId());
        while (sqlite3_step(liste) == SQLITE_ROW) {
            CreanceBrute c;
            // The SELECT asks for c.*, so these numbers are positions in the table's own column
            // order. A column added to the table anywhere but at the end would shift them without
            // any error.
            c.id = sqlite3_column_int64(liste, 0);
            c.reference = colonneTexteReceivables(liste, 1);
            c.venteGroupeId = sqlite3_column_int64(liste, 2);
            c.clientId = sqlite3_column_int64(liste, 3);
            c.montantInitial = sqlite3_column_double(liste, 4);
            c.montantPaye = sqlite3_column_double(liste, 5);
            c.resteDu = sqlite3_column_double(liste, 6);
            c.statut = colonneTexteReceivables(liste, 7);
            c.dateCreation = colonneTexteReceivables(liste, 8);
            c.dateEcheance = colonneTexteReceivables(liste, 9);
            c.observation = colonneTexteReceivables(liste, 11);
            c.utilisateurNom = colonneTexteReceivables(liste, 13);
            creances.push_back(std::move(c));
        }
        // The reset lets the statement be bound again at the next pass and ends the read, so that
        // it does not stay open across the next UPDATE.
        sqlite3_reset(liste);
        std::vector<ClientBrut> lus;
        sqlite3_bind_int64(clients, 1, b.entrepriseId());
        sqlite3_bind_int64(clients, 2, b.etablissementId());
        while (sqlite3_step(clients) == SQLITE_ROW)
            lus.push_back({sqlite3_column_int64(clients, 0), colonneTexteReceivables(clients, 1),
                           colonneTexteReceivables(clients, 2)});
        sqlite3_reset(clients);
        // The vectors are otherwise unused. Passing their addresses to DoNotOptimize stops the
        // compiler from dropping the copies, which are part of what is being compared.
        benchmark::DoNotOptimize(creances.data());
        benchmark::DoNotOptimize(lus.data());
    }
    // The function is entered once for each repetition and prepares its statements each time, so
    // they are released here rather than kept in statics.
    sqlite3_finalize(marque);
    sqlite3_finalize(liste);
    sqlite3_finalize(clients);
}

// Loads the page once and keeps it for both keystroke benchmarks, so they search the same rows.
// Each of them calls this before its loop, which leaves the load out of the timing. It is a copy
// in memory: payments recorded later do not change it.
Charge& chargeUnique() {
    static Charge c = [] {
        Charge charge;
        chargerSysteme(charge);
        return charge;
    }();
    return c;
}

// Even passes search one term and odd passes the other, so a result does not rest on one hit rate.
// Both are already in lower case, as the bare loop requires, since it compares them with
// lower-cased strings without converting them.
const char* frappe(int i) {
    return i % 2 == 0 ? "awa" : "cre-17";
}

void BM_SystemeFrappe(benchmark::State& state) {
    const Charge& c = chargeUnique();
    int i = 0;
    for (auto _ : state) {
        // The chip is the partly paid filter, applied together with the typed text. The bare loop
        // has to keep the same pairing, by testing the status "PARTIELLE" along with the name or
        // the reference.
        const QList<int> lignes =
            c.donnees.filtrer(FiltreCreance::partielles, QString::fromLatin1(frappe(i++)));
        benchmark::DoNotOptimize(lignes.size());
    }
}

// The same rows as plain strings already lower-cased, with their statuses.
void BM_BrutFrappe(benchmark::State& state) {
    const Charge& c = chargeUnique();
    // The three vectors share one index: position k is the same receivable in each, and also its
    // row number in donnees. They are filled before the loop, so lower-casing and converting the
    // text are not counted.
    std::vector<std::string> noms, references, statuts;
    for (int k = 0; k < c.donnees.creances().size(); ++k) {
        noms.push_back(c.donnees.nomClient(k).toLower().toStdString());
        references.push_back(c.donnees.creances().at(k).reference.toLower().toStdString());
        statuts.push_back(c.donnees.creances().at(k).statut.toStdString());
    }
    int i = 0;
    for (auto _ : state) {
        // Both benchmarks start from i = 0, so they go through the two terms in the same order.
        const std::string cherche = frappe(i++);
        // The result is a list of row numbers, the same kind of answer as filtrer gives. In the
        // condition the status comes first, so rows with another status cost no text search.
        std::vector<int> lignes;
        for (size_t k = 0; k < noms.size(); ++k)
            if (statuts[k] == "PARTIELLE" && (noms[k].find(cherche) != std::string::npos ||
                                              references[k].find(cherche) != std::string::npos))
                lignes.push_back(static_cast<int>(k));
        benchmark::DoNotOptimize(lignes.size());
    }
}

// A receivable large enough for every payment of the run.
qint64 creanceAPayer() {
    // The static runs its lambda once, so the main block and both payment benchmarks all pay the
    // same receivable. At 1 per payment, a balance of 1e12 will not run out, and the status stays
    // partly paid however many iterations are chosen. The row is inserted on the bare handle,
    // without going through the service.
    static const qint64 id = [] {
        auto& b = bancReceivables();
        sqlite3* db = b.brut();
        sqlite3_stmt* s = preparer(db, "SELECT MAX(id) FROM ventes_groupes");
        sqlite3_step(s);
        const sqlite3_int64 vente = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        sqlite3_stmt* client = preparer(db, "SELECT MIN(id) FROM clients");
        sqlite3_step(client);
        const sqlite3_int64 clientId = sqlite3_column_int64(client, 0);
        sqlite3_finalize(client);
        sqlite3_stmt* i = preparer(
            db,
            "INSERT INTO creances_clients (reference, venteGroupeId, clientId, montantInitial, montantPaye, "
            "resteDu, statut, dateCreation, entrepriseId, etablissementId) VALUES ('CRE-BANC', ?, ?, 1e12, "
            "0, "
            "1e12, 'OUVERTE', '2026-03-01T09:00:00.000', ?, ?)");
        sqlite3_bind_int64(i, 1, vente);
        sqlite3_bind_int64(i, 2, clientId);
        sqlite3_bind_int64(i, 3, b.entrepriseId());
        sqlite3_bind_int64(i, 4, b.etablissementId());
        // The rowid returned below is that of this insertion, because no other INSERT runs on the
        // handle in between; finalizing the statement does not alter it.
        pas(db, i);
        sqlite3_finalize(i);
        return static_cast<qint64>(sqlite3_last_insert_rowid(db));
    }();
    return id;
}

void BM_SystemePaiementEspeces(benchmark::State& state) {
    CreanceClientService& service = bancReceivables().services().clients().creances();
    // Fetched before the loop, so that creating the receivable, if this were the first call, would
    // not fall within a timed payment.
    const qint64 id = creanceAPayer();
    for (auto _ : state)
        benchmark::DoNotOptimize(service.enregistrerPaiement(id, bancReceivables().entrepriseId(),
                                                             bancReceivables().etablissementId(),
                                                             QStringLiteral("ESPECES"), QString(), 1));
}

// The payment's statements on the bare handle, each prepared once: the active pair (with
// the check that both are still active), the receivable, the open session, the movement and
// the new balance, the payment, the guarded update, the synchronisation mode (in local mode
// no event follows), the aggregate's copy and the audit entry.
class PaiementBrutReceivables {
public:
    // payer addresses these statements by position: 0 the active pair, 1 the receivable, 2 and 3
    // the open register, 4 and 5 the cash movement and balance, 6 the payment, 7 the guarded
    // update, 8 the aggregate, 9 the audit entry, 10 the synchronisation mode. Number 10 is last
    // in the array but runs before 8 and 9.
    explicit PaiementBrutReceivables(sqlite3* db) : m_db(db) {
        const char* sql[] = {
            "SELECT ke.valeur AS entreprise, kt.valeur AS etablissement, EXISTS (SELECT 1 FROM "
            "etablissements "
            "e JOIN entreprises en ON en.id = e.entrepriseId WHERE e.id = CAST(kt.valeur AS INTEGER) AND "
            "en.id "
            "= CAST(ke.valeur AS INTEGER) AND e.actif = 1 AND en.actif = 1) AS active FROM parametres ke, "
            "parametres kt WHERE ke.cle = 'contexte.entrepriseId' AND kt.cle = 'contexte.etablissementId'",
            "SELECT * FROM creances_clients WHERE id = ? AND entrepriseId = ? AND etablissementId = ? LIMIT "
            "1",
            "SELECT id FROM caisses WHERE entrepriseId = ? AND etablissementId = ? AND statut = 'ouverte' "
            "LIMIT 1",
            "SELECT * FROM caisses WHERE entrepriseId = ? AND etablissementId = ? AND statut = 'ouverte' "
            "ORDER "
            "BY dateOuverture DESC LIMIT 1",
            "INSERT INTO mouvements_caisse (caisseId, dateMouvement, type, montant, soldeApres, reference, "
            "description, origine, utilisateurId, utilisateurNom, entrepriseId, etablissementId) VALUES (?, "
            "?, "
            "'entree', ?, ?, ?, ?, 'RECETTE', 1, 'Caissier du banc', ?, ?)",
            "UPDATE caisses SET fondTheorique = ? WHERE id = ? AND entrepriseId = ? AND etablissementId = ? "
            "AND "
            "statut = 'ouverte'",
            "INSERT INTO paiements_creances (reference, creanceId, montant, modePaiement, observation, "
            "datePaiement, utilisateurId, utilisateurNom, entrepriseId, etablissementId) VALUES (?, ?, ?, "
            "'ESPECES', '', ?, 1, 'Caissier du banc', ?, ?)",
            "UPDATE creances_clients SET montantPaye = ?, resteDu = ?, statut = ?, dateDernierPaiement = ? "
            "WHERE "
            "id = ? AND montantPaye = ? AND resteDu = ?",
            "INSERT INTO sync_sale_aggregates (aggregateType, aggregateSyncId, eventId, payload, "
            "appliedAtUtc, "
            "entrepriseId, etablissementId) VALUES ('receivableAggregate', ?, NULL, ?, ?, ?, ?)",
            "INSERT INTO journal_audit (entrepriseId, etablissementId, utilisateurId, utilisateurNom, "
            "action, "
            "module, entiteType, entiteId, description, dateHeure, anciennesValeurs, nouvellesValeurs) "
            "VALUES "
            "(?, ?, 1, 'Caissier du banc', 'paiement', 'clients', 'creance_client', ?, ?, ?, ?, "
            "?)",
            "SELECT (SELECT valeur FROM parametres WHERE cle = ? LIMIT 1) AS mode, (SELECT valeur FROM "
            "parametres WHERE cle = 'synchronisation.cloud.deviceId' LIMIT 1) AS appareil, c.present, "
            "c.tenantId, c.establishmentCloudId, (SELECT uuid FROM utilisateurs WHERE id = 1 AND "
            "entrepriseId "
            "= ? LIMIT 1) AS cloudUserId, EXISTS (SELECT 1 FROM utilisateurs WHERE id = 1) AS "
            "utilisateurConnu, "
            "(SELECT localRevision FROM sync_local_entity_state WHERE entrepriseId = ? AND etablissementId = "
            "? "
            "AND entityType = 'receivableAggregate' AND entityId = ? LIMIT 1) AS derniereRevision, (SELECT "
            "serverVersion FROM sync_entity_state WHERE entrepriseId = ? AND etablissementId = ? AND "
            "entityType = 'receivableAggregate' AND entityId = ? LIMIT 1) AS versionServeur FROM (SELECT 1) "
            "AS "
            "u LEFT JOIN (SELECT 1 AS present, tenantId, establishmentCloudId FROM sync_cloud_context WHERE "
            "entrepriseId = ? AND etablissementId = ? AND captureEnabled = 1 LIMIT 1) AS c",
        };
        for (const char* texte : sql)
            m_s.push_back(preparer(db, texte));
    }
    // The connection is borrowed and is not closed here. The single instance is a static built
    // after the data bench, hence destroyed before it, so the statements are finalized while the
    // handle is still valid.
    ~PaiementBrutReceivables() {
        for (auto* st : m_s)
            sqlite3_finalize(st);
    }

    // Reads first and writes afterwards, inside one transaction: the receivable and the register
    // supply the figures from which the balances, the payment, the guarded update and the audit
    // values are computed.
    void payer(qint64 creanceId, double montant) {
        auto& b = bancReceivables();
        const std::string maintenant =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000")).toStdString();
        // The time in milliseconds is multiplied by 1000 and a counter that only grows is added:
        // at 5 ms, the third payment gives 5003. Two payments in the same millisecond therefore
        // still differ, and the number keeps rising as long as the clock does not go back.
        const std::string reference =
            "PCR-" + std::to_string(QDateTime::currentMSecsSinceEpoch() * 1000 + ++m_n) + "-0a1b2c3d";
        // The write lock is taken before the first read, so the amounts read below still hold when
        // they are written back. With a single commit at the end, the payment waits on the disk
        // once.
        mesure::executerBrut(m_db, "BEGIN IMMEDIATE");
        pas(m_db, m_s[0]);
        sqlite3_stmt* lu = m_s[1];
        sqlite3_bind_int64(lu, 1, creanceId);
        sqlite3_bind_int64(lu, 2, b.entrepriseId());
        sqlite3_bind_int64(lu, 3, b.etablissementId());
        // The rest of the payment is computed from this row, so its absence is reported through
        // arreter.
        if (sqlite3_step(lu) != SQLITE_ROW)
            arreter(m_db, "receivable");
        // The amounts and the reference are copied before the reset, after which the row is no
        // longer available. The column numbers are positions in the table, as the statement
        // selects every column.
        const std::string referenceCreance = colonneTexteReceivables(lu, 1);
        const double initial = sqlite3_column_double(lu, 4);
        const double paye = sqlite3_column_double(lu, 5);
        const double reste = sqlite3_column_double(lu, 6);
        sqlite3_reset(lu);
        // Statements 2 and 3 take the same two parameters. The first only looks for an open
        // session, the second reads it in full for the balance in column 4.
        for (int k : {2, 3}) {
            sqlite3_bind_int64(m_s[k], 1, b.entrepriseId());
            sqlite3_bind_int64(m_s[k], 2, b.etablissementId());
        }
        pas(m_db, m_s[2]);
        sqlite3_stmt* caisse = m_s[3];
        sqlite3_int64 caisseId = 0;
        double fond = 0;
        if (sqlite3_step(caisse) == SQLITE_ROW) {
            caisseId = sqlite3_column_int64(caisse, 0);
            fond = sqlite3_column_double(caisse, 4);
        }
        sqlite3_reset(caisse);
        sqlite3_stmt* m = m_s[4];
        sqlite3_bind_int64(m, 1, caisseId);
        lierTexte(m, 2, maintenant);
        sqlite3_bind_double(m, 3, montant);
        // The movement keeps the balance after the receipt, and the register is then given the
        // same sum, so the two agree. From 1e9, a payment of 1 gives 1 000 000 001.
        sqlite3_bind_double(m, 4, fond + montant);
        lierTexte(m, 5, reference);
        lierTexte(m, 6, "Règlement de la créance " + referenceCreance);
        sqlite3_bind_int64(m, 7, b.entrepriseId());
        sqlite3_bind_int64(m, 8, b.etablissementId());
        pas(m_db, m);
        sqlite3_stmt* u = m_s[5];
        sqlite3_bind_double(u, 1, fond + montant);
        sqlite3_bind_int64(u, 2, caisseId);
        sqlite3_bind_int64(u, 3, b.entrepriseId());
        sqlite3_bind_int64(u, 4, b.etablissementId());
        pas(m_db, u);
        sqlite3_stmt* p = m_s[6];
        lierTexte(p, 1, reference);
        sqlite3_bind_int64(p, 2, creanceId);
        sqlite3_bind_double(p, 3, montant);
        lierTexte(p, 4, maintenant);
        sqlite3_bind_int64(p, 5, b.entrepriseId());
        sqlite3_bind_int64(p, 6, b.etablissementId());
        pas(m_db, p);
        const sqlite3_int64 paiementId = sqlite3_last_insert_rowid(m_db);
        (void)paiementId;
        // Parameters 6 and 7 are the amounts read at the start, so the row changes only if nobody
        // has paid in between. The first payment turns 0 paid and 1e12 due into 1 and 999 999 999
        // 999. Comparing doubles for equality works here because whole amounts of this size are
        // stored exactly.
        sqlite3_stmt* g = m_s[7];
        sqlite3_bind_double(g, 1, paye + montant);
        sqlite3_bind_double(g, 2, initial - paye - montant);
        lierTexte(g, 3, "PARTIELLE");
        lierTexte(g, 4, maintenant);
        sqlite3_bind_int64(g, 5, creanceId);
        sqlite3_bind_double(g, 6, paye);
        sqlite3_bind_double(g, 7, reste);
        pas(m_db, g);
        // The mode is looked up under a key built from the active pair, such as
        // "synchronisation.mode.1.1" for ids 1 and 1. The statement takes ten parameters, so the
        // loops below bind the two ids at each place where they recur, and 5 and 8 receive the
        // payment's reference.
        sqlite3_stmt* mode = m_s[10];
        lierTexte(mode, 1,
                  "synchronisation.mode." + std::to_string(b.entrepriseId()) + "." +
                      std::to_string(b.etablissementId()));
        for (int k : {2, 3, 6, 9})
            sqlite3_bind_int64(mode, k, b.entrepriseId());
        for (int k : {4, 7, 10})
            sqlite3_bind_int64(mode, k, b.etablissementId());
        lierTexte(mode, 5, reference);
        lierTexte(mode, 8, reference);
        // One row comes back even when no cloud context exists: the query starts from a constant
        // row and joins the context to it with a LEFT JOIN, which then supplies NULL columns.
        if (sqlite3_step(mode) != SQLITE_ROW)
            arreter(m_db, "synchronisation mode");
        benchmark::DoNotOptimize(sqlite3_column_type(mode, 0));
        sqlite3_reset(mode);
        sqlite3_stmt* a = m_s[8];
        lierTexte(a, 1, reference);
        // The amount is written in the text as 1.0, which matches the 1 that both callers pass.
        // Calling payer with another amount would mean building this part, and the same literal in
        // the audit entry, from montant.
        lierTexte(a, 2,
                  "{\"schema\":\"ZELVAN_RECEIVABLE_AGGREGATE\",\"version\":1,\"aggregateSyncId\":\"" +
                      reference + "\",\"action\":\"payment\",\"accountSyncId\":\"" + referenceCreance +
                      "\",\"paymentSyncId\":\"" + reference +
                      "\",\"paymentAmount\":1.0,\"paymentMode\":\"ESPECES\","
                      "\"paymentDate\":\"" +
                      maintenant + "\",\"observation\":\"\"}");
        lierTexte(a, 3, maintenant + "Z");
        sqlite3_bind_int64(a, 4, b.entrepriseId());
        sqlite3_bind_int64(a, 5, b.etablissementId());
        pas(m_db, a);
        sqlite3_stmt* j = m_s[9];
        sqlite3_bind_int64(j, 1, b.entrepriseId());
        sqlite3_bind_int64(j, 2, b.etablissementId());
        sqlite3_bind_int64(j, 3, creanceId);
        lierTexte(j, 4, "Paiement " + reference + " de la créance " + referenceCreance);
        lierTexte(j, 5, maintenant);
        // The audit entry stores the values before and after. std::to_string writes six decimals,
        // so a balance of 1e12 appears as 1000000000000.000000, still a valid JSON number.
        lierTexte(j, 6,
                  "{\"montantPaye\":" + std::to_string(paye) + ",\"resteDu\":" + std::to_string(reste) +
                      ",\"statut\":\"PARTIELLE\"}");
        lierTexte(j, 7,
                  "{\"modePaiement\":\"ESPECES\",\"montant\":1.0,\"montantPaye\":" +
                      std::to_string(paye + montant) + ",\"reference\":\"" + reference +
                      "\",\"resteDu\":" + std::to_string(reste - montant) + ",\"statut\":\"PARTIELLE\"}");
        pas(m_db, j);
        mesure::executerBrut(m_db, "COMMIT");
    }

private:
    sqlite3* m_db;
    std::vector<sqlite3_stmt*> m_s;
    qint64 m_n = 0;
};

PaiementBrutReceivables& paiementBrut() {
    // First reached from the main block's sample payment, so the eleven statements are already
    // prepared when the timed runs start.
    static PaiementBrutReceivables brut(bancReceivables().brut());
    return brut;
}

void BM_BrutPaiementEspeces(benchmark::State& state) {
    PaiementBrutReceivables& brut = paiementBrut();
    const qint64 id = creanceAPayer();
    for (auto _ : state)
        brut.payer(id, 1);
}

} // namespace

// Each figure is the median of several repetitions, run in a shuffled order (see `main`): a
// keystroke lasts a millisecond and a payment waits on the disk, so a single run of either
// follows whatever else the machine is doing at that moment.
BENCHMARK(BM_SystemeChargement)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(9);
// Two passes and nine repetitions are fixed by hand because one load reads the whole page. The
// numbers of repetitions, 9, 15 and 21, are odd, so each median is a time actually measured and
// not the mean of two.
BENCHMARK(BM_BrutChargement)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(9);
BENCHMARK(BM_SystemeFrappe)->Unit(benchmark::kMillisecond)->MinTime(0.1)->Repetitions(15);
BENCHMARK(BM_BrutFrappe)->Unit(benchmark::kMillisecond)->MinTime(0.1)->Repetitions(15);
// Payments get the most repetitions, as each one ends with a commit and its time varies with the
// disk.
BENCHMARK(BM_SystemePaiementEspeces)->Unit(benchmark::kMicrosecond)->MinTime(0.1)->Repetitions(21);
BENCHMARK(BM_BrutPaiementEspeces)->Unit(benchmark::kMicrosecond)->MinTime(0.1)->Repetitions(21);

ZELVAN_BANC_PRINCIPAL(receivables_bench) {
    // As the program does at its start.
    FuseauHoraireProcessus::fixer();
    QCoreApplication app(argc, argv);
    mesure::CompteurInstructions::installer();
    // The repetitions of the system and of its baseline alternate in a shuffled order, so
    // that a slow spell of the disk or of the processor falls on both sides alike rather
    // than on whichever ran during it. A flag given on the command line wins.
    std::vector<char*> arguments(argv, argv + argc);
    char entrelacer[] = "--benchmark_enable_random_interleaving=true";
    // The flag goes right after the program name and so ahead of the user's own flags; they are
    // read in order and the last one given prevails. It is held in a char array because the
    // library takes writable argument pointers.
    arguments.insert(arguments.begin() + 1, entrelacer);
    // The count has to include the added flag. Initialize receives its address because it removes
    // the flags it recognises and lowers the count.
    int nombre = static_cast<int>(arguments.size());
    benchmark::Initialize(&nombre, arguments.data());
    bancReceivables().connecter({QStringLiteral("clients.voir"), QStringLiteral("ventes.creer")});

    // What one cash payment runs on each side.
    creanceAPayer();
    // The receivable has been created just before, so its two lookups and its insertion are not
    // counted as part of the payment. Both samples then pay 1 on it, as the timed runs do.
    const auto systeme = mesure::CompteurInstructions::relever([] {
        bancReceivables().services().clients().creances().enregistrerPaiement(
            creanceAPayer(), bancReceivables().entrepriseId(), bancReceivables().etablissementId(),
            QStringLiteral("ESPECES"), QString(), 1);
    });
    const auto brut = mesure::CompteurInstructions::relever([] { paiementBrut().payer(creanceAPayer(), 1); });
    // Printing the statements is optional, for seeing where the service runs more of them than the
    // bare side. Each is cut at 300 bytes to keep the output readable.
    if (qEnvironmentVariableIsSet("ZELVAN_BENCH_STATEMENTS"))
        for (const auto& s : systeme)
            std::printf("  system: %.300s\n", s.c_str());
    std::printf("cash payment, system: %s\n", mesure::CompteurInstructions::resume(systeme).c_str());
    std::printf("cash payment, bare:   %s\n", mesure::CompteurInstructions::resume(brut).c_str());

    // The same object first receives the results as the library's reporter and is then asked for
    // the ratios, so the comparisons below must come after the run.
    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    releve.ratio("receivables_page_load_100000_vs_bare_sql", "BM_SystemeChargement", "BM_BrutChargement",
                 "2");
    releve.ratio("receivables_keystroke_vs_bare_loop", "BM_SystemeFrappe", "BM_BrutFrappe", "2");
    // The same keystroke timing is used twice: relative to the bare loop above, and here against a
    // fixed 0.05 s, that is 50 ms, which does not depend on how fast the baseline is.
    releve.ratioSecondes("receivables_keystroke_vs_50ms", "BM_SystemeFrappe", 0.05, "1");
    releve.ratio("receivable_payment_cash_vs_bare_sql", "BM_SystemePaiementEspeces", "BM_BrutPaiementEspeces",
                 "1.3");
    benchmark::Shutdown();
    return 0;
}
