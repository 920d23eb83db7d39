// Test-only driver: the backup operations on a data folder through the same services the
// program builds, signed in as the shop's manager, each printing what it did as JSON so that
// the files it leaves can be read with the sqlite3 shell.
//
//   scenarios_maintenance <dossier> sauvegarder [--pendant-ventes N] | automatique | lister |
//                         valider <f> | restaurer <f> | supprimer <f>

#include "app/application_services.h"
#include "cash/caisse_service.h"
#include "cash/services_caisse.h"
#include "catalogue/produit.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permissions_application.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "core/suivi_progression.h"
#include "core/zelvan_exception.h"
#include "maintenance/sauvegarde_service.h"
#include "maintenance/services_maintenance.h"
#include "sales/ligne_panier.h"
#include "sales/services_ventes.h"
#include "sales/vente_service.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/session_de_test.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <atomic>
#include <chrono>
#include <thread>

using namespace zelvan;

namespace {

// Fixed key of the test user: connecter looks the row up by it, so runs after the first on the
// same folder reuse that user instead of inserting another.
const QString uuidGerant = QStringLiteral("scenario-maintenance-gerant");
// Links preparerVentes, which creates the product under this name, with the selling thread, which
// finds it again by the same name.
const QString nomProduit = QStringLiteral("Article de sauvegarde");

// One compact object on one line of the standard output, flushed at once, so that a calling script
// can read each result as a line.
void imprimer(const QJsonObject& objet) {
    QTextStream(stdout) << QJsonDocument(objet).toJson(QJsonDocument::Compact) << Qt::endl;
}

// Gives the same readable texts for date, time and size that BackupInfo supplies, not raw values,
// so a script should compare backups by name or path rather than sort on these fields.
QJsonObject decrire(const BackupInfo& info) {
    return {{QStringLiteral("nom"), info.nom},
            {QStringLiteral("chemin"), info.chemin},
            {QStringLiteral("type"), SauvegardeService::libelle(info.type)},
            {QStringLiteral("date"), info.dateLisible()},
            {QStringLiteral("heure"), info.heureLisible()},
            {QStringLiteral("taille"), info.tailleLisible()}};
}

// Holds one method per action of the command line. connecter has to run before them, because it
// puts in place the session they work under. Failures are not handled here: a ZelvanException
// passes through to main, which prints it as JSON.
class Scenarios {
public:
    // Keeps references only: the ApplicationServices must outlive this object, which main ensures
    // by declaring it first.
    explicit Scenarios(ApplicationServices& services)
        : m_services(services), m_db(*services.database().database()),
          m_sauvegardes(services.maintenance().sauvegardes()) {}

    // Finds or creates the manager's row, then sets the session directly, without any password
    // being checked. The enterprise and establishment come from the database itself, so the
    // session matches the data folder given on the command line.
    void connecter() {
        const auto [entrepriseId, etablissementId] = m_services.core().contexte().exigerIdsAvecExecutor(m_db);
        auto utilisateur =
            m_db.scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = ?"), {uuidGerant});
        if (!utilisateur) {
            // Accepts a role of this enterprise or one shared by all (entrepriseId NULL). ORDER BY
            // id with LIMIT 1 makes the choice stable when both exist: the lowest id wins.
            const auto role =
                m_db.scalar(QStringLiteral("SELECT id FROM roles WHERE code = 'gerant' AND "
                                           "(entrepriseId = ? OR entrepriseId IS NULL) ORDER BY id "
                                           "LIMIT 1"),
                            {entrepriseId});
            if (!role) {
                throw StateError(QStringLiteral("Le rôle gérant est introuvable."));
            }
            // rawInsert gives back the id of the new row, so from here on `utilisateur` holds an
            // id whether the user was found or just created. The account is inserted active and
            // without a forced password change.
            utilisateur = m_db.rawInsert(
                QStringLiteral(
                    "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                    "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, "
                    "roleId, actif, doitChangerMotDePasse, dateCreation) VALUES (?, ?, ?, "
                    "'Paul Gérant', 'gerant-sauvegarde', 'gerant-sauvegarde', 'h', 's', ?, 1, 0, ?)"),
                {uuidGerant, entrepriseId, etablissementId, role->toLongLong(),
                 m_services.socle().horloge.texteLocal()});
        }
        // Starts from the rights the program defines for the manager role, then adds those the
        // scenarios use: creating and restoring backups, and, for the sales recorded during a
        // copy, selling and opening the register.
        QStringList permissions = PermissionsApplication::definition(QStringLiteral("gerant"))->permissions;
        permissions << PermissionsApplication::sauvegardesCreer
                    << PermissionsApplication::sauvegardesRestaurer << QStringLiteral("ventes.creer")
                    << QStringLiteral("caisse.ouvrir");
        // The session carries the id of a real row in utilisateurs, so records that refer to the
        // current user point to an existing one.
        AuthResult session =
            test::sessionDeTest(entrepriseId, {etablissementId}, permissions, utilisateur->toLongLong());
        // Repeats the name stored in nomComplet, so that the session and the database row agree.
        session.utilisateur.nomComplet = QStringLiteral("Paul Gérant");
        m_services.securite().session().setValue(session);
    }

    // With `ventes`, a second thread records that many sales while the copy runs: the copy
    // holds off after its first step until they are all recorded, so that every one of them
    // lands between two steps.
    void sauvegarder(int ventes) {
        // These four atomics are shared by the two threads. copieEnCours starts the seller and
        // tells it whether the copy is still under way, termine releases the copy, faites counts
        // the recorded sales, and pendant counts those after which the copy was still running.
        std::atomic<bool> copieEnCours{false};
        std::atomic<int> pendant{0};
        std::atomic<int> faites{0};
        std::atomic<bool> termine{false};
        QString echecVentes;
        std::thread vendeur;
        // Progress follower used as a brake: its first step blocks the copy until termine is set,
        // and later steps return at once. It must be passed only when a selling thread exists,
        // because nothing else sets termine and the wait would not end.
        struct AttenteVentes : SuiviProgression {
            std::atomic<bool>* termine = nullptr;
            bool premier = true;
            void etape(int, int) override {
                // exchange reads the flag and clears it in one go, so only the first call enters
                // the waiting loop.
                if (std::exchange(premier, false)) {
                    while (!termine->load()) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                }
            }
            bool annule() const override { return false; }
        } attente;
        attente.termine = &termine;
        if (ventes > 0) {
            // Runs before the thread starts, so the padding, the product and the open register are
            // in place when the first sale is made and none of this work overlaps the copy.
            preparerVentes();
            vendeur = std::thread([&] {
                // Holds the seller back until the main thread is about to call the backup;
                // otherwise sales could be finished before the copy was even requested.
                while (!copieEnCours.load()) {
                    std::this_thread::yield();
                }
                try {
                    // The highest id is taken if several products bear the name. The row is read
                    // once and serves every sale of the loop.
                    const auto ligne = m_db.firstRow(
                        QStringLiteral("SELECT * FROM produits WHERE nom = ? ORDER BY id DESC LIMIT 1"),
                        {nomProduit});
                    for (int i = 0; i < ventes; ++i) {
                        // Each turn is a separate cash sale of the same product. The quantity is
                        // given in the doubled unit: 2 stands for one whole article, just as
                        // preparerVentes stores a stock of 100000 as 200000 in stockX2.
                        m_services.ventes().ventes().enregistrerVenteAvecDetails(
                            std::nullopt, std::nullopt,
                            {LignePanier(Produit::fromMap(*ligne), QuantiteX2(2))},
                            QStringLiteral("ESPECES"));
                        faites.fetch_add(1);
                        // Checked after the sale is recorded, so a sale that ends once the copy
                        // has returned counts in `faites` but not in `pendant`.
                        if (copieEnCours.load()) {
                            pendant.fetch_add(1);
                        }
                    }
                } catch (const ZelvanException& e) {
                    // An exception may not leave a thread's function, as the program would be
                    // terminated. The message is kept for the main thread to print, and the sales
                    // made before the failure stay counted.
                    echecVentes = e.message();
                }
                // Placed after the try block so that it is reached when a sale is refused with a
                // ZelvanException too; otherwise the copy would stay blocked in its first step.
                termine.store(true);
            });
        }
        copieEnCours.store(true);
        // Without sales no follower is passed: with no seller to set termine, the follower's first
        // step would wait forever.
        const QString fichier = m_sauvegardes.creerSauvegardeManuelle(ventes > 0 ? &attente : nullptr);
        copieEnCours.store(false);
        if (vendeur.joinable()) {
            // The join must come before the results are read: echecVentes is a plain QString
            // written by the other thread, and the counters are final only once that thread has
            // ended.
            vendeur.join();
        }
        QJsonObject resultat{{QStringLiteral("fichier"), fichier}};
        if (ventes > 0) {
            resultat.insert(QStringLiteral("ventes"), faites.load());
            resultat.insert(QStringLiteral("ventesPendantLaCopie"), pendant.load());
            // Opens the backup as a database of its own and counts there, not in the live file.
            // The count takes in every row of ventes_groupes, including those from before this
            // run, so it can be higher than `ventes`.
            DatabaseConnection copie(fichier);
            resultat.insert(QStringLiteral("ventesDansLaCopie"),
                            copie.scalar(QStringLiteral("SELECT COUNT(*) FROM ventes_groupes"))->toInt());
            if (!echecVentes.isEmpty()) {
                resultat.insert(QStringLiteral("echecVentes"), echecVentes);
            }
        }
        imprimer(resultat);
    }

    // The service decides whether a backup is due. When it returns nothing, `fichier` is printed
    // as JSON null, which tells "not needed" apart from a failure, reported under `erreur`.
    void automatique() {
        const auto fichier = m_sauvegardes.creerSauvegardeAutomatiqueSiNecessaire();
        imprimer({{QStringLiteral("fichier"), fichier ? QJsonValue(*fichier) : QJsonValue()}});
    }

    void lister() {
        QJsonArray liste;
        for (const BackupInfo& info : m_sauvegardes.listerSauvegardesLocales()) {
            liste.append(decrire(info));
        }
        imprimer({{QStringLiteral("sauvegardes"), liste}});
    }

    // A backup judged invalid is a normal result here: the verdict is printed with its message and
    // the exit code stays 0. A script has to read `valide` rather than rely on the exit code.
    void valider(const QString& fichier) {
        const ValidationSauvegarde verdict = m_sauvegardes.validerSauvegarde(fichier);
        imprimer({{QStringLiteral("valide"), verdict.valide},
                  {QStringLiteral("message"), verdict.message},
                  {QStringLiteral("versionSchema"), verdict.versionSchema}});
    }

    // The line is printed only once the service has returned; if it throws, the caller sees
    // `erreur` instead of `restaure`.
    void restaurer(const QString& fichier) {
        m_sauvegardes.restaurerSauvegarde(fichier);
        imprimer({{QStringLiteral("restaure"), fichier}});
    }

    void supprimer(const QString& fichier) {
        m_sauvegardes.supprimerSauvegarde(fichier);
        imprimer({{QStringLiteral("supprime"), fichier}});
    }

private:
    // A product in stock for every sale, and an open cash register for the cash ones. Inactive
    // products with long shelf texts pad the file, so that the file spans several steps of the copy.
    void preparerVentes() {
        const auto [entrepriseId, etablissementId] = m_services.core().contexte().exigerIdsAvecExecutor(m_db);
        // Pads only a small file, so repeated runs do not make it grow each time. The rows add
        // about 20 million characters (5000 times 4000); with pages of 4096 bytes that is close to
        // 5000 pages, above the threshold of 4096, so the next run skips the padding.
        if (m_db.scalar(QStringLiteral("PRAGMA page_count"))->toLongLong() < 4096) {
            // One transaction for all 5000 rows: they are written with a single commit, and a
            // failure leaves no partial padding. The two ids are copied under new names because
            // structured bindings cannot be captured directly before C++20.
            m_db.transaction([&, e = entrepriseId, et = etablissementId](DatabaseExecutor& txn) {
                for (int i = 0; i < 5000; ++i) {
                    txn.rawInsert(
                        QStringLiteral(
                            "INSERT INTO produits (nom, categorie, emplacement, prixAchat, "
                            "prixVente, stock, stockX2, venteDemiUnite, actif, entrepriseId, "
                            "etablissementId) VALUES (?, 'Remplissage', ?, 1, 2, 0, 0, 0, 0, ?, ?)"),
                        {QStringLiteral("Remplissage %1").arg(i), QString(4000, QLatin1Char('d')), e, et});
                }
            });
        }
        // Created once and then reused. Its stock goes down with the sales of successive runs and
        // is not refilled here; 100000 articles leave room for many of them.
        if (!m_db.scalar(QStringLiteral("SELECT id FROM produits WHERE nom = ?"), {nomProduit})) {
            m_db.rawInsert(
                QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, stockX2, "
                               "venteDemiUnite, actif, entrepriseId, etablissementId) VALUES (?, "
                               "'Scénario', 900, 1500, 100000, 200000, 0, 1, ?, ?)"),
                {nomProduit, entrepriseId, etablissementId});
        }
        try {
            m_services.caisse().caisse().ouvrirCaisse(QStringLiteral("Scénario de sauvegarde"), 0);
        } catch (const ZelvanException&) {
            // Already open.
        }
    }

    ApplicationServices& m_services;
    DatabaseConnection& m_db;
    SauvegardeService& m_sauvegardes;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Without the program's name, index 0 is the data folder, 1 the action and 2 the backup file.
    const QStringList arguments = application.arguments().mid(1);
    const QStringList avecFichier{QStringLiteral("valider"), QStringLiteral("restaurer"),
                                  QStringLiteral("supprimer")};
    // The size is tested first, so arguments[1] is read only when it exists. For example `dossier
    // valider` has two arguments and is refused, since this action needs a third; `dossier lister`
    // passes.
    if (arguments.size() < 2 || (avecFichier.contains(arguments[1]) && arguments.size() < 3)) {
        QTextStream(stderr)
            << "usage: scenarios_maintenance <dossier> sauvegarder [--pendant-ventes N]|automatique|"
               "lister|valider <f>|restaurer <f>|supprimer <f>"
            << Qt::endl;
        return 2;
    }
    ApplicationServices::Options options;
    // Made absolute, so a relative folder is resolved against the working directory at start. The
    // default folder is set to the same path, which keeps the services on the folder given by the
    // caller.
    options.emplacement.applicationSupportFolder = QFileInfo(arguments.first()).absoluteFilePath();
    options.emplacement.defaultFolder = options.emplacement.applicationSupportFolder;
    options.emplacement.appData = std::optional<QString>{};
    ApplicationServices services(std::move(options));
    const QString action = arguments[1];
    try {
        Scenarios scenarios(services);
        // Done for every action, even `lister`, so the first run on a folder adds the test user to
        // its database whatever the action.
        scenarios.connecter();
        if (action == QLatin1String("sauvegarder")) {
            // With `dossier sauvegarder --pendant-ventes 20`, i is 2 and arguments[3] gives 20. If
            // the option is absent (i is -1), has no value or is followed by something that is not
            // a number, the result is 0 and the backup runs without concurrent sales.
            const int i = arguments.indexOf(QStringLiteral("--pendant-ventes"));
            scenarios.sauvegarder(i > 0 && i + 1 < arguments.size() ? arguments[i + 1].toInt() : 0);
        } else if (action == QLatin1String("automatique")) {
            scenarios.automatique();
        } else if (action == QLatin1String("lister")) {
            scenarios.lister();
        } else if (action == QLatin1String("valider")) {
            scenarios.valider(arguments[2]);
        } else if (action == QLatin1String("restaurer")) {
            scenarios.restaurer(arguments[2]);
        } else if (action == QLatin1String("supprimer")) {
            scenarios.supprimer(arguments[2]);
        } else {
            // Reached only after the services are built and the user is connected. Exit code 2
            // marks a wrong command line, 1 an operation that failed.
            QTextStream(stderr) << "scénario inconnu : " << action << Qt::endl;
            return 2;
        }
    } catch (const ZelvanException& e) {
        // Errors go to the standard output in the same JSON form as results, so a script reads one
        // stream and looks for the `erreur` key.
        imprimer({{QStringLiteral("erreur"), e.message()}});
        return 1;
    }
    return 0;
}
