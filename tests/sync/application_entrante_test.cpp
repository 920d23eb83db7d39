/*
 * Checks how a pulled page is applied to a real database copied from the model. Each test builds a
 * page of changes, runs it through ApplicationEntranteService with projections and clocks it
 * controls, then reads the tables, the open conflicts and the returned totals. The fixture's
 * collaborators refer back to its members, so changing a flag or the clock acts on a service that
 * is already built. The cases cover order, refusals, slicing, cancellation, account security,
 * conflict rows, connection settings and the settling of this device's own events.
 */
#include "core/zelvan_exception.h"
#include "customers/projection_clients.h"
#include "support/horloge_fixe.h"
#include "support/test_database.h"
#include "sync/sync_wire.h"
#include "sync_engine/application_entrante_service.h"
#include "sync_engine/sqlite_conflict_repository.h"
#include "sync_engine/synchronisation_echecs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zelvan;
using namespace std::chrono_literals;

namespace {

// Defaults to an update with no data in the establishment scope, so a test spells out only what
// matters to it.
SyncRemoteChange changement(const QString& type, const QString& id, qint64 version, QVariantMap data = {},
                            SyncOperation operation = SyncOperation::Update) {
    SyncRemoteChange c;
    c.entityType = type;
    c.entityId = id;
    c.serverVersion = version;
    c.data = std::move(data);
    c.operation = operation;
    c.scope = QStringLiteral("establishment");
    return c;
}

// Holds the id twice, as the change's entity id and as `syncId` in the data, beside the name the
// client projection needs.
SyncRemoteChange client(const QString& id, const QString& nom, qint64 version = 1) {
    return changement(QStringLiteral("client"), id, version,
                      {{QStringLiteral("syncId"), id}, {QStringLiteral("nom"), nom}});
}

// Counts what reaches it, and can be told to refuse one entity.
class ProjectionComptee : public ProjectionEntrante {
public:
    explicit ProjectionComptee(QString type) : m_type(std::move(type)) {}
    QString typeEntite() const override { return m_type; }
    // Records the call in memory before running `avancer`. A rollback of the slice does not undo
    // these lists, so they count attempts and not committed changes.
    void appliquerDansTransaction(DatabaseExecutor&, const SyncRemoteChange& c, qint64, qint64,
                                  bool appliquerStock) override {
        recus << c.entityId;
        // Keeps the stock flag the service passed, one entry per call, to tell a first snapshot
        // from a later pull.
        stock << appliquerStock;
        if (avancer)
            avancer();
    }
    QString m_type;
    QStringList recus;
    QList<bool> stock;
    // Optional hook run inside the application of a change; the slicing test uses it to make each
    // change cost time.
    std::function<void()> avancer;
};

class ApplicationEntrante : public zelvan::test::ModeleDatabaseTest {
protected:
    // The ids are read from the model database instead of being assumed, so the tests do not
    // depend on their values. The model must hold at least one row in each table.
    void SetUp() override {
        entreprise = base.db().scalar(QStringLiteral("SELECT id FROM entreprises LIMIT 1"))->toLongLong();
        etablissement =
            base.db().scalar(QStringLiteral("SELECT id FROM etablissements LIMIT 1"))->toLongLong();
    }

    // Returns a fresh set of collaborators whose lambdas capture the fixture. A test may replace
    // single members before building its service; the helper, the projections and the clocks
    // remain the fixture's and must outlive that service.
    ApplicationEntranteService::Collaborateurs collaborateurs() {
        return {base.helper(),
                [this](const QString& type) -> ProjectionEntrante* {
                    if (type == QLatin1String("client"))
                        return &clients;
                    if (type == QLatin1String("product"))
                        return &produits;
                    // No projection for the type: the service must then quarantine the change
                    // instead of applying it.
                    return nullptr;
                },
                conflits,
                horlogeUtc,
                [this] {
                    // The flag is read at each call, so a test can cancel between two runs of the
                    // same service.
                    if (annule)
                        throw SyncRunCancelled();
                },
                {},
                {},
                [this] { return instant; }};
    }

    // Dereferences the result at once, so the query must return a row, as COUNT(*) does even on an
    // empty table.
    qint64 compter(const QString& sql, const QVariantList& args = {}) {
        return base.db().scalar(sql, args)->toLongLong();
    }
    // Sorted by name, so expected lists are in alphabetical order and not in the order of
    // application.
    QStringList nomsClients() {
        QStringList noms;
        for (const auto& l : base.db().rawQuery(QStringLiteral("SELECT nom FROM clients ORDER BY nom")))
            noms << l.value(QStringLiteral("nom")).toString();
        return noms;
    }

    qint64 entreprise = 0;
    qint64 etablissement = 0;
    // Two separate clocks: this one dates the stored rows, while `instant` measures how long a
    // slice holds the database. Neither moves unless a test moves it.
    zelvan::test::HorlogeFixe horlogeUtc{QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC)};
    // Built from `horlogeUtc`, so it has to be declared after it: members are initialised in
    // declaration order.
    SqliteConflictRepository conflits{base.helper(), horlogeUtc};
    ProjectionClients clients;
    ProjectionComptee produits{QStringLiteral("product")};
    std::chrono::nanoseconds instant{0};
    bool annule = false;
};

TEST(OrdreEntrant, ProductsFirstThenTheRestThenCodesAdjustmentsAndProductDeletesInServerOrder) {
    // Deliberately mixed: the code comes before any product, and deletes and adjustments stand
    // between ordinary changes, so an order left untouched would fail.
    const QList<SyncRemoteChange> pull{
        changement(QStringLiteral("productCode"), QStringLiteral("code-1"), 1),
        changement(QStringLiteral("client"), QStringLiteral("c-1"), 1),
        changement(QStringLiteral("product"), QStringLiteral("p-del"), 1, {}, SyncOperation::Delete),
        changement(QStringLiteral("product"), QStringLiteral("p-1"), 1),
        changement(QStringLiteral("stockAdjustmentAggregate"), QStringLiteral("adj-1"), 1),
        changement(QStringLiteral("client"), QStringLiteral("c-del"), 1, {}, SyncOperation::Delete),
        changement(QStringLiteral("saleAggregate"), QStringLiteral("v-1"), 1),
        changement(QStringLiteral("product"), QStringLiteral("p-2"), 1, {}, SyncOperation::Create),
    };
    QStringList ordre;
    for (const auto& c : ApplicationEntranteService::ordonner(pull))
        ordre << c.entityId;
    // The product p-2 moves ahead of c-1, and c-del stays among the ordinary changes: only a
    // product's delete is held back. The last three, code-1, p-del and adj-1, keep the order they
    // had in the pull.
    EXPECT_EQ(ordre, (QStringList{"p-1", "p-2", "c-1", "c-del", "v-1", "code-1", "p-del", "adj-1"}));
}

TEST_F(ApplicationEntrante, ARefusedChangeIsQuarantinedAloneAndTheRestOfThePageLands) {
    ApplicationEntranteService service(collaborateurs());
    SyncPullResult page;
    // Seven changes, two of them valid. The five others each fail for a different reason: a
    // forbidden key, a blank name, a type without projection, an unsupported type and a blank id.
    // The valid c-4 comes last, to show that the refusals before it do not stop the page.
    page.changes = {client(QStringLiteral("c-1"), QStringLiteral("Awa")),
                    // A key outside the registry's set would become a column name.
                    changement(QStringLiteral("client"), QStringLiteral("c-2"), 1,
                               {{QStringLiteral("nom\"; DROP TABLE produits; --"), QStringLiteral("x")},
                                {QStringLiteral("nom"), QStringLiteral("Binta")}}),
                    client(QStringLiteral("c-3"), QStringLiteral("   ")),
                    changement(QStringLiteral("saleAggregate"), QStringLiteral("VTE-1"), 4),
                    changement(QStringLiteral("stockAggregate"), QStringLiteral("x"), 1),
                    changement(QStringLiteral("client"), QStringLiteral("  "), 1),
                    client(QStringLiteral("c-4"), QStringLiteral("Coumba"), 7)};

    const BilanApplicationEntrante bilan = service._applyPull(entreprise, etablissement, page, false);

    EXPECT_EQ(bilan.appliques, 2);
    EXPECT_EQ(bilan.misEnQuarantaine, 5);
    EXPECT_EQ(nomsClients(), (QStringList{"Awa", "Coumba"}));
    // The forbidden key carried an SQL statement; the table still being there shows that it was
    // not executed.
    EXPECT_TRUE(base.db().hasTable(QStringLiteral("produits")));
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM sync_entity_state")), 2)
        << "only applied changes hold a version";
    // The stored version is the server's, 7 here, and not a local count starting at 1.
    EXPECT_EQ(compter(QStringLiteral("SELECT serverVersion FROM sync_entity_state WHERE entityId = 'c-4'")),
              7);

    QMap<QString, QString> messages;
    // Collected in a map by entity id, so the comparison does not depend on the order in which the
    // conflicts are listed.
    for (const SyncConflict& c : conflits.ouverts(entreprise, etablissement)) {
        EXPECT_EQ(c.kind(), SyncConflictKind::Inbound);
        messages.insert(c.entityId, c.message());
    }
    // A known type without projection and an unknown type get different messages: saleAggregate is
    // "non encore pris en charge", stockAggregate is "non supporté".
    const QMap<QString, QString> attendus{
        {QStringLiteral("c-2"), QStringLiteral("Payload distant contient des champs interdits.")},
        {QStringLiteral("c-3"), QStringLiteral("Nom distant obligatoire.")},
        {QStringLiteral("VTE-1"), QStringLiteral("Type non encore pris en charge.")},
        {QStringLiteral("x"), QStringLiteral("Type d’entité distant non supporté.")},
        {QStringLiteral("  "), QStringLiteral("Mutation distante invalide.")},
    };
    EXPECT_EQ(messages, attendus);
    const auto cle =
        base.db().scalar(QStringLiteral("SELECT conflictKey FROM sync_conflicts WHERE entityId = 'VTE-1'"));
    // An inbound key has the word "inbound" where a push conflict has the local version, followed
    // by the server version, 4 for this sale.
    EXPECT_EQ(cle->toString(),
              QStringLiteral("%1|%2|saleAggregate|VTE-1|inbound|4").arg(entreprise).arg(etablissement));
}

// Writes its row, then refuses the entity named "refus" after writing: the savepoint must
// take back that write and nothing before it.
class ProjectionQuiEcritPuisRefuse : public ProjectionEntrante {
public:
    QString typeEntite() const override { return QStringLiteral("product"); }
    void appliquerDansTransaction(DatabaseExecutor& t, const SyncRemoteChange& c, qint64 e, qint64 s,
                                  bool) override {
        // The entity id serves as the client's name too, so nomsClients() lists exactly the
        // changes whose write survived.
        t.execute(QStringLiteral(
                      "INSERT INTO clients (nom, syncId, entrepriseId, etablissementId) VALUES (?, ?, ?, ?)"),
                  {c.entityId, c.entityId, e, s});
        // Thrown after the insert on purpose: refusing earlier would leave nothing for the
        // savepoint to undo.
        if (c.entityId == QLatin1String("refus"))
            throw ZelvanException(QStringLiteral("Produit vendu : suppression refusée."));
    }
};

TEST_F(ApplicationEntrante, APartlyWrittenRefusedChangeIsTakenBackAloneByItsSavepoint) {
    ProjectionQuiEcritPuisRefuse ecrit;
    auto c = collaborateurs();
    // The same projection is returned whatever the type, so the three changes go through the one
    // that may refuse.
    c.projections = [&](const QString&) -> ProjectionEntrante* { return &ecrit; };
    ApplicationEntranteService service(std::move(c));
    SyncPullResult page;
    page.changes = {changement(QStringLiteral("product"), QStringLiteral("avant"), 1),
                    changement(QStringLiteral("product"), QStringLiteral("refus"), 1),
                    changement(QStringLiteral("product"), QStringLiteral("apres"), 1)};
    const auto bilan = service._applyPull(entreprise, etablissement, page, false);
    // One slice for all three: the clock stands still, so the time budget is not reached. The
    // refused write was therefore undone inside a transaction that still committed its neighbours.
    EXPECT_EQ(bilan.tranches, 1);
    // "refus" is missing although its row had been inserted; the rows written before and after it
    // both stay.
    EXPECT_EQ(nomsClients(), (QStringList{"apres", "avant"}));
    const auto ouverts = conflits.ouverts(entreprise, etablissement);
    ASSERT_EQ(ouverts.size(), 1);
    EXPECT_EQ(ouverts[0].message(), QStringLiteral("Produit vendu : suppression refusée."));
    // The conflict keeps the pulled change whole, so that "Réessayer" can apply it again.
    const SyncRemoteChange garde = SqliteConflictRepository::changementEntrant(ouverts[0]);
    EXPECT_EQ(garde.entityId, QStringLiteral("refus"));
    EXPECT_EQ(garde.entityType, QStringLiteral("product"));
}

TEST_F(ApplicationEntrante, APageIsCutIntoSlicesOfTheBudgetAndAReplayAfterAnInterruptionAppliesTheRestOnce) {
    auto c = collaborateurs();
    ApplicationEntranteService service(c);
    // Each change costs 20 ms on the injected clock: a 50 ms slice takes two, a third would
    // hold the database 60 ms.
    produits.avancer = [this] { instant += 20ms; };
    SyncPullResult page;
    for (int i = 0; i < 8; ++i)
        page.changes << changement(QStringLiteral("product"), QStringLiteral("p-%1").arg(i), 1);
    int vues = 0;
    // Called after each slice with its number. Reading the table here shows what is committed: 2
    // rows after slice 1, 4 after slice 2.
    service.setApresTranche([&](int tranche) {
        ++vues;
        // Each slice is committed before the next one starts.
        EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM sync_entity_state")),
                  std::min(8, tranche * 2));
        // Simulates a stop between two slices. The exception leaves _applyPull, but the two slices
        // already committed stay.
        if (tranche == 2)
            throw StateError(QStringLiteral("arrêt du programme"));
    });
    EXPECT_THROW(service._applyPull(entreprise, etablissement, page, false), StateError);
    EXPECT_EQ(vues, 2);
    // Two slices of two changes reached the projection before the stop; the other four were never
    // tried.
    EXPECT_EQ(produits.recus.size(), 4);

    // An empty function removes the hook, so the replay runs to its end.
    service.setApresTranche({});
    // The same page is applied again from the start, as after a restart. The first four are
    // recognised by their stored version, and the remaining four make two slices of two.
    const auto bilan = service._applyPull(entreprise, etablissement, page, false);
    EXPECT_EQ(bilan.ignores, 4) << "the versions already held are skipped";
    EXPECT_EQ(bilan.appliques, 4);
    EXPECT_EQ(bilan.tranches, 2);
    // Two changes of 20 ms hold the database for 40 ms, within the budget; a third would have
    // brought it to 60 ms.
    EXPECT_LE(bilan.tenueMax, 50ms);
    // Four calls from the first run and four from the second. With the set of 8 distinct ids
    // below, this proves that no change reached the projection twice.
    EXPECT_EQ(produits.recus.size(), 8);
    EXPECT_EQ(QSet<QString>(produits.recus.begin(), produits.recus.end()).size(), 8) << "each applied once";
    // The last argument of _applyPull was false in both runs, so stock is to be moved for every
    // change.
    EXPECT_EQ(produits.stock, QList<bool>(8, true));
}

TEST_F(ApplicationEntrante, AFirstSnapshotMovesNoStockAndACancelledScopeRollsTheSliceBack) {
    ApplicationEntranteService service(collaborateurs());
    SyncPullResult page;
    page.changes = {changement(QStringLiteral("product"), QStringLiteral("p-1"), 1)};
    // The last argument marks a first pull. The projection then gets false for the stock.
    service._applyPull(entreprise, etablissement, page, true);
    EXPECT_EQ(produits.stock, QList<bool>{false});

    page.changes = {client(QStringLiteral("c-1"), QStringLiteral("Awa")),
                    client(QStringLiteral("c-2"), QStringLiteral("Binta"))};
    produits.avancer = {};
    int appels = 0;
    auto c = collaborateurs();
    // The first two scope checks pass and the third throws, so the cancellation arrives while the
    // slice is under way and not before any work.
    c.verifierPortee = [&] {
        if (++appels == 3)
            throw SyncRunCancelled();
    };
    ApplicationEntranteService coupe(std::move(c));
    EXPECT_THROW(coupe._applyPull(entreprise, etablissement, page, false), SyncRunCancelled);
    EXPECT_TRUE(nomsClients().isEmpty()) << "the slice holding c-1 is rolled back";
    // The two kinds of exception part here: a refusal by a projection is stored as a conflict,
    // while a cancellation goes up to the caller and records nothing.
    EXPECT_TRUE(conflits.ouverts(entreprise, etablissement).isEmpty()) << "a cancellation is no refusal";
}

TEST_F(ApplicationEntrante,
       ASecuritySnapshotOutsideAFirstPullIsRefusedWholeWithoutItsSecretsAndTheRestLands) {
    QList<QVariantMap> recus;
    auto c = collaborateurs();
    // Keeps what it was handed, so the test can tell a snapshot that was applied from one that was
    // held back. The empty hash returned means no account was refused.
    c.appliquerSnapshot = [&](const QList<QVariantMap>& u, qint64, qint64) {
        recus = u;
        return QHash<QString, QString>{};
    };
    bool recharge = false;
    c.rechargerSecurite = [&] { recharge = true; };
    ApplicationEntranteService service(std::move(c));
    const SyncRemoteChange securite =
        changement(QStringLiteral("enterpriseSecurity"), QStringLiteral("u-1"), 3,
                   {{QStringLiteral("login"), QStringLiteral("awa")},
                    {QStringLiteral("passwordHash"), QStringLiteral("SECRET-HASH")},
                    {QStringLiteral("passwordSalt"), QStringLiteral("SECRET-SALT")}});
    SyncPullResult page;
    page.changes = {client(QStringLiteral("c-1"), QStringLiteral("Awa")), securite};
    // The revision is the same in both runs below, so only the first-pull argument changes between
    // them.
    page.securityRevision = 5;

    service._applyPull(entreprise, etablissement, page, false);
    // Outside a first pull the handler is not called at all, yet the client of the same page is
    // applied.
    EXPECT_TRUE(recus.isEmpty());
    EXPECT_EQ(nomsClients(), QStringList{"Awa"});
    const auto ouverts = conflits.ouverts(entreprise, etablissement);
    ASSERT_EQ(ouverts.size(), 1);
    EXPECT_EQ(ouverts[0].message(), QStringLiteral("Snapshot de sécurité entreprise incomplet."));
    EXPECT_FALSE(ouverts[0].serverData.contains(QStringLiteral("SECRET")));
    // The login survives, so the conflict still says which account it is about; only the secret
    // fields are taken out.
    EXPECT_TRUE(ouverts[0].serverData.contains(QStringLiteral("awa")));

    // In a first pull with its revision it is handed over, before the business changes.
    service._applyPull(entreprise, etablissement, page, true);
    ASSERT_EQ(recus.size(), 1);
    EXPECT_EQ(recus[0].value(QStringLiteral("login")).toString(), QStringLiteral("awa"));
    EXPECT_TRUE(recharge);
    // Account snapshots leave no version in sync_entity_state, so unlike the client they are not
    // skipped on that ground in a later pull.
    EXPECT_EQ(compter(QStringLiteral(
                  "SELECT COUNT(*) FROM sync_entity_state WHERE entityType = 'enterpriseSecurity'")),
              0);
}

// A later pull's account snapshots go to the handler of later changes, in pull order; one it
// refuses, or a delete among them, is kept whole as an open conflict without its secrets, and
// the page's other changes land either way.
TEST_F(ApplicationEntrante, ALaterPullsAccountSnapshotsGoToTheLaterChangesInPullOrder) {
    // The login equals the uuid, so the list of logins received by the handler shows which
    // accounts came and in what order.
    const auto compte = [&](const QString& uuid, qint64 version) {
        return changement(QStringLiteral("enterpriseSecurity"), uuid, version,
                          {{QStringLiteral("login"), uuid},
                           {QStringLiteral("passwordHash"), QStringLiteral("SECRET-HASH")},
                           {QStringLiteral("passwordSalt"), QStringLiteral("SECRET-SALT")}});
    };
    struct Cas {
        const char* nom;
        QList<SyncRemoteChange> securite;
        bool refuser;
        QStringList recus;
        int conflits;
    };
    // A delete of u-3, placed after a valid account in the last case to show that one delete holds
    // back the whole group.
    SyncRemoteChange suppression = compte(QStringLiteral("u-3"), 2);
    suppression.operation = SyncOperation::Delete;
    // In the first case u-2 has version 4 and u-1 version 2, so neither sorting by id nor by
    // version would give the expected order. In the last case the handler receives nothing, and
    // both the account and the delete become conflicts.
    const Cas cas[] = {
        {"two accounts",
         {compte(QStringLiteral("u-2"), 4), compte(QStringLiteral("u-1"), 2)},
         false,
         {QStringLiteral("u-2"), QStringLiteral("u-1")},
         0},
        {"refused by the handler", {compte(QStringLiteral("u-1"), 3)}, true, {QStringLiteral("u-1")}, 1},
        {"a delete among them", {compte(QStringLiteral("u-1"), 4), suppression}, false, {}, 2},
    };
    int n = 0;
    for (const Cas& c : cas) {
        // The cases share one database; without this, the conflicts of an earlier case would be
        // counted in the next.
        base.db().execute(QStringLiteral("DELETE FROM sync_conflicts"));
        QStringList recus;
        bool recharge = false;
        auto collab = collaborateurs();
        collab.rechargerSecurite = [&] { recharge = true; };
        ApplicationEntranteService service(std::move(collab));
        // Appends before refusing, so `recus` holds the accounts offered to the handler even when
        // it throws. The enterprise id is checked on the way.
        service.setChangementsSecurite([&](const QList<QVariantMap>& u, qint64 e) {
            EXPECT_EQ(e, entreprise);
            for (const QVariantMap& m : u)
                recus << m.value(QStringLiteral("login")).toString();
            if (c.refuser)
                throw ZelvanException(QStringLiteral("Révision de sécurité entreprise incomplète."));
            return QHash<QString, QString>{};
        });
        SyncPullResult page;
        // A new id for each case, since a client already held at version 1 would be skipped as
        // known.
        const QString idClient = QStringLiteral("c-%1").arg(++n);
        page.changes = c.securite;
        page.changes.prepend(client(idClient, QStringLiteral("Awa")));
        service._applyPull(entreprise, etablissement, page, false);
        EXPECT_EQ(recus, c.recus) << c.nom;
        // Security is reloaded only when the handler received accounts and accepted them: true for
        // the first case, false for the refusal and for the delete.
        EXPECT_EQ(recharge, c.recus.size() > 0 && !c.refuser) << c.nom;
        EXPECT_TRUE(nomsClients().contains(QStringLiteral("Awa"))) << c.nom;
        const auto ouverts = conflits.ouverts(entreprise, etablissement);
        EXPECT_EQ(ouverts.size(), c.conflits) << c.nom;
        for (const auto& o : ouverts)
            EXPECT_FALSE(o.serverData.contains(QStringLiteral("SECRET"))) << c.nom;
    }
}

TEST_F(ApplicationEntrante, ConflictKeysNameTheContextTheEntityAndBothVersionsAndOneKeyIsOneRow) {
    SyncOutboxEvent evenement;
    evenement.entityType = QStringLiteral("client");
    evenement.entityId = QStringLiteral("C1");
    evenement.entrepriseId = entreprise;
    evenement.etablissementId = etablissement;
    evenement.localVersion = 2;
    evenement.payload = QStringLiteral("{\"nom\":\"Binta\"}");
    // Without cloud ids the key starts with the local enterprise and establishment ids. The two
    // last parts are the local version and then the server version.
    EXPECT_EQ(SqliteConflictRepository::conflictKey(evenement, 2),
              QStringLiteral("%1|%2|client|C1|2|2").arg(entreprise).arg(etablissement));
    evenement.tenantId = QStringLiteral("T");
    evenement.establishmentCloudId = QStringLiteral("E");
    // Once the cloud ids are set they replace the local ones: "T|E" opens the key. A server
    // version of 0 is written as such and not left out.
    EXPECT_EQ(SqliteConflictRepository::conflictKey(evenement, 0), QStringLiteral("T|E|client|C1|2|0"));
    // Going back to local ids gives the rows below the first form of key.
    evenement.tenantId.reset();
    evenement.establishmentCloudId.reset();

    conflits.upsert(evenement, QStringLiteral("{\"nom\":\"Awa\"}"), 2);
    const auto premier = conflits.ouverts(entreprise, etablissement);
    ASSERT_EQ(premier.size(), 1);
    // Closing needs an executor, so it runs in a transaction of its own. The row leaves the open
    // list but stays in the table, which lets the next upsert find it.
    base.helper().database()->transaction(
        [&](DatabaseExecutor& t) { conflits.fermer(t, premier[0].id, SyncConflictStatus::Resolved); });
    EXPECT_TRUE(conflits.ouverts(entreprise, etablissement).isEmpty());
    // The fixed clock must move, otherwise the two detection times would be equal and the last
    // comparison could not hold.
    horlogeUtc.avancer(1'000'000);
    conflits.upsert(evenement, QStringLiteral("{\"nom\":\"Awa B\"}"), 2);
    const auto second = conflits.ouverts(entreprise, etablissement);
    ASSERT_EQ(second.size(), 1) << "the same event meeting the same version reopens its row";
    // The same row id with new server data: the upsert updated and reopened the closed row instead
    // of adding a second one.
    EXPECT_EQ(second[0].id, premier[0].id);
    EXPECT_EQ(second[0].serverData, QStringLiteral("{\"nom\":\"Awa B\"}"));
    EXPECT_EQ(second[0].kind(), SyncConflictKind::Push);
    EXPECT_GT(second[0].detectedAtUtc, premier[0].detectedAtUtc);
}

} // namespace

// A slice's commit neither waits for the disk nor copies the log back into the file: the log's
// checkpoint, once the slices have grown it past its threshold, is a task of its own after the
// slice; and the connection gets back its own settings afterwards, for the till's writes.
TEST_F(ApplicationEntrante, SlicesLeaveTheCheckpointToATaskOfItsOwnAndTheConnectionGetsItsSettingsBack) {
    const auto reglage = [&](const char* pragma) {
        return base.db().scalar(QString::fromLatin1(pragma))->toLongLong();
    };
    // The rest of the test depends on the write-ahead log, so another journal mode stops it here.
    ASSERT_EQ(base.db().scalar(QStringLiteral("PRAGMA journal_mode"))->toString(), QStringLiteral("wal"));
    // A threshold of 4 pages is low enough for this page of changes to pass it. The value also
    // differs from SQLite's default of 1000, so a reset to the default would be noticed
    // afterwards.
    base.db().execute(QStringLiteral("PRAGMA wal_autocheckpoint = 4"));
    base.db().execute(QStringLiteral("PRAGMA temp_store = FILE"));
    // Read and not assumed: the test asks for the value found before the run, whatever it is.
    const qint64 synchronisation = reglage("PRAGMA synchronous");
    ApplicationEntranteService service(collaborateurs());
    SyncPullResult page;
    // Each name repeats its text 20 times, about 200 characters, so the 300 rows fill the log well
    // past the threshold.
    for (int i = 0; i < 300; ++i)
        page.changes << client(QStringLiteral("c-%1").arg(i),
                               QStringLiteral("Client %1 ").arg(i).repeated(20));
    const BilanApplicationEntrante bilan = service._applyPull(entreprise, etablissement, page, false);
    EXPECT_EQ(bilan.appliques, 300);
    EXPECT_GE(bilan.pointsDeControle, 1) << "the log grew past 4 pages";
    // At most one checkpoint follows a slice, so there cannot be more of them than slices.
    EXPECT_LE(bilan.pointsDeControle, bilan.tranches);
    EXPECT_EQ(reglage("PRAGMA wal_autocheckpoint"), 4);
    EXPECT_EQ(reglage("PRAGMA synchronous"), synchronisation);
    // SQLite reports FILE as 1, the value set above.
    EXPECT_EQ(reglage("PRAGMA temp_store"), 1);

    // A cancelled run gives the settings back too.
    annule = true;
    SyncPullResult autre;
    autre.changes << client(QStringLiteral("c-x"), QStringLiteral("X"));
    // The exception leaves _applyPull, so the settings must be restored on that way out as well as
    // on the normal return.
    EXPECT_THROW(service._applyPull(entreprise, etablissement, autre, false), SyncRunCancelled);
    EXPECT_EQ(reglage("PRAGMA wal_autocheckpoint"), 4);
    EXPECT_EQ(reglage("PRAGMA synchronous"), synchronisation);
    EXPECT_EQ(reglage("PRAGMA temp_store"), 1);
}

namespace {

// Reads, as each change reaches it, where the connection keeps its temporary data: the
// change's savepoint journal among it.
class ProjectionStockageTemporaire : public ProjectionEntrante {
public:
    QString typeEntite() const override { return QStringLiteral("product"); }
    void appliquerDansTransaction(DatabaseExecutor& transaction, const SyncRemoteChange&, qint64, qint64,
                                  bool) override {
        // Read through the slice's own executor while the change is being applied; reading after
        // the page would show the restored setting instead.
        lus << transaction.scalar(QStringLiteral("PRAGMA temp_store"))->toLongLong();
    }
    QList<qint64> lus;
};

} // namespace

// A sale touches more pages than SQLite keeps of a savepoint's journal in memory; past that the
// journal went to a temporary file that was written page by page and never emptied before the
// slice's commit. Whatever the connection's own setting, each change of a slice runs with that
// journal in memory, and the setting is the connection's again after the page.
TEST_F(ApplicationEntrante, EachChangeKeepsItsSavepointJournalInMemoryWhateverTheConnectionsSetting) {
    struct Cas {
        const char* reglage;
        qint64 valeur;
    };
    // The number is what SQLite reports for each setting. MEMORY is tested as well: a connection
    // already set that way must keep 2 and not fall back to the default.
    for (const Cas& cas : {Cas{"DEFAULT", 0}, Cas{"FILE", 1}, Cas{"MEMORY", 2}}) {
        SCOPED_TRACE(cas.reglage);
        base.db().execute(QStringLiteral("PRAGMA temp_store = %1").arg(QLatin1String(cas.reglage)));
        ProjectionStockageTemporaire lecteur;
        auto c = collaborateurs();
        c.projections = [&](const QString&) -> ProjectionEntrante* { return &lecteur; };
        ApplicationEntranteService service(std::move(c));
        // Two slices, so that the second one's setting is seen too.
        service.setBudgetTranche(0ns);
        SyncPullResult page;
        for (int i = 1; i <= 2; ++i)
            page.changes << changement(QStringLiteral("product"),
                                       QStringLiteral("p-%1-%2").arg(QLatin1String(cas.reglage)).arg(i), 1);
        const BilanApplicationEntrante bilan = service._applyPull(entreprise, etablissement, page, false);
        EXPECT_EQ(bilan.appliques, 2);
        EXPECT_EQ(bilan.tranches, 2);
        // 2 is MEMORY: both changes saw it, including the one in the second slice.
        EXPECT_EQ(lecteur.lus, (QList<qint64>{2, 2}));
        EXPECT_EQ(base.db().scalar(QStringLiteral("PRAGMA temp_store"))->toLongLong(), cas.valeur);
    }
}

namespace {

// Records, as each change reaches it, which of this device's events still count on top of
// the server's figures.
class ProjectionTemoin : public ProjectionEntrante {
public:
    // The list is kept by reference so that several projections can write into one and show the
    // order across types. It must outlive them.
    ProjectionTemoin(QString type, QStringList& temoins) : m_type(std::move(type)), m_temoins(temoins) {}
    QString typeEntite() const override { return m_type; }
    void appliquerDansTransaction(DatabaseExecutor& transaction, const SyncRemoteChange& c, qint64, qint64,
                                  bool) override {
        QStringList enAttente;
        // Reads inside the slice's transaction, so events settled earlier in the same slice are
        // already left out. Sorting by id gives them in the order of insertion.
        transaction.rawQueryEach(
            QStringLiteral("SELECT eventId FROM sync_outbox WHERE settledAtUtc IS NULL ORDER BY id"), {},
            [&](const SqlRowView& l) { enAttente << l.text(0); });
        m_temoins << c.entityId + QLatin1Char(':') + enAttente.join(QLatin1Char(','));
    }
    QString m_type;
    QStringList& m_temoins;
};

} // namespace

// The server's figures in a change hold every change before it: this device's own aggregate
// stops counting on top of them from the change that follows its own copy in the server's
// order, even when the page applies its changes in another order (adjustments last) and in
// slices of one change. An event id the server gives for another entity settles nothing.
TEST_F(ApplicationEntrante, ThisDevicesOwnAggregatesAreSettledInTheServersOrder) {
    // Inserts an event that was sent and acknowledged ("synced") but has no settledAtUtc: the
    // state in which it still counts on top of the server's figures.
    const auto evenement = [&](const QString& eventId, const QString& type, const QString& entite) {
        base.db().rawInsert(
            QStringLiteral(
                "INSERT INTO sync_outbox (eventId, entityType, entityId, operation, payload, status, "
                "attemptCount, entrepriseId, etablissementId, localVersion, createdAtUtc, updatedAtUtc, "
                "syncedAtUtc, sourceDeviceId) VALUES (?, ?, ?, 'create', '{}', 'synced', 1, ?, ?, 1, "
                "'2026-03-05T09:00:00.000000Z', '2026-03-05T09:00:00.000000Z', "
                "'2026-03-05T09:00:00.000000Z', 'dev-a')"),
            {eventId, type, entite, entreprise, etablissement});
    };
    evenement(QStringLiteral("ev-adj"), QStringLiteral("stockAdjustmentAggregate"), QStringLiteral("adj-a"));
    evenement(QStringLiteral("ev-a"), QStringLiteral("saleAggregate"), QStringLiteral("v-a"));
    // This event belongs to v-x, which is not in the page; its id comes back on another sale
    // below.
    evenement(QStringLiteral("ev-x"), QStringLiteral("saleAggregate"), QStringLiteral("v-x"));
    QStringList temoins;
    ProjectionTemoin ventes(QStringLiteral("saleAggregate"), temoins);
    ProjectionTemoin ajustements(QStringLiteral("stockAdjustmentAggregate"), temoins);
    auto c = collaborateurs();
    // Both types get a projection that writes to the same list; any other type would be
    // quarantined.
    c.projections = [&](const QString& type) -> ProjectionEntrante* {
        if (type == QLatin1String("saleAggregate"))
            return &ventes;
        return type == QLatin1String("stockAdjustmentAggregate") ? &ajustements : nullptr;
    };
    ApplicationEntranteService service(std::move(c));
    // One change per slice, so the settling has to carry over from one transaction to the next.
    service.setBudgetTranche(0ns);
    const auto agregat = [](const QString& type, const QString& id, const QString& eventId) {
        return changement(type, id, 1, {{QStringLiteral("eventId"), eventId}}, SyncOperation::Create);
    };
    SyncPullResult page;
    // The server's order is b-1, adj-a, b-2, v-a, b-3, while the order of application puts adj-a
    // last. The change b-2 carries ev-x, an event of the sale v-x, so the entity does not match.
    page.changes = {agregat(QStringLiteral("saleAggregate"), QStringLiteral("b-1"), QStringLiteral("ev-b1")),
                    agregat(QStringLiteral("stockAdjustmentAggregate"), QStringLiteral("adj-a"),
                            QStringLiteral("ev-adj")),
                    agregat(QStringLiteral("saleAggregate"), QStringLiteral("b-2"), QStringLiteral("ev-x")),
                    agregat(QStringLiteral("saleAggregate"), QStringLiteral("v-a"), QStringLiteral("ev-a")),
                    agregat(QStringLiteral("saleAggregate"), QStringLiteral("b-3"), QStringLiteral("ev-b3"))};
    const BilanApplicationEntrante bilan = service._applyPull(entreprise, etablissement, page, false);
    EXPECT_EQ(bilan.appliques, 5);
    EXPECT_GE(bilan.tranches, 5);
    // At b-2, ev-adj is gone although adj-a has not been applied yet, because it comes earlier in
    // the server's order. At v-a its own event ev-a still counts; from b-3 on it does not. ev-x
    // remains to the end.
    EXPECT_EQ(temoins, (QStringList{"b-1:ev-adj,ev-a,ev-x", "b-2:ev-a,ev-x", "v-a:ev-a,ev-x", "b-3:ev-x",
                                    "adj-a:ev-x"}));
    // The one left is ev-x: its id came back, but on b-2 and not on v-x.
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE settledAtUtc IS NULL")), 1);
    // The settling time is taken from the fixture's clock, 10:00 UTC, and not from the event's own
    // sync time, 09:00.
    EXPECT_EQ(base.db()
                  .scalar(QStringLiteral("SELECT settledAtUtc FROM sync_outbox WHERE eventId = 'ev-a'"))
                  ->toString(),
              QStringLiteral("2026-03-05T10:00:00.000000Z"));
}
