// Supplier accounts on 10 000 debts (one to three payments each, a third past due) and
// 20 000 settlement vouchers: the validation of a cash voucher through
// ReglementFournisseurService against its reads and writes stepped bare in one transaction;
// the debts page's load (the overdue refresh, then the list) against its two statements
// bare; and a search of the vouchers against its SELECT bare.
#include "banc.h"
#include "banc_donnees.h"
#include "compteur_instructions.h"
#include "releve_ratios.h"
#include "sql_brut.h"

#include "app/application_services.h"
#include "core/permissions_application.h"
#include "platform/fuseau_horaire_processus.h"
#include "supplier_accounts/dette_fournisseur_service.h"
#include "supplier_accounts/reglement_fournisseur_service.h"
#include "supplier_accounts/services_fournisseurs.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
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

constexpr int kDettes = 10'000;

// Built on first use and then shared by both sides, writes included. The program validates a
// voucher before it runs the benchmarks, so the debts list already holds the extra debt from
// detteARegler, and the vouchers table grows as the validations run.
mesure::BancDonnees& bancFournisseurs() {
    static mesure::BancDonnees b([] {
        mesure::Volumes v;
        v.produits = 10;
        // One purchase more than the debts: the debt that the validations settle.
        v.achats = kDettes + 1;
        v.dettesFournisseurs = kDettes;
        v.reglementsFournisseurs = 20'000;
        // Large enough that taking 1 out per validation does not empty the register. A double
        // holds whole numbers of this size exactly, so 1e12 - 1 loses nothing.
        v.fondCaisse = 1e12;
        return v;
    }());
    return b;
}

// A NULL column gives a null pointer and becomes an empty string. The byte count is asked for
// after the text, so that it describes the UTF-8 form just produced, and it keeps any zero byte
// inside the value.
std::string colonneTexteFournisseurs(sqlite3_stmt* st, int i) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(st, i))) : std::string();
}

// Every column of the row read as its own type into plain values, as a caller that copies the
// row into a record would.
struct LigneBrute {
    // Values are grouped by type, so the position of a column is lost. Code that needs a
    // particular field reads it from the statement by index, as ValidationBrute::valider does.
    std::vector<sqlite3_int64> entiers;
    std::vector<double> reels;
    std::vector<std::string> textes;
};

// The statement must be standing on a row, before its reset. A NULL adds nothing to any vector,
// and the default branch takes blobs along with text.
LigneBrute lireLigneFournisseurs(sqlite3_stmt* st) {
    LigneBrute l;
    const int n = sqlite3_column_count(st);
    for (int i = 0; i < n; ++i) {
        switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER:
            l.entiers.push_back(sqlite3_column_int64(st, i));
            break;
        case SQLITE_FLOAT:
            l.reels.push_back(sqlite3_column_double(st, i));
            break;
        case SQLITE_NULL:
            break;
        default:
            l.textes.push_back(colonneTexteFournisseurs(st, i));
        }
    }
    return l;
}

// ---- the debts page's load

void BM_SystemeListeDettes(benchmark::State& state) {
    auto& b = bancFournisseurs();
    DetteFournisseurService& dettes = b.services().fournisseurs().dettes();
    for (auto _ : state) {
        // The refresh comes before the list so that the rows returned carry their updated status.
        benchmark::DoNotOptimize(dettes.actualiserRetards(b.entrepriseId(), b.etablissementId()));
        const QList<DetteFournisseur> liste = dettes.listerDettes(b.entrepriseId(), b.etablissementId());
        benchmark::DoNotOptimize(liste.size());
    }
}

void BM_BrutListeDettes(benchmark::State& state) {
    auto& b = bancFournisseurs();
    sqlite3* db = b.brut();
    // A debt moved to EN_RETARD no longer matches the two statuses in the filter. The first pass
    // over the data therefore does the writing, whichever side runs it, and later passes mostly
    // pay for the search.
    sqlite3_stmt* retards =
        preparer(db, "UPDATE dettes_fournisseurs SET statut = ?, updatedAt = ? WHERE entrepriseId = ? AND "
                     "etablissementId = ? AND dateEcheance IS NOT NULL AND dateEcheance < ? AND resteDu > 0 "
                     "AND statut IN (?, ?)");
    sqlite3_stmt* liste = preparer(
        db, "SELECT * FROM dettes_fournisseurs WHERE entrepriseId = ? AND etablissementId = ? ORDER BY "
            "dateCreation DESC, id DESC");
    // The limit is midnight at the start of today, so a debt due today is not yet late. Dates are
    // compared as text, which follows time order because the format has a fixed width: 123
    // milliseconds are written .123000, the three zeros being literal.
    const std::string debutJour = QDateTime(QDate::currentDate(), QTime(0, 0))
                                      .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000"))
                                      .toStdString();
    for (auto _ : state) {
        const std::string maintenant =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000")).toStdString();
        lierTexte(retards, 1, "EN_RETARD");
        lierTexte(retards, 2, maintenant);
        sqlite3_bind_int64(retards, 3, b.entrepriseId());
        sqlite3_bind_int64(retards, 4, b.etablissementId());
        lierTexte(retards, 5, debutJour);
        lierTexte(retards, 6, "OUVERTE");
        lierTexte(retards, 7, "PARTIELLE");
        pas(db, retards);
        // sqlite3_changes reports the latest write on the connection, so it is read before any
        // other statement can write.
        benchmark::DoNotOptimize(sqlite3_changes(db));
        // Declared inside the loop so that every pass pays for allocating its rows, as a caller
        // receiving a new list would.
        std::vector<LigneBrute> lignes;
        sqlite3_bind_int64(liste, 1, b.entrepriseId());
        sqlite3_bind_int64(liste, 2, b.etablissementId());
        while (sqlite3_step(liste) == SQLITE_ROW)
            lignes.push_back(lireLigneFournisseurs(liste));
        // Without the reset the bindings of the next pass would be refused, since the statement
        // would still count as running.
        sqlite3_reset(liste);
        benchmark::DoNotOptimize(lignes.data());
    }
    sqlite3_finalize(retards);
    sqlite3_finalize(liste);
}

// ---- the vouchers' search

void BM_SystemeRechercheReglements(benchmark::State& state) {
    ReglementFournisseurService& reglements = bancFournisseurs().services().fournisseurs().reglements();
    for (auto _ : state) {
        const QList<ReglementFournisseur> trouves = reglements.lister(QStringLiteral("ch"));
        benchmark::DoNotOptimize(trouves.size());
    }
}

// The active pair read as the service reads it, then the search.
void BM_BrutRechercheReglements(benchmark::State& state) {
    auto& b = bancFournisseurs();
    sqlite3* db = b.brut();
    // Gives one row when both parameters exist and none if either is missing. Parameter values are
    // cast to integers to compare with ids, and active is 1 only when the establishment belongs to
    // that enterprise and both are active.
    sqlite3_stmt* contexte = preparer(
        db,
        "SELECT ke.valeur AS entreprise, kt.valeur AS etablissement, EXISTS (SELECT 1 FROM etablissements "
        "e JOIN entreprises en ON en.id = e.entrepriseId WHERE e.id = CAST(kt.valeur AS INTEGER) AND en.id "
        "= CAST(ke.valeur AS INTEGER) AND e.actif = 1 AND en.actif = 1) AS active FROM parametres ke, "
        "parametres kt WHERE ke.cle = 'contexte.entrepriseId' AND kt.cle = 'contexte.etablissementId'");
    // Any of the four columns may match. The pattern starts with a wildcard, so an index on these
    // columns cannot narrow the search and the establishment's vouchers are examined one by one.
    // SQLite's LIKE ignores the case of ASCII letters by default, so "%ch%" also finds "ACH".
    sqlite3_stmt* recherche = preparer(
        db,
        "SELECT * FROM reglements_fournisseurs WHERE entrepriseId = ? AND etablissementId = ? AND (reference "
        "LIKE ? ESCAPE '\\' OR fournisseurNomHistorique LIKE ? ESCAPE '\\' OR bonAchatReference LIKE ? "
        "ESCAPE '\\' OR referencePaiement LIKE ? ESCAPE '\\') ORDER BY dateReglement DESC, id DESC");
    for (auto _ : state) {
        pas(db, contexte);
        sqlite3_bind_int64(recherche, 1, b.entrepriseId());
        sqlite3_bind_int64(recherche, 2, b.etablissementId());
        // Parameters 3 to 6 are the four LIKE patterns, all given the same text.
        for (int k = 3; k <= 6; ++k)
            lierTexte(recherche, k, "%ch%");
        std::vector<LigneBrute> lignes;
        while (sqlite3_step(recherche) == SQLITE_ROW)
            lignes.push_back(lireLigneFournisseurs(recherche));
        sqlite3_reset(recherche);
        benchmark::DoNotOptimize(lignes.data());
    }
    sqlite3_finalize(contexte);
    sqlite3_finalize(recherche);
}

// ---- the validation of a cash voucher

struct DetteARegler {
    qint64 detteId = 0;
    qint64 bonId = 0;
    qint64 fournisseurId = 0;
};

// A debt large enough for every voucher of the run, on the purchase left without one, with
// its validated bill.
const DetteARegler& detteARegler() {
    // Inserted on the first call and returned unchanged afterwards. That first call opens its own
    // transaction on the bare handle, so it must not happen inside another one; brouillon makes it
    // before valider begins.
    static const DetteARegler d = [] {
        auto& b = bancFournisseurs();
        sqlite3* db = b.brut();
        DetteARegler r;
        // The spare purchase is taken to be the one with the highest id. The supplier is the first
        // in the table, and the debt, the bill and the drafts all use the same one.
        sqlite3_stmt* s =
            preparer(db, "SELECT MAX(id), (SELECT MIN(id) FROM fournisseurs) FROM achats_groupes");
        sqlite3_step(s);
        const sqlite3_int64 achat = sqlite3_column_int64(s, 0);
        r.fournisseurId = sqlite3_column_int64(s, 1);
        sqlite3_finalize(s);
        mesure::executerBrut(db, "BEGIN IMMEDIATE");
        // The debt has no dateEcheance, so the overdue refresh passes over it and its status stays
        // with the validations. Paid plus remaining equals 1e12 at the start, and each payment
        // moves the same amount from one to the other.
        sqlite3_stmt* dette = preparer(
            db, "INSERT INTO dettes_fournisseurs (reference, achatGroupeId, fournisseurId, fournisseurNom, "
                "achatReference, montantInitial, montantPaye, resteDu, statut, dateCreation, entrepriseId, "
                "etablissementId, createdAt, updatedAt) VALUES ('DET-BANC', ?, ?, 'Marché central 1', "
                "'ACH-BANC', 1e12, 0, 1e12, 'OUVERTE', '2026-03-01T09:00:00.000000', ?, ?, "
                "'2026-03-01T09:00:00.000000', '2026-03-01T09:00:00.000000')");
        sqlite3_bind_int64(dette, 1, achat);
        sqlite3_bind_int64(dette, 2, r.fournisseurId);
        sqlite3_bind_int64(dette, 3, b.entrepriseId());
        sqlite3_bind_int64(dette, 4, b.etablissementId());
        pas(db, dette);
        sqlite3_finalize(dette);
        // Read before the bill is inserted, because that insert replaces the connection's last row
        // id.
        r.detteId = sqlite3_last_insert_rowid(db);
        // The bill begins with the same amounts as the debt and points to it. It must be VALIDE
        // and carry this debt's id, or the bill update in the bare validation would change no row.
        sqlite3_stmt* bon = preparer(
            db,
            "INSERT INTO bons_achat_fournisseurs (entrepriseId, etablissementId, reference, fournisseurId, "
            "fournisseurNomHistorique, dateAchat, statutDocumentaire, etatReglement, sousTotal, total, "
            "montantPaye, montantRestant, modePaiement, achatGroupeId, detteFournisseurId, dateValidation, "
            "createdAt, updatedAt) VALUES (?, ?, 'BAF-BANC', ?, 'Marché central 1', "
            "'2026-03-01T09:00:00.000000', 'VALIDE', 'NON_PAYE', 1e12, 1e12, 0, 1e12, 'CREDIT', ?, ?, "
            "'2026-03-01T09:00:00.000000', '2026-03-01T09:00:00.000000', '2026-03-01T09:00:00.000000')");
        sqlite3_bind_int64(bon, 1, b.entrepriseId());
        sqlite3_bind_int64(bon, 2, b.etablissementId());
        sqlite3_bind_int64(bon, 3, r.fournisseurId);
        sqlite3_bind_int64(bon, 4, achat);
        sqlite3_bind_int64(bon, 5, r.detteId);
        pas(db, bon);
        sqlite3_finalize(bon);
        r.bonId = sqlite3_last_insert_rowid(db);
        mesure::executerBrut(db, "COMMIT");
        return r;
    }();
    return d;
}

ReglementFournisseurService& reglementsFournisseurs() {
    return bancFournisseurs().services().fournisseurs().reglements();
}

// Calls detteARegler first, so the debt exists before the service is asked for a draft on it.
qint64 brouillonSysteme() {
    return reglementsFournisseurs().creerBrouillonDepuisDette(
        detteARegler().detteId, QStringLiteral("ESPECES"), QString(), QString(), 1);
}

void BM_SystemeValidation(benchmark::State& state) {
    for (auto _ : state) {
        // A voucher leaves the draft state when it is validated, so every pass needs a new one.
        // Its creation is kept out of the timing.
        state.PauseTiming();
        const qint64 id = brouillonSysteme();
        state.ResumeTiming();
        reglementsFournisseurs().validerReglementDansTransaction(id);
    }
}

// The validation's statements on the bare handle, each prepared once: the active pair, the
// voucher, the debt, the payment reference's check, the payment, the guarded debt update,
// the synchronisation read (in local mode no event follows) and the aggregate's copy, the
// bill, the active pair again with the open session, the outflow and the new balance, and
// the voucher validated.
class ValidationBrute {
public:
    explicit ValidationBrute(sqlite3* db) : m_db(db) {
        // valider and brouillon pick statements by their position here: a new entry in the middle
        // shifts the numbers after it. Entries 0 to 12 belong to the validation and 13 to the
        // draft.
        const char* sql[] = {
            /* 0 */
            "SELECT ke.valeur AS entreprise, kt.valeur AS etablissement, EXISTS (SELECT 1 FROM "
            "etablissements e JOIN entreprises en ON en.id = e.entrepriseId WHERE e.id = CAST(kt.valeur AS "
            "INTEGER) AND en.id = CAST(ke.valeur AS INTEGER) AND e.actif = 1 AND en.actif = 1) AS active "
            "FROM parametres ke, parametres kt WHERE ke.cle = 'contexte.entrepriseId' AND kt.cle = "
            "'contexte.etablissementId'",
            /* 1 */
            "SELECT * FROM reglements_fournisseurs WHERE id = ? AND entrepriseId = ? AND etablissementId = ? "
            "LIMIT 1",
            /* 2 */
            "SELECT * FROM dettes_fournisseurs WHERE id = ? AND entrepriseId = ? AND etablissementId IS ? "
            "LIMIT 1",
            /* 3 */ "SELECT 1 FROM paiements_dettes_fournisseurs WHERE reference = ? LIMIT 1",
            /* 4 */
            "INSERT INTO \"paiements_dettes_fournisseurs\" (\"createdAt\", \"datePaiement\", "
            "\"detteFournisseurId\", \"entrepriseId\", \"etablissementId\", \"modePaiement\", \"montant\", "
            "\"observation\", \"reference\", \"utilisateurId\", \"utilisateurNom\") VALUES (?, ?, ?, ?, ?, "
            "'ESPECES', ?, '', ?, 1, 'Caissier du banc')",
            /* 5 */
            "UPDATE dettes_fournisseurs SET montantPaye = ?, resteDu = ?, statut = 'PARTIELLE', "
            "dateDernierPaiement = ?, updatedAt = ? WHERE id = ? AND montantPaye = ? AND resteDu = ? AND "
            "entrepriseId = ? AND etablissementId IS ?",
            /* 6 */
            "SELECT (SELECT valeur FROM parametres WHERE cle = ? LIMIT 1) AS mode, (SELECT valeur FROM "
            "parametres WHERE cle = 'synchronisation.cloud.deviceId' LIMIT 1) AS appareil, c.present, "
            "c.tenantId, c.establishmentCloudId, (SELECT uuid FROM utilisateurs WHERE id = 1 AND "
            "entrepriseId = ? LIMIT 1) AS cloudUserId, EXISTS (SELECT 1 FROM utilisateurs WHERE id = 1) AS "
            "utilisateurConnu, (SELECT localRevision FROM sync_local_entity_state WHERE entrepriseId = ? "
            "AND etablissementId = ? AND entityType = 'payableAggregate' AND entityId = ? LIMIT 1) AS "
            "derniereRevision, (SELECT serverVersion FROM sync_entity_state WHERE entrepriseId = ? AND "
            "etablissementId = ? AND entityType = 'payableAggregate' AND entityId = ? LIMIT 1) AS "
            "versionServeur FROM (SELECT 1) AS u LEFT JOIN (SELECT 1 AS present, tenantId, "
            "establishmentCloudId FROM sync_cloud_context WHERE entrepriseId = ? AND etablissementId = ? "
            "AND captureEnabled = 1 LIMIT 1) AS c",
            /* 7 */
            "INSERT INTO sync_sale_aggregates (aggregateType, aggregateSyncId, eventId, payload, "
            "appliedAtUtc, entrepriseId, etablissementId) VALUES ('payableAggregate', ?, NULL, ?, ?, ?, ?)",
            /* 8 */
            "UPDATE bons_achat_fournisseurs SET montantPaye = ?, montantRestant = ?, etatReglement = "
            "'PARTIELLEMENT_PAYE', updatedAt = ? WHERE id = ? AND detteFournisseurId = ? AND "
            "statutDocumentaire = 'VALIDE'",
            /* 9 */
            "SELECT * FROM caisses WHERE entrepriseId = ? AND etablissementId = ? AND statut = 'ouverte' "
            "ORDER BY dateOuverture DESC LIMIT 1",
            /* 10 */
            "INSERT INTO mouvements_caisse (caisseId, dateMouvement, type, montant, soldeApres, reference, "
            "description, origine, utilisateurId, utilisateurNom, entrepriseId, etablissementId) VALUES "
            "(?, ?, 'sortie', ?, ?, ?, 'Règlement fournisseur', 'ACHAT', 1, 'Caissier du banc', ?, ?)",
            /* 11 */
            "UPDATE caisses SET fondTheorique = ? WHERE id = ? AND entrepriseId = ? AND etablissementId = ? "
            "AND statut = 'ouverte'",
            /* 12 */
            "UPDATE reglements_fournisseurs SET paiementDetteId = ?, caisseId = ?, caisseNom = ?, statut = "
            "'VALIDE', montantInitialDette = ?, montantPayeAvant = ?, resteAvant = ?, montantPayeApres = "
            "?, resteApres = ?, utilisateurValidationId = 1, utilisateurValidationNom = 'Caissier du "
            "banc', dateValidation = ?, updatedAt = ? WHERE id = ? AND statut = 'BROUILLON'",
            /* 13 */
            "INSERT INTO reglements_fournisseurs (entrepriseId, etablissementId, reference, fournisseurId, "
            "fournisseurNomHistorique, detteFournisseurId, bonAchatFournisseurId, bonAchatReference, "
            "dateReglement, montant, modePaiement, statut, montantInitialDette, montantPayeAvant, "
            "resteAvant, createdAt, updatedAt) VALUES (?, ?, ?, ?, 'Marché central 1', ?, ?, 'BAF-BANC', "
            "?, 1, 'ESPECES', 'BROUILLON', ?, ?, ?, ?, ?)",
        };
        // Pushed in array order, which makes m_s[n] the statement numbered n above.
        for (const char* texte : sql)
            m_s.push_back(preparer(db, texte));
    }
    // Only the statements are released; the connection belongs to the bench database.
    ~ValidationBrute() {
        for (auto* st : m_s)
            sqlite3_finalize(st);
    }
    // A copy would hold the same statement pointers and finalize them a second time.
    ValidationBrute(const ValidationBrute&) = delete;
    ValidationBrute& operator=(const ValidationBrute&) = delete;

    // A draft of 1 on the debt, as drafting leaves it (not measured).
    qint64 brouillon() {
        auto& b = bancFournisseurs();
        const DetteARegler& d = detteARegler();
        const std::string maintenant = horodatage();
        sqlite3_stmt* s = m_s[13];
        sqlite3_bind_int64(s, 1, b.entrepriseId());
        sqlite3_bind_int64(s, 2, b.etablissementId());
        // The counter makes each reference distinct, starting with REG-F-BRUT-1. valider uses the
        // same counter for the payment's reference.
        lierTexte(s, 3, "REG-F-BRUT-" + std::to_string(++m_n));
        sqlite3_bind_int64(s, 4, d.fournisseurId);
        sqlite3_bind_int64(s, 5, d.detteId);
        sqlite3_bind_int64(s, 6, d.bonId);
        lierTexte(s, 7, maintenant);
        // The debt's opening figures, whatever has been paid since. Statement 12 replaces them at
        // validation with the amounts read from the debt at that moment.
        sqlite3_bind_double(s, 8, 1e12);
        sqlite3_bind_double(s, 9, 0);
        sqlite3_bind_double(s, 10, 1e12);
        lierTexte(s, 11, maintenant);
        lierTexte(s, 12, maintenant);
        pas(m_db, s);
        return static_cast<qint64>(sqlite3_last_insert_rowid(m_db));
    }

    // Takes the id of a draft from brouillon and carries it through in one transaction. Amounts
    // are read first, and the new values are computed from them here rather than in SQL, so each
    // later statement depends on what the earlier reads returned. Where a row must be found or
    // changed, the result is tested and arreter is called with the name of the step.
    void valider(qint64 id) {
        auto& b = bancFournisseurs();
        const qint64 e = b.entrepriseId();
        const qint64 t = b.etablissementId();
        const std::string maintenant = horodatage();
        // IMMEDIATE takes the write lock at once, so no other connection can change the debt or
        // the register between the reads below and the updates based on them.
        mesure::executerBrut(m_db, "BEGIN IMMEDIATE");
        pas(m_db, m_s[0]);

        sqlite3_stmt* v = m_s[1];
        sqlite3_bind_int64(v, 1, id);
        sqlite3_bind_int64(v, 2, e);
        sqlite3_bind_int64(v, 3, t);
        if (sqlite3_step(v) != SQLITE_ROW)
            arreter(m_db, "voucher");
        // The full copy stands for the cost of building a record. The fields used later are then
        // read by position, which ties these numbers to the table's column order because the query
        // is a SELECT *. All of it must happen before the reset, after which the row is gone.
        const LigneBrute reglement = lireLigneFournisseurs(v);
        const std::string referenceReglement = colonneTexteFournisseurs(v, 3);
        const sqlite3_int64 detteId = sqlite3_column_int64(v, 6);
        const sqlite3_int64 bonId = sqlite3_column_int64(v, 7);
        const std::string dateReglement = colonneTexteFournisseurs(v, 10);
        const double montant = sqlite3_column_double(v, 11);
        sqlite3_reset(v);
        benchmark::DoNotOptimize(reglement.textes.data());

        // The query compares etablissementId with IS, which also matches NULL with NULL, where =
        // would not. The paid and remaining amounts read here serve twice: to compute the new
        // values and as the condition of the update.
        sqlite3_stmt* dl = m_s[2];
        sqlite3_bind_int64(dl, 1, detteId);
        sqlite3_bind_int64(dl, 2, e);
        sqlite3_bind_int64(dl, 3, t);
        if (sqlite3_step(dl) != SQLITE_ROW)
            arreter(m_db, "debt");
        const LigneBrute dette = lireLigneFournisseurs(dl);
        const std::string referenceDette = colonneTexteFournisseurs(dl, 1);
        const double initial = sqlite3_column_double(dl, 6);
        const double paye = sqlite3_column_double(dl, 7);
        const double reste = sqlite3_column_double(dl, 8);
        sqlite3_reset(dl);
        benchmark::DoNotOptimize(dette.textes.data());

        // The suffix has eight digits, from 10,000,000 to 99,999,998. The first draft gives
        // REG-F-BRUT-1-10000001.
        const std::string referencePaiement =
            referenceReglement + "-" + std::to_string(10'000'000 + m_n % 89'999'999);
        // Run for its cost alone: the reference is new, and the answer is not looked at.
        sqlite3_stmt* existe = m_s[3];
        lierTexte(existe, 1, referencePaiement);
        pas(m_db, existe);

        sqlite3_stmt* p = m_s[4];
        lierTexte(p, 1, maintenant);
        lierTexte(p, 2, dateReglement);
        sqlite3_bind_int64(p, 3, detteId);
        sqlite3_bind_int64(p, 4, e);
        sqlite3_bind_int64(p, 5, t);
        sqlite3_bind_double(p, 6, montant);
        lierTexte(p, 7, referencePaiement);
        pas(m_db, p);
        // Kept now, because the inserts of the aggregate and of the cash movement change the last
        // row id before statement 12 needs this one.
        const sqlite3_int64 paiementId = sqlite3_last_insert_rowid(m_db);

        // With 0 paid and 1e12 remaining, a payment of 1 writes 1 and 999,999,999,999, and only
        // where the row still holds 0 and 1e12. The equality test on doubles holds because these
        // whole numbers are exact. The status is a fixed PARTIELLE, which suits a debt too large
        // to be cleared by payments of 1.
        sqlite3_stmt* u = m_s[5];
        sqlite3_bind_double(u, 1, paye + montant);
        sqlite3_bind_double(u, 2, reste - montant);
        lierTexte(u, 3, dateReglement);
        lierTexte(u, 4, maintenant);
        sqlite3_bind_int64(u, 5, detteId);
        sqlite3_bind_double(u, 6, paye);
        sqlite3_bind_double(u, 7, reste);
        sqlite3_bind_int64(u, 8, e);
        sqlite3_bind_int64(u, 9, t);
        pas(m_db, u);
        // Zero rows would mean that the amounts are no longer those read above.
        if (sqlite3_changes(m_db) != 1)
            arreter(m_db, "debt update");

        // The query joins its context to a one-row SELECT with a LEFT JOIN, so it returns a row
        // even when no capture context exists; no row at all is therefore a failure. For
        // enterprise 1 and establishment 1 the key is synchronisation.mode.1.1.
        sqlite3_stmt* mode = m_s[6];
        lierTexte(mode, 1, "synchronisation.mode." + std::to_string(e) + "." + std::to_string(t));
        // Ten parameters of three kinds: the enterprise at 2, 3, 6 and 9, the establishment at 4,
        // 7 and 10, and the payment's reference at 5 and 8, after the key at 1.
        for (int k : {2, 3, 6, 9})
            sqlite3_bind_int64(mode, k, e);
        for (int k : {4, 7, 10})
            sqlite3_bind_int64(mode, k, t);
        lierTexte(mode, 5, referencePaiement);
        lierTexte(mode, 8, referencePaiement);
        if (sqlite3_step(mode) != SQLITE_ROW)
            arreter(m_db, "synchronisation mode");
        benchmark::DoNotOptimize(sqlite3_column_type(mode, 0));
        sqlite3_reset(mode);

        // The payment's reference also identifies the aggregate. The JSON is joined without
        // escaping, which works because the references and dates put in it hold no quotes or
        // backslashes. Its amount is a literal 1.0 and has to follow the amount written by
        // brouillon.
        sqlite3_stmt* a = m_s[7];
        lierTexte(a, 1, referencePaiement);
        lierTexte(a, 2,
                  "{\"schema\":\"ZELVAN_PAYABLE_AGGREGATE\",\"version\":1,\"aggregateSyncId\":\"" +
                      referencePaiement + "\",\"action\":\"payment\",\"accountSyncId\":\"" + referenceDette +
                      "\",\"paymentSyncId\":\"" + referencePaiement +
                      "\",\"paymentAmount\":1.0,\"paymentMode\":\"ESPECES\",\"paymentDate\":\"" +
                      dateReglement + "\",\"observation\":\"\"}");
        lierTexte(a, 3, maintenant + "Z");
        sqlite3_bind_int64(a, 4, e);
        sqlite3_bind_int64(a, 5, t);
        pas(m_db, a);

        // The bill takes the debt's new figures as they are: the two rows began equal and each
        // payment changes both.
        sqlite3_stmt* bon = m_s[8];
        sqlite3_bind_double(bon, 1, paye + montant);
        sqlite3_bind_double(bon, 2, reste - montant);
        lierTexte(bon, 3, maintenant);
        sqlite3_bind_int64(bon, 4, bonId);
        sqlite3_bind_int64(bon, 5, detteId);
        pas(m_db, bon);
        if (sqlite3_changes(m_db) != 1)
            arreter(m_db, "bill update");

        pas(m_db, m_s[0]);
        // The latest opened register of the establishment is used. Its balance is column 4 of the
        // SELECT *.
        sqlite3_stmt* caisse = m_s[9];
        sqlite3_bind_int64(caisse, 1, e);
        sqlite3_bind_int64(caisse, 2, t);
        if (sqlite3_step(caisse) != SQLITE_ROW)
            arreter(m_db, "open register");
        const LigneBrute session = lireLigneFournisseurs(caisse);
        const sqlite3_int64 caisseId = sqlite3_column_int64(caisse, 0);
        const double fond = sqlite3_column_double(caisse, 4);
        sqlite3_reset(caisse);
        benchmark::DoNotOptimize(session.textes.data());

        // The movement records the balance after the outflow, and the next statement writes the
        // same difference to the register, so the two agree: 1e12 less 1 gives 999,999,999,999 in
        // both.
        sqlite3_stmt* m = m_s[10];
        sqlite3_bind_int64(m, 1, caisseId);
        lierTexte(m, 2, maintenant);
        sqlite3_bind_double(m, 3, montant);
        sqlite3_bind_double(m, 4, fond - montant);
        lierTexte(m, 5, referenceReglement);
        sqlite3_bind_int64(m, 6, e);
        sqlite3_bind_int64(m, 7, t);
        pas(m_db, m);

        sqlite3_stmt* solde = m_s[11];
        sqlite3_bind_double(solde, 1, fond - montant);
        sqlite3_bind_int64(solde, 2, caisseId);
        sqlite3_bind_int64(solde, 3, e);
        sqlite3_bind_int64(solde, 4, t);
        pas(m_db, solde);

        // Runs last because it needs the payment's id, the register's id and the amounts before
        // and after. It changes only a voucher still in BROUILLON, so validating the same id again
        // would change no row and reach arreter before the COMMIT.
        sqlite3_stmt* fin = m_s[12];
        sqlite3_bind_int64(fin, 1, paiementId);
        sqlite3_bind_int64(fin, 2, caisseId);
        lierTexte(fin, 3, "Caisse #" + std::to_string(caisseId));
        sqlite3_bind_double(fin, 4, initial);
        sqlite3_bind_double(fin, 5, paye);
        sqlite3_bind_double(fin, 6, reste);
        sqlite3_bind_double(fin, 7, paye + montant);
        sqlite3_bind_double(fin, 8, reste - montant);
        lierTexte(fin, 9, maintenant);
        lierTexte(fin, 10, maintenant);
        sqlite3_bind_int64(fin, 11, id);
        pas(m_db, fin);
        if (sqlite3_changes(m_db) != 1)
            arreter(m_db, "voucher update");
        mesure::executerBrut(m_db, "COMMIT");
    }

private:
    // Local time to the millisecond, padded with three literal zeros to six decimals.
    static std::string horodatage() {
        return QDateTime::currentDateTime()
            .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000"))
            .toStdString();
    }

    sqlite3* m_db;
    std::vector<sqlite3_stmt*> m_s;
    // Raised by brouillon and read by valider, so a draft is best validated before the next one is
    // made.
    qint64 m_n = 0;
};

ValidationBrute& validationBrute() {
    // The bench database is complete before this object is, so it is destroyed after it: the
    // statements are finalized while their connection still exists.
    static ValidationBrute v(bancFournisseurs().brut());
    return v;
}

void BM_BrutValidation(benchmark::State& state) {
    ValidationBrute& brut = validationBrute();
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 id = brut.brouillon();
        state.ResumeTiming();
        brut.valider(id);
    }
}

} // namespace

// Each figure is the median of several repetitions, the system's and the baseline's in a
// shuffled order (see the program below): a validation waits on the disk, so a single run
// follows whatever else the machine does at that moment.
BENCHMARK(BM_SystemeListeDettes)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(9);
// The page load and the search run a fixed three passes per repetition, nine times.
BENCHMARK(BM_BrutListeDettes)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(9);
BENCHMARK(BM_SystemeRechercheReglements)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(9);
BENCHMARK(BM_BrutRechercheReglements)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(9);
// A validation is short, so the library chooses the number of passes to fill at least 0.1 seconds.
// Both sides pay the same debt and draw on the same register, and neither starts from fresh data.
BENCHMARK(BM_SystemeValidation)->Unit(benchmark::kMicrosecond)->MinTime(0.1)->Repetitions(15);
BENCHMARK(BM_BrutValidation)->Unit(benchmark::kMicrosecond)->MinTime(0.1)->Repetitions(15);

ZELVAN_BANC_PRINCIPAL(supplier_accounts_bench) {
    // As the program does at its start.
    FuseauHoraireProcessus::fixer();
    QCoreApplication app(argc, argv);
    // Installed before the first use of the bench database below and before the two calls to
    // relever.
    mesure::CompteurInstructions::installer();
    // The flag goes right after the program's name, ahead of the caller's own options, so a value
    // given on the command line is read later and prevails.
    std::vector<char*> arguments(argv, argv + argc);
    // An array rather than a literal, because the argument list holds pointers to modifiable
    // characters.
    char entrelacer[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, entrelacer);
    // Initialize removes the options it recognises and lowers the count, so it gets a variable of
    // its own.
    int nombre = static_cast<int>(arguments.size());
    benchmark::Initialize(&nombre, arguments.data());
    using P = PermissionsApplication;
    // Covers what the service calls here do: view debts, then view, create and validate vouchers.
    // It has to come before the first draft.
    bancFournisseurs().connecter({P::dettesFournisseursVoir, P::reglementsFournisseursVoir,
                                  P::reglementsFournisseursCreer, P::reglementsFournisseursValider});

    // What one cash validation runs on each side.
    const qint64 essai = brouillonSysteme();
    // The draft was made beforehand, so only the validation's statements are recorded. The same
    // holds for the bare side.
    const auto systeme = mesure::CompteurInstructions::relever(
        [&] { reglementsFournisseurs().validerReglementDansTransaction(essai); });
    const qint64 essaiBrut = validationBrute().brouillon();
    const auto brut = mesure::CompteurInstructions::relever([&] { validationBrute().valider(essaiBrut); });
    // Setting the variable lists the service's statements one by one, each cut at 400 characters,
    // to compare with the list in ValidationBrute.
    if (qEnvironmentVariableIsSet("ZELVAN_BENCH_STATEMENTS"))
        for (const auto& s : systeme)
            std::printf("  system: %.400s\n", s.c_str());
    std::printf("cash validation, system: %s\n", mesure::CompteurInstructions::resume(systeme).c_str());
    std::printf("cash validation, bare:   %s\n", mesure::CompteurInstructions::resume(brut).c_str());

    mesure::ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    // Called after the run, when the reporter has received the results. The service's benchmark is
    // named first and the bare one second, by the function names registered above.
    releve.ratio("settlement_validation_vs_bare_sql", "BM_SystemeValidation", "BM_BrutValidation", "1.3");
    releve.ratio("debt_list_10000_vs_bare_sql", "BM_SystemeListeDettes", "BM_BrutListeDettes", "1.5");
    releve.ratio("settlement_search_vs_bare_sql", "BM_SystemeRechercheReglements",
                 "BM_BrutRechercheReglements", "1.5");
    benchmark::Shutdown();
    return 0;
}
