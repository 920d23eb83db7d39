/*
 * Checks that opening a version-49 database which lacks later additions completes it in place,
 * with the version number still at 49. The tests bring a fresh TestDatabase into an older state
 * through base.db(), close and reopen it through the helper, then read the outcome from a newly
 * fetched base.db(). The edits must come first, because the opening itself runs the steps under
 * test. What gets added depends on sync_enterprise_security_state: an enterprise listed there
 * keeps its grants as they are. Several tests then take a snapshot, open the file once more and
 * expect the same snapshot.
 */
#include "core/database_connection.h"
#include "core/schema_creation.h"
#include "support/test_database.h"

#include <QMap>
#include <gtest/gtest.h>
#include <tuple>

using namespace zelvan;
using zelvan::test::TestDatabase;

namespace {

qint64 compter(DatabaseExecutor& db, const QString& sql, const QVariantList& args = {}) {
    return db.scalar(sql, args)->toLongLong();
}

// Grants of one system role; a null enterprise is the global role.
qint64 grants(DatabaseExecutor& db, const QString& role, const QVariant& entrepriseId) {
    // "IS ?" rather than "= ?" lets a null QVariant match the roles whose entrepriseId is NULL;
    // with "=" the comparison would yield NULL and the count would be 0. A missing role and a role
    // without grants both give 0.
    return compter(db,
                   QStringLiteral("SELECT COUNT(*) FROM role_permissions rp JOIN roles r ON r.id = rp.roleId "
                                  "WHERE r.code = ? AND r.entrepriseId IS ?"),
                   {role, entrepriseId});
}

// sqlite_master is filtered on type as well as name, so a table of the same name does not pass for
// the index.
bool aLIndex(DatabaseExecutor& db, const QString& nom) {
    return compter(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                   {nom}) == 1;
}

// What a second opening must leave as it is.
QMap<QString, qint64> empreinte(DatabaseExecutor& db) {
    // Holds counts, not contents: an added or removed row changes it, a row rewritten in place
    // does not. The test of the code keys compares whole rows instead.
    QMap<QString, qint64> e;
    // The table name goes into the text with arg() because SQLite binds values only, not
    // identifiers.
    for (const auto& table : {"permissions", "roles", "role_permissions"})
        e.insert(QString::fromUtf8(table),
                 compter(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromUtf8(table))));
    // Counts tables, indexes, triggers and views together, so an object created again under
    // another name shows up.
    e.insert(QStringLiteral("#objets"), compter(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master")));
    e.insert(QStringLiteral("version"), compter(db, QStringLiteral("PRAGMA user_version")));
    return e;
}

// Closes and opens the same file, which runs the opening steps on what the test has just written.
// Callers fetch base.db() again afterwards instead of using the reference they took before.
void rouvrir(TestDatabase& base) {
    base.helper().fermerPourMaintenance();
    base.helper().rouvrirApresMaintenance();
}

} // namespace

// A version-49 file written before the project steps: without the two date indexes, the
// code "ventes.annuler" and the cashier's three scanning grants. Enterprise 1 was seeded
// locally; enterprise 2 has its roles too, and in one case its security data replicated.
TEST(SchemaProjectSteps, AnOlderVersion49FileGainsWhatIsMissingOnceAndOnlyWhereSeededLocally) {
    // The flag decides whether enterprise 2 gets a row in sync_enterprise_security_state. That row
    // is the only difference between the two cases, so any difference in the grants comes from it.
    struct Cas {
        const char* nom;
        bool entreprise2Repliquee;
    };
    for (const Cas& cas : {Cas{"no enterprise replicated", false}, Cas{"enterprise 2 replicated", true}}) {
        SCOPED_TRACE(cas.nom);
        TestDatabase base;
        auto& db = base.db();
        // No id is given, yet the queries below address this enterprise as 2: the row has to
        // follow enterprise 1 of the new file.
        db.execute(QStringLiteral(
            "INSERT INTO entreprises (uuid, dateCreation, dateModification) VALUES ('e2', 'd', 'd')"));
        // Enterprise 2 needs its roles and grants before the deletions below, so that they reduce
        // both enterprises alike. Its caissier is later expected at 19 in the replicated case.
        db.transaction([](DatabaseExecutor& txn) { SchemaCreation::initialiserAutorisationsSysteme(txn); });
        // This drop and the next have no IF EXISTS: SQLite rejects them if a new file lacks these
        // indexes, so the test also relies on their being in the schema. The drops after them
        // accept an absent index.
        db.execute(QStringLiteral("DROP INDEX idx_ventes_groupes_contexte_date"));
        db.execute(QStringLiteral("DROP INDEX idx_achats_groupes_contexte_date"));
        db.execute(QStringLiteral("DROP INDEX IF EXISTS idx_details_ventes_vente_id"));
        db.execute(QStringLiteral("DROP INDEX IF EXISTS idx_ventes_groupes_client"));
        db.execute(QStringLiteral("DROP INDEX IF EXISTS idx_details_achats_achat_groupe_id"));
        db.execute(QStringLiteral("DROP INDEX IF EXISTS idx_details_ventes_produit"));
        db.execute(QStringLiteral("DROP INDEX IF EXISTS idx_details_achats_produit"));
        db.execute(QStringLiteral("DROP INDEX IF EXISTS idx_mouvements_caisse_contexte_date"));
        db.execute(QStringLiteral("DROP INDEX IF EXISTS idx_depenses_contexte_date"));
        db.execute(QStringLiteral("DROP INDEX IF EXISTS idx_produits_valeur_stock"));
        db.execute(QStringLiteral("DROP TABLE IF EXISTS tentatives_enregistrees"));
        // The later counts of 106 for administrateur need the grants of this permission gone as
        // well, because grants() counts role_permissions rows without joining permissions.
        db.execute(QStringLiteral("DELETE FROM permissions WHERE code = 'ventes.annuler'"));
        // Covers the caissier role of every enterprise. Three grants go, 22 - 3 = 19;
        // "ventes.annuler" plays no part in this count, as it is not among the cashier's grants.
        db.execute(QStringLiteral(
            "DELETE FROM role_permissions WHERE roleId IN (SELECT id FROM roles WHERE code = 'caissier') "
            "AND permissionId IN (SELECT id FROM permissions WHERE code IN ('codes_produits.voir', "
            "'codes_produits.scanner', 'codes_produits.utiliser_vente'))"));
        if (cas.entreprise2Repliquee)
            db.execute(
                QStringLiteral("INSERT INTO sync_enterprise_security_state (entrepriseId, securityRevision, "
                               "appliedAtUtc) VALUES (2, 3, '2026-01-01T00:00:00.000Z')"));
        // Confirms the starting point: 107 permissions less the deleted one make 106. These are
        // ASSERTs because the counts after the reopening mean nothing if the file did not start
        // out reduced.
        ASSERT_EQ(compter(db, QStringLiteral("SELECT COUNT(*) FROM permissions")), 106);
        ASSERT_EQ(grants(db, QStringLiteral("caissier"), 1), 19);

        rouvrir(base);
        auto& rouverte = base.db();
        // The file was at 49 before and stays there, so the number cannot tell the opening what is
        // missing; it has to look at the file itself.
        EXPECT_EQ(compter(rouverte, QStringLiteral("PRAGMA user_version")), 49);
        EXPECT_TRUE(aLIndex(rouverte, QStringLiteral("idx_ventes_groupes_contexte_date")));
        EXPECT_TRUE(aLIndex(rouverte, QStringLiteral("idx_achats_groupes_contexte_date")));
        EXPECT_TRUE(aLIndex(rouverte, QStringLiteral("idx_details_ventes_vente_id")));
        EXPECT_TRUE(aLIndex(rouverte, QStringLiteral("idx_ventes_groupes_client")));
        EXPECT_TRUE(aLIndex(rouverte, QStringLiteral("idx_details_achats_achat_groupe_id")));
        EXPECT_TRUE(aLIndex(rouverte, QStringLiteral("idx_details_ventes_produit")));
        EXPECT_TRUE(aLIndex(rouverte, QStringLiteral("idx_details_achats_produit")));
        EXPECT_TRUE(aLIndex(rouverte, QStringLiteral("idx_mouvements_caisse_contexte_date")));
        EXPECT_TRUE(aLIndex(rouverte, QStringLiteral("idx_depenses_contexte_date")));
        EXPECT_TRUE(aLIndex(rouverte, QStringLiteral("idx_produits_valeur_stock")));
        EXPECT_TRUE(rouverte.hasTable(QStringLiteral("tentatives_enregistrees")));
        EXPECT_EQ(compter(rouverte, QStringLiteral("SELECT COUNT(*) FROM permissions")), 107);
        // The restored row must carry the module and action parts too, not just the code.
        EXPECT_EQ(
            compter(rouverte, QStringLiteral("SELECT COUNT(*) FROM permissions WHERE code = 'ventes.annuler' "
                                             "AND module = 'ventes' AND action = 'annuler'")),
            1);

        // The locally seeded enterprise gets the new grants.
        EXPECT_EQ(grants(rouverte, QStringLiteral("administrateur"), 1), 107);
        // gerant regains "ventes.annuler", 69 + 1 = 70, while caissier regains its three scanning
        // grants, 19 + 3 = 22.
        EXPECT_EQ(grants(rouverte, QStringLiteral("gerant"), 1), 70);
        EXPECT_EQ(grants(rouverte, QStringLiteral("caissier"), 1), 22);
        EXPECT_EQ(grants(rouverte, QStringLiteral("comptable"), 1), 31);
        // A replicated enterprise keeps the grants of its replication, and so does the
        // global role, which the replication of a super administrator rewrites.
        const bool ajoute = !cas.entreprise2Repliquee;
        // In the replicated case the numbers stay at their reduced values, 106, 69 and 19,
        // although enterprise 1 in the same file was completed.
        EXPECT_EQ(grants(rouverte, QStringLiteral("administrateur"), 2), ajoute ? 107 : 106);
        EXPECT_EQ(grants(rouverte, QStringLiteral("gerant"), 2), ajoute ? 70 : 69);
        EXPECT_EQ(grants(rouverte, QStringLiteral("caissier"), 2), ajoute ? 22 : 19);
        // The null QVariant selects the global role. One replicated enterprise is enough to hold
        // it at 106.
        EXPECT_EQ(grants(rouverte, QStringLiteral("super_admin"), QVariant()), ajoute ? 107 : 106);

        // Nothing is left to add: a second opening writes nothing and begins no
        // transaction, even while another connection holds the write lock.
        const auto apres = empreinte(rouverte);
        // The snapshot is taken before this close, and the helper must be closed before the other
        // connection takes the lock, so that the reopening happens entirely under it.
        base.helper().fermerPourMaintenance();
        DatabaseConnection autre(base.cheminFichier());
        // Immediate mode takes the write lock when the transaction begins, not at its first write,
        // so the lock is held although the callback writes nothing itself. An opening that tried
        // to write would be refused by SQLite and throw inside EXPECT_NO_THROW.
        autre.transaction(
            [&](DatabaseExecutor&) { EXPECT_NO_THROW(base.helper().rouvrirApresMaintenance()); },
            TransactionMode::Immediate);
        EXPECT_EQ(empreinte(base.db()), apres);
    }
}

// A replicated enterprise that lacks a system role still gets the role, without grants.
TEST(SchemaProjectSteps, AReplicatedEnterpriseGetsAMissingRoleWithoutGrants) {
    TestDatabase base;
    auto& db = base.db();
    // Here enterprise 1 is itself marked as replicated, and the role is removed entirely rather
    // than stripped of some grants.
    db.execute(QStringLiteral("DELETE FROM roles WHERE code = 'magasinier' AND entrepriseId = 1"));
    db.execute(QStringLiteral("INSERT INTO sync_enterprise_security_state (entrepriseId, securityRevision, "
                              "appliedAtUtc) VALUES (1, 1, '2026-01-01T00:00:00.000Z')"));
    rouvrir(base);
    EXPECT_EQ(compter(base.db(), QStringLiteral("SELECT COUNT(*) FROM roles WHERE code = 'magasinier' "
                                                "AND entrepriseId = 1 AND systeme = 1")),
              1);
    // A missing role would also give 0, so this check has meaning only together with the row count
    // before it.
    EXPECT_EQ(grants(base.db(), QStringLiteral("magasinier"), 1), 0);
}

// Code rows carried over by SQL's ASCII-only functions: the opening gives each the key
// the lookups compute, once; the first product keeps its row active on a clash, and a
// second opening changes nothing.
TEST(SchemaProjectSteps, LegacyCodeKeysTakeTheLookupFormAtOpening) {
    TestDatabase base;
    auto& db = base.db();
    // Returns the id of the new row, which code() takes as the owner of a code.
    const auto produit = [&] {
        return db.rawInsert(
            QStringLiteral("INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, "
                           "entrepriseId, etablissementId) VALUES ('P', '', 0, 0, 0, 1, 1)"));
    };
    // Stores cle exactly as given, which lets the test plant keys in the old form. Both dates are
    // the marker 'd', so a row that the opening rewrites can be told by its dateModification.
    const auto code = [&](qint64 produitId, const QString& texte, const QString& cle, int principal,
                          int actif) {
        return db.rawInsert(
            QStringLiteral("INSERT INTO codes_produits (entrepriseId, etablissementId, produitId, code, "
                           "codeNormalise, typeCode, estPrincipal, source, actif, dateCreation, "
                           "dateModification) VALUES (1, 1, ?, ?, ?, 'AUTRE', ?, 'IMPORTE', ?, 'd', 'd')"),
            {produitId, texte, cle, principal, actif});
    };
    // The order of creation matters: on a clash the code of the earlier product stays active, here
    // p2 before p3.
    const qint64 p1 = produit();
    const qint64 p2 = produit();
    const qint64 p3 = produit();
    // The old keys: the no-break space kept, "é" left in lower case.
    const qint64 espace =
        code(p1, QStringLiteral("4006\u00a0381333931"), QStringLiteral("4006\u00a0381333931"), 1, 1);
    // An ASCII-only upper turns "café-12" into "CAFé-12". This differs from the "CAFÉ-12" of
    // product 3, so the two rows clash only once this key has been rewritten.
    const qint64 cafe = code(p2, QStringLiteral("café-12"), QStringLiteral("CAFé-12"), 1, 1);
    // Product 3 was given the same code later, under the right key: product 2 keeps it.
    const qint64 double_ = code(p3, QStringLiteral("CAFÉ-12"), QStringLiteral("CAFÉ-12"), 1, 1);
    // The control row: its key already has the right form and clashes with none, so it must come
    // through with its date untouched.
    const qint64 juste = code(p3, QStringLiteral("96385074"), QStringLiteral("96385074"), 0, 1);

    rouvrir(base);
    auto& rouverte = base.db();
    // double_ keeps its key but loses both actif and estPrincipal to cafe, hence modifie is true
    // for it although the key was right. For espace only the key changes, by dropping the no-break
    // space.
    const struct {
        qint64 id;
        const char* cle;
        int actif;
        int principal;
        bool modifie;
    } attendus[] = {{espace, "4006381333931", 1, 1, true},
                    {cafe, "CAFÉ-12", 1, 1, true},
                    {double_, "CAFÉ-12", 0, 0, true},
                    {juste, "96385074", 1, 0, false}};
    for (const auto& a : attendus) {
        SCOPED_TRACE(a.id);
        const auto ligne =
            rouverte.firstRow(QStringLiteral("SELECT * FROM codes_produits WHERE id = ?"), {a.id});
        ASSERT_TRUE(ligne);
        EXPECT_EQ(ligne->value(QStringLiteral("codeNormalise")).toString(), QString::fromUtf8(a.cle));
        EXPECT_EQ(ligne->value(QStringLiteral("actif")).toInt(), a.actif);
        EXPECT_EQ(ligne->value(QStringLiteral("estPrincipal")).toInt(), a.principal);
        // Compares two booleans: whether the date has left the marker 'd', and whether this row
        // was expected to be rewritten.
        EXPECT_EQ(ligne->value(QStringLiteral("dateModification")).toString() != QStringLiteral("d"),
                  a.modifie);
    }
    EXPECT_EQ(compter(rouverte, QStringLiteral("PRAGMA user_version")), 49);

    // Whole rows, dateModification included, so a second opening that merely stamped the same
    // values again would fail the comparison.
    const auto avant = rouverte.rawQuery(QStringLiteral("SELECT * FROM codes_produits ORDER BY id"));
    rouvrir(base);
    EXPECT_EQ(base.db().rawQuery(QStringLiteral("SELECT * FROM codes_produits ORDER BY id")), avant);
}

// A version-49 file whose queue was written before events were settled: those marked
// "synced" were taken as held by the server's figures and stay so; the others still count
// on top of them. A second opening changes nothing.
TEST(SchemaProjectSteps, AQueueWrittenBeforeSettlingKeepsItsSyncedEventsOutOfThePendingQuantities) {
    TestDatabase base;
    auto& db = base.db();
    // The index goes first because SQLite refuses to drop a column that an index still uses.
    db.execute(QStringLiteral("DROP INDEX idx_sync_outbox_unsettled"));
    db.execute(QStringLiteral("ALTER TABLE sync_outbox DROP COLUMN settledAtUtc"));
    // Only the "synced" event has a syncedAtUtc; the other two bind a null QVariant, which is
    // stored as NULL.
    for (const auto& [eventId, statut, synchronise] :
         {std::tuple{"ev-synced", "synced", QVariant(QStringLiteral("2026-02-01T10:00:00.000000Z"))},
          std::tuple{"ev-pending", "pending", QVariant()}, std::tuple{"ev-error", "error", QVariant()}})
        db.rawInsert(
            QStringLiteral(
                "INSERT INTO sync_outbox (eventId, entityType, entityId, operation, payload, status, "
                "attemptCount, entrepriseId, etablissementId, localVersion, createdAtUtc, updatedAtUtc, "
                "syncedAtUtc, sourceDeviceId) VALUES (?, 'saleAggregate', ?, 'create', '{}', ?, 0, 1, 1, 1, "
                "'2026-02-01T09:00:00.000000Z', '2026-02-01T09:00:00.000000Z', ?, 'dev')"),
            {QString::fromUtf8(eventId), QString::fromUtf8(eventId), QString::fromUtf8(statut), synchronise});

    rouvrir(base);
    auto& rouverte = base.db();
    EXPECT_TRUE(aLIndex(rouverte, QStringLiteral("idx_sync_outbox_unsettled")));
    // Gives a null QVariant for a NULL column, which stands for an event not yet settled.
    const auto regle = [&](const char* eventId) {
        return rouverte
            .scalar(QStringLiteral("SELECT settledAtUtc FROM sync_outbox WHERE eventId = ?"),
                    {QString::fromUtf8(eventId)})
            .value_or(QVariant());
    };
    // The settling time is the event's own syncedAtUtc, not the time of the opening.
    EXPECT_EQ(regle("ev-synced").toString(), QStringLiteral("2026-02-01T10:00:00.000000Z"));
    EXPECT_TRUE(regle("ev-pending").isNull());
    EXPECT_TRUE(regle("ev-error").isNull());
    EXPECT_EQ(compter(rouverte, QStringLiteral("PRAGMA user_version")), 49);

    const auto apres = empreinte(rouverte);
    rouvrir(base);
    EXPECT_EQ(empreinte(base.db()), apres);
}
