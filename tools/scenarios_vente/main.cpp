// Test-only driver: runs named sale scenarios on a database file through the same services
// the program builds, so that the rows they leave can be read with the sqlite3 shell.
//
//   scenarios_vente <dossier>/zelvan_stock.db preparer vente-comptant vente-credit annuler-ventes
//                   fermer-caisse vente-sans-caisse
//
// "vente-comptant@VTE-1" and "vente-credit@VTE-2" record the sale under that reference (a
// retry of one cart);
// "arret-au-sync" ends the process at the next sync of the write-ahead log, as a power cut
// in the middle of a commit would ("arret-au-sync=2" at the second one); "pause-au-sync" stops
// there instead, saying "en attente au sync" on the error output, for a kill -9 at that moment.
// "reprise" prints, one a line, what the next sign-in says of the sales left in flight by a run
// that died in its commit (and removes their entries and proofs, as the sign-in does).
//   scenarios_vente <dossier>/zelvan_stock.db preparer preparer-lots vente-lots-hors-grille
//                   vente-lots-manuels annuler-ventes
//   scenarios_vente <dossier>/zelvan_stock.db preparer vente-credit ventes-client
// "ventes-client": two cash sales to the customer, the second one cancelled.
//   scenarios_vente <dossier>/zelvan_stock.db preparer vente-lignes=60
// "vente-lignes=<n>": one cash sale of n lines (one unit of n products at 1500), for reading
// the documents of a sale that runs over more than one page.
//   scenarios_vente <dossier>/zelvan_stock.db preparer document-long releve-21
// "document-long": a customer invoice of 60 lines (one at 1500.5, the others at 1500) with one
// deposit; "releve-21": an account statement of 21 lines, made as a draft since the entry
// page does not offer that type. Both for the customer of "preparer".

#include "app/application_services.h"
#include "cash/caisse_service.h"
#include "catalogue/produit.h"
#include "core/application_start.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/zelvan_exception.h"
#include "customers/document_client_service.h"
#include "customers/services_clients.h"
#include "finance/reprise_tentatives_service.h"
#include "finance/services_finance.h"
#include "platform/data_folder_lock.h"
#include "sales/ligne_panier.h"
#include "sales/vente_service.h"
#include "security/auth_session_notifier.h"
#include "stock/lot_consomme.h"
#include "stock/mode_selection_lots.h"
#include "support/session_de_test.h"
#include "support/vfs_de_panne.h"

#include "cash/services_caisse.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "sales/services_ventes.h"
#include "security/services_securite.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <functional>
#include <map>

using namespace zelvan;

namespace {

const QString uuidCaissier = QStringLiteral("scenario-caissier");
const QString nomCaissier = QStringLiteral("Awa Caissière");
const QString nomProduit = QStringLiteral("Savon de scénario");
const QString nomClient = QStringLiteral("Mme Ngo");
const QString nomProduitLots = QStringLiteral("Lait de scénario");
const QStringList tables{"ventes_groupes",       "details_ventes",    "ventes",           "mouvements_stock",
                         "details_vente_lots",   "mouvements_caisse", "creances_clients", "sync_outbox",
                         "sync_sale_aggregates", "caisses",           "produits",         "journal_audit"};

QTextStream& sortie() {
    static QTextStream flux(stdout);
    return flux;
}

class Scenarios {
public:
    explicit Scenarios(ApplicationServices& services) : m_services(services) {}

    // The cashier, the product, the customer and the open register together, or nothing: a
    // failed preparation leaves no half-made folder for the next scenario to trip on.
    void preparer() {
        const Prepares prepares = db().transaction([&](DatabaseExecutor& txn) { return preparerDans(txn); });
        std::optional<Caisse> caisse;
        try {
            connecter();
            caisse = m_services.caisse().caisse().ouvrirCaisse(QStringLiteral("Scénario"), 10000);
        } catch (...) {
            // The register runs its own transaction: what came before it is taken back by hand.
            db().transaction([&](DatabaseExecutor& txn) {
                txn.rawDelete(QStringLiteral("DELETE FROM clients WHERE id = ?"), {prepares.clientId});
                txn.rawDelete(QStringLiteral("DELETE FROM produits WHERE id = ?"), {prepares.produitId});
                if (prepares.utilisateurId)
                    txn.rawDelete(QStringLiteral("DELETE FROM utilisateurs WHERE id = ?"),
                                  {*prepares.utilisateurId});
            });
            throw;
        }
        sortie() << "caisse ouverte " << *caisse->id << " fond " << caisse->fondTheorique << Qt::endl;
    }

    // What the preparation made, so that a failure after it can take it back.
    struct Prepares {
        std::optional<qint64> utilisateurId;
        qint64 produitId = 0;
        qint64 clientId = 0;
    };

    Prepares preparerDans(DatabaseExecutor& txn) {
        Prepares prepares;
        const auto [entrepriseId, etablissementId] = m_services.core().contexte().exigerIdsAvecExecutor(txn);
        if (!txn.scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = ?"), {uuidCaissier})) {
            const qint64 roleId =
                txn.scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
            prepares.utilisateurId = txn.rawInsert(
                QStringLiteral("INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                               "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, "
                               "roleId, actif, doitChangerMotDePasse, dateCreation) VALUES (?, ?, ?, ?, "
                               "'scenario', 'scenario', 'h', 's', ?, 1, 0, ?)"),
                {uuidCaissier, entrepriseId, etablissementId, nomCaissier, roleId,
                 m_services.socle().horloge.texteLocal()});
        }
        prepares.produitId = txn.rawInsert(
            QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, "
                           "actif, entrepriseId, etablissementId) VALUES (?, 'Scénario', 600, 1500, 10, 20, "
                           "1, ?, ?)"),
            {nomProduit, entrepriseId, etablissementId});
        prepares.clientId = txn.rawInsert(
            QStringLiteral("INSERT INTO clients (nom, syncId, dateCreation, entrepriseId, etablissementId) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {nomClient, QStringLiteral("client-scenario-ngo"), m_services.socle().horloge.texteLocal(),
             entrepriseId, etablissementId});
        return prepares;
    }

    // A lot-tracked product of 10 units in two lots of 5 (twins 20, 10 and 10).
    void preparerLots() {
        const auto [entrepriseId, etablissementId] = m_services.core().contexte().exigerIdsAvecExecutor(db());
        const qint64 produitId = db().rawInsert(
            QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, "
                           "suiviLots, actif, entrepriseId, etablissementId) VALUES (?, 'Scénario', 400, "
                           "1000, 10, 20, 1, 1, ?, ?)"),
            {nomProduitLots, entrepriseId, etablissementId});
        const QString maintenant = m_services.socle().horloge.texteLocal();
        for (const QString& numero : {QStringLiteral("SCN-A"), QStringLiteral("SCN-B")}) {
            db().rawInsert(
                QStringLiteral(
                    "INSERT INTO lots (produitId, numeroLot, quantiteDisponible, quantiteDisponibleX2, "
                    "dateEntree, prixAchat, statut, dateCreation, dateModification, entrepriseId, "
                    "etablissementId) VALUES (?, ?, 5, 10, ?, 400, 'actif', ?, ?, ?, ?)"),
                {produitId, numero, maintenant, maintenant, maintenant, entrepriseId, etablissementId});
        }
        sortie() << "produit suivi par lots " << produitId << " : SCN-A 5, SCN-B 5" << Qt::endl;
    }
    void venteLotsManuels() { vendreLots(0.5, 0.5); }
    // Must be refused and leave every table and quantity as it was.
    void venteLotsHorsGrille() {
        const auto avant = comptes();
        bool refusee = false;
        try {
            vendreLots(0.3, 0.7);
        } catch (const ZelvanException& e) {
            refusee = true;
            sortie() << "refusée : " << e.message() << Qt::endl;
        }
        const bool inchangee = comptes() == avant;
        sortie() << "tables inchangées : " << (inchangee ? "oui" : "non") << Qt::endl;
        if (!refusee || !inchangee)
            throw StateError(QStringLiteral("La vente hors grille a laissé une trace."));
    }

    void venteComptant(const std::optional<QString>& reference = std::nullopt) {
        vendre(QStringLiteral("ESPECES"), std::nullopt, reference);
    }
    void venteCredit(const std::optional<QString>& reference = std::nullopt) {
        vendre(QStringLiteral("CREDIT"), clientId(), reference);
    }

    void ventesClient() {
        vendre(QStringLiteral("ESPECES"), clientId());
        const VenteGroupe seconde = vendre(QStringLiteral("ESPECES"), clientId());
        m_services.ventes().ventes().annulerVente(*seconde.id, QStringLiteral("Scénario"));
        sortie() << "annulée " << seconde.reference << Qt::endl;
    }

    // `nombre` products made for it (stock 10, 1500 each), one unit of each sold in cash. Sale
    // prices are whole FCFA, so every line reads 1 500.
    void venteLignes(int nombre) {
        if (nombre < 1 || nombre > 500)
            throw ArgumentError(QStringLiteral("Le nombre de lignes va de 1 à 500."));
        connecter();
        const auto [entrepriseId, etablissementId] = m_services.core().contexte().exigerIdsAvecExecutor(db());
        const QList<qint64> produits = db().transaction([&](DatabaseExecutor& txn) {
            QList<qint64> ids;
            for (int i = 1; i <= nombre; ++i) {
                ids << txn.rawInsert(
                    QStringLiteral(
                        "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, "
                        "venteDemiUnite, actif, entrepriseId, etablissementId) VALUES (?, "
                        "'Scénario', 900, 1500, 10, 20, 0, 1, ?, ?)"),
                    {QStringLiteral("Article de scénario %1").arg(i, 3, 10, QLatin1Char('0')), entrepriseId,
                     etablissementId});
            }
            return ids;
        });
        try {
            QList<LignePanier> panier;
            for (const qint64 id : produits) {
                const auto ligne = db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id});
                panier << LignePanier(Produit::fromMap(*ligne), QuantiteX2(2));
            }
            const VenteGroupe vente = m_services.ventes().ventes().enregistrerVenteAvecDetails(
                std::nullopt, std::nullopt, panier, QStringLiteral("ESPECES"));
            sortie() << "vente " << vente.reference << " " << *vente.id << " " << nombre << " lignes "
                     << QString::number(vente.montantTotal, 'f', 2) << Qt::endl;
        } catch (...) {
            // A refused sale leaves no products of its own behind.
            db().transaction([&](DatabaseExecutor& txn) {
                for (const qint64 id : produits)
                    txn.rawDelete(QStringLiteral("DELETE FROM produits WHERE id = ?"), {id});
            });
            throw;
        }
    }

    // A customer document of `nombre` lines for the customer of "preparer": one unit of each
    // line at 1500, the first at `premierPrix`.
    DocumentClient documentClient(TypeDocumentClient type, int nombre, double premierPrix) {
        connecter({QStringLiteral("documents_clients.voir"), QStringLiteral("documents_clients.creer")});
        BrouillonDocumentClient brouillon;
        brouillon.clientId = clientId();
        brouillon.type = type;
        for (int i = 1; i <= nombre; ++i) {
            DocumentClientLigne ligne;
            ligne.produitNomHistorique =
                QStringLiteral("Article de scénario %1").arg(i, 3, 10, QLatin1Char('0'));
            ligne.uniteHistorique = QStringLiteral("pièce");
            ligne.quantite = 1;
            ligne.prixUnitaire = i == 1 ? premierPrix : 1500;
            ligne.totalLigne = ligne.prixUnitaire;
            ligne.ordre = i;
            brouillon.lignes << ligne;
        }
        const DocumentClient document = m_services.clients().documents().creerBrouillon(brouillon);
        sortie() << "document " << document.reference << " " << *document.id << " " << nombre << " lignes "
                 << QString::number(document.total, 'f', 2) << Qt::endl;
        return document;
    }

    void documentLong() {
        const DocumentClient facture = documentClient(TypeDocumentClient::facture, 60, 1500.5);
        const PaiementDocumentClient acompte = m_services.clients().documents().enregistrerAcompte(
            *facture.id, 10000, QStringLiteral("Espèces"), QStringLiteral("Acompte de scénario"));
        sortie() << "acompte " << acompte.reference << " " << acompte.montant << Qt::endl;
    }

    void releve21() { documentClient(TypeDocumentClient::releveCompte, 21, 1500); }

    void reprise() {
        for (const QString& phrase : m_services.finance().repriseTentatives().rapporter(true))
            sortie() << phrase << Qt::endl;
    }

    void annulerVentes() {
        connecter();
        for (const auto& ligne :
             db().rawQuery(QStringLiteral("SELECT v.id, v.reference FROM ventes_groupes v WHERE "
                                          "COALESCE(v.statut, 'VALIDE') <> 'ANNULEE' AND "
                                          "EXISTS (SELECT 1 FROM details_ventes d JOIN produits p ON p.id = "
                                          "d.produitId WHERE d.venteId = v.id "
                                          "AND p.nom IN (?, ?)) ORDER BY v.id"),
                           {nomProduit, nomProduitLots})) {
            m_services.ventes().ventes().annulerVente(ligne.value(QStringLiteral("id")).toLongLong(),
                                                      QStringLiteral("Scénario"));
            sortie() << "annulée " << ligne.value(QStringLiteral("reference")).toString() << Qt::endl;
        }
    }

    void fermerCaisse() {
        connecter();
        const auto ouverte = m_services.caisse().caisse().recupererCaisseOuverte();
        if (!ouverte)
            return;
        const Caisse fermee = m_services.caisse().caisse().fermerCaisse(QString(), ouverte->fondTheorique);
        sortie() << "caisse fermée " << *fermee.id << Qt::endl;
    }

    // The sale must fail; every table keeps its row count and the stock stays.
    void venteSansCaisse() {
        const auto avant = comptes();
        bool refusee = false;
        try {
            vendre(QStringLiteral("ESPECES"), std::nullopt);
        } catch (const ZelvanException& e) {
            refusee = true;
            sortie() << "refusée : " << e.message() << Qt::endl;
        }
        const bool inchangee = comptes() == avant;
        sortie() << "tables inchangées : " << (inchangee ? "oui" : "non") << Qt::endl;
        if (!refusee || !inchangee)
            throw StateError(QStringLiteral("La vente sans caisse a laissé une trace."));
    }

private:
    // The connection of the moment: a commit that failed reopens the file.
    DatabaseConnection& db() { return *m_services.database().database(); }

    void connecter(const QStringList& permissions = {QStringLiteral("ventes.creer"),
                                                     QStringLiteral("ventes.annuler")}) {
        const auto [entrepriseId, etablissementId] = m_services.core().contexte().exigerIdsAvecExecutor(db());
        const auto utilisateur =
            db().scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = ?"), {uuidCaissier});
        if (!utilisateur)
            throw StateError(QStringLiteral("Lancer d’abord le scénario « preparer »."));
        const qint64 id = utilisateur->toLongLong();
        AuthResult session = test::sessionDeTest(entrepriseId, {etablissementId}, permissions, id);
        session.utilisateur.nomComplet = nomCaissier;
        m_services.securite().session().setValue(session);
    }
    qint64 clientId() {
        return db()
            .scalar(QStringLiteral("SELECT id FROM clients WHERE nom = ? ORDER BY id DESC LIMIT 1"),
                    {nomClient})
            ->toLongLong();
    }
    VenteGroupe vendre(const QString& mode, std::optional<qint64> client,
                       const std::optional<QString>& reference = std::nullopt) {
        connecter();
        const auto ligne = db().firstRow(
            QStringLiteral("SELECT * FROM produits WHERE nom = ? ORDER BY id DESC LIMIT 1"), {nomProduit});
        if (!ligne)
            throw StateError(QStringLiteral("Lancer d’abord le scénario « preparer »."));
        const VenteGroupe vente = m_services.ventes().ventes().enregistrerVenteAvecDetails(
            client, client ? std::optional<QString>(nomClient) : std::nullopt,
            {LignePanier(Produit::fromMap(*ligne), QuantiteX2(2))}, mode, reference);
        sortie() << "vente " << vente.reference << " " << vente.montantTotal << " " << mode << Qt::endl;
        return vente;
    }
    // One unit of the lot-tracked product, `a` taken from SCN-A and `b` from SCN-B, paid cash.
    void vendreLots(double a, double b) {
        connecter();
        const auto ligne =
            db().firstRow(QStringLiteral("SELECT * FROM produits WHERE nom = ? ORDER BY id DESC LIMIT 1"),
                          {nomProduitLots});
        if (!ligne)
            throw StateError(QStringLiteral("Lancer d’abord le scénario « preparer-lots »."));
        const Produit produit = Produit::fromMap(*ligne);
        const auto lot = [&](const QString& numero) {
            return db()
                .scalar(QStringLiteral("SELECT id FROM lots WHERE produitId = ? AND numeroLot = ?"),
                        {*produit.id, numero})
                ->toLongLong();
        };
        const LignePanier panier(produit, QuantiteX2(2), ModeSelectionLots::manuel,
                                 {LotConsomme{lot(QStringLiteral("SCN-A")), a, QStringLiteral("SCN-A"), {}},
                                  LotConsomme{lot(QStringLiteral("SCN-B")), b, QStringLiteral("SCN-B"), {}}});
        const VenteGroupe vente = m_services.ventes().ventes().enregistrerVenteAvecDetails(
            std::nullopt, std::nullopt, {panier}, QStringLiteral("ESPECES"));
        sortie() << "vente " << vente.reference << " " << vente.montantTotal << " lots " << a << " + " << b
                 << Qt::endl;
    }
    std::map<QString, qint64> comptes() {
        std::map<QString, qint64> c;
        for (const auto& table : tables)
            c[table] = db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))->toLongLong();
        c[QStringLiteral("stock")] =
            db().scalar(QStringLiteral("SELECT COALESCE(SUM(stockX2), 0) FROM produits"))->toLongLong();
        c[QStringLiteral("lots")] =
            db().scalar(QStringLiteral("SELECT COALESCE(SUM(quantiteDisponibleX2), 0) FROM lots"))
                ->toLongLong();
        return c;
    }

    ApplicationServices& m_services;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() < 2 || QFileInfo(arguments.first()).fileName() != DatabaseHelper::nomFichier()) {
        QTextStream(stderr)
            << "usage: scenarios_vente <dossier>/" << DatabaseHelper::nomFichier()
            << " preparer|vente-comptant|vente-credit|ventes-client|annuler-ventes|fermer-caisse|"
               "vente-sans-caisse|"
               "preparer-lots|vente-lots-manuels|vente-lots-hors-grille|vente-lignes=<n>|document-long|"
               "releve-21..."
            << Qt::endl;
        return 2;
    }
    // The program's own lock: a scenario run on a folder the program has open would mix two
    // processes' sessions.
    std::unique_ptr<DataFolderLock> verrou;
    try {
        verrou = ApplicationStart::verrouillerDossierDonnees(QFileInfo(arguments.first()).absolutePath());
    } catch (const ZelvanException& e) {
        QTextStream(stderr) << e.message() << Qt::endl;
        return 1;
    }
    // Installed before anything opens the file, so that every connection goes through it.
    test::VfsDePanne disque;
    ApplicationServices::Options options;
    options.emplacement.applicationSupportFolder = QFileInfo(arguments.first()).absolutePath();
    options.emplacement.defaultFolder = options.emplacement.applicationSupportFolder;
    options.emplacement.appData = std::optional<QString>{};
    ApplicationServices services(std::move(options));
    Scenarios scenarios(services);
    const std::map<QString, std::function<void()>> actions{
        {QStringLiteral("preparer"), [&] { scenarios.preparer(); }},
        {QStringLiteral("vente-comptant"), [&] { scenarios.venteComptant(); }},
        {QStringLiteral("vente-credit"), [&] { scenarios.venteCredit(); }},
        {QStringLiteral("ventes-client"), [&] { scenarios.ventesClient(); }},
        {QStringLiteral("annuler-ventes"), [&] { scenarios.annulerVentes(); }},
        {QStringLiteral("fermer-caisse"), [&] { scenarios.fermerCaisse(); }},
        {QStringLiteral("vente-sans-caisse"), [&] { scenarios.venteSansCaisse(); }},
        {QStringLiteral("preparer-lots"), [&] { scenarios.preparerLots(); }},
        {QStringLiteral("vente-lots-manuels"), [&] { scenarios.venteLotsManuels(); }},
        {QStringLiteral("vente-lots-hors-grille"), [&] { scenarios.venteLotsHorsGrille(); }},
        {QStringLiteral("document-long"), [&] { scenarios.documentLong(); }},
        {QStringLiteral("releve-21"), [&] { scenarios.releve21(); }},
        {QStringLiteral("reprise"), [&] { scenarios.reprise(); }},
    };
    for (const QString& nom : arguments.mid(1)) {
        if (nom == QLatin1String("pause-au-sync") || nom.startsWith(QLatin1String("pause-au-sync="))) {
            disque.attendreAuSyncJournal(
                nom.contains(QLatin1Char('=')) ? nom.section(QLatin1Char('='), 1).toInt() : 1);
            continue;
        }
        if (nom == QLatin1String("arret-au-sync") || nom.startsWith(QLatin1String("arret-au-sync="))) {
            disque.mourirAuSyncJournal(
                nom.contains(QLatin1Char('=')) ? nom.section(QLatin1Char('='), 1).toInt() : 1);
            continue;
        }
        if (nom.startsWith(QLatin1String("vente-lignes="))) {
            try {
                bool nombre = false;
                const int lignes = nom.section(QLatin1Char('='), 1).toInt(&nombre);
                if (!nombre)
                    throw ArgumentError(QStringLiteral("Nombre de lignes illisible."));
                scenarios.venteLignes(lignes);
            } catch (const ZelvanException& e) {
                QTextStream(stderr) << nom << " : " << e.message() << Qt::endl;
                return 1;
            }
            continue;
        }
        if (nom.startsWith(QLatin1String("vente-comptant@")) ||
            nom.startsWith(QLatin1String("vente-credit@"))) {
            try {
                const QString reference = nom.section(QLatin1Char('@'), 1);
                if (nom.startsWith(QLatin1String("vente-credit@")))
                    scenarios.venteCredit(reference);
                else
                    scenarios.venteComptant(reference);
            } catch (const ZelvanException& e) {
                QTextStream(stderr) << nom << " : " << e.message() << Qt::endl;
                return 1;
            }
            continue;
        }
        const auto action = actions.find(nom);
        if (action == actions.end()) {
            QTextStream(stderr) << "scénario inconnu : " << nom << Qt::endl;
            return 2;
        }
        try {
            action->second();
        } catch (const ZelvanException& e) {
            QTextStream(stderr) << nom << " : " << e.message() << Qt::endl;
            return 1;
        }
    }
    return 0;
}
