/*
 * Builds a benchmark database in two stages: ApplicationServices creates the file and its
 * enterprise, then a second, bare SQLite connection on the same path fills it with as many rows as
 * the Volumes ask for. The constructor drives this in a fixed order, ending with semer for the
 * rows and connecter for the in-memory session. The seeders run inside one transaction and lean on
 * each other's row ids, so their sequence matters. Values are computed from loop counters rather
 * than drawn at random, so equal volumes give equal business data. A failed insert, update or bare
 * command ends the process with code 3.
 */
#include "banc_donnees.h"

#include "app/application_services.h"
#include "core/database_connection.h"
#include "core/enterprise_context_service.h"
#include "core/services_core.h"
#include "platform/fabrique_camera_code_barres_images.h"
#include "platform/retour_sensoriel_enregistreur.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"

#include <QDateTime>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>

namespace zelvan::mesure {

namespace {

// Reads the message from the connection, so it must be called before another SQLite call on that
// handle replaces the error. std::exit does not unwind the stack: a COMMIT further down is never
// reached, and rows of an open transaction are not kept.
[[noreturn]] void arreterDonnees(sqlite3* db, const char* quoi) {
    std::fprintf(stderr, "bench data: %s: %s\n", quoi, sqlite3_errmsg(db));
    std::exit(3);
}

// One prepared statement, bound by position and stepped once per row.
class Instruction {
public:
    // The length -1 makes SQLite read the text up to its terminating null. If the schema and the
    // column list disagree, it shows here, before a row is written, and the SQL itself is printed
    // as the context.
    Instruction(sqlite3* db, const char* sql) : m_db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_s, nullptr) != SQLITE_OK)
            arreterDonnees(db, sql);
    }
    // SQLite refuses to close a connection that still has live statements. Instances are locals of
    // the seeders, so they are finalized long before ~BancDonnees closes the connection.
    ~Instruction() { sqlite3_finalize(m_s); }
    // Positions count from 1, as in SQLite. Returning the object lets a whole row be bound in one
    // chain that ends with executer.
    Instruction& entier(int i, qint64 v) {
        sqlite3_bind_int64(m_s, i, v);
        return *this;
    }
    Instruction& reel(int i, double v) {
        sqlite3_bind_double(m_s, i, v);
        return *this;
    }
    Instruction& nul(int i) {
        sqlite3_bind_null(m_s, i);
        return *this;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. The callers pass temporaries
    // such as "Produit " + std::to_string(p), which are gone by the time the statement is stepped.
    Instruction& texte(int i, const std::string& v) {
        sqlite3_bind_text(m_s, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Accepts only statements that finish in one step, so a SELECT yielding a row would stop the
    // run. The returned id belongs to the connection's latest successful insert, so it means
    // something only after an INSERT; callers that run an UPDATE ignore it.
    qint64 executer() {
        if (sqlite3_step(m_s) != SQLITE_DONE)
            arreterDonnees(m_db, sqlite3_sql(m_s));
        // A reset keeps the bound values. A column that is null in some rows therefore needs an
        // explicit nul() in them, or it would repeat the value of the previous row.
        sqlite3_reset(m_s);
        return sqlite3_last_insert_rowid(m_db);
    }

private:
    // Borrowed from BancDonnees, which closes it; only the statement is owned here.
    sqlite3* m_db;
    sqlite3_stmt* m_s = nullptr;
};

// The dates of the seeded lots: expiring from 2027 on, one day apart per lot rank, so
// that the FEFO order is the lot order.
std::string datePeremption(int rang) {
    // Ranks are 30 days apart: rank 0 gives 2027-01-01, rank 1 gives 2027-01-31 and rank 2 gives
    // 2027-03-02. ISO dates sort as text in calendar order.
    return QDate(2027, 1, 1).addDays(rang * 30).toString(Qt::ISODate).toStdString();
}

} // namespace

void executerBrut(sqlite3* db, const char* sql) {
    char* erreur = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &erreur) != SQLITE_OK) {
        std::fprintf(stderr, "bench data: %s: %s\n", sql, erreur ? erreur : "?");
        std::exit(3);
    }
}

// Turns a counter into a local timestamp, 30 seconds per step from 2023-01-01 08:00. For example,
// n = 3 gives 2023-01-01T08:01:30.000000 and n = 2880 falls one day later. The format prints three
// millisecond digits followed by three literal zeros, so the strings have a fixed width and
// compare as text.
std::string BancDonnees::dateSemee(qint64 n) {
    static const QDateTime debut(QDate(2023, 1, 1), QTime(8, 0), Qt::LocalTime);
    return debut.addSecs(n * 30).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000")).toStdString();
}

// The steps depend on each other: the services must exist before db(), the file before its ids and
// path are read, and the ids before a row is seeded, since the seeders bind them.
BancDonnees::BancDonnees(const Volumes& volumes) : m_volumes(volumes) {
    ApplicationServices::Options options;
    options.emplacement.applicationSupportFolder = m_dossier.filePath(QStringLiteral("app"));
    options.emplacement.defaultFolder = m_dossier.filePath(QStringLiteral("default"));
    options.emplacement.appData = std::optional<QString>{};
    options.retourSensoriel = std::make_shared<RetourSensorielEnregistreur>();
    options.cameras = std::make_shared<FabriqueCameraCodeBarresImages>();
    // The options are moved from here, so any setting has to be made above this line.
    m_services = std::make_unique<ApplicationServices>(std::move(options));
    // The first use makes the file through the schema and its project steps.
    auto& connexion = db();
    // The ids come from the database just created instead of being assumed; the seeders and the
    // session both reuse them, so rows and signed-in user belong to the same enterprise and
    // establishment.
    const auto [entrepriseId, etablissementId] =
        m_services->core().contexte().exigerIdsAvecExecutor(connexion);
    m_entrepriseId = entrepriseId;
    m_etablissementId = etablissementId;
    m_chemin = m_services->database().cheminBase();

    // sqlite3_open expects a UTF-8 path. It normally hands back a handle even when it fails, which
    // is why the error text can still be read from m_brut.
    if (sqlite3_open(m_chemin.toUtf8().constData(), &m_brut) != SQLITE_OK)
        arreterDonnees(m_brut, "open");
    // The services keep their own connection to this file, so a lock can be held when the bare one
    // wants it; SQLite then retries for up to 10 seconds before reporting busy.
    sqlite3_busy_timeout(m_brut, 10000);
    executerBrut(m_brut, "PRAGMA foreign_keys = ON");
    // WAL is recorded in the database file and so applies to the other connection as well, while
    // the synchronous level below holds for this connection only.
    executerBrut(m_brut, "PRAGMA journal_mode = WAL");
    executerBrut(m_brut, "PRAGMA synchronous = FULL");
    semer();
    // The session starts with an empty permission list; a later call to connecter replaces it as a
    // whole.
    connecter({});
}

// The bare connection closes first, then the services. The explicit reset makes them go before any
// member is destroyed, m_dossier included, whatever the order of declaration.
BancDonnees::~BancDonnees() {
    sqlite3_close(m_brut);
    m_services.reset();
}

// Goes through m_services on each call, so it is usable only between the creation of the services
// in the constructor and their reset in the destructor.
DatabaseConnection& BancDonnees::db() {
    return *m_services->database().database();
}

// Signs a user in without a password check, by filling an AuthResult by hand and storing it as the
// session value. The user's id, uuid and names must match the row that semer inserts, because
// seeded rows refer to user 1. Each call builds a fresh result, so permissions replace the earlier
// ones and do not add up.
void BancDonnees::connecter(const QStringList& permissions) {
    const QDateTime creation = QDateTime::fromString(QStringLiteral("2026-01-01T08:00:00"), Qt::ISODate);
    AuthResult r;
    r.utilisateur.id = 1;
    r.utilisateur.uuid = QStringLiteral("banc-utilisateur");
    r.utilisateur.entrepriseId = m_entrepriseId;
    r.utilisateur.etablissementId = m_etablissementId;
    r.utilisateur.nomComplet = QStringLiteral("Caissier du banc");
    r.utilisateur.nomUtilisateur = QStringLiteral("banc");
    r.utilisateur.roleId = 1;
    r.utilisateur.actif = true;
    r.utilisateur.doitChangerMotDePasse = false;
    r.utilisateur.dateCreation = creation;
    r.role.id = 1;
    r.role.entrepriseId = m_entrepriseId;
    r.role.code = QStringLiteral("administrateur");
    r.role.nom = QStringLiteral("Administrateur");
    r.role.actif = true;
    r.role.dateCreation = creation;
    r.entreprise.id = m_entrepriseId;
    r.entreprise.dateCreation = creation;
    r.entreprise.dateModification = creation;
    Etablissement e;
    e.id = m_etablissementId;
    e.entrepriseId = m_entrepriseId;
    e.code = QStringLiteral("E1");
    e.nom = QStringLiteral("Boutique");
    e.dateCreation = creation;
    e.dateModification = creation;
    r.etablissementsAutorises << e;
    // The active establishment is a copy of the single authorized one, so the two agree.
    r.etablissementActif = e;
    r.permissions = permissions;
    m_services->securite().session().setValue(r);
}

// Writes the whole data set in one transaction, which avoids a disk sync per row and leaves
// nothing half seeded if a step stops the process. BEGIN IMMEDIATE takes the write lock at once
// instead of at the first insert.
void BancDonnees::semer() {
    // The program's connection holds no transaction now; the bare one writes everything.
    executerBrut(m_brut, "BEGIN IMMEDIATE");
    {
        // The key carries both ids: enterprise 1 and establishment 2 give
        // "synchronisation.mode.1.2". OR REPLACE lets the requested mode win if a row with that
        // key is already there.
        Instruction mode(m_brut,
                         "INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, ?, "
                         "'2026-01-01T08:00:00.000')");
        mode.texte(1, "synchronisation.mode." + std::to_string(m_entrepriseId) + "." +
                          std::to_string(m_etablissementId))
            .texte(2, m_volumes.modeSynchronisation.toStdString())
            .executer();
    }
    {
        // The signed-in user exists: the audit entry and the outbox event refer to it.
        sqlite3_stmt* s = nullptr;
        // Read through the raw API because Instruction treats a returned row as an error. The role
        // is not seeded here, so it must already be in the new database; otherwise the run stops
        // below.
        sqlite3_prepare_v2(m_brut, "SELECT id FROM roles WHERE code = 'administrateur' AND entrepriseId = ?",
                           -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, m_entrepriseId);
        if (sqlite3_step(s) != SQLITE_ROW)
            arreterDonnees(m_brut, "role administrateur");
        const qint64 roleId = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        // The id is fixed at 1 rather than generated: connecter uses it for the session, and the
        // seeders write it as a literal in the utilisateurId columns.
        Instruction utilisateur(
            m_brut, "INSERT INTO utilisateurs (id, uuid, entrepriseId, etablissementId, nomComplet, "
                    "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                    "doitChangerMotDePasse, dateCreation) VALUES (1, 'banc-utilisateur', ?, ?, "
                    "'Caissier du banc', 'banc', 'banc', 'x', 'x', ?, 1, 0, '2026-01-01T08:00:00.000')");
        utilisateur.entier(1, m_entrepriseId).entier(2, m_etablissementId).entier(3, roleId).executer();
    }
    // Products come first because sale, purchase and document lines name them by id. semerCreances
    // inserts the clients and needs the sales, so it precedes the client documents and the
    // attribution of sales to clients. The supplier accounts rewrite purchases, so they follow
    // semerAchats.
    semerProduits(m_brut);
    semerVentes(m_brut);
    semerAchats(m_brut);
    semerSessionsCaisse(m_brut);
    semerMouvements(m_brut);
    semerCreances(m_brut);
    semerDocumentsClients(m_brut);
    attribuerVentesAuxClients(m_brut);
    semerComptesFournisseurs(m_brut);
    // A negative float means no open drawer, and m_caisseId is then left as it was; 0 still opens
    // one with an empty float. Its date, 2026-03-05, is one day after the newest closed session
    // from semerSessionsCaisse.
    if (m_volumes.fondCaisse >= 0) {
        Instruction caisse(
            m_brut, "INSERT INTO caisses (dateOuverture, fondInitial, fondTheorique, statut, "
                    "utilisateurNom, entrepriseId, etablissementId) VALUES ('2026-03-05T08:00:00.000000', "
                    "?, ?, 'ouverte', 'Caissier du banc', ?, ?)");
        m_caisseId = caisse.reel(1, m_volumes.fondCaisse)
                         .reel(2, m_volumes.fondCaisse)
                         .entier(3, m_entrepriseId)
                         .entier(4, m_etablissementId)
                         .executer();
    }
    executerBrut(m_brut, "COMMIT");
    // Run once the rows are in, so that the planner's statistics describe the seeded volumes;
    // gathered earlier, they would describe nearly empty tables.
    executerBrut(m_brut, "ANALYZE");
}

// Products get the explicit ids 1 to produits, which lets the other seeders compute a product id
// and its name "Produit N" without a query. Columns ending in X2 hold twice the quantity, so half
// units stay whole numbers: a stockX2 of 7 is a stock of 3.5.
void BancDonnees::semerProduits(sqlite3* db) {
    Instruction produit(
        db, "INSERT INTO produits (id, nom, categorie, prixAchat, prixVente, stock, stockX2, suiviLots, "
            "syncId, codeBarres, entrepriseId, etablissementId) VALUES (?, ?, 'Épicerie', 500, 750, ?, ?, "
            "?, ?, ?, ?, ?)");
    Instruction lot(
        db, "INSERT INTO lots (syncId, produitId, numeroLot, quantiteDisponible, quantiteDisponibleX2, "
            "dateEntree, datePeremption, prixAchat, statut, dateCreation, dateModification, entrepriseId, "
            "etablissementId) VALUES (?, ?, ?, ?, ?, '2026-01-10', ?, 480, 'actif', "
            "'2026-01-10T08:00:00.000', '2026-01-10T08:00:00.000', ?, ?)");
    const bool lots = m_volumes.lotsParProduit > 0;
    const qint64 stockX2 = stockInitialX2();
    for (int p = 1; p <= m_volumes.produits; ++p) {
        produit.entier(1, p)
            .texte(2, "Produit " + std::to_string(p))
            .reel(3, stockX2 / 2.0)
            .entier(4, stockX2)
            .entier(5, lots ? 1 : 0)
            .texte(6, "product-" + std::to_string(p))
            .texte(7, std::to_string(6'000'000'000'000LL + p))
            .entier(8, m_entrepriseId)
            .entier(9, m_etablissementId)
            .executer();
        // The lots share the product's stock: the last one holds what the others leave.
        qint64 reste = stockX2;
        for (int l = 0; l < m_volumes.lotsParProduit; ++l) {
            // Each lot but the last holds 6 half units, that is 3 units, and the last takes the
            // rest, so the lots add up to the product's stock. With stockX2 = 200 and three lots
            // they hold 6, 6 and 188. The last one stays positive only while stockX2 is above 6 ×
            // (lots − 1).
            const qint64 x2 = l + 1 == m_volumes.lotsParProduit ? reste : 6;
            reste -= x2;
            lot.texte(1, "batch-" + std::to_string(p) + "-" + std::to_string(l))
                .entier(2, p)
                .texte(3, std::string("L").append(std::to_string(p)).append("-").append(std::to_string(l)))
                .reel(4, x2 / 2.0)
                .entier(5, x2)
                .texte(6, datePeremption(l))
                .entier(7, m_entrepriseId)
                .entier(8, m_etablissementId)
                .executer();
        }
    }
}

// Each sale has lignesParVente lines of one unit, sold at 750 and bought at 500. The header totals
// are those figures times the line count, so three lines give 2250, 1500 and 750. Changing a price
// in one of the statements means changing it in the others and in the header factors.
void BancDonnees::semerVentes(sqlite3* db) {
    if (m_volumes.ventes <= 0)
        return;
    Instruction entete(
        db, "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, nombreArticles, "
            "nombreArticlesX2, modePaiement, reference, statut, entrepriseId, etablissementId) VALUES (?, "
            "?, ?, ?, ?, ?, 'ESPECES', ?, 'VALIDE', ?, ?)");
    Instruction detail(
        db, "INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, quantiteX2, "
            "prixAchatUnitaire, prixVenteUnitaire, sousTotal, beneficeLigne, codeBarres) VALUES (?, ?, ?, "
            "1, 2, 500, 750, 750, 250, NULL)");
    Instruction ligne(
        db, "INSERT INTO ventes (produitId, produitNom, quantite, quantiteX2, prixAchat, prixVente, total, "
            "benefice, date, venteGroupeId, reference, entrepriseId, etablissementId) VALUES (?, ?, 1, 2, "
            "500, 750, 750, 250, ?, ?, ?, ?, ?)");
    // The stock before and after is a constant 100 and 99, not a running balance of the product.
    Instruction mouvement(
        db, "INSERT INTO mouvements_stock (produitId, produitNom, typeMouvement, sens, quantite, "
            "stockAvant, stockApres, quantiteX2, stockAvantX2, stockApresX2, dateMouvement, reference, "
            "sourceType, sourceId, motif, utilisateur, dateCreation, entrepriseId, etablissementId) "
            "VALUES (?, ?, 'vente', 'sortie', 1, 100, 99, 2, 200, 198, ?, ?, 'vente', ?, 'Vente', "
            "'Caissier du banc', ?, ?, ?)");
    const int n = m_volumes.lignesParVente;
    // Keeps the modulo below defined when no products are asked for.
    const int produits = qMax(1, m_volumes.produits);
    for (qint64 v = 0; v < m_volumes.ventes; ++v) {
        const std::string date = dateSemee(v);
        const std::string reference = "VTE-" + std::to_string(1'600'000'000'000'000LL + v);
        // The generated id ties the detail, history and movement rows to this header.
        const qint64 id = entete.texte(1, date)
                              .reel(2, 750.0 * n)
                              .reel(3, 500.0 * n)
                              .reel(4, 250.0 * n)
                              .entier(5, n)
                              .entier(6, 2 * n)
                              .texte(7, reference)
                              .entier(8, m_entrepriseId)
                              .entier(9, m_etablissementId)
                              .executer();
        for (int l = 0; l < n; ++l) {
            // Lines walk through the products in a circle, continuing where the previous sale
            // stopped. With 10 products and 3 lines, sale 0 takes products 1, 2, 3 and sale 3
            // takes 10, 1, 2. A product repeats within a sale only if there are more lines than
            // products.
            const qint64 produit = 1 + (v * n + l) % produits;
            const std::string nom = "Produit " + std::to_string(produit);
            detail.entier(1, id).entier(2, produit).texte(3, nom).executer();
            // Without the historical lines a sale leaves only its header and details_ventes rows;
            // both the ventes row and the stock movement are skipped.
            if (!m_volumes.lignesHistoriques)
                continue;
            ligne.entier(1, produit)
                .texte(2, nom)
                .texte(3, date)
                .entier(4, id)
                .texte(5, reference)
                .entier(6, m_entrepriseId)
                .entier(7, m_etablissementId)
                .executer();
            mouvement.entier(1, produit)
                .texte(2, nom)
                .texte(3, date)
                .texte(4, reference)
                .entier(5, id)
                .texte(6, date)
                .entier(7, m_entrepriseId)
                .entier(8, m_etablissementId)
                .executer();
        }
    }
}

// Each line buys 10 units at 500, so two lines make a header of 20 articles and 10000, fully paid.
// The products' stock is not touched. semerComptesFournisseurs later turns the first purchases
// into credit ones.
void BancDonnees::semerAchats(sqlite3* db) {
    if (m_volumes.achats <= 0)
        return;
    Instruction entete(
        db, "INSERT INTO achats_groupes (dateAchat, montantTotal, nombreArticles, fournisseurNom, "
            "modePaiement, reference, montantDecaisse, resteAPayer, statut, entrepriseId, etablissementId) "
            "VALUES (?, ?, ?, 'Grossiste du port', 'ESPECES', ?, ?, 0, 'VALIDE', ?, ?)");
    Instruction detail(
        db, "INSERT INTO details_achats (achatGroupeId, produitId, nomProduit, quantite, quantiteX2, "
            "prixAchatUnitaire, sousTotal, ancienStock, nouveauStock, ancienPrixAchat, "
            "nouveauPrixAchatMoyen, ancienStockX2, nouveauStockX2) VALUES (?, ?, ?, 10, 20, 500, 5000, 0, "
            "10, 500, 500, 0, 20)");
    const int n = m_volumes.lignesParAchat;
    const int produits = qMax(1, m_volumes.produits);
    for (qint64 a = 0; a < m_volumes.achats; ++a) {
        // Four steps of 30 seconds put purchases two minutes apart. The supplier debts recompute
        // this date and the ACH- reference from the same counter, so the formulas must stay alike.
        const qint64 id = entete.texte(1, dateSemee(a * 4))
                              .reel(2, 5000.0 * n)
                              .entier(3, 10 * n)
                              .texte(4, "ACH-" + std::to_string(1'600'000'000'000'000LL + a))
                              .reel(5, 5000.0 * n)
                              .entier(6, m_entrepriseId)
                              .entier(7, m_etablissementId)
                              .executer();
        for (int l = 0; l < n; ++l) {
            const qint64 produit = 1 + (a * n + l) % produits;
            detail.entier(1, id).entier(2, produit).texte(3, "Produit " + std::to_string(produit)).executer();
        }
    }
}

// Closed sessions run backwards from 2026-03-04, one per day, each lasting eleven hours. None is
// seeded when the count is zero.
void BancDonnees::semerSessionsCaisse(sqlite3* db) {
    Instruction session(
        db,
        "INSERT INTO caisses (dateOuverture, dateFermeture, fondInitial, fondTheorique, fondCompte, ecart, "
        "statut, utilisateurNom, observation, entrepriseId, etablissementId) VALUES (?, ?, 25000, ?, ?, ?, "
        "'cloturee', 'Caissier du banc', ?, ?, ?)");
    const QDateTime derniere(QDate(2026, 3, 4), QTime(8, 0), Qt::LocalTime);
    // The same layout as dateSemee, so dates from both sources compare correctly as text.
    const auto texte = [](const QDateTime& d) {
        return d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000")).toStdString();
    };
    for (int n = 0; n < m_volumes.sessionsCaisseCloturees; ++n) {
        const QDateTime ouverture = derniere.addDays(-n);
        // The expected cash cycles over 40 amounts, and each seventh session is 250 short. For n =
        // 7 the expected amount is 30250, the counted one 30000 and the gap -250.
        const double theorique = 25000 + 750.0 * (n % 40);
        const double ecart = n % 7 == 0 ? -250 : 0;
        session.texte(1, texte(ouverture))
            .texte(2, texte(ouverture.addSecs(11 * 3600)))
            .reel(3, theorique)
            .reel(4, theorique + ecart)
            .reel(5, ecart)
            .texte(6, n % 5 == 0 ? "Écart compté deux fois." : "")
            .entier(7, m_entrepriseId)
            .entier(8, m_etablissementId)
            .executer();
    }
}

// Links sales to clients with a single UPDATE after both exist. The guard matters because MIN(id)
// over an empty table is null, which would make each computed clientId null.
void BancDonnees::attribuerVentesAuxClients(sqlite3* db) {
    if (!m_volumes.ventesClientes || m_volumes.clients <= 0 || m_volumes.ventes <= 0)
        return;
    // The first ventesPremierClient sales go to the first client, the rest to the others. With 5
    // clients, sales numbered from 1 and a share of 10, sales 1 to 10 get offset 0 and sale 11
    // gets 1 + 11 % 4 = 4, the fifth client. Client ids are assumed consecutive. Sales whose id is
    // a multiple of 20 become cancelled, dated at the sale itself; the CASE without ELSE leaves
    // dateAnnulation null for the others.
    Instruction attribuer(
        db,
        "UPDATE ventes_groupes SET clientId = (SELECT MIN(id) FROM clients) + CASE WHEN id - (SELECT "
        "MIN(id) FROM ventes_groupes) < ? THEN 0 ELSE 1 + id % MAX(1, ? - 1) END, clientNom = 'Client du "
        "banc', "
        "statut = CASE WHEN id % 20 = 0 THEN 'ANNULEE' ELSE 'VALIDE' END, dateAnnulation = CASE WHEN id % 20 "
        "= 0 THEN dateVente END WHERE entrepriseId = ? AND etablissementId = ?");
    attribuer.entier(1, m_volumes.ventesPremierClient)
        .entier(2, m_volumes.clients)
        .entier(3, m_entrepriseId)
        .entier(4, m_etablissementId)
        .executer();
}

// Spreads documents over the clients, the eight types and the three statuses by taking the same
// counter modulo each size. As 8 and 3 share no factor, 24 successive documents cover each pairing
// of type and status once.
void BancDonnees::semerDocumentsClients(sqlite3* db) {
    if (m_volumes.documentsClients <= 0 || m_volumes.clients <= 0)
        return;
    // Types and prefixes are parallel arrays: the same index must describe the same kind. Their
    // length, 8, is repeated in numeros and in the i % 8 expressions, so a new type has to be
    // added in all of these places.
    static const char* types[] = {"facture",     "proforma",     "recuPaiement", "recuAcompte",
                                  "recuCreance", "releveCompte", "bonLivraison", "bonCommande"};
    static const char* prefixes[] = {"FAC", "PRO", "RCP", "ACP", "RCR", "RLC", "BLV", "CMD"};
    static const char* statuts[] = {"BROUILLON", "VALIDE", "ANNULE"};
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, nom FROM clients WHERE entrepriseId = ? ORDER BY id", -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, m_entrepriseId);
    // The names are copied into strings because the pointer from sqlite3_column_text lasts only
    // until the next step or the finalize.
    std::vector<std::pair<qint64, std::string>> clients;
    while (sqlite3_step(s) == SQLITE_ROW)
        clients.emplace_back(sqlite3_column_int64(s, 0),
                             reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
    sqlite3_finalize(s);
    Instruction entete(
        db,
        "INSERT INTO documents_clients (entrepriseId, etablissementId, clientId, clientNomHistorique, type, "
        "reference, dateDocument, statut, devise, sousTotal, total, resteDu, utilisateurId, utilisateurNom, "
        "notes, createdAt, updatedAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'FCFA', ?, ?, ?, 1, 'Caissier du "
        "banc', "
        "?, ?, ?)");
    Instruction ligne(
        db, "INSERT INTO details_documents_clients (documentClientId, produitId, produitNomHistorique, "
            "quantite, prixUnitaire, totalLigne, ordre, quantiteX2, quantiteLivreeX2) VALUES (?, ?, "
            "?, 2, 750, 1500, ?, 4, 0)");
    std::vector<int> numeros(8, 0);
    for (int i = 0; i < m_volumes.documentsClients; ++i) {
        // The list cannot be empty here, which the modulo needs: the guard above wants at least
        // one client, and semerCreances has already inserted them.
        const auto& [clientId, nom] = clients[static_cast<size_t>(i) % clients.size()];
        const std::string date = dateSemee(i);
        // Each line is 2 units at 750, so three lines total 4500. The whole total is also written
        // as still due.
        const double total = 1500.0 * m_volumes.lignesParDocument;
        char numero[16];
        // Numbers count per type, not per document: the ninth document, i = 8, is the second of
        // type 0 and gets FAC-2023-000002. The count runs on when the year in the reference
        // changes.
        std::snprintf(numero, sizeof numero, "%06d", ++numeros[static_cast<size_t>(i % 8)]);
        const qint64 id = entete.entier(1, m_entrepriseId)
                              .entier(2, m_etablissementId)
                              .entier(3, clientId)
                              .texte(4, nom)
                              .texte(5, types[i % 8])
                              .texte(6, std::string(prefixes[i % 8]) + "-" + date.substr(0, 4) + "-" + numero)
                              .texte(7, date)
                              .texte(8, statuts[i % 3])
                              .reel(9, total)
                              .reel(10, total)
                              .reel(11, total)
                              .texte(12, i % 7 == 0 ? "Livraison à l’école" : "")
                              .texte(13, date)
                              .texte(14, date)
                              .executer();
        for (int l = 0; l < m_volumes.lignesParDocument; ++l)
            ligne.entier(1, id)
                .entier(2, 1 + (i + l) % qMax(1, m_volumes.produits))
                .texte(3, "Produit " + std::to_string(1 + (i + l) % qMax(1, m_volumes.produits)))
                .entier(4, l)
                .executer();
    }
}

// Builds supplier accounts on top of existing purchases: debt d takes over purchase d, then gets a
// voucher, one to three payments and, within the requested count, settlements. With no debts it
// returns at once, so neither suppliers nor settlements are seeded.
void BancDonnees::semerComptesFournisseurs(sqlite3* db) {
    const int dettes = m_volumes.dettesFournisseurs;
    if (dettes <= 0)
        return;
    // Each debt needs a purchase of its own, so a larger number stops the run instead of pointing
    // past the last purchase.
    if (dettes > m_volumes.achats) {
        std::fprintf(stderr, "bench fixture: %d supplier debts need as many purchases\n", dettes);
        std::exit(3);
    }
    // Half the names hold "ch", so that a search keeps about half the vouchers.
    Instruction fournisseur(db,
                            "INSERT INTO fournisseurs (nom, telephone, dateCreation, syncId, entrepriseId, "
                            "etablissementId) VALUES (?, ?, '2023-01-01T08:00:00.000', ?, ?, ?)");
    std::vector<std::pair<qint64, std::string>> fournisseurs;
    // At least one supplier is made whatever the volume says, so the modulo over the list below
    // never divides by zero.
    for (int f = 0; f < qMax(1, m_volumes.fournisseurs); ++f) {
        const std::string nom = (f % 2 == 0 ? "Marché central " : "Grossiste Diop ") + std::to_string(f + 1);
        fournisseurs.emplace_back(fournisseur.texte(1, nom)
                                      .texte(2, "6" + std::to_string(70'000'000 + f))
                                      .texte(3, "supplier-banc-" + std::to_string(f))
                                      .entier(4, m_entrepriseId)
                                      .entier(5, m_etablissementId)
                                      .executer(),
                                  nom);
    }
    Instruction achat(db, "UPDATE achats_groupes SET fournisseurId = ?, fournisseurNom = ?, modePaiement = "
                          "'CREDIT', resteAPayer = ? WHERE id = ?");
    Instruction dette(
        db, "INSERT INTO dettes_fournisseurs (reference, achatGroupeId, fournisseurId, fournisseurNom, "
            "achatReference, montantInitial, montantPaye, resteDu, statut, dateCreation, dateEcheance, "
            "dateDernierPaiement, utilisateurId, utilisateurNom, entrepriseId, etablissementId, createdAt, "
            "updatedAt) VALUES (?, ?, ?, ?, ?, 100000, ?, ?, 'PARTIELLE', ?, ?, ?, 1, 'Caissier du banc', ?, "
            "?, ?, ?)");
    Instruction bon(
        db, "INSERT INTO bons_achat_fournisseurs (entrepriseId, etablissementId, reference, fournisseurId, "
            "fournisseurNomHistorique, dateAchat, statutDocumentaire, etatReglement, typeOrigine, sousTotal, "
            "total, montantPaye, montantRestant, modePaiement, achatGroupeId, detteFournisseurId, "
            "utilisateurCreationId, utilisateurCreationNom, dateValidation, createdAt, updatedAt) VALUES (?, "
            "?, ?, ?, ?, ?, 'VALIDE', 'PARTIELLEMENT_PAYE', 'DIRECT', 100000, 100000, ?, ?, 'CREDIT', ?, ?, "
            "1, 'Caissier du banc', ?, ?, ?)");
    Instruction paiement(
        db,
        "INSERT INTO paiements_dettes_fournisseurs (reference, detteFournisseurId, montant, datePaiement, "
        "modePaiement, utilisateurId, utilisateurNom, entrepriseId, etablissementId, createdAt) VALUES (?, "
        "?, 1000, ?, 'ESPECES', 1, 'Caissier du banc', ?, ?, ?)");
    Instruction reglement(
        db, "INSERT INTO reglements_fournisseurs (entrepriseId, etablissementId, reference, fournisseurId, "
            "fournisseurNomHistorique, detteFournisseurId, bonAchatFournisseurId, bonAchatReference, "
            "paiementDetteId, dateReglement, montant, modePaiement, referencePaiement, statut, "
            "montantInitialDette, utilisateurCreationId, utilisateurCreationNom, dateValidation, createdAt, "
            "updatedAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1000, 'ESPECES', ?, ?, 100000, 1, 'Caissier du "
            "banc', ?, ?, ?)");
    // Purchases were inserted one after another, so the first id plus d is taken as purchase d.
    // The check above guarantees that the table has rows and the minimum is not null.
    sqlite3_stmt* premier = nullptr;
    sqlite3_prepare_v2(db, "SELECT MIN(id) FROM achats_groupes", -1, &premier, nullptr);
    sqlite3_step(premier);
    const qint64 premierAchat = sqlite3_column_int64(premier, 0);
    sqlite3_finalize(premier);

    // Shared by the loop over debts and the final loop: it numbers the settlements and also
    // measures progress towards the requested count.
    int reglements = 0;
    // What a settlement needs to know about its debt. It serves the paid settlements too, and the
    // list keeps one entry per debt for the drafts added at the end.
    struct Brouillon {
        qint64 dette, bon, fournisseur;
        std::string nom, bonReference;
    };
    std::vector<Brouillon> pourBrouillons;
    // Writes a validated settlement when given a payment id and a draft when given none. A draft
    // has no payment, an empty payment reference and no validation date. Both branches bind
    // positions 9 and 13, since the statement would otherwise keep the values of the row before.
    const auto ajouterReglement = [&](const Brouillon& b, std::optional<qint64> paiementId,
                                      const std::string& date) {
        // The number is padded to six digits and starts at 1, so the first settlement dated 2023
        // is REG-F-2023-000001. Its transfer reference uses the count before the increment and
        // reads VIR-0.
        const std::string reference =
            "REG-F-" + date.substr(0, 4) + "-" +
            QStringLiteral("%1").arg(reglements + 1, 6, 10, QLatin1Char('0')).toStdString();
        reglement.entier(1, m_entrepriseId)
            .entier(2, m_etablissementId)
            .texte(3, reference)
            .entier(4, b.fournisseur)
            .texte(5, b.nom)
            .entier(6, b.dette)
            .entier(7, b.bon)
            .texte(8, b.bonReference);
        if (paiementId)
            reglement.entier(9, *paiementId);
        else
            reglement.nul(9);
        reglement.texte(10, date).texte(11, paiementId ? "VIR-" + std::to_string(reglements) : std::string());
        reglement.texte(12, paiementId ? "VALIDE" : "BROUILLON");
        if (paiementId)
            reglement.texte(13, date);
        else
            reglement.nul(13);
        reglement.texte(14, date).texte(15, date).executer();
        ++reglements;
    };
    for (int d = 0; d < dettes; ++d) {
        const auto& [fournisseurId, nom] = fournisseurs[static_cast<size_t>(d) % fournisseurs.size()];
        const qint64 achatId = premierAchat + d;
        // Debts get 1, 2 or 3 payments of 1000 in turn. For d = 4 that is 2 payments, 2000 paid
        // and 98000 left of 100000, so the paid amount equals the sum of the payment rows and the
        // debt stays partial.
        const int paiements = 1 + d % 3;
        const double paye = 1000.0 * paiements;
        // Equal to the date semerAchats gave to purchase d.
        const std::string date = dateSemee(d * 4);
        const std::string numero = std::to_string(1'700'000'000'000'000LL + d);
        achat.entier(1, fournisseurId).texte(2, nom).reel(3, 100000).entier(4, achatId).executer();
        dette.texte(1, "DET-" + numero).entier(2, achatId).entier(3, fournisseurId).texte(4, nom);
        dette.texte(5, "ACH-" + std::to_string(1'600'000'000'000'000LL + d))
            .reel(6, paye)
            .reel(7, 100000 - paye);
        dette.texte(8, date);
        // A third of the debts fall due in 2024, a third in 2031 and a third have no due date. The
        // last case must bind null, or it would inherit the 2031 date of the debt before.
        if (d % 3 == 0)
            dette.texte(9, "2024-06-01T00:00:00.000000");
        else if (d % 3 == 1)
            dette.texte(9, "2031-06-01T00:00:00.000000");
        else
            dette.nul(9);
        // The debt id is needed by the voucher, and both ids by the settlements, which fixes the
        // order of these inserts.
        const qint64 detteId = dette.texte(10, date)
                                   .entier(11, m_entrepriseId)
                                   .entier(12, m_etablissementId)
                                   .texte(13, date)
                                   .texte(14, date)
                                   .executer();
        const std::string bonReference = "BAF-" + numero;
        const qint64 bonId = bon.entier(1, m_entrepriseId)
                                 .entier(2, m_etablissementId)
                                 .texte(3, bonReference)
                                 .entier(4, fournisseurId)
                                 .texte(5, nom)
                                 .texte(6, date)
                                 .reel(7, paye)
                                 .reel(8, 100000 - paye)
                                 .entier(9, achatId)
                                 .entier(10, detteId)
                                 .texte(11, date)
                                 .texte(12, date)
                                 .texte(13, date)
                                 .executer();
        const Brouillon b{detteId, bonId, fournisseurId, nom, bonReference};
        for (int k = 0; k < paiements; ++k) {
            const qint64 paiementId = paiement.texte(1, "PDF-" + numero + "-" + std::to_string(k))
                                          .entier(2, detteId)
                                          .texte(3, date)
                                          .entier(4, m_entrepriseId)
                                          .entier(5, m_etablissementId)
                                          .texte(6, date)
                                          .executer();
            // The limit applies to settlements only; payments go on being written so that they
            // still match the amount paid on the debt.
            if (reglements < m_volumes.reglementsFournisseurs)
                ajouterReglement(b, paiementId, date);
        }
        pourBrouillons.push_back(b);
    }
    // Fills what is missing with drafts, going round the debts. Three debts give 1 + 2 + 3 = 6
    // payments, so a request for 10 settlements adds 4 drafts, on debts 0, 1, 2 and 0. Their dates
    // start after that of the last debt. The loop ends because each call raises the counter.
    for (size_t k = 0; reglements < m_volumes.reglementsFournisseurs; ++k)
        ajouterReglement(pourBrouillons[k % pourBrouillons.size()], std::nullopt, dateSemee(dettes * 4 + k));
}

// Inserts the clients first, even when no receivable is wanted, since later seeders use them.
// Receivables then take one sale each, and payments are spread over those that are partly or fully
// paid.
void BancDonnees::semerCreances(sqlite3* db) {
    static const char* prenoms[] = {"Awa", "Moussa", "Fatou", "Jean", "Aminata", "Paul", "Mariam", "Eric"};
    static const char* noms[] = {"Diallo", "Ngo", "Mbarga", "Traoré", "Kouassi", "Eto", "Sow", "Fotso"};
    Instruction client(db, "INSERT INTO clients (nom, telephone, syncId, dateCreation, entrepriseId, "
                           "etablissementId) VALUES (?, ?, ?, '2026-01-01T08:00:00.000', ?, ?)");
    qint64 premierClient = 0;
    for (int c = 0; c < m_volumes.clients; ++c) {
        // First names change with each client and surnames after eight, so pairs repeat after 64
        // clients; the trailing number keeps the full names distinct. Client c = 9 uses index 1 in
        // both arrays and ends in 10.
        const std::string nom =
            std::string(prenoms[c % 8]) + " " + noms[(c / 8) % 8] + " " + std::to_string(c + 1);
        const qint64 id = client.texte(1, nom)
                              .texte(2, "6" + std::to_string(90'000'000 + c))
                              .texte(3, "client-banc-" + std::to_string(c))
                              .entier(4, m_entrepriseId)
                              .entier(5, m_etablissementId)
                              .executer();
        // Later ids are reached by adding an offset to this one, which relies on the clients
        // having been inserted in a row.
        if (c == 0)
            premierClient = id;
    }
    // Capped by the number of sales because receivable i points to sale premiereVente + i.
    const int creances = qMin(m_volumes.creances, m_volumes.ventes);
    if (creances <= 0 || m_volumes.clients <= 0)
        return;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT MIN(id) FROM ventes_groupes", -1, &s, nullptr);
    sqlite3_step(s);
    const qint64 premiereVente = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    Instruction creance(
        db, "INSERT INTO creances_clients (reference, venteGroupeId, clientId, montantInitial, montantPaye, "
            "resteDu, statut, dateCreation, dateEcheance, observation, utilisateurId, utilisateurNom, "
            "entrepriseId, etablissementId) VALUES (?, ?, ?, 750, ?, ?, ?, ?, ?, '', 1, 'Caissier du banc', "
            "?, ?)");
    static const char* statuts[] = {"OUVERTE", "PARTIELLE", "SOLDEE", "EN_RETARD", "ANNULEE"};
    std::vector<qint64> payees;
    for (int i = 0; i < creances; ++i) {
        const char* statut = statuts[i % 5];
        // Only the partial and settled states carry a paid amount. For i = 6 the state is
        // PARTIELLE, with 300 paid, 450 left and a due date in 2099.
        const double paye = i % 5 == 1 ? 300 : i % 5 == 2 ? 750 : 0;
        creance.texte(1, "CRE-" + std::to_string(1'600'000'000'000'000LL + i))
            .entier(2, premiereVente + i)
            .entier(3, premierClient + i % m_volumes.clients)
            .reel(4, paye)
            .reel(5, 750 - paye)
            .texte(6, statut)
            .texte(7, dateSemee(i));
        // One in five has a due date: open ones in the past, partly paid ones ahead.
        if (i % 10 == 0 || i % 10 == 6)
            creance.texte(8, i % 10 == 0 ? "2024-01-01T00:00:00.000" : "2099-01-01T00:00:00.000");
        else
            creance.nul(8);
        const qint64 id = creance.entier(9, m_entrepriseId).entier(10, m_etablissementId).executer();
        if (i % 5 == 1 || i % 5 == 2)
            payees.push_back(id);
    }
    Instruction paiement(
        db, "INSERT INTO paiements_creances (reference, creanceId, montant, modePaiement, observation, "
            "datePaiement, utilisateurId, utilisateurNom, entrepriseId, etablissementId) VALUES (?, ?, 100, "
            "'ESPECES', '', ?, 1, 'Caissier du banc', ?, ?)");
    // The test on payees also protects the modulo: a single receivable is an open one, so the list
    // can be empty even though payments were requested.
    for (int p = 0; p < m_volumes.paiementsCreances && !payees.empty(); ++p)
        paiement.texte(1, "PCR-" + std::to_string(1'600'000'000'000'000LL + p) + "-0000beef")
            .entier(2, payees[static_cast<size_t>(p) % payees.size()])
            .texte(3, dateSemee(p))
            .entier(4, m_entrepriseId)
            .entier(5, m_etablissementId)
            .executer();
}

// Adds stock movements that stand apart from the sales: sourceId is simply the counter plus one,
// and the stock before is always 100.
void BancDonnees::semerMouvements(sqlite3* db) {
    Instruction mouvement(
        db,
        "INSERT INTO mouvements_stock (produitId, produitNom, typeMouvement, sens, quantite, stockAvant, "
        "stockApres, quantiteX2, stockAvantX2, stockApresX2, dateMouvement, reference, sourceType, "
        "sourceId, motif, utilisateur, dateCreation, entrepriseId, etablissementId) VALUES (?, ?, ?, ?, 2, "
        "100, ?, 4, 200, ?, ?, ?, ?, ?, ?, 'Caissier du banc', ?, ?, ?)");
    const int produits = qMax(1, m_volumes.produits);
    for (qint64 m = 0; m < m_volumes.mouvementsStock; ++m) {
        const qint64 produit = 1 + m % produits;
        // One movement in three is an entry. Each moves 2 units, so an entry goes from 100 to 102
        // and an exit to 98, with 204 and 196 in the doubled columns. The type, direction,
        // reference, source and reason follow the same flag to stay consistent.
        const bool entree = m % 3 == 0;
        const std::string date = dateSemee(m);
        mouvement.entier(1, produit)
            .texte(2, "Produit " + std::to_string(produit))
            .texte(3, entree ? "achat" : "ajustement")
            .texte(4, entree ? "entree" : "sortie")
            .reel(5, entree ? 102 : 98)
            .entier(6, entree ? 204 : 196)
            .texte(7, date)
            .texte(8, (entree ? "ACH-" : "AJU-") + std::to_string(1'600'000'000'000'000LL + m))
            .texte(9, entree ? "achat" : "ajustement")
            .entier(10, m + 1)
            .texte(11, entree ? "Achat" : "Inventaire")
            .texte(12, date)
            .entier(13, m_entrepriseId)
            .entier(14, m_etablissementId)
            .executer();
    }
}

} // namespace zelvan::mesure
