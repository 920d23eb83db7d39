// Test-only driver: runs named purchase scenarios on a database file through the same
// services the program builds, signed in as the shop's manager, so that the rows they leave
// can be read with the sqlite3 shell and the pages opened on the same file.
//
//   scenarios_achat <dossier>/zelvan_stock.db preparer achat-sans-caisse ouvrir-caisse achat-comptant
//                   achat-credit

#include "app/application_services.h"
#include "cash/caisse_service.h"
#include "cash/services_caisse.h"
#include "catalogue/produit.h"
#include "catalogue/produit_service.h"
#include "catalogue/services_catalogue.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permissions_application.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "core/zelvan_exception.h"
#include "purchasing/achat_service.h"
#include "purchasing/fournisseur_service.h"
#include "purchasing/services_achats.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "stock/lot.h"
#include "stock/lot_service.h"
#include "stock/services_stock.h"
#include "support/session_de_test.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <functional>
#include <map>

using namespace zelvan;

namespace {

// preparer() looks the user up by this value before inserting, so a second run on the same file
// keeps the same row, and connecter() finds the user's id by it.
const QString uuidGerant = QStringLiteral("scenario-gerant");
const QString nomGerant = QStringLiteral("Paul Gérant");
const QString nomFournisseur = QStringLiteral("Grossiste Central");
const QString nomP = QStringLiteral("Riz de scénario P");
const QString nomR = QStringLiteral("Lait de scénario R");
const QString nomAutre = QStringLiteral("Sucre de scénario");
// comptes() takes a row count of these tables before and after a purchase that must fail. The
// names are pasted into the SQL text, since a table name cannot be bound as a parameter, so only
// fixed identifiers belong here.
const QStringList tables{"achats_groupes",   "details_achats", "achats",
                         "mouvements_stock", "lots",           "mouvements_caisse",
                         "caisses",          "sync_outbox",    "sync_sale_aggregates",
                         "produits",         "journal_audit"};

QTextStream& sortie() {
    static QTextStream flux(stdout);
    return flux;
}

// Holds the scenarios and the two references they share. Direct SQL serves to write the manager
// and the synchronisation mode and to read rows back; suppliers, products, lots, the register and
// purchases go through the services. Each scenario signs in by itself, so it can be the first of a
// run, but the purchases and the register need a file on which preparer() has already run.
class Scenarios {
public:
    explicit Scenarios(ApplicationServices& services)
        : m_services(services), m_db(*services.database().database()) {}

    // The order matters: the user row comes before connecter(), which reads its id, and the
    // sign-in comes before the first service call, so the services run as the manager. On a second
    // run the user is kept and the setting replaced, while the supplier, products and lot are
    // submitted again; the lookups by name then take the highest id.
    void preparer() {
        const auto [entrepriseId, etablissementId] = m_services.core().contexte().exigerIdsAvecExecutor(m_db);
        if (!m_db.scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = ?"), {uuidGerant})) {
            // The role may belong to the enterprise or be shared, with a null entrepriseId. When
            // both exist, the lowest id wins.
            const auto role =
                m_db.scalar(QStringLiteral("SELECT id FROM roles WHERE code = 'gerant' AND "
                                           "(entrepriseId = ? OR entrepriseId IS NULL) ORDER BY id "
                                           "LIMIT 1"),
                            {entrepriseId});
            if (!role)
                throw StateError(QStringLiteral("Le rôle gérant est introuvable."));
            m_db.rawInsert(
                QStringLiteral("INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                               "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, "
                               "roleId, actif, doitChangerMotDePasse, dateCreation) VALUES (?, ?, ?, ?, "
                               "'gerant-scenario', 'gerant-scenario', 'h', 's', ?, 1, 0, ?)"),
                {uuidGerant, entrepriseId, etablissementId, nomGerant, role->toLongLong(),
                 m_services.socle().horloge.texteLocal()});
        }
        // Purchases travel: the device is in hybrid mode, so the outbox captures them.
        m_db.execute(
            QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, "
                           "'hybride', ?)"),
            {QStringLiteral("synchronisation.mode.%1.%2").arg(entrepriseId).arg(etablissementId),
             m_services.socle().horloge.texteLocal()});
        connecter();
        Fournisseur f;
        f.nom = nomFournisseur;
        f.telephone = QStringLiteral("699 00 11 22");
        m_services.achats().fournisseurs().ajouterFournisseur(f);
        // Every stock comes in through the journal: P's initial stock, R's lot.
        produit(nomP, 100, 10, false);
        produit(nomAutre, 80, 0, false);
        // Only this product is kept, because the lot below needs the id that the service's
        // returned copy carries.
        const Produit r = produit(nomR, 300, 0, true);
        Lot lot;
        lot.produitId = *r.id;
        lot.numeroLot = QStringLiteral("L-01");
        lot.quantiteDisponible = 3;
        lot.prixAchat = 300;
        lot.dateEntree = m_services.socle().horloge.maintenant();
        // Counted from the program's clock rather than written as a date, so the lot has 180 days
        // left whenever the file is prepared.
        lot.datePeremption = m_services.socle().horloge.maintenant().addDays(180);
        m_services.stock().lots().ajouterLot(lot);
        sortie() << "préparé : " << nomFournisseur << ", " << nomP << ", " << nomAutre << ", " << nomR
                 << Qt::endl;
    }

    // Belongs after achat-sans-caisse and before achat-comptant on the command line: the first
    // counts on no register being open, the second on an open one.
    void ouvrirCaisse() {
        connecter();
        const Caisse caisse =
            m_services.caisse().caisse().ouvrirCaisse(QStringLiteral("Scénario d’achat"), 5000);
        sortie() << "caisse ouverte " << *caisse.id << " fond " << caisse.fondTheorique << Qt::endl;
    }

    // Unlike the two scenarios below, this one must succeed: an exception from the service is not
    // caught here and reaches main(), which ends the run.
    void achatComptant() {
        const AchatGroupe achat = acheter(QStringLiteral("ESPECES"));
        sortie() << "achat " << achat.reference << " " << achat.montantTotal << Qt::endl;
    }

    // Both must fail and leave every table as it was: a cash purchase with no register open,
    // and a purchase on credit that names no supplier to owe.
    void achatSansCaisse() { refuse(QStringLiteral("ESPECES")); }
    void achatCredit() { refuse(QStringLiteral("CREDIT"), false); }

private:
    // Builds the session in memory, with no password step. The rights come from the program's
    // definition of the "gerant" role, while the user id comes from the database, so the manager's
    // row must already be there.
    void connecter() {
        const auto [entrepriseId, etablissementId] = m_services.core().contexte().exigerIdsAvecExecutor(m_db);
        const qint64 id =
            m_db.scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = ?"), {uuidGerant})
                ->toLongLong();
        AuthResult session = test::sessionDeTest(
            entrepriseId, {etablissementId},
            PermissionsApplication::definition(QStringLiteral("gerant"))->permissions, id);
        // The name and the role are filled in before setValue() publishes the session, so no
        // service sees it without them.
        session.utilisateur.nomComplet = nomGerant;
        session.role.code = QStringLiteral("gerant");
        session.role.nom = QStringLiteral("Gérant");
        m_services.securite().session().setValue(session);
    }
    // The sale price is twice the purchase price: 100 gives 200, 80 gives 160 and 300 gives 600.
    // The caller gets the product as the service returns it, not the local one that was filled in.
    Produit produit(const QString& nom, double prixAchat, double stock, bool suiviLots) {
        Produit p;
        p.nom = nom;
        p.categorie = QStringLiteral("Scénario");
        p.prixAchat = prixAchat;
        p.prixVente = prixAchat * 2;
        p.stock = stock;
        p.suiviLots = suiviLots;
        p.unite = QStringLiteral("unité");
        return m_services.catalogue().produits().ajouterProduit(p);
    }
    // Reads the product afresh for each purchase, so the basket starts from the stock and price as
    // the previous scenario left them. With several products of the same name, the highest id is
    // the one last prepared.
    Produit lire(const QString& nom) {
        const auto ligne = m_db.firstRow(
            QStringLiteral("SELECT * FROM produits WHERE nom = ? ORDER BY id DESC LIMIT 1"), {nom});
        if (!ligne)
            throw StateError(QStringLiteral("Lancer d’abord le scénario « preparer »."));
        return Produit::fromMap(*ligne);
    }
    // The basket is the same for the accepted and the refused purchases; only the payment mode and
    // the supplier vary, so a refusal comes from those or from the state of the register. Its
    // three lines cover a product with stock, one without and one followed by lots.
    AchatGroupe acheter(const QString& mode, bool avecFournisseur = true) {
        connecter();
        // The supplier's id and name go together: without a supplier, both are passed as absent.
        const std::optional<qint64> fournisseurId =
            avecFournisseur
                ? std::optional<qint64>(
                      m_db.scalar(QStringLiteral(
                                      "SELECT id FROM fournisseurs WHERE nom = ? ORDER BY id DESC LIMIT 1"),
                                  {nomFournisseur})
                          ->toLongLong())
                : std::nullopt;
        LignePanierAchat::Options lot;
        // The same number as the lot written by preparer(), but in lower case and with a trailing
        // space, so that the purchase has to deal with a number typed carelessly.
        lot.numeroLot = QStringLiteral("l-01 ");
        const QList<LignePanierAchat> panier{LignePanierAchat::creer(lire(nomP), 10.0, 200),
                                             LignePanierAchat::creer(lire(nomAutre), 2.0, 100),
                                             LignePanierAchat::creer(lire(nomR), 2.0, 50, lot)};
        return m_services.achats().achats().enregistrerAchatAvecDetails(
            fournisseurId, avecFournisseur ? std::optional<QString>(nomFournisseur) : std::nullopt, panier,
            mode);
    }
    void refuse(const QString& mode, bool avecFournisseur = true) {
        const auto avant = comptes();
        // Inside this body the name means the flag, which hides the method of the same name.
        bool refuse = false;
        try {
            acheter(mode, avecFournisseur);
        } catch (const ZelvanException& e) {
            refuse = true;
            sortie() << "refusé : " << e.message() << Qt::endl;
        }
        const bool inchange = comptes() == avant;
        sortie() << "tables inchangées : " << (inchange ? "oui" : "non") << Qt::endl;
        // Both conditions count: a purchase that went through is as much a failure of the scenario
        // as a refusal that changed something.
        if (!refuse || !inchange)
            throw StateError(QStringLiteral("L’achat refusé a laissé une trace."));
    }
    std::map<QString, QString> comptes() {
        std::map<QString, QString> c;
        for (const auto& table : tables)
            c[table] = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))->toString();
        // A row count does not move when a row is updated in place, so the sums are compared too.
        // Purchase prices of 100, 80 and 300 add up to 480; replacing the 100 by 200 would make
        // 580. SUM over an empty table is NULL, which would turn the whole joined text into NULL;
        // COALESCE makes it 0/0.
        c[QStringLiteral("stock")] =
            m_db.scalar(QStringLiteral(
                            "SELECT COALESCE(SUM(stockX2), 0) || '/' || COALESCE(SUM(prixAchat), 0) FROM "
                            "produits"))
                ->toString();
        c[QStringLiteral("lots")] =
            m_db.scalar(QStringLiteral("SELECT COALESCE(SUM(quantiteDisponibleX2), 0) FROM lots"))
                ->toString();
        return c;
    }

    ApplicationServices& m_services;
    DatabaseConnection& m_db;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    // The size is tested first, so first() is not called on an empty list. The file name must
    // match because only the folder is handed to the services below.
    if (arguments.size() < 2 || QFileInfo(arguments.first()).fileName() != DatabaseHelper::nomFichier()) {
        QTextStream(stderr) << "usage: scenarios_achat <dossier>/" << DatabaseHelper::nomFichier()
                            << " preparer|achat-sans-caisse|ouvrir-caisse|achat-comptant|achat-credit..."
                            << Qt::endl;
        return 2;
    }
    ApplicationServices::Options options;
    options.emplacement.applicationSupportFolder = QFileInfo(arguments.first()).absolutePath();
    options.emplacement.defaultFolder = options.emplacement.applicationSupportFolder;
    options.emplacement.appData = std::optional<QString>{};
    ApplicationServices services(std::move(options));
    Scenarios scenarios(services);
    const std::map<QString, std::function<void()>> actions{
        {QStringLiteral("preparer"), [&] { scenarios.preparer(); }},
        {QStringLiteral("achat-sans-caisse"), [&] { scenarios.achatSansCaisse(); }},
        {QStringLiteral("ouvrir-caisse"), [&] { scenarios.ouvrirCaisse(); }},
        {QStringLiteral("achat-comptant"), [&] { scenarios.achatComptant(); }},
        {QStringLiteral("achat-credit"), [&] { scenarios.achatCredit(); }},
    };
    // The scenarios run in the order typed, on the same services, so each starts from what the
    // earlier ones wrote. Names are checked one at a time: an unknown one ends the run with 2
    // after those before it have already run. A scenario that fails ends it with 1, since the next
    // ones may build on it.
    for (const QString& nom : arguments.mid(1)) {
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
