// Test-only driver: runs the outbox's steps on a data folder through the same services the
// program builds, so that the queue they leave can be read with the sqlite3 shell.
//
//   scenarios_sync <dossier> preparer mode hybride vendre P1 2 inventaire 501 reclamer
//   scenarios_sync <dossier> echec <eventId> lister
//   scenarios_sync <dossier> mode local vendre P1 1
//
// "preparer": a cashier, the products P1 and P2 (10 units each) and an open register;
// "mode <local|hybride>": the synchronisation mode of the active establishment;
// "vendre <ref> <qte>": one cash sale of that product; "inventaire <n>": a validated
// inventory of n counted lines (one more unit each) handed to the aggregate journal as the
// inventory writer hands it (one product per line, made through the product service when
// missing); "produit <code> <stock>", "client <nom>", "renommer-client <ancien> <nouveau>":
// a product or a customer made or renamed through its service; "reclamer": one claim of the run,
// printing the claimed event ids; "echec <eventId>": one network failure of that event;
// "produits <n>": the products PR1 to PRn (10 units each); "annuler": the last valid sale
// cancelled by the cashier; "lister": the first page of the active context's queue; "etat": the
// synchronisation state of the active context as the status chip reads it (mode, status, last run, counts),
// with no principal device reached; "reessayer <id>": an administrator puts the event of that row id back in
// the queue.
//
//   scenarios_sync <dossier> valider-corps <route> <fichier>
//
// "valider-corps": the verdict of the server's request validator on the bytes of a body file
// sent to that route ("GET" for "/sync/status", "POST" otherwise): "OK", or the refusal's code
// and sentence. It reads nothing of the folder and writes nothing.
//
//   scenarios_sync <dossier> serveur-initialiser
//
// "serveur-initialiser": opens (creating or upgrading) the server database
// "<dossier>/lan/zelvan_lan_server.db" on a server worker of its own, as the principal device
// does, and prints its version and last cursor; the shop's database is not opened.
//
//   scenarios_sync <dossier> joindre <code> | etat-serveur | secrets
//
// The joining device's pairing and status check: see client_lan.h.
//
//   scenarios_sync <dossier> hote-preparer [manuel] [fichier-code [fichier-registre]]
//   scenarios_sync <dossier> demande | approuver <pairingId> <etab…> | revoquer <deviceId>
//   scenarios_sync <dossier> adopter | decouvrir <registre>
//
// The principal device serving its join routes, and the joining device's adoption and
// discovery: see hote_lan.h and adoption_lan.h.
//
//   scenarios_sync <dossier> servir [port] [fichier-port]
//
// The principal device's listener on 127.0.0.1 over the folder's server database: see
// serveur_lan.h.
//
//   scenarios_sync <dossier> serveur-pousser <fichier>
//
// "serveur-pousser": one push to the server of that folder, through the persistent gateway on
// its own server thread and worker, as the principal device answers it. The file holds
// {"grant": {"token", "hostCredential", "etablissementIds"}, "body": <the push body>}: the
// grant is registered for the token (establishment 1 as "et-1", 2 as "et-2"), the body passes
// the request validator and the event reader as on the wire, and the three lists of the
// result are printed, one a line ("accepted [...]", "rejected [...]", "conflicts [...]"). A file
// may hold "bodies", a list of push bodies sent one after another.
//
//   scenarios_sync <dossier> serveur-tirer <cursor|null> [limit]
//
// "serveur-tirer": one pull of enterprise 1, establishment 1 under the principal device's own
// credential: "null" asks for the snapshot; the reply is printed as JSON, or the refusal's status,
// code and sentence.

#include "app/application_services.h"
#include "cash/caisse_service.h"
#include "cash/services_caisse.h"
#include "catalogue/produit.h"
#include "catalogue/produit_service.h"
#include "catalogue/services_catalogue.h"
#include "core/aggregate_writer.h"
#include "core/app_settings_service.h"
#include "core/application_start.h"
#include "core/database_helper.h"
#include "core/database_worker.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "core/settings_store.h"
#include "core/zelvan_exception.h"
#include "customers/client.h"
#include "customers/client_service.h"
#include "customers/services_clients.h"
#include "lan/lan_application_lifecycle.h"
#include "lan/services_lan.h"
#include "platform/data_folder_lock.h"
#include "sales/ligne_panier.h"
#include "sales/services_ventes.h"
#include "sales/vente_service.h"
#include "scenarios_sync/adoption_lan.h"
#include "scenarios_sync/client_lan.h"
#include "scenarios_sync/hote_lan.h"
#include "scenarios_sync/processus_lan.h"
#include "scenarios_sync/serveur_lan.h"
#include "scenarios_sync/synchroniser_lan.h"
#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "security/services_securite.h"
#include "support/session_de_test.h"
#include "sync/lan_http_failure.h"
#include "sync/sync_id_generator.h"
#include "sync/sync_inventory_aggregate.h"
#include "sync/synchronisation_outbox_service.h"
#include "sync_engine/administration_outbox.h"
#include "sync_engine/services_sync_engine.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_engine/synchronisation_service.h"
#include "sync_engine/synchronisation_statut.h"
#include "sync_server/lan_server_database_helper.h"
#include "sync_server/lan_sync_envelope_validator.h"
#include "sync_server/server_operation_queue.h"
#include "sync_server/services_serveur_sync.h"
#include "sync_server/sqlite_synchronisation_server_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <functional>

using namespace zelvan;

namespace {

const QString uuidCaissier = QStringLiteral("scenario-sync-caissier");
const QString nomCaissier = QStringLiteral("Awa Caissière");

int serveurPousser(const QString& dossier, const QString& chemin) {
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) {
        QTextStream(stderr) << "serveur-pousser : fichier illisible : " << chemin << Qt::endl;
        return 2;
    }
    const auto tout = nlohmann::ordered_json::parse(fichier.readAll().toStdString(), nullptr, false);
    if (tout.is_discarded() || !tout.is_object() || !tout.contains("grant") ||
        !(tout.contains("body") || tout.contains("bodies"))) {
        QTextStream(stderr) << "serveur-pousser : fichier sans \"grant\" ni \"body\"" << Qt::endl;
        return 2;
    }
    const auto corps =
        tout.contains("bodies") ? tout["bodies"] : nlohmann::ordered_json::array({tout["body"]});
    for (const auto& unCorps : corps) {
        if (const auto refus =
                LanSyncEnvelopeValidator::verdict(QStringLiteral("/sync/push"), QStringLiteral("POST"),
                                                  QByteArray::fromStdString(unCorps.dump()))) {
            QTextStream(stdout) << refus->code() << ' ' << refus->error() << Qt::endl;
            return 1;
        }
    }
    const auto& grant = tout["grant"];
    const auto& body = corps.front();
    SyncAuthContext contexte;
    contexte.token = QString::fromStdString(grant.value("token", std::string()));
    contexte.deviceId = QString::fromStdString(body["deviceId"].get<std::string>());
    contexte.entrepriseId = body["entrepriseId"].get<qint64>();
    contexte.etablissementId = body["etablissementId"].get<qint64>();
    if (body.contains("userId") && body["userId"].is_number_integer())
        contexte.userId = body["userId"].get<qint64>();
    QList<qint64> etablissements;
    for (const auto& id : grant.value("etablissementIds", nlohmann::ordered_json::array()))
        etablissements << id.get<qint64>();
    try {
        DatabaseWorker workerServeur;
        ServicesServeurSync serveur(workerServeur, dossier);
        serveur.gateway().registerToken(contexte.token, etablissements, contexte.entrepriseId,
                                        {{1, QStringLiteral("et-1")}, {2, QStringLiteral("et-2")}},
                                        contexte.etablissementId, grant.value("hostCredential", false));
        // One push per body, in order, each queued from the server thread as the listener does;
        // the answer is awaited here.
        for (const auto& unCorps : corps) {
            const SyncPushBatch batch{
                contexte,
                SyncPushEventReader::readAll(unCorps, contexte,
                                             QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs))};
            QFuture<SyncPushResult> reponse;
            serveur.thread().executer([&] { reponse = serveur.gateway().push(batch); });
            const auto json = reponse.result().toJson();
            for (const char* liste : {"accepted", "rejected", "conflicts"})
                QTextStream(stdout) << liste << ' ' << QString::fromStdString(json[liste].dump()) << Qt::endl;
        }
    } catch (const ZelvanException& e) {
        QTextStream(stderr) << "serveur-pousser : " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}

// One pull of enterprise 1, establishment 1 under the principal device's own credential.
int serveurTirer(const QString& dossier, const QString& curseur, const std::optional<int>& limite) {
    try {
        DatabaseWorker workerServeur;
        ServicesServeurSync serveur(workerServeur, dossier);
        const SyncAuthContext contexte{QStringLiteral("jeton-scenario-hote"),
                                       QStringLiteral("appareil-principal"), 1, 1, std::nullopt};
        serveur.gateway().registerToken(contexte.token, {1}, 1, {{1, QStringLiteral("et-1")}}, 1, true);
        QFuture<SyncPullResult> reponse;
        serveur.thread().executer([&] {
            reponse = serveur.gateway().pull(
                contexte, curseur == QLatin1String("null") ? std::nullopt : std::optional<QString>(curseur),
                limite);
        });
        QTextStream(stdout) << QString::fromStdString(reponse.result().toJson().dump()) << Qt::endl;
    } catch (const LanHttpFailure& e) {
        QTextStream(stdout) << e.status() << ' ' << e.code() << ' ' << e.error() << Qt::endl;
        return 1;
    } catch (const ZelvanException& e) {
        QTextStream(stderr) << "serveur-tirer : " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}

QTextStream& sortie() {
    static QTextStream flux(stdout);
    return flux;
}

class Scenarios {
public:
    // `lien`: the link as the running device's scheduler last reported it; none in a one-shot
    // command, where the stored state of the last run stands for it.
    explicit Scenarios(ApplicationServices& services, std::optional<LanSyncConnectivityState> lien = {})
        : m_services(services), m_lien(lien) {}

    void preparer() {
        db().transaction([&](DatabaseExecutor& txn) {
            const auto [entrepriseId, etablissementId] = ids(txn);
            if (!txn.scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = ?"), {uuidCaissier})) {
                const qint64 roleId =
                    txn.scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
                txn.rawInsert(
                    QStringLiteral(
                        "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                        "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, "
                        "roleId, actif, doitChangerMotDePasse, dateCreation) VALUES (?, ?, ?, ?, "
                        "'scenario-sync', 'scenario-sync', ?, ?, ?, 1, 0, ?)"),
                    // A hash and a salt of the sizes an account snapshot carries; the scenarios sign
                    // this account in without a password.
                    {uuidCaissier, entrepriseId, etablissementId, nomCaissier,
                     QString::fromLatin1(QByteArray(32, 'h').toBase64()),
                     QString::fromLatin1(QByteArray(16, 's').toBase64()), roleId, horloge().texteLocal()});
                // The establishment it works in, as every account of the program has one.
                txn.rawInsert(
                    QStringLiteral("INSERT INTO utilisateur_etablissements (utilisateurId, "
                                   "etablissementId) SELECT id, ? FROM utilisateurs WHERE uuid = ?"),
                    {etablissementId, uuidCaissier});
            }
            for (const auto& ref : {QStringLiteral("P1"), QStringLiteral("P2")})
                produit(txn, ref, entrepriseId, etablissementId);
            return 0;
        });
        connecter();
        const Caisse caisse = m_services.caisse().caisse().ouvrirCaisse(QStringLiteral("Scénario"), 10000);
        sortie() << "caisse ouverte " << *caisse.id << Qt::endl;
    }

    void mode(const QString& nom) {
        if (nom != QLatin1String("local") && nom != QLatin1String("hybride"))
            throw ArgumentError(QStringLiteral("Mode attendu : local ou hybride."));
        db().transaction([&](DatabaseExecutor& txn) {
            const auto [entrepriseId, etablissementId] = ids(txn);
            SettingsStore::ecrire(
                txn, QStringLiteral("synchronisation.mode.%1.%2").arg(entrepriseId).arg(etablissementId), nom,
                horloge().texteLocal());
            return 0;
        });
        sortie() << "mode " << nom << Qt::endl;
    }

    void vendre(const QString& ref, int quantite) {
        connecter();
        const auto ligne = db().firstRow(
            QStringLiteral("SELECT * FROM produits WHERE codeBarres = ? ORDER BY id DESC LIMIT 1"), {ref});
        if (!ligne)
            throw StateError(QStringLiteral("Produit inconnu : %1 (lancer d’abord « preparer »).").arg(ref));
        const VenteGroupe vente = m_services.ventes().ventes().enregistrerVenteAvecDetails(
            std::nullopt, std::nullopt, {LignePanier(Produit::fromMap(*ligne), QuantiteX2(2 * quantite))},
            QStringLiteral("ESPECES"));
        sortie() << "vente " << vente.reference << Qt::endl;
    }

    // "produits <n>": the products PR1 to PRn, 10 units each, made when missing.
    void produits(int nombre) {
        if (nombre < 1)
            throw ArgumentError(QStringLiteral("Nombre de produits attendu."));
        db().transaction([&](DatabaseExecutor& txn) {
            const auto [entrepriseId, etablissementId] = ids(txn);
            for (int i = 1; i <= nombre; ++i)
                produit(txn, QStringLiteral("PR%1").arg(i), entrepriseId, etablissementId);
            return 0;
        });
        sortie() << "produits " << nombre << Qt::endl;
    }

    // "annuler": the cashier cancels the last valid sale, as the sale's page does.
    void annuler() {
        connecter({QStringLiteral("ventes.creer"), QStringLiteral("ventes.annuler")});
        const auto id = db().scalar(
            QStringLiteral("SELECT id FROM ventes_groupes WHERE statut = 'VALIDE' ORDER BY id DESC LIMIT 1"));
        if (!id)
            throw StateError(QStringLiteral("Aucune vente à annuler."));
        m_services.ventes().ventes().annulerVente(id->toLongLong(), QStringLiteral("Scénario"));
        sortie() << "annulee " << id->toLongLong() << Qt::endl;
    }

    // A product made as the product page makes it (its event, and its stock as an initial
    // adjustment), so that it travels to the other devices.
    void produitCree(const QString& code, double stock) {
        connecter({QStringLiteral("produits.creer"), QStringLiteral("inventaires.executer")});
        Produit p;
        p.nom = code;
        p.categorie = QStringLiteral("Scénario");
        p.prixVente = 1500;
        p.stock = stock;
        p.codeBarres = code;
        const Produit cree = m_services.catalogue().produits().ajouterProduit(p);
        sortie() << "produit " << code << " " << *cree.id << Qt::endl;
    }

    void clientCree(const QString& nom) {
        connecter({QStringLiteral("clients.creer"), QStringLiteral("clients.modifier")});
        Client c;
        c.nom = nom;
        const Client cree = m_services.clients().clients().ajouterClient(c);
        sortie() << "client " << nom << " " << *cree.id << Qt::endl;
    }

    void clientRenomme(const QString& ancien, const QString& nouveau) {
        connecter({QStringLiteral("clients.voir"), QStringLiteral("clients.modifier")});
        for (Client c : m_services.clients().clients().recupererClients()) {
            if (c.nom != ancien)
                continue;
            c.nom = nouveau;
            m_services.clients().clients().modifierClient(c);
            sortie() << "client " << ancien << " -> " << nouveau << Qt::endl;
            return;
        }
        throw StateError(QStringLiteral("Client inconnu : %1").arg(ancien));
    }

    void inventaire(int lignes) {
        if (lignes < 1)
            throw ArgumentError(QStringLiteral("Nombre de lignes attendu."));
        // The counted products are made as the product page makes them, so that they travel
        // before the inventory that names them.
        for (int i = 1; i <= lignes; ++i) {
            const QString code = QStringLiteral("INV-P%1").arg(i);
            if (!db().scalar(QStringLiteral("SELECT id FROM produits WHERE codeBarres = ?"), {code}))
                produitCree(code, 0);
        }
        connecter();
        const std::optional<QString> eventId = db().transaction([&](DatabaseExecutor& txn) {
            const auto [entrepriseId, etablissementId] = ids(txn);
            const QString aggregateSyncId = SyncIdGenerator::generate(QStringLiteral("inventory"));
            nlohmann::ordered_json a = nlohmann::ordered_json::object();
            a["schema"] = SyncInventoryAggregate::schema.toStdString();
            a["version"] = 1;
            a["aggregateSyncId"] = aggregateSyncId.toStdString();
            a["action"] = "close";
            a["reference"] = ("INV-SCN-" + aggregateSyncId.right(12)).toStdString();
            a["openedAt"] = horloge().texteLocal().toStdString();
            a["closedAt"] = horloge().texteLocal().toStdString();
            a["status"] = "valide";
            a["user"] = nomCaissier.toStdString();
            a["observation"] = nullptr;
            auto liste = nlohmann::ordered_json::array();
            for (int i = 1; i <= lignes; ++i) {
                const QString syncId =
                    produit(txn, QStringLiteral("INV-P%1").arg(i), entrepriseId, etablissementId);
                const double avant =
                    txn.scalar(QStringLiteral("SELECT stock FROM produits WHERE syncId = ?"), {syncId})
                        ->toDouble();
                liste.push_back({{"lineSyncId",
                                  SyncIdGenerator::generate(QStringLiteral("inventory-line")).toStdString()},
                                 {"productSyncId", syncId.toStdString()},
                                 {"productName", QStringLiteral("INV-P%1").arg(i).toStdString()},
                                 {"referenceStock", avant},
                                 {"countedStock", avant + 1},
                                 {"delta", 1},
                                 {"lotLines", nullptr}});
            }
            a["lines"] = std::move(liste);
            return m_services.socle().agregats.enregistrer(txn, SyncInventoryAggregate::entityType, a,
                                                           entrepriseId, etablissementId);
        });
        sortie() << "inventaire " << lignes << " lignes " << eventId.value_or(QStringLiteral("(local)"))
                 << Qt::endl;
    }

    void reclamer() {
        const QList<SyncOutboxEvent> pris = db().transaction([&](DatabaseExecutor& txn) {
            const auto [entrepriseId, etablissementId] = ids(txn);
            return outbox().claimEligible(txn, entrepriseId, etablissementId, horloge().maintenantMicros());
        });
        for (const SyncOutboxEvent& e : pris)
            sortie() << "reclame " << e.eventId << " " << e.entityType << " " << e.entityId << Qt::endl;
        sortie() << "reclames " << pris.size() << Qt::endl;
    }

    void echec(const QString& eventId) {
        const SyncOutboxEvent e = outbox().markFailure(db(), eventId, SyncFailureCategory::NetworkTransient,
                                                       QStringLiteral("Échec simulé du réseau."));
        sortie() << "echec " << e.eventId << " " << nomSyncOutboxStatus(e.status) << " " << e.attemptCount
                 << " " << e.nextRetryAtUtc.value_or(QStringLiteral("-")) << Qt::endl;
    }

    void lister() {
        connecter({QStringLiteral("parametres.modifier")});
        for (const SyncOutboxEvent& e : m_services.syncEngine().file().listForContext(std::nullopt, 500))
            sortie() << e.id << " " << e.eventId << " " << e.entityType << " " << e.entityId << " "
                     << nomSyncOutboxStatus(e.status) << " " << e.attemptCount << Qt::endl;
    }

    void etat() {
        connecter();
        SynchronisationSettingsService reglages(
            [&](const QString& cle) { return m_services.core().reglages().lire(cle); },
            [&](const QString& cle, const QString& valeur) {
                m_services.core().reglages().enregistrer(cle, valeur);
            },
            m_services.securite().contexteSecurite());
        SynchronisationService facade(m_services.database(), m_services.core().contexte(), reglages,
                                      [&] { return m_services.core().reglages().identifiantAppareil(); });
        const EtatSynchronisation e = facade.etatActuel();
        const LanSyncConnectivityState lien =
            m_lien ? *m_lien
                   : (e.etatConnexion == EtatConnexionSynchronisation::Disponible
                          ? LanSyncConnectivityState::ServerAvailable
                          : LanSyncConnectivityState::ServerAbsent);
        const EtatSynchronisationUx ux =
            SynchronisationUxProjection::projeter(lien, horloge().maintenant(), e);
        sortie() << "lien " << nomLanSyncConnectivityState(lien) << Qt::endl;
        sortie() << "mode " << ModeSynchronisationLibelle::nom(e.mode) << Qt::endl;
        sortie() << "statut " << SynchronisationStatusPresentation::from(ux.statut).label << Qt::endl;
        if (e.derniereSynchronisation)
            sortie() << "derniere "
                     << synchronisationRelativeTime(e.derniereSynchronisation, horloge().maintenant())
                     << Qt::endl;
        else
            sortie() << "Jamais synchronisé" << Qt::endl;
        sortie() << "en attente " << e.evenementsEnAttente << Qt::endl;
        sortie() << "en erreur " << e.evenementsEnErreur << Qt::endl;
        sortie() << "bloques " << e.evenementsBloques << Qt::endl;
        sortie() << "conflits " << e.conflitsOuverts << Qt::endl;
        if (!ux.detail.isEmpty())
            sortie() << ux.detail << Qt::endl;
    }

    // The administrator of the shop: the server page's right and the accounts' rights.
    void connecterAdministrateur() {
        connecter({QStringLiteral("parametres.modifier"), QStringLiteral("utilisateurs.creer"),
                   QStringLiteral("utilisateurs.modifier"), QStringLiteral("utilisateurs.voir")});
    }

    void reessayer(qint64 id) {
        connecter({QStringLiteral("parametres.modifier")});
        const SyncOutboxEvent e = m_services.syncEngine().file().retry(id);
        sortie() << "reessai " << e.eventId << " " << nomSyncOutboxStatus(e.status) << " " << e.attemptCount
                 << Qt::endl;
    }

private:
    DatabaseConnection& db() { return *m_services.database().database(); }
    Horloge& horloge() { return m_services.socle().horloge; }
    SynchronisationOutboxService& outbox() { return m_services.outbox(); }
    std::pair<qint64, qint64> ids(DatabaseExecutor& txn) {
        return m_services.core().contexte().exigerIdsAvecExecutor(txn);
    }

    // The product of this code, made with a sync id and 10 units when missing; its sync id.
    QString produit(DatabaseExecutor& txn, const QString& ref, qint64 entrepriseId, qint64 etablissementId) {
        if (const auto lu = txn.scalar(
                QStringLiteral("SELECT syncId FROM produits WHERE codeBarres = ? AND entrepriseId = ? AND "
                               "etablissementId = ?"),
                {ref, entrepriseId, etablissementId}))
            return lu->toString();
        const QString syncId = SyncIdGenerator::generate(QStringLiteral("product"));
        txn.rawInsert(
            QStringLiteral("INSERT INTO produits (nom, syncId, categorie, prixAchat, prixVente, stock, "
                           "stockX2, codeBarres, actif, entrepriseId, etablissementId) VALUES (?, ?, "
                           "'Scénario', 600, 1500, 10, 20, ?, 1, ?, ?)"),
            {ref, syncId, ref, entrepriseId, etablissementId});
        return syncId;
    }

    void connecter(const QStringList& permissions = {QStringLiteral("ventes.creer")}) {
        const auto [entrepriseId, etablissementId] = ids(db());
        const auto utilisateur =
            db().scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = ?"), {uuidCaissier});
        if (!utilisateur)
            throw StateError(QStringLiteral("Lancer d’abord le scénario « preparer »."));
        AuthResult session =
            test::sessionDeTest(entrepriseId, {etablissementId}, permissions, utilisateur->toLongLong());
        session.utilisateur.nomComplet = nomCaissier;
        m_services.securite().session().setValue(session);
    }

    ApplicationServices& m_services;
    std::optional<LanSyncConnectivityState> m_lien;
};

// Each command with the number of arguments it takes.
using Commandes = std::map<QString, std::pair<int, std::function<void(const QStringList&)>>>;

Commandes commandesDe(Scenarios& scenarios, ApplicationServices& services, const QString& dossier) {
    return {
        {QStringLiteral("adopter"),
         {0, [&services, dossier](const QStringList&) { scenarios::adopter(services, dossier); }}},
        // The client run with the paired principal device and its conflicts: see synchroniser_lan.h.
        {QStringLiteral("synchroniser"),
         {0,
          [&services, dossier](const QStringList&) { zelvan::scenarios::synchroniser(services, dossier); }}},
        {QStringLiteral("garder-serveur"),
         {1,
          [&services, dossier](const QStringList& a) {
              zelvan::scenarios::garderServeur(services, dossier, a.at(0).toLongLong());
          }}},
        {QStringLiteral("garder-local"),
         {1,
          [&services, dossier](const QStringList& a) {
              zelvan::scenarios::garderLocal(services, dossier, a.at(0).toLongLong());
          }}},
        {QStringLiteral("preparer"), {0, [&scenarios](const QStringList&) { scenarios.preparer(); }}},
        {QStringLiteral("mode"), {1, [&scenarios](const QStringList& a) { scenarios.mode(a.at(0)); }}},
        {QStringLiteral("vendre"),
         {2,
          [&scenarios](const QStringList& a) {
              bool ok = false;
              const int q = a.at(1).toInt(&ok);
              if (!ok || q < 1)
                  throw ArgumentError(QStringLiteral("Quantité illisible : %1").arg(a.at(1)));
              scenarios.vendre(a.at(0), q);
          }}},
        // "produit <code> <stock>": a product through the product service; "client <nom>" and
        // "renommer-client <ancien> <nouveau>": a customer through the customer service.
        {QStringLiteral("produit"),
         {2, [&scenarios](const QStringList& a) { scenarios.produitCree(a.at(0), a.at(1).toDouble()); }}},
        {QStringLiteral("client"),
         {1, [&scenarios](const QStringList& a) { scenarios.clientCree(a.at(0)); }}},
        {QStringLiteral("renommer-client"),
         {2, [&scenarios](const QStringList& a) { scenarios.clientRenomme(a.at(0), a.at(1)); }}},
        {QStringLiteral("inventaire"),
         {1, [&scenarios](const QStringList& a) { scenarios.inventaire(a.at(0).toInt()); }}},
        {QStringLiteral("produits"),
         {1, [&scenarios](const QStringList& a) { scenarios.produits(a.at(0).toInt()); }}},
        {QStringLiteral("annuler"), {0, [&scenarios](const QStringList&) { scenarios.annuler(); }}},
        {QStringLiteral("reclamer"), {0, [&scenarios](const QStringList&) { scenarios.reclamer(); }}},
        {QStringLiteral("echec"), {1, [&scenarios](const QStringList& a) { scenarios.echec(a.at(0)); }}},
        {QStringLiteral("lister"), {0, [&scenarios](const QStringList&) { scenarios.lister(); }}},
        {QStringLiteral("etat"), {0, [&scenarios](const QStringList&) { scenarios.etat(); }}},
        {QStringLiteral("reessayer"),
         {1,
          [&scenarios](const QStringList& a) {
              bool ok = false;
              const qint64 id = a.at(0).toLongLong(&ok);
              if (!ok)
                  throw ArgumentError(QStringLiteral("Identifiant illisible : %1").arg(a.at(0)));
              scenarios.reessayer(id);
          }}},
    };
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    // A device as a process of its own, driven on standard input: see processus_lan.h.
    if (arguments.size() == 2 &&
        (arguments.at(0) == QLatin1String("principal") || arguments.at(0) == QLatin1String("poste"))) {
        scenarios::ProcessusLan processus;
        processus.principal = arguments.at(0) == QLatin1String("principal");
        processus.dossier = QDir(arguments.at(1)).absolutePath();
        processus.communes = [dossier = processus.dossier](ApplicationServices& services, const QString& nom,
                                                           const QStringList& a) {
            Scenarios scenarios(services, services.lan().lifecycle().state());
            const Commandes commandes = commandesDe(scenarios, services, dossier);
            const auto commande = commandes.find(nom);
            if (commande == commandes.end())
                return false;
            if (a.size() != commande->second.first)
                throw ArgumentError(QStringLiteral("argument manquant"));
            commande->second.second(a);
            return true;
        };
        processus.connecterAdministrateur = [](ApplicationServices& services) {
            Scenarios(services).connecterAdministrateur();
        };
        return scenarios::executerProcessusLan(processus);
    }
    if (arguments.size() < 2 || !QDir(arguments.first()).exists()) {
        QTextStream(stderr)
            << "usage: scenarios_sync <dossier> preparer|mode <local|hybride>|vendre <ref> <qte>|"
               "inventaire <n-lignes>|reclamer|echec <eventId>|lister|etat|reessayer <id>..."
            << Qt::endl;
        return 2;
    }
    if (arguments.at(1) == QLatin1String("valider-corps")) {
        if (arguments.size() != 4) {
            QTextStream(stderr) << "valider-corps : argument manquant" << Qt::endl;
            return 2;
        }
        QFile fichier(arguments.at(3));
        if (!fichier.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "valider-corps : fichier illisible : " << arguments.at(3) << Qt::endl;
            return 2;
        }
        const QString route = arguments.at(2);
        const auto refus = LanSyncEnvelopeValidator::verdict(
            route, route == QLatin1String("/sync/status") ? QStringLiteral("GET") : QStringLiteral("POST"),
            fichier.readAll());
        if (refus)
            sortie() << refus->code() << ' ' << refus->error() << Qt::endl;
        else
            sortie() << "OK" << Qt::endl;
        return 0;
    }
    // The joining device's commands read and write only the folder's test secrets.
    if (arguments.at(1) == QLatin1String("joindre")) {
        if (arguments.size() != 3) {
            QTextStream(stderr) << "joindre : argument manquant" << Qt::endl;
            return 2;
        }
        return scenarios::joindre(arguments.first(), arguments.at(2));
    }
    if (arguments.at(1) == QLatin1String("etat-serveur"))
        return scenarios::etatServeur(arguments.first());
    if (arguments.at(1) == QLatin1String("secrets"))
        return scenarios::secrets(arguments.first());
    if (arguments.at(1) == QLatin1String("servir")) {
        quint16 port = 0;
        if (arguments.size() > 2) {
            bool ok = false;
            port = arguments.at(2).toUShort(&ok);
            if (!ok) {
                QTextStream(stderr) << "servir : port illisible : " << arguments.at(2) << Qt::endl;
                return 2;
            }
        }
        return scenarios::servir(QDir(arguments.first()).absolutePath(), port,
                                 arguments.size() > 3 ? arguments.at(3) : QString());
    }
    // The host with its join routes, and the discovery of the joining device: see hote_lan.h
    // and adoption_lan.h.
    if (arguments.at(1) == QLatin1String("hote-preparer")) {
        const bool manuel = arguments.value(2) == QLatin1String("manuel");
        const int premier = manuel ? 3 : 2;
        return scenarios::hotePreparer(QDir(arguments.first()).absolutePath(), arguments.value(premier),
                                       arguments.value(premier + 1), manuel);
    }
    if (arguments.at(1) == QLatin1String("demande"))
        return scenarios::demande(QDir(arguments.first()).absolutePath());
    if (arguments.at(1) == QLatin1String("approuver") || arguments.at(1) == QLatin1String("revoquer")) {
        if (arguments.size() < 3 || (arguments.at(1) == QLatin1String("approuver") && arguments.size() < 4)) {
            QTextStream(stderr) << arguments.at(1) << " : argument manquant" << Qt::endl;
            return 2;
        }
        if (arguments.at(1) == QLatin1String("revoquer"))
            return scenarios::revoquer(QDir(arguments.first()).absolutePath(), arguments.at(2));
        QSet<qint64> etablissements;
        for (const QString& texte : arguments.mid(3)) {
            bool ok = false;
            etablissements.insert(texte.toLongLong(&ok));
            if (!ok) {
                QTextStream(stderr) << "approuver : établissement illisible : " << texte << Qt::endl;
                return 2;
            }
        }
        return scenarios::approuver(QDir(arguments.first()).absolutePath(), arguments.at(2), etablissements);
    }
    if (arguments.at(1) == QLatin1String("decouvrir")) {
        if (arguments.size() != 3) {
            QTextStream(stderr) << "decouvrir : argument manquant" << Qt::endl;
            return 2;
        }
        try {
            scenarios::decouvrir(QDir(arguments.first()).absolutePath(), arguments.at(2));
        } catch (const ZelvanException& e) {
            QTextStream(stderr) << "decouvrir : " << e.message() << Qt::endl;
            return 1;
        }
        return 0;
    }
    if (arguments.at(1) == QLatin1String("serveur-initialiser")) {
        try {
            LanServerDatabaseHelper helper(
                LanServerDatabaseHelper::pathIn(QDir(arguments.first()).absolutePath()));
            SqliteSynchronisationServerStore store(helper);
            DatabaseWorker worker;
            ServerOperationQueue file(worker, store);
            auto curseur = file.submit({}, [&] {
                store.initialize();
                return store.lastCursor();
            });
            const qint64 dernier = curseur.result();
            const qint64 version = worker.executer([&] {
                return helper.database()->scalar(QStringLiteral("PRAGMA user_version"))->toLongLong();
            });
            sortie() << "version " << version << " lastCursor " << dernier << Qt::endl;
        } catch (const ZelvanException& e) {
            QTextStream(stderr) << "serveur-initialiser : " << e.message() << Qt::endl;
            return 1;
        }
        return 0;
    }
    if (arguments.at(1) == QLatin1String("serveur-pousser")) {
        if (arguments.size() < 3) {
            QTextStream(stderr) << "serveur-pousser : argument manquant" << Qt::endl;
            return 2;
        }
        return serveurPousser(QDir(arguments.first()).absolutePath(), arguments.at(2));
    }
    if (arguments.at(1) == QLatin1String("serveur-tirer")) {
        if (arguments.size() < 3) {
            QTextStream(stderr) << "serveur-tirer : argument manquant" << Qt::endl;
            return 2;
        }
        std::optional<int> limite;
        if (arguments.size() > 3) {
            bool ok = false;
            limite = arguments.at(3).toInt(&ok);
            if (!ok) {
                QTextStream(stderr) << "serveur-tirer : limite illisible : " << arguments.at(3) << Qt::endl;
                return 2;
            }
        }
        return serveurTirer(QDir(arguments.first()).absolutePath(), arguments.at(2), limite);
    }
    const QString dossier = QDir(arguments.first()).absolutePath();
    std::unique_ptr<DataFolderLock> verrou;
    try {
        verrou = ApplicationStart::verrouillerDossierDonnees(dossier);
    } catch (const ZelvanException& e) {
        QTextStream(stderr) << e.message() << Qt::endl;
        return 1;
    }
    ApplicationServices::Options options;
    options.emplacement.applicationSupportFolder = dossier;
    options.emplacement.defaultFolder = dossier;
    options.emplacement.appData = std::optional<QString>{};
    ApplicationServices services(std::move(options));
    Scenarios scenarios(services);

    const Commandes commandes = commandesDe(scenarios, services, dossier);
    for (qsizetype i = 1; i < arguments.size();) {
        const QString nom = arguments.at(i);
        const auto commande = commandes.find(nom);
        if (commande == commandes.end()) {
            QTextStream(stderr) << "commande inconnue : " << nom << Qt::endl;
            return 2;
        }
        const int n = commande->second.first;
        if (i + n > arguments.size() - 1) {
            QTextStream(stderr) << nom << " : argument manquant" << Qt::endl;
            return 2;
        }
        try {
            commande->second.second(arguments.mid(i + 1, n));
        } catch (const ZelvanException& e) {
            QTextStream(stderr) << nom << " : " << e.message() << Qt::endl;
            return 1;
        }
        i += 1 + n;
    }
    return 0;
}
