// Two tills of one shop selling the same product and synchronising through one principal
// device's real server database, in every order of sales, pushes and pulls: the stock each
// till ends with, and every stock movement it wrote on the way. A till's own sale comes back
// in the pull after the server acknowledged it (its echo), with the server's figure after
// it; another till's sale comes with the figure the server had then, which may not hold this
// till's acknowledged sale yet.

#include "cash/caisse_service.h"
#include "catalogue/produit.h"
#include "core/database_worker.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/settings_store.h"
#include "sales/ligne_panier.h"
#include "sales/vente_service.h"
#include "security/auth_session_notifier.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/stock_non_acquitte.h"
#include "sync/sync_failure.h"
#include "sync/synchronisation_outbox_service.h"
#include "sync/synchronisation_remote_gateway.h"
#include "sync_engine/services_sync_engine.h"
#include "sync_engine/synchronisation_hybride_service.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_server/services_serveur_sync.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvan;

namespace {

const QString produitSyncId = QStringLiteral("product-echo-p1");

// The principal device's server over its own folder, each call made on its thread.
class Serveur : public SynchronisationRemoteGateway {
public:
    Serveur() : serveur(worker, dossier.path()) {
        for (const auto& [jeton, hote] :
             {std::pair{QStringLiteral("jeton-hote"), true}, std::pair{QStringLiteral("jeton-a"), false},
              std::pair{QStringLiteral("jeton-b"), false}})
            serveur.gateway().registerToken(jeton, {1}, 1, {{1, QStringLiteral("et-1")}}, 1, hote);
        // The shop's product as the principal device's first upload gives it: 10 units.
        SyncBootstrapPage page{.sessionId = QStringLiteral("bootstrap-hote"),
                               .entityType = QStringLiteral("product"),
                               .page = 0,
                               .isLastPage = true,
                               .items = {{{"syncId", produitSyncId.toStdString()},
                                          {"nom", "P1"},
                                          {"categorie", "Divers"},
                                          {"prixAchat", 600},
                                          {"prixVente", 1500},
                                          {"stock", 10},
                                          {"actif", 1}}},
                               .securityRevision = std::nullopt};
        const SyncAuthContext hote{QStringLiteral("jeton-hote"), QStringLiteral("hote"), 1, 1, std::nullopt};
        const SyncBootstrapResult r = bootstrap(hote, page).result();
        EXPECT_TRUE(r.accepted);
    }
    template <typename F> auto surServeur(F&& f) -> decltype(f()) {
        decltype(f()) futur;
        serveur.thread().executer([&] { futur = f(); });
        return futur;
    }
    QFuture<SyncServerStatus> status(const SyncAuthContext& c) override {
        return surServeur([&] { return serveur.gateway().status(c); });
    }
    QFuture<SyncPushResult> push(const SyncPushBatch& b) override {
        return surServeur([&] { return serveur.gateway().push(b); });
    }
    QFuture<SyncPullResult> pull(const SyncAuthContext& c, const std::optional<QString>& cursor,
                                 std::optional<int> limit) override {
        return surServeur([&] { return serveur.gateway().pull(c, cursor, limit); });
    }
    QFuture<SyncBootstrapResult> bootstrap(const SyncAuthContext& c, const SyncBootstrapPage& page) override {
        return surServeur([&] { return serveur.gateway().bootstrap(c, page); });
    }

    QTemporaryDir dossier;
    DatabaseWorker worker;
    ServicesServeurSync serveur;
};

// One till: the program's services over its own folder, in hybride mode, with a cashier
// signed in, an open register and product P1 at 10 units; its run against the server.
class Poste {
public:
    Poste(Serveur& serveur, const QString& id, int taillePage) : m_id(id) {
        auto& db = services.db();
        SettingsStore::ecrire(db, QStringLiteral("synchronisation.mode.1.1"), QStringLiteral("hybride"),
                              QStringLiteral("d"));
        const qint64 roleId =
            db.scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
        const qint64 caissier = db.rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, nomUtilisateur, "
                "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES (?, 1, 1, 'Awa', ?, ?, 'h', 's', ?, 1, 0, "
                "'2026-12-01T08:00:00')"),
            {QStringLiteral("caissier-") + id, id, id, roleId});
        db.rawInsert(QStringLiteral("INSERT INTO utilisateur_etablissements (utilisateurId, etablissementId) "
                                    "VALUES (?, 1)"),
                     {caissier});
        produitId = db.rawInsert(
            QStringLiteral(
                "INSERT INTO produits (nom, syncId, categorie, prixAchat, prixVente, stock, stockX2, "
                "codeBarres, actif, entrepriseId, etablissementId) VALUES ('P1', ?, 'Divers', 600, "
                "1500, 10, 20, 'P1', 1, 1, 1)"),
            {produitSyncId});
        services->securite().session().setValue(
            test::sessionDeTest(1, {1}, {QStringLiteral("ventes.creer")}, caissier));
        services->caisse().caisse().ouvrirCaisse(QStringLiteral("Essai"), 10000);
        services->database().worker().executer([&] { services->core().contexte().charger(); });

        ServicesSyncEngine& moteur = services->syncEngine();
        run = std::make_unique<SynchronisationHybrideService>(SynchronisationHybrideService::Collaborateurs{
            services->core().contexte(),
            QStringLiteral("srv-echo"),
            services->database(),
            [id] { return id; },
            [] {},
            serveur,
            acces,
            *moteur.reglagesSynchronisation(),
            services->outbox(),
            [id] { return QStringLiteral("jeton-") + id; },
            [] { return std::optional<qint64>(); },
            autorisations,
            horloge,
            [&moteur](const QString& type) { return moteur.projection(type); },
            {},
            {}});
        run->setTaillePage(taillePage);
    }

    void vendre(int unites) {
        const Produit p = Produit::fromMap(
            *services.db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {produitId}));
        const VenteGroupe vente = services->ventes().ventes().enregistrerVenteAvecDetails(
            std::nullopt, std::nullopt, {LignePanier(p, QuantiteX2(2 * unites))}, QStringLiteral("ESPECES"));
        references << vente.reference;
    }
    void synchroniser() { run->synchroniserMaintenant(); }

    qint64 stockX2() {
        return services.db()
            .scalar(QStringLiteral("SELECT stockX2 FROM produits WHERE id = ?"), {produitId})
            ->toLongLong();
    }
    qint64 stock() {
        return services.db()
            .scalar(QStringLiteral("SELECT stock FROM produits WHERE id = ?"), {produitId})
            ->toLongLong();
    }
    // Every movement of P1, in the order written: its direction, its quantity, its stock before
    // and after, its motive and whose sale it tells.
    QStringList mouvements(const QMap<QString, QString>& noms) {
        QStringList lignes;
        services.db().rawQueryEach(
            QStringLiteral("SELECT sens, quantiteX2, stockAvantX2, stockApresX2, COALESCE(motif, ''), "
                           "COALESCE(reference, '') FROM mouvements_stock WHERE produitId = ? ORDER BY id"),
            {produitId}, [&](const SqlRowView& l) {
                lignes << QStringLiteral("%1 %2 %3>%4 %5 %6")
                              .arg(l.text(0))
                              .arg(l.integer(1))
                              .arg(l.integer(2))
                              .arg(l.integer(3))
                              .arg(l.text(4), noms.value(l.text(5), l.text(5)));
            });
        return lignes;
    }

    QString m_id;
    test::ServicesDeTest services;
    qint64 produitId = 0;
    QStringList references;
    test::AutorisationsDeTest autorisations{{QStringLiteral("parametres.modifier")}};
    SynchronisationRuntimeAccessService acces{
        [] { return std::optional<AuthResult>(test::sessionDeTest(1, {1})); }};
    HorlogeSysteme horloge;
    std::unique_ptr<SynchronisationHybrideService> run;
};

} // namespace

// a sells 3 and b sells 2 of the 10 units, in every order of sales, runs (a push, then the
// pull) and pull page sizes. Each till ends at 5 units with exactly two movements: its own
// sale, taken once when it was made (its echo writes none), and the other till's sale as a
// withdrawal of its own quantity; and a second round of runs changes nothing.
TEST(EchoAgregats, EachTillWritesTheOtherTillsSaleAsItsOwnQuantityAndItsOwnEchoWritesNothing) {
    struct Cas {
        const char* nom;
        // 'a'/'b': that till sells (3 or 2); 'A'/'B': that till runs.
        const char* etapes;
        int taillePage;
    };
    const Cas cas[] = {
        // The walk: a's sale acknowledged, then b's earlier sale pulled before a's echo.
        {"a and b sell, b runs, a runs", "abBA", 500},
        {"a and b sell, a runs, b runs", "abAB", 500},
        {"b's sale and a's echo in pages of their own", "abBA", 1},
        {"a runs before b sells", "aAbBA", 500},
        {"b runs before a sells", "bBAaA", 500},
        {"a sells after b's run, then both run", "bBaAB", 500},
        {"a runs twice around b's run", "abABA", 2},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Serveur serveur;
        Poste a(serveur, QStringLiteral("a"), c.taillePage);
        Poste b(serveur, QStringLiteral("b"), c.taillePage);
        // Each till takes the shop's first snapshot before any sale.
        a.synchroniser();
        b.synchroniser();
        for (const char* e = c.etapes; *e; ++e) {
            switch (*e) {
            case 'a':
                a.vendre(3);
                break;
            case 'b':
                b.vendre(2);
                break;
            case 'A':
                a.synchroniser();
                break;
            case 'B':
                b.synchroniser();
                break;
            }
        }
        a.synchroniser();
        b.synchroniser();
        a.synchroniser();
        ASSERT_EQ(a.references.size(), 1);
        ASSERT_EQ(b.references.size(), 1);
        const QMap<QString, QString> noms{{a.references.first(), QStringLiteral("vente-a")},
                                          {b.references.first(), QStringLiteral("vente-b")}};
        for (Poste* p : {&a, &b}) {
            SCOPED_TRACE(p->m_id.toStdString());
            EXPECT_EQ(p->stockX2(), 10);
            EXPECT_EQ(p->stock(), 5);
            const QStringList mouvements = p->mouvements(noms);
            QStringList propre, autre;
            for (const QString& m : mouvements)
                (m.endsWith(QStringLiteral("vente-") + p->m_id) ? propre : autre) << m;
            if (propre.size() != 1 || autre.size() != 1) {
                ADD_FAILURE() << "two movements expected: "
                              << mouvements.join(QStringLiteral(" | ")).toStdString();
                continue;
            }
            const int propreX2 = p == &a ? 6 : 4;
            const int autreX2 = p == &a ? 4 : 6;
            EXPECT_TRUE(propre.first().startsWith(QStringLiteral("sortie %1 ").arg(propreX2)))
                << propre.first().toStdString();
            EXPECT_TRUE(autre.first().startsWith(QStringLiteral("sortie %1 ").arg(autreX2)))
                << autre.first().toStdString();
            EXPECT_TRUE(autre.first().contains(QStringLiteral("Vente synchronisee")))
                << autre.first().toStdString();
            // Each movement moves the stock by its own quantity, from where the last one left it.
            qint64 stock = 20;
            for (const QString& m : mouvements) {
                const QStringList champs = m.split(QLatin1Char(' '));
                const QStringList bornes = champs.at(2).split(QLatin1Char('>'));
                EXPECT_EQ(bornes.at(0).toLongLong(), stock) << m.toStdString();
                EXPECT_EQ(bornes.at(0).toLongLong() - bornes.at(1).toLongLong(), champs.at(1).toLongLong())
                    << m.toStdString();
                stock = bornes.at(1).toLongLong();
            }
        }
        EXPECT_EQ(serveur.worker.executer([&] {
            return serveur.serveur.database()
                .database()
                ->scalar(
                    QStringLiteral("SELECT COUNT(*) FROM sync_change_log WHERE entityType = 'saleAggregate'"))
                ->toLongLong();
        }),
                  2);

        // Nothing is left to take: another round writes no movement and keeps the stock.
        a.synchroniser();
        b.synchroniser();
        EXPECT_EQ(a.mouvements(noms).size(), 2);
        EXPECT_EQ(b.mouvements(noms).size(), 2);
        EXPECT_EQ(a.stockX2(), 10);
        EXPECT_EQ(b.stockX2(), 10);
    }
}

// Which of this device's sales still count on top of the server's figures, by what became of
// their events: waiting or refused, they do; acknowledged, until their own copy comes back;
// closed by a settled conflict or carried by the first upload, no longer.
TEST(EchoAgregats, APendingQuantityLastsUntilTheServersFiguresHoldTheEvent) {
    using Reglement = SynchronisationOutboxService::Reglement;
    struct Cas {
        const char* nom;
        std::function<void(SynchronisationOutboxService&, DatabaseExecutor&, const QString& eventId)> devenir;
        bool compte;
    };
    const Cas cas[] = {
        {"waiting", [](auto&, auto&, const QString&) {}, true},
        {"refused by the server",
         [](SynchronisationOutboxService& o, DatabaseExecutor& t, const QString& e) {
             o.markFailure(t, e, SyncFailureCategory::ContractPermanent, QStringLiteral("refus"));
         },
         true},
        {"acknowledged, its copy not back yet",
         [](SynchronisationOutboxService& o, DatabaseExecutor& t, const QString& e) {
             o.markSynced(t, e, 3, Reglement::AuRetourDeSaCopie);
         },
         true},
        {"acknowledged, then its copy pulled",
         [](SynchronisationOutboxService& o, DatabaseExecutor& t, const QString& e) {
             o.markSynced(t, e, 3, Reglement::AuRetourDeSaCopie);
             SynchronisationOutboxService::marquerRegle(t, e, QStringLiteral("saleAggregate"),
                                                        QStringLiteral("VTE-1"), QStringLiteral("t"));
         },
         false},
        {"its copy pulled before the acknowledgement came",
         [](SynchronisationOutboxService& o, DatabaseExecutor& t, const QString& e) {
             SynchronisationOutboxService::marquerRegle(t, e, QStringLiteral("saleAggregate"),
                                                        QStringLiteral("VTE-1"), QStringLiteral("t"));
             o.markSynced(t, e, 3, Reglement::AuRetourDeSaCopie);
         },
         false},
        {"its event id pulled for another sale",
         [](SynchronisationOutboxService& o, DatabaseExecutor& t, const QString& e) {
             o.markSynced(t, e, 3, Reglement::AuRetourDeSaCopie);
             SynchronisationOutboxService::marquerRegle(t, e, QStringLiteral("saleAggregate"),
                                                        QStringLiteral("VTE-2"), QStringLiteral("t"));
         },
         true},
        {"acknowledged as an entity",
         [](SynchronisationOutboxService& o, DatabaseExecutor& t, const QString& e) {
             o.markSynced(t, e, 3);
         },
         false},
        {"closed by a settled conflict",
         [](SynchronisationOutboxService& o, DatabaseExecutor& t, const QString& e) {
             o.markConflict(t, e, QStringLiteral("conflit"), 0);
             o.closeResolved(t, 1, 1, QStringLiteral("saleAggregate"), QStringLiteral("VTE-1"), std::nullopt);
         },
         false},
        {"carried by the first upload",
         [](SynchronisationOutboxService& o, DatabaseExecutor& t, const QString&) {
             o.markIncludedInUpload(t, 1, 1, 1000, QStringLiteral("inclus"));
         },
         false},
        {"acknowledged by a former server, then the first upload to a new one",
         [](SynchronisationOutboxService& o, DatabaseExecutor& t, const QString& e) {
             o.markSynced(t, e, 3, Reglement::AuRetourDeSaCopie);
             o.markIncludedInUpload(t, 1, 1, 1000, QStringLiteral("inclus"));
         },
         false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        test::TestDatabase base{test::TestDatabase::Depart::Modele};
        test::AutorisationsDeTest autorisations;
        SynchronisationOutboxService outbox(base.helper(), autorisations);
        const QString eventId = QStringLiteral("ev-1");
        base.db().rawInsert(
            QStringLiteral(
                "INSERT INTO sync_outbox (eventId, entityType, entityId, operation, payload, status, "
                "attemptCount, entrepriseId, etablissementId, localVersion, createdAtUtc, updatedAtUtc, "
                "sourceDeviceId) VALUES (?, 'saleAggregate', 'VTE-1', 'create', ?, 'pending', 0, 1, 1, 1, "
                "'2026-03-05T09:00:00.000000Z', '2026-03-05T09:00:00.000000Z', 'dev-a')"),
            {eventId,
             QStringLiteral(R"({"action":"sale","lines":[{"productSyncId":"p-1","quantiteX2":6}]})")});
        base.db().transaction([&](DatabaseExecutor& t) {
            c.devenir(outbox, t, eventId);
            return 0;
        });
        EXPECT_EQ(StockNonAcquitte::produitX2(base.db(), 1, 1, QStringLiteral("p-1")), c.compte ? -6 : 0);
        // Its own copy's figures hold it whatever became of it.
        EXPECT_EQ(
            StockNonAcquitte::produitX2(base.db(), 1, 1, QStringLiteral("p-1"), QStringLiteral("VTE-1")), 0);
    }
}
