// Test-only driver: runs named inventory scenarios on a database file through the same
// services the program builds, signed in as the shop's manager in hybrid mode, so that the
// rows they leave can be read with the sqlite3 shell and the inventory pages opened on the
// same file.
//
//   scenarios_inventaire <dossier>/zelvan_stock.db preparer brouillon compter-tout vente
//                        valider-obsolete retirer-ajouter valider-zero
//   scenarios_inventaire <dossier>/zelvan_stock.db preparer brouillon-vide
//   scenarios_inventaire <dossier>/zelvan_stock.db revue <id> rapport <id> <fichier.pdf>

#include "app/application_services.h"
#include "cash/caisse_service.h"
#include "cash/services_caisse.h"
#include "catalogue/produit.h"
#include "catalogue/produit_service.h"
#include "catalogue/quantite_x2.h"
#include "catalogue/services_catalogue.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permissions_application.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "core/zelvan_exception.h"
#include "inventory/cloture_inventaire_service.h"
#include "inventory/inventaire_cloture_actions_service.h"
#include "inventory/inventaire_service.h"
#include "inventory/services_documents_inventaire.h"
#include "inventory/services_inventaire.h"
#include "sales/ligne_panier.h"
#include "sales/services_ventes.h"
#include "sales/vente_service.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "stock/lot.h"
#include "stock/lot_service.h"
#include "stock/services_stock.h"
#include "support/session_de_test.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <functional>
#include <map>

using namespace zelvan;

namespace {

// Ties preparer() to connecter(): the first inserts the manager under this value, the second finds
// the account by it in later runs.
const QString uuidGerant = QStringLiteral("scenario-inventaire-gerant");
const QString nomGerant = QStringLiteral("Paul Gérant");
// lire() finds the products by these names, and ligne() matches them against the name stored on
// the inventory line, so the same constants must serve for creating and for looking up.
const QString nomA = QStringLiteral("Savon de scénario A");
const QString nomB = QStringLiteral("Tissu de scénario B");
const QString nomC = QStringLiteral("Lait de scénario C");
// comptes() counts the rows of these tables, and adds sums and statuses for changes that leave the
// number of rows alone.
const QStringList tables{"inventaires", "details_inventaire", "details_inventaire_lots", "mouvements_stock",
                         "lots",        "sync_outbox",        "sync_sale_aggregates",    "journal_audit"};

// Shared by all the scenarios and flushed at the end of each message, which keeps the progress
// lines ahead of an error sent to stderr.
QTextStream& sortie() {
    static QTextStream flux(stdout);
    return flux;
}

// Scenarios hand their work on through the database alone: the current draft and its lines are
// looked up again at each use, so the steps may be spread over several runs, provided their order
// is kept.
class Scenarios {
public:
    explicit Scenarios(ApplicationServices& services)
        : m_services(services), m_db(*services.database().database()),
          m_inventaires(services.inventaire().inventaires()) {}

    // The manager, hybrid mode, an open register and the three products: A (4), B (10, by
    // halves), C (tracked by lots: 3 expiring on 1 June, 5 on 2 June).
    void preparer() {
        // The enterprise and shop ids are needed three times: for the manager's row, for the
        // search of the role and for the key of the synchronisation setting.
        const auto [entrepriseId, etablissementId] = m_services.core().contexte().exigerIdsAvecExecutor(m_db);
        // On a file prepared before, the existing manager is kept and only the steps after this
        // block run again.
        if (!m_db.scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = ?"), {uuidGerant})) {
            // A role of this enterprise and a shared one (entrepriseId NULL) both qualify;
            // ordering by id makes the choice repeatable.
            const auto role =
                m_db.scalar(QStringLiteral("SELECT id FROM roles WHERE code = 'gerant' AND "
                                           "(entrepriseId = ? OR entrepriseId IS NULL) ORDER BY id LIMIT 1"),
                            {entrepriseId});
            if (!role)
                throw StateError(QStringLiteral("Le rôle gérant est introuvable."));
            m_db.rawInsert(
                QStringLiteral("INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                               "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, "
                               "roleId, actif, doitChangerMotDePasse, dateCreation) VALUES (?, ?, ?, ?, "
                               "'gerant-inventaire', 'gerant-inventaire', 'h', 's', ?, 1, 0, ?)"),
                {uuidGerant, entrepriseId, etablissementId, nomGerant, role->toLongLong(),
                 m_services.socle().horloge.texteLocal()});
        }
        // The key carries both ids: enterprise 1 and shop 2 give "synchronisation.mode.1.2". It is
        // written before the products and lots, so they are created with the device already in
        // hybrid mode.
        m_db.execute(
            QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, "
                           "'hybride', ?)"),
            {QStringLiteral("synchronisation.mode.%1.%2").arg(entrepriseId).arg(etablissementId),
             m_services.socle().horloge.texteLocal()});
        // Has to follow the insertion of the user, which it reads, and precede the service calls
        // below, which run under its session.
        connecter();
        // Stays open after this step, ready for the cash sale made by vente().
        m_services.caisse().caisse().ouvrirCaisse(QStringLiteral("Scénario d’inventaire"), 10000);
        produit(nomA, 4, false, false);
        produit(nomB, 10, true, false);
        // C starts with a stock of 0 because its 8 units come from the two lots below, which need
        // the id returned here.
        const Produit c = produit(nomC, 0, false, true);
        // Next year, so that the lots have not expired whenever the driver is run: in 2025 they
        // get 1 and 2 June 2026.
        const int annee = m_services.socle().horloge.aujourdhui().year() + 1;
        // The two lots differ in quantity and expire one day apart, which makes it possible to
        // tell in the rows which of them a correction touched.
        for (const auto& [numero, quantite, jour] : {std::tuple{"C-1", 3.0, 1}, std::tuple{"C-2", 5.0, 2}}) {
            Lot lot;
            lot.produitId = *c.id;
            lot.numeroLot = QString::fromLatin1(numero);
            lot.quantiteDisponible = quantite;
            lot.prixAchat = 300;
            lot.dateEntree = m_services.socle().horloge.maintenant();
            lot.datePeremption = QDateTime(QDate(annee, 6, jour), QTime(0, 0), Qt::LocalTime);
            m_services.stock().lots().ajouterLot(lot);
        }
        sortie() << "préparé : " << nomA << ", " << nomB << ", " << nomC << Qt::endl;
        // The code a scan of B reads, for the walks that count by scan.
        sortie() << "code de " << nomB << " : " << lire(nomB).codeBarres << Qt::endl;
    }

    void brouillon() {
        connecter();
        const Inventaire inventaire = m_inventaires.creerInventaire(QStringLiteral("Inventaire de scénario"));
        // Each product is read from the database just before it is added, so the draft starts from
        // the stock of that moment. The later sale of B relies on this to make its line out of
        // date.
        for (const QString& nom : {nomA, nomB, nomC})
            m_inventaires.ajouterProduit(*inventaire.id, lire(nom));
        sortie() << "brouillon " << inventaire.reference << Qt::endl;
    }

    // A draft with no line, to be counted by scan from the counting page.
    void brouillonVide() {
        // The new draft has the highest id, so brouillonCourant() will return it from now on,
        // ahead of an older draft that has lines.
        connecter();
        const Inventaire inventaire = m_inventaires.creerInventaire(QStringLiteral("Comptage par scan"));
        sortie() << "brouillon vide " << inventaire.reference << Qt::endl;
    }

    // B at 12.5 and C at 6; A left uncounted.
    void compterTout() {
        connecter();
        // B had 10 in stock, so 12.5 is an excess of 2.5; the half is possible because B is sold
        // by half units.
        m_inventaires.modifierComptage(ligne(nomB), 12.5);
        // C holds 3 + 5 = 8 in its lots, so a count of 6 leaves 2 missing.
        m_inventaires.modifierComptage(ligne(nomC), 6);
        sortie() << "compté : " << nomB << " 12.5, " << nomC << " 6" << Qt::endl;
    }

    // Meant to run between the counting and validerObsolete(): it changes B's stock while the
    // draft still holds the earlier figure.
    void vente() {
        connecter();
        // The quantity is given in halves, so QuantiteX2(2) is one unit: B goes from 10 to 9.
        const VenteGroupe v = m_services.ventes().ventes().enregistrerVenteAvecDetails(
            std::nullopt, std::nullopt, {LignePanier(lire(nomB), QuantiteX2(2))}, QStringLiteral("ESPECES"));
        sortie() << "vente " << v.reference << " : 1 " << nomB << Qt::endl;
    }

    // Must fail on B's stale reference and leave every table as it was.
    void validerObsolete() {
        connecter();
        // Taken before the attempt, so that a refusal which had already written something would
        // show in the comparison.
        const auto avant = comptes();
        bool refuse = false;
        try {
            // Uses the same strategy for uncounted products as validerZero(), so A, which has no
            // count, is treated alike in the refused and the accepted validation.
            m_inventaires.validerInventaire(brouillonCourant(), QString(),
                                            StrategieProduitsNonComptes::considererZero);
        } catch (const ZelvanException& e) {
            refuse = true;
            sortie() << "refusé : " << e.message() << Qt::endl;
        }
        const bool inchange = comptes() == avant;
        sortie() << "tables inchangées : " << (inchange ? "oui" : "non") << Qt::endl;
        // Fails both when the validation was accepted and when it was refused but left the totals
        // changed.
        if (!refuse || !inchange)
            throw StateError(QStringLiteral("La validation obsolète a laissé une trace."));
    }

    void retirerAjouter() {
        connecter();
        // Read once and used for both the removal and the addition, so B returns to the very draft
        // it left.
        const qint64 inventaireId = brouillonCourant();
        // Removing the line discards its count with its old reference; adding B again below reads
        // the stock after the sale, 9 instead of 10.
        m_inventaires.supprimerProduit(ligne(nomB), inventaireId);
        m_inventaires.ajouterProduit(inventaireId, lire(nomB));
        // ligne() is called again because the line added above is a new row with its own id.
        // Against a stock of 9, the count of 12.5 is now an excess of 3.5.
        m_inventaires.modifierComptage(ligne(nomB), 12.5);
        sortie() << "retiré, ajouté et compté : " << nomB << " 12.5" << Qt::endl;
    }

    // Accepted only after retirerAjouter() has renewed B's line. A is still uncounted, so it is
    // the strategy passed here that settles its 4 units.
    void validerZero() {
        connecter();
        const qint64 inventaireId = brouillonCourant();
        m_inventaires.validerInventaire(inventaireId, QStringLiteral("Fin du scénario"),
                                        StrategieProduitsNonComptes::considererZero);
        sortie() << "validé " << inventaireId << Qt::endl;
    }

    // The review of a draft as the closing page reads it: its counts, then one anomaly code
    // a line, in the order found, with its gravity.
    void revue(qint64 inventaireId) {
        connecter();
        // Takes the id from the command line and not from brouillonCourant(), so an older draft
        // can be reviewed too.
        const ClotureInventaire c = m_services.inventaire().clotures().preparerCloture(inventaireId);
        sortie() << "revue " << c.reference << " : lignes " << c.totalLignes << ", comptées "
                 << c.lignesComptees << ", non comptées " << c.lignesNonComptees << ", conformes "
                 << c.conformes << ", excédents " << c.excedents << ", manquants " << c.manquants << Qt::endl;
        for (const AnomalieClotureInventaire& a : c.anomalies)
            sortie() << "anomalie " << a.code << " " << (a.estBloquante() ? "bloquante" : "avertissement")
                     << " : " << a.message << Qt::endl;
    }

    // The closing report of the draft's current review, written to `fichier`.
    void rapport(qint64 inventaireId, const QString& fichier) {
        connecter();
        // Prepared afresh rather than kept from revue(), so the report reflects the draft as it
        // stands when it is asked for.
        const ClotureInventaire c = m_services.inventaire().clotures().preparerCloture(inventaireId);
        const RapportClotureInventaire r = m_services.documentsInventaire().actionsClotures().preparer(
            c, QString(), StrategieProduitsNonComptes::considererZero);
        QFile f(fichier);
        // A short write is an error too: write() returns how many bytes it took, or -1, and either
        // differs from the size.
        if (!f.open(QIODevice::WriteOnly) || f.write(r.bytes) != r.bytes.size())
            throw StateError(QStringLiteral("Le fichier ne peut pas être écrit : ") + fichier);
        sortie() << "rapport " << r.nomFichier << " écrit dans " << fichier << Qt::endl;
    }

private:
    // Replaces the session with one for the prepared manager. Unlike a real sign-in it reads no
    // password; the rights are those of the role's definition, with nothing added.
    void connecter() {
        const auto [entrepriseId, etablissementId] = m_services.core().contexte().exigerIdsAvecExecutor(m_db);
        const auto id =
            m_db.scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = ?"), {uuidGerant});
        if (!id)
            throw StateError(QStringLiteral("Lancer d’abord le scénario « preparer »."));
        AuthResult session = test::sessionDeTest(
            entrepriseId, {etablissementId},
            PermissionsApplication::definition(QStringLiteral("gerant"))->permissions, id->toLongLong());
        session.utilisateur.nomComplet = nomGerant;
        session.role.code = QStringLiteral("gerant");
        session.role.nom = QStringLiteral("Gérant");
        m_services.securite().session().setValue(session);
    }
    // Returns what the service gives back and not the local object, because preparer() needs the
    // id assigned to C.
    Produit produit(const QString& nom, double stock, bool demiUnite, bool suiviLots) {
        Produit p;
        p.nom = nom;
        p.categorie = QStringLiteral("Scénario");
        p.prixAchat = 100;
        p.prixVente = 200;
        p.stock = stock;
        p.venteDemiUnite = demiUnite;
        p.suiviLots = suiviLots;
        p.unite = QStringLiteral("unité");
        return m_services.catalogue().produits().ajouterProduit(p);
    }
    // Reads the whole row anew at each call, so the stock is the current one. If several products
    // bear the name, the newest is used.
    Produit lire(const QString& nom) {
        const auto l = m_db.firstRow(
            QStringLiteral("SELECT * FROM produits WHERE nom = ? ORDER BY id DESC LIMIT 1"), {nom});
        if (!l)
            throw StateError(QStringLiteral("Lancer d’abord le scénario « preparer »."));
        return Produit::fromMap(*l);
    }
    // The newest inventory still in draft whose reference begins with "INV-". Validated ones are
    // left out, so once a draft is closed an older one may become the current one.
    qint64 brouillonCourant() {
        const auto id =
            m_db.scalar(QStringLiteral("SELECT id FROM inventaires WHERE statut = 'brouillon' AND "
                                       "reference LIKE 'INV-%' ORDER BY id DESC LIMIT 1"));
        if (!id)
            throw StateError(QStringLiteral("Lancer d’abord le scénario « brouillon »."));
        return id->toLongLong();
    }
    // Searches the current draft only, so the same product in another inventory is not touched.
    // The id must not be kept across a removal, since an added line is a new row.
    qint64 ligne(const QString& nom) {
        const auto id =
            m_db.scalar(QStringLiteral("SELECT id FROM details_inventaire WHERE inventaireId = ? AND "
                                       "produitNom = ?"),
                        {brouillonCourant(), nom});
        if (!id)
            throw StateError(QStringLiteral("Le produit n’est pas dans le brouillon : ") + nom);
        return id->toLongLong();
    }
    // Sums up the state as text values in a map, which lets validerObsolete() compare before and
    // after with a plain ==.
    std::map<QString, QString> comptes() {
        std::map<QString, QString> c;
        for (const auto& table : tables)
            c[table] = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))->toString();
        // Quantities are stored in halves, so A's 4 units count as 8 and B's 10 as 20. COALESCE
        // turns the NULL that SUM gives on an empty table into 0.
        c[QStringLiteral("stock")] =
            m_db.scalar(QStringLiteral("SELECT COALESCE(SUM(stockX2), 0) FROM produits"))->toString();
        // Follows the lots in halves as well: lots of 3 and 5 units give 6 + 10 = 16.
        c[QStringLiteral("lots")] =
            m_db.scalar(QStringLiteral("SELECT COALESCE(SUM(quantiteDisponibleX2), 0) FROM lots"))
                ->toString();
        // Joins the statuses of all the inventories, so a draft that became validated shows even
        // though no row was added.
        c[QStringLiteral("statuts")] =
            m_db.scalar(QStringLiteral("SELECT group_concat(statut) FROM inventaires"))->toString();
        return c;
    }

    ApplicationServices& m_services;
    DatabaseConnection& m_db;
    // Belongs to the services, like the connection above; main() declares them before this object,
    // so they outlive it.
    InventaireService& m_inventaires;
};

} // namespace

// Exit codes: 0 when each scenario passed, 1 when one threw, 2 for a wrong or incomplete command
// line.
int main(int argc, char** argv) {
    // The closing report lays out text with the bundled fonts, which needs the Gui module;
    // the driver has no window to show.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    // The services receive only the folder and supply the file name themselves, so a path ending
    // in another name is refused instead of silently leading to a different database.
    if (arguments.size() < 2 || QFileInfo(arguments.first()).fileName() != DatabaseHelper::nomFichier()) {
        QTextStream(stderr) << "usage: scenarios_inventaire <dossier>/" << DatabaseHelper::nomFichier()
                            << " preparer|brouillon|brouillon-vide|compter-tout|vente|valider-obsolete|"
                               "retirer-ajouter|valider-zero|"
                               "revue <id>|rapport <id> <fichier>..."
                            << Qt::endl;
        return 2;
    }
    ApplicationServices::Options options;
    options.emplacement.applicationSupportFolder = QFileInfo(arguments.first()).absolutePath();
    options.emplacement.defaultFolder = options.emplacement.applicationSupportFolder;
    options.emplacement.appData = std::optional<QString>{};
    ApplicationServices services(std::move(options));
    Scenarios scenarios(services);
    // The lambdas refer to `scenarios`, which lives until main() ends. `revue` and `rapport` are
    // absent because they need words from the command line.
    const std::map<QString, std::function<void()>> actions{
        {QStringLiteral("preparer"), [&] { scenarios.preparer(); }},
        {QStringLiteral("brouillon"), [&] { scenarios.brouillon(); }},
        {QStringLiteral("brouillon-vide"), [&] { scenarios.brouillonVide(); }},
        {QStringLiteral("compter-tout"), [&] { scenarios.compterTout(); }},
        {QStringLiteral("vente"), [&] { scenarios.vente(); }},
        {QStringLiteral("valider-obsolete"), [&] { scenarios.validerObsolete(); }},
        {QStringLiteral("retirer-ajouter"), [&] { scenarios.retirerAjouter(); }},
        {QStringLiteral("valider-zero"), [&] { scenarios.validerZero(); }},
    };
    const QStringList etapes = arguments.mid(1);
    // An ordinary index is used because some steps consume the words after them.
    for (qsizetype i = 0; i < etapes.size(); ++i) {
        const QString& nom = etapes[i];
        // The two scenarios that take arguments read them from the words that follow.
        const qsizetype reste = etapes.size() - i - 1;
        if (nom == QStringLiteral("revue") || nom == QStringLiteral("rapport")) {
            // revue takes the id alone, rapport the id and a file.
            const qsizetype attendus = nom == QStringLiteral("revue") ? 1 : 2;
            bool ok = false;
            // The number of words left is tested before the list is indexed. With "rapport 5", one
            // word is left where two are expected, so `ok` stays false, as it does for an id that
            // is not a number, and one test covers both cases.
            const qint64 id = reste >= attendus ? etapes[i + 1].toLongLong(&ok) : 0;
            if (!ok) {
                QTextStream(stderr) << nom << " : arguments manquants ou invalides" << Qt::endl;
                return 2;
            }
            try {
                if (attendus == 1)
                    scenarios.revue(id);
                else
                    scenarios.rapport(id, etapes[i + 2]);
            } catch (const ZelvanException& e) {
                QTextStream(stderr) << nom << " : " << e.message() << Qt::endl;
                return 1;
            }
            // Moves to the last argument; the loop's ++i then reaches the next step.
            i += attendus;
            continue;
        }
        const auto action = actions.find(nom);
        // Steps are checked one at a time, so those before an unknown name have already changed
        // the database.
        if (action == actions.end()) {
            QTextStream(stderr) << "scénario inconnu : " << nom << Qt::endl;
            return 2;
        }
        // Ends the run at the first failure, because the steps that follow count on the state this
        // one should have left.
        try {
            action->second();
        } catch (const ZelvanException& e) {
            QTextStream(stderr) << nom << " : " << e.message() << Qt::endl;
            return 1;
        }
    }
    return 0;
}
