/*
 * Exercises the writing side of synchronisation against a test database: which settings let a
 * change reach the outbox, what each outbox row holds, and how rows without a sync id get one.
 * Most tests set up parameters, cloud context or users first, then call the service inside a
 * transaction and read the tables back with plain SQL once it has committed. Rollback tests throw
 * from inside that transaction and check that nothing stays. The payload builder and entity
 * registry are tested without a database, since they work on a type name and a map alone.
 */
#include "core/zelvan_exception.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/sync_entity_registry.h"
#include "sync/sync_payload_builder.h"
#include "sync/synchronisation_outbox_service.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Shared fixture for the database tests. Its helpers work on enterprise 1 and establishment 1
// unless told otherwise, and no mode is set at the start, so a test that expects an event must
// first call definirMode or ajouterContexteCloud(1).
class OutboxTest : public zelvan::test::ModeleDatabaseTest {
protected:
    DatabaseConnection& db() { return base.db(); }

    // The mode lives in `parametres` under a key made from both ids, for example
    // synchronisation.mode.1.1. INSERT OR REPLACE lets one test change the mode several times
    // without deleting the earlier row.
    void definirMode(const QString& mode, qint64 entreprise = 1, qint64 etablissement = 1) {
        db().execute(QStringLiteral("INSERT OR REPLACE INTO parametres VALUES (?, ?, 'd')"),
                     {QStringLiteral("synchronisation.mode.%1.%2").arg(entreprise).arg(etablissement), mode});
    }
    // Plain INSERT with fixed ids, so call it once per test. The values t1 and c1 are the ones
    // EnabledCloudContextWritesEvenInLocalMode expects to find on the event.
    void ajouterContexteCloud(int captureEnabled) {
        db().execute(
            QStringLiteral(
                "INSERT INTO sync_cloud_context (entrepriseId, etablissementId, tenantId, "
                "establishmentCloudId, captureEnabled, updatedAtUtc) VALUES (1, 1, 't1', 'c1', ?, 'd')"),
            {captureEnabled});
    }
    // Runs the service in a transaction of its own, which has committed by the time this returns,
    // so the tests can query the result straight away. The entity id is always boutique.nom, so
    // repeated calls touch the same entity and raise its revision. The result is the event id, or
    // nullopt when nothing was written.
    std::optional<QString> enqueue(const QVariantMap& payload,
                                   SyncOperation operation = SyncOperation::Update,
                                   const QString& type = QStringLiteral("businessSetting"),
                                   std::optional<qint64> versionAttendue = std::nullopt) {
        return db().transaction([&](DatabaseExecutor& txn) {
            return service.enqueue(QStringLiteral("boutique.nom"), type, 1, 1, txn, operation, payload,
                                   versionAttendue);
        });
    }
    // The table name goes in through arg() because SQL cannot bind identifiers; pass only literals
    // from the tests. COUNT(*) yields a row even on an empty table, so the result can be
    // dereferenced directly.
    qint64 compter(const QString& table) {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))->toLongLong();
    }
    // Dereferences the row without a check: the event id must come from an enqueue that really
    // wrote something.
    SqlRow evenement(const QString& eventId) {
        return *db().firstRow(QStringLiteral("SELECT * FROM sync_outbox WHERE eventId = ?"), {eventId});
    }

    // Three fields the registry knows for businessSetting plus `autre`, which it does not, so the
    // payload shows whether filtering took place.
    const QVariantMap reglage{{"cle", "boutique.nom"},
                              {"valeur", "Chez Ali"},
                              {"dateModification", "2026-01-02T10:00:00.000"},
                              {"autre", "écarté"}};
    // Declared before the service because members are built in declaration order and the service
    // receives it in its constructor.
    zelvan::test::AutorisationsDeTest autorisations;
    SynchronisationOutboxService service{base.helper(), autorisations};
};

} // namespace

TEST_F(OutboxTest, LocalModeWithoutCloudContextWritesNothing) {
    // No mode at all, an unknown name, "local" itself, and a cloud context whose capture
    // is off all read as local.
    for (const auto& mode : {QString(), QStringLiteral("cloud"), QStringLiteral("local")}) {
        // Names the mode in any failure message, as the same assertion runs for three values.
        SCOPED_TRACE(mode.toStdString());
        // The empty entry stands for "no mode row": nothing is inserted, so the first pass runs on
        // untouched settings.
        if (!mode.isEmpty())
            definirMode(mode);
        EXPECT_EQ(enqueue(reglage), std::nullopt);
    }
    // The mode is still "local" from the last pass, so the context row is the only new element,
    // and with capture at 0 it must not open the outbox.
    ajouterContexteCloud(0);
    EXPECT_EQ(enqueue(reglage), std::nullopt);
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), 0);
    // A skipped enqueue must not raise the revision either, otherwise the first real event would
    // start above 1.
    EXPECT_EQ(compter(QStringLiteral("sync_local_entity_state")), 0);
    // The device id is created on demand; skipped enqueues must leave `parametres` without it.
    EXPECT_FALSE(db().scalar(QStringLiteral("SELECT 1 FROM parametres WHERE cle = ?"),
                             {SynchronisationOutboxService::cleIdentifiantAppareil}));
}

TEST_F(OutboxTest, HybridModeWritesOnePendingEventWithTheRegistryFields) {
    definirMode(QStringLiteral("hybride"));
    const auto id = enqueue(reglage);
    // ASSERT rather than EXPECT, because the id is dereferenced just below.
    ASSERT_TRUE(id);
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), 1);
    const auto e = evenement(*id);
    // Keys in ascending order, the field outside the registry dropped.
    EXPECT_EQ(
        e.value(QStringLiteral("payload")).toString(),
        QStringLiteral(
            R"({"cle":"boutique.nom","dateModification":"2026-01-02T10:00:00.000","valeur":"Chez Ali"})"));
    EXPECT_EQ(e.value(QStringLiteral("status")), QStringLiteral("pending"));
    EXPECT_EQ(e.value(QStringLiteral("operation")), QStringLiteral("update"));
    EXPECT_EQ(e.value(QStringLiteral("entityType")), QStringLiteral("businessSetting"));
    EXPECT_EQ(e.value(QStringLiteral("entityId")), QStringLiteral("boutique.nom"));
    EXPECT_EQ(e.value(QStringLiteral("attemptCount")).toInt(), 0);
    EXPECT_EQ(e.value(QStringLiteral("scope")), QStringLiteral("establishment"));
    EXPECT_EQ(e.value(QStringLiteral("localVersion")).toInt(), 1);
    EXPECT_EQ(e.value(QStringLiteral("entrepriseId")).toInt(), 1);
    EXPECT_EQ(e.value(QStringLiteral("etablissementId")).toInt(), 1);
    // On a fresh event both stamps must be the same text, so they have to come from one clock
    // reading rather than two.
    EXPECT_EQ(e.value(QStringLiteral("createdAtUtc")), e.value(QStringLiteral("updatedAtUtc")));
    EXPECT_TRUE(e.value(QStringLiteral("createdAtUtc")).toString().endsWith(QLatin1Char('Z')));
    // Empty here because the test sets no cloud context, signed-in user or known server version,
    // and nothing has been sent or deleted. Other tests below fill several of these columns one
    // cause at a time.
    for (const auto& vide : {"tenantId", "establishmentCloudId", "cloudUserId", "userId",
                             "expectedServerVersion", "serverVersion", "lastAttemptAtUtc", "nextRetryAtUtc",
                             "lastError", "syncedAtUtc", "deletedAtUtc", "deletedByCloudUserId"})
        EXPECT_TRUE(e.value(QString::fromUtf8(vide)).isNull()) << vide;
    // Version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b. The anchors
    // also rule out the braces that QUuid::toString() adds by default, as well as uppercase
    // digits.
    const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    EXPECT_TRUE(uuid.match(e.value(QStringLiteral("eventId")).toString()).hasMatch());

    // The device id is made once and kept; the entity's revision rises.
    const auto appareil = db().scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = ?"),
                                      {SynchronisationOutboxService::cleIdentifiantAppareil});
    ASSERT_TRUE(appareil);
    EXPECT_TRUE(uuid.match(appareil->toString()).hasMatch());
    EXPECT_EQ(e.value(QStringLiteral("sourceDeviceId")), *appareil);
    // The same setting is enqueued again with identical content: it is not merged with the first
    // event but gets a new event id and version 2.
    const auto second = evenement(*enqueue(reglage));
    EXPECT_EQ(second.value(QStringLiteral("localVersion")).toInt(), 2);
    EXPECT_EQ(second.value(QStringLiteral("sourceDeviceId")), *appareil);
    EXPECT_NE(second.value(QStringLiteral("eventId")), e.value(QStringLiteral("eventId")));
    // No WHERE is needed, as only one entity has been enqueued; its state row is updated in place
    // from 1 to 2.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT localRevision FROM sync_local_entity_state"))->toInt(), 2);
}

// No mode is set at all, so the capture flag alone opens the outbox. It also supplies the two
// cloud ids that stay null in plain hybrid mode.
TEST_F(OutboxTest, EnabledCloudContextWritesEvenInLocalMode) {
    ajouterContexteCloud(1);
    const auto e = evenement(*enqueue(reglage));
    EXPECT_EQ(e.value(QStringLiteral("tenantId")), QStringLiteral("t1"));
    EXPECT_EQ(e.value(QStringLiteral("establishmentCloudId")), QStringLiteral("c1"));
}

// The mode is looked up for the exact enterprise and establishment pair: a row for 1/2 leaves 1/1
// local. The second half sets it for 1/1 and shows that "online" opens the outbox just as
// "hybride" does.
TEST_F(OutboxTest, ModeOfAnotherContextDoesNotCount) {
    definirMode(QStringLiteral("online"), 1, 2);
    EXPECT_EQ(enqueue(reglage), std::nullopt);
    definirMode(QStringLiteral("online"));
    EXPECT_TRUE(enqueue(reglage));
}

TEST_F(OutboxTest, ExpectedServerVersionComesFromTheCallerOrTheKnownState) {
    definirMode(QStringLiteral("hybride"));
    // Checked while no server state row exists, so the 7 can only come from the caller's argument.
    EXPECT_EQ(evenement(*enqueue(reglage, SyncOperation::Update, QStringLiteral("businessSetting"), 7))
                  .value(QStringLiteral("expectedServerVersion"))
                  .toInt(),
              7);
    // From here the server state of the entity is known at version 4. An enqueue without an
    // explicit version then takes 4 for both the expected and the server version.
    db().execute(QStringLiteral(
        "INSERT INTO sync_entity_state VALUES ('businessSetting', 'boutique.nom', 4, 1, 1, 'd')"));
    const auto e = evenement(*enqueue(reglage));
    EXPECT_EQ(e.value(QStringLiteral("expectedServerVersion")).toInt(), 4);
    EXPECT_EQ(e.value(QStringLiteral("serverVersion")).toInt(), 4);
}

// The caller passes an empty map: the tombstone payload is built from the entity type and id
// alone, so a deletion needs no business fields. The local state is marked too, not just the
// event.
TEST_F(OutboxTest, DeletionCarriesATombstone) {
    definirMode(QStringLiteral("hybride"));
    const auto e = evenement(*enqueue({}, SyncOperation::Delete));
    EXPECT_EQ(e.value(QStringLiteral("operation")), QStringLiteral("delete"));
    EXPECT_EQ(
        e.value(QStringLiteral("payload")).toString(),
        QStringLiteral(R"({"entityId":"boutique.nom","entityType":"businessSetting","tombstone":true})"));
    EXPECT_FALSE(e.value(QStringLiteral("deletedAtUtc")).isNull());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT tombstone FROM sync_local_entity_state"))->toInt(), 1);
}

TEST_F(OutboxTest, SignedInUserIsRecordedWithItsUuid) {
    definirMode(QStringLiteral("hybride"));
    db().execute(
        QStringLiteral("INSERT INTO utilisateurs (uuid, entrepriseId, nomComplet, nomUtilisateur, "
                       "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, dateCreation) "
                       "VALUES ('user-uuid', 1, 'A', 'a', 'a', 'h', 's', 2, 'd')"));
    // The service gets a callable instead of a fixed id. The 1 is the id of the user just
    // inserted, the first in the table, as the recorded uuid confirms.
    service.setUtilisateurCourant([] { return std::optional<qint64>(1); });
    const auto e = evenement(*enqueue(reglage));
    EXPECT_EQ(e.value(QStringLiteral("userId")).toInt(), 1);
    EXPECT_EQ(e.value(QStringLiteral("cloudUserId")), QStringLiteral("user-uuid"));
}

// The local user id and the uuid follow separate rules. User 7 exists but belongs to enterprise 2,
// so an event of enterprise 1 keeps the 7 and leaves cloudUserId null. User 99 has no row, so both
// columns stay null.
TEST_F(OutboxTest, UserOfAnotherCompanyKeepsItsIdButNotItsUuid) {
    definirMode(QStringLiteral("hybride"));
    db().execute(QStringLiteral(
        "INSERT INTO entreprises (id, uuid, dateCreation, dateModification) VALUES (2, 'e2', 'd', 'd')"));
    db().execute(
        QStringLiteral("INSERT INTO utilisateurs (id, uuid, entrepriseId, nomComplet, nomUtilisateur, "
                       "nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, dateCreation) "
                       "VALUES (7, 'autre-uuid', 2, 'B', 'b', 'b', 'h', 's', 2, 'd')"));
    struct Cas {
        const char* cas;
        qint64 utilisateur;
        qint64 userId; // -1: none recorded
    };
    const Cas cas[] = {
        {"a user of another company", 7, 7},
        {"an unknown user", 99, -1},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        // The lambda holds a reference to the current case, so it must be set again on each pass
        // before enqueueing.
        service.setUtilisateurCourant([&c] { return std::optional<qint64>(c.utilisateur); });
        const auto e = evenement(*enqueue(reglage));
        const QVariant userId = e.value(QStringLiteral("userId"));
        // A null column is mapped to -1 so that one comparison covers both cases; a bare
        // toLongLong() would turn null into 0.
        EXPECT_EQ(userId.isNull() ? -1 : userId.toLongLong(), c.userId);
        EXPECT_TRUE(e.value(QStringLiteral("cloudUserId")).isNull());
    }
}

// The service writes through the transaction it is handed, so an exception from enqueue must undo
// the caller's own writes as well. A business change can then never be stored without its event.
TEST_F(OutboxTest, FailureInsideEnqueueRollsTheCallersTransactionBack) {
    definirMode(QStringLiteral("hybride"));
    // A type outside the registry fails the enqueue after the business write.
    EXPECT_THROW(db().transaction([&](DatabaseExecutor& txn) {
        // Stands for the business write. It succeeds on its own, so its absence afterwards proves
        // the rollback rather than a failed insert.
        txn.execute(QStringLiteral("INSERT INTO parametres VALUES ('boutique.email', 'a@b.cm', 'd')"));
        return service.enqueue(1, QStringLiteral("inconnu"), 1, 1, txn, SyncOperation::Create,
                               QVariantMap{{"x", 1}});
    }),
                 StateError);
    EXPECT_FALSE(db().scalar(QStringLiteral("SELECT 1 FROM parametres WHERE cle = 'boutique.email'")));
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), 0);
    EXPECT_EQ(compter(QStringLiteral("sync_local_entity_state")), 0);
}

// Keys come out sorted, logoPath is dropped, and raisonSociale stays as an explicit null. Registry
// fields missing from the map are not added: enterprise has 16 fields, yet only the four supplied
// appear.
TEST(SyncPayloadBuilder, KeepsTypesNullsAndOrder) {
    const QVariantMap entreprise{
        {"uuid", "u"}, {"actif", 1}, {"raisonSociale", QVariant()}, {"logoPath", "/l"}, {"pays", "Cameroun"}};
    EXPECT_EQ(SyncPayloadBuilder::build(QStringLiteral("enterprise"), entreprise),
              QStringLiteral(R"({"actif":1,"pays":"Cameroun","raisonSociale":null,"uuid":"u"})"));
    // The double keeps its decimal part, 1500.0 and not 1500, while the integer 2 has none, so the
    // number kinds stay distinct in the text. Accented letters are written as they are, not
    // escaped.
    EXPECT_EQ(SyncPayloadBuilder::texte(
                  SyncPayloadBuilder::versJson(QVariantList{1500.0, 2, true, QStringLiteral("é")})),
              QStringLiteral(R"([1500.0,2,true,"é"])"));
    EXPECT_THROW(SyncPayloadBuilder::build(QStringLiteral("inconnu"), {}), StateError);
}

// The exact order matters, not just the content: enterprise comes before establishment, and
// product before productCode and batch. A new type has to be placed after those it depends on, and
// added here.
TEST(SyncEntityRegistry, HoldsTheBaseEntitiesInDependencyOrder) {
    EXPECT_EQ(SyncEntityRegistry::orderedTypes(),
              (QStringList{"enterprise", "establishment", "enterpriseSecurity", "businessSetting", "product",
                           "productCode", "batch", "client", "supplier", "saleAggregate", "purchaseAggregate",
                           "receivableAggregate", "payableAggregate", "inventoryAggregate",
                           "stockAdjustmentAggregate", "stockTransferAggregate"}));
    EXPECT_TRUE(SyncEntityRegistry::supports(QStringLiteral("establishment")));
    EXPECT_FALSE(SyncEntityRegistry::supports(QStringLiteral("inconnu")));
    // The two aggregates travel whole; plain entities are cut down to their fields.
    EXPECT_TRUE(SyncEntityRegistry::definition(QStringLiteral("saleAggregate")).payloadWhole);
    EXPECT_TRUE(SyncEntityRegistry::definition(QStringLiteral("receivableAggregate")).payloadWhole);
    EXPECT_TRUE(SyncEntityRegistry::definition(QStringLiteral("purchaseAggregate")).payloadWhole);
    EXPECT_TRUE(SyncEntityRegistry::definition(QStringLiteral("inventoryAggregate")).payloadWhole);
    EXPECT_FALSE(SyncEntityRegistry::definition(QStringLiteral("supplier")).payloadWhole);
    // The sizes pin the field lists: adding or removing a synchronised field must be matched here,
    // as it changes what is sent.
    EXPECT_EQ(SyncEntityRegistry::definition(QStringLiteral("supplier")).fields.size(), 13);
    EXPECT_FALSE(SyncEntityRegistry::definition(QStringLiteral("product")).payloadWhole);
    const auto& e = SyncEntityRegistry::definition(QStringLiteral("enterprise"));
    EXPECT_EQ(e.table, QStringLiteral("entreprises"));
    EXPECT_EQ(e.keyColumn, QStringLiteral("uuid"));
    EXPECT_EQ(e.fields.size(), 16);
    EXPECT_FALSE(e.fields.contains(QStringLiteral("logoPath")));
    EXPECT_EQ(SyncEntityRegistry::definition(QStringLiteral("establishment")).fields.size(), 12);
    EXPECT_EQ(SyncEntityRegistry::definition(QStringLiteral("businessSetting")).table,
              QStringLiteral("parametres"));
    // The security snapshot travels whole, for the whole enterprise.
    const auto& securite = SyncEntityRegistry::definition(QStringLiteral("enterpriseSecurity"));
    EXPECT_TRUE(securite.payloadWhole);
    EXPECT_FALSE(securite.establishmentScoped);
    // Names must match exactly: stockAdjustmentAggregate is registered, its shorter form is not.
    // `definition` throws on an unknown type, whereas `supports` answers false, so ask the latter
    // first when the name may be unknown.
    EXPECT_THROW(SyncEntityRegistry::definition(QStringLiteral("stockAdjustment")), StateError);
}

// Compares the field lists derived from the registry: the business one leaves out ids that only
// have meaning in the local database, and the inbound one may accept more names than are sent.
TEST(SyncPayloadBuilder, BusinessAndInboundFieldsOfAType) {
    EXPECT_EQ(SyncPayloadBuilder::businessFieldsFor(QStringLiteral("businessSetting")),
              (QStringList{"cle", "valeur", "dateModification"}));
    const QStringList client = SyncPayloadBuilder::businessFieldsFor(QStringLiteral("client"));
    for (const auto& local : {"id", "syncId", "entrepriseId", "etablissementId"})
        EXPECT_FALSE(client.contains(QString::fromUtf8(local))) << local;
    EXPECT_TRUE(client.contains(QStringLiteral("nom")));
    const QStringList produit = SyncPayloadBuilder::inboundFieldsFor(QStringLiteral("product"));
    // A product accepts both spellings on the way in. Client has no such extra name, so its
    // inbound list equals its plain field list.
    EXPECT_TRUE(produit.contains(QStringLiteral("image")));
    EXPECT_TRUE(produit.contains(QStringLiteral("imagePath")));
    EXPECT_EQ(SyncPayloadBuilder::inboundFieldsFor(QStringLiteral("client")),
              SyncPayloadBuilder::fieldsFor(QStringLiteral("client")));
    EXPECT_THROW(SyncPayloadBuilder::businessFieldsFor(QStringLiteral("inconnu")), StateError);
}

namespace {

// A product of enterprise 1 / establishment 1 and one of its lots, both stored with the
// sync id a test gives (NULL when none), for the first-travel ids.
class SyncIdPremierEnvoi : public OutboxTest {
protected:
    // Returns the id of the new row. The sync id is bound as a QVariant, so QVariant() stores NULL
    // and a blank string stays blank, which the tests below tell apart.
    qint64 produit(const QVariant& syncId) {
        return db().rawInsert(
            QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, "
                           "syncId, entrepriseId, etablissementId) "
                           "VALUES ('Lait', 'Divers', 100, 150, 0, ?, 1, 1)"),
            {syncId});
    }
    // The product must already exist. The bound values follow the order of the VALUES list, sync
    // id first and then product.
    qint64 lot(qint64 produitId, const QVariant& syncId) {
        return db().rawInsert(
            QStringLiteral("INSERT INTO lots (syncId, produitId, numeroLot, quantiteDisponible, "
                           "quantiteDisponibleX2, dateEntree, prixAchat, statut, dateCreation, "
                           "dateModification, entrepriseId, etablissementId) VALUES (?, ?, 'L1', 0, 0, "
                           "'2026-01-01T08:00:00.000', 100, 'epuise', '2026-01-01T08:00:00.000', "
                           "'2026-01-01T08:00:00.000', 1, 1)"),
            {syncId, produitId});
    }
    // A null result covers both a NULL column and a missing row; callers pass the id of a row they
    // have just inserted.
    QVariant stocke(RangeeSyncId rangee, qint64 id) {
        const QString table =
            rangee == RangeeSyncId::Produit ? QStringLiteral("produits") : QStringLiteral("lots");
        return db()
            .scalar(QStringLiteral("SELECT syncId FROM %1 WHERE id = ?").arg(table), {id})
            .value_or(QVariant());
    }
    // The row of the kind asked, stored with `syncId`.
    qint64 rangee(RangeeSyncId quelle, const QVariant& syncId) {
        // The product that holds a lot has an id of its own, distinct for each lot.
        const qint64 p = produit(quelle == RangeeSyncId::Produit
                                     ? syncId
                                     : QVariant(QStringLiteral("product-p%1").arg(++m_parents)));
        return quelle == RangeeSyncId::Produit ? p : lot(p, syncId);
    }
    // Numbers the parent products, giving product-p1, product-p2 and so on. It advances only when
    // a lot is asked for and restarts at 0 in each test, as gtest builds a new fixture every time.
    int m_parents = 0;
};

} // namespace

// Each case inserts a row, asks for its first id, then compares three readings: the returned text,
// the column seen through the open transaction, and the column after commit. All must agree, so
// the caller can put the returned id in a payload at once.
TEST_F(SyncIdPremierEnvoi, ARowWithoutIdReceivesOneOfTheAskedFormInTheTransaction) {
    const QString uuid =
        QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    struct Cas {
        const char* nom;
        RangeeSyncId rangee;
        FormeSyncId forme;
        // The value the caller has already read from the row. It is stored in the row and also
        // handed to the service, so both start out the same.
        QVariant lu;
        QString motif; // %1: the row's id
    };
    // NULL, a null string and strings of spaces all count as having no id. The derived form is
    // predictable: row 5 of the products gives product-legacy-1-1-5, while the random form ends in
    // a fresh UUID.
    const QList<Cas> cas{
        {"product, random, NULL", RangeeSyncId::Produit, FormeSyncId::Aleatoire, QVariant(),
         "product-" + uuid},
        {"product, random, blank", RangeeSyncId::Produit, FormeSyncId::Aleatoire, QStringLiteral("  "),
         "product-" + uuid},
        {"product, derived", RangeeSyncId::Produit, FormeSyncId::Heritee, QString(), "product-legacy-1-1-%1"},
        {"lot, random", RangeeSyncId::Lot, FormeSyncId::Aleatoire, QVariant(), "batch-" + uuid},
        {"lot, derived", RangeeSyncId::Lot, FormeSyncId::Heritee, QStringLiteral(" "), "batch-legacy-1-1-%1"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const qint64 id = rangee(c.rangee, c.lu);
        // anchoredPattern makes the whole id match, not just a part of it. The row id is known
        // only after the insert, hence the late arg(); it is skipped for patterns without %1,
        // where Qt would log a warning.
        const QRegularExpression attendu(QRegularExpression::anchoredPattern(
            c.motif.contains(QStringLiteral("%1")) ? c.motif.arg(id) : c.motif));
        QString donne;
        QVariant vuDansTransaction;
        db().transaction([&](DatabaseExecutor& txn) {
            donne = service.syncIdAuPremierEnvoi(txn, c.rangee, id, c.lu, 1, 1, c.forme);
            const QString table =
                c.rangee == RangeeSyncId::Produit ? QStringLiteral("produits") : QStringLiteral("lots");
            // Read through `txn`, so it sees the write before the commit.
            vuDansTransaction =
                txn.scalar(QStringLiteral("SELECT syncId FROM %1 WHERE id = ?").arg(table), {id})
                    .value_or(QVariant());
        });
        EXPECT_TRUE(attendu.match(donne).hasMatch()) << donne.toStdString();
        EXPECT_EQ(vuDansTransaction.toString(), donne);
        EXPECT_EQ(stocke(c.rangee, id).toString(), donne);
    }
    // Two random ids never coincide.
    const qint64 un = produit(QVariant());
    const qint64 deux = produit(QVariant());
    QString premier, second;
    // The form is left to its default here. Both calls share one transaction, so distinct ids
    // cannot be put down to separate commits.
    db().transaction([&](DatabaseExecutor& txn) {
        premier = service.syncIdAuPremierEnvoi(txn, RangeeSyncId::Produit, un, QVariant(), 1, 1);
        second = service.syncIdAuPremierEnvoi(txn, RangeeSyncId::Produit, deux, QVariant(), 1, 1);
    });
    EXPECT_NE(premier, second);
}

TEST_F(SyncIdPremierEnvoi, AnExistingIdIsKeptTrimmedAndTheRowIsLeftAsItIs) {
    for (const RangeeSyncId quelle : {RangeeSyncId::Produit, RangeeSyncId::Lot}) {
        for (const FormeSyncId forme : {FormeSyncId::Aleatoire, FormeSyncId::Heritee}) {
            // Distinct per row: a stored id is unique within its establishment.
            const QString ancien = QStringLiteral("ancien-%1-%2").arg(int(quelle)).arg(int(forme));
            // Padded with two spaces in front and a space and a tab behind. The service returns
            // the bare text, but the column must still hold the padding afterwards: an existing id
            // is never rewritten, whichever form is asked for.
            const QString lu = QStringLiteral("  %1 \t").arg(ancien);
            const qint64 id = rangee(quelle, lu);
            const QString donne = db().transaction([&](DatabaseExecutor& txn) {
                return service.syncIdAuPremierEnvoi(txn, quelle, id, lu, 1, 1, forme);
            });
            EXPECT_EQ(donne, ancien);
            EXPECT_EQ(stocke(quelle, id).toString(), lu);
        }
    }
}

// Same guarantee as for enqueue, this time with a failure that comes after the service has
// succeeded.
TEST_F(SyncIdPremierEnvoi, TheIdIsWrittenThroughTheCallersTransactionAndGoesWithItsRollback) {
    const qint64 id = produit(QVariant());
    EXPECT_THROW(db().transaction([&](DatabaseExecutor& txn) {
        service.syncIdAuPremierEnvoi(txn, RangeeSyncId::Produit, id, QVariant(), 1, 1);
        // Thrown by the caller, not by the service, so the id had already been written when the
        // transaction was abandoned.
        throw StateError(QStringLiteral("échec de l'appelant"));
    }),
                 StateError);
    // The row itself remains, as it was inserted before the transaction; only its sync id is back
    // to NULL, so a later attempt can assign one again.
    EXPECT_TRUE(stocke(RangeeSyncId::Produit, id).isNull());
}

// nouveauSyncId needs neither a row nor a transaction: it joins the given prefix to a fresh UUID
// with a dash and stores nothing in a row of the caller's, so keeping the result is up to the
// caller.
TEST_F(SyncIdPremierEnvoi, NewIdsAreOfTheKindAsked) {
    const QRegularExpression forme(
        QStringLiteral("^product-code-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const QString id = service.nouveauSyncId(QStringLiteral("product-code"));
    EXPECT_TRUE(forme.match(id).hasMatch()) << id.toStdString();
    EXPECT_NE(id, service.nouveauSyncId(QStringLiteral("product-code")));
}
