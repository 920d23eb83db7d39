/*
 * Feeds hand-built remote changes to three incoming projections, then checks either what reached
 * the local tables or which message refused the change. The fixture takes an enterprise and an
 * establishment already in the test database as the active context, and passes their ids with each
 * change. Accepted changes go through appliquer, and expected refusals through refus, which calls
 * appliquer and hands back the error text. Rows written early in a test are used by its later
 * steps, so the order of calls inside a test matters.
 */
#include "core/horloge.h"
#include "core/projections_socle.h"
#include "core/settings_store.h"
#include "core/zelvan_exception.h"
#include "support/horloge_fixe.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

class ProjectionsSocleTest : public zelvan::test::ModeleDatabaseTest {
protected:
    void SetUp() override {
        // The result is dereferenced without a check, so the test database must already hold an
        // enterprise, and likewise an establishment.
        e = base.db().scalar(QStringLiteral("SELECT id FROM entreprises LIMIT 1"))->toLongLong();
        s = base.db().scalar(QStringLiteral("SELECT id FROM etablissements LIMIT 1"))->toLongLong();
    }
    void appliquer(ProjectionEntrante& p, const QString& id, const QVariantMap& data,
                   SyncOperation operation = SyncOperation::Update) {
        SyncRemoteChange c;
        c.entityType = p.typeEntite();
        c.entityId = id;
        c.serverVersion = 1;
        c.operation = operation;
        c.data = data;
        // The projection writes through the executor of an open transaction. An exception thrown
        // inside leaves this method, which is how refus gets to see it.
        base.db().transaction([&](DatabaseExecutor& t) { p.appliquerDansTransaction(t, c, e, s, true); });
    }
    QString refus(ProjectionEntrante& p, const QString& id, const QVariantMap& data,
                  SyncOperation operation = SyncOperation::Update) {
        // An accepted change gives an empty string, so comparing with a message also proves that a
        // refusal took place. Other exception types are not caught and fail the test.
        try {
            appliquer(p, id, data, operation);
        } catch (const ZelvanException& erreur) {
            return erreur.message();
        }
        return {};
    }
    qint64 e = 0, s = 0;
    // Must stay declared before parametres, which receives it at construction: members are
    // initialised in declaration order.
    zelvan::test::HorlogeFixe horloge{QDateTime(QDate(2026, 3, 5), QTime(10, 0))};
    ProjectionEntreprises entreprises;
    ProjectionEtablissements etablissements;
    ProjectionParametres parametres{horloge};
};

TEST_F(ProjectionsSocleTest, OnlyTheSharedSettingsTravelAndTheyGoThroughTheSettingsStore) {
    appliquer(parametres, QStringLiteral("boutique.nom"),
              {{QStringLiteral("cle"), QStringLiteral("boutique.nom")},
               {QStringLiteral("valeur"), QStringLiteral("Chez Awa")}});
    EXPECT_EQ(SettingsStore::lire(base.db(), QStringLiteral("boutique.nom")), QStringLiteral("Chez Awa"));
    // The refused key arrives as the entity id alone, since the data has no "cle" entry here.
    EXPECT_EQ(
        refus(parametres, QStringLiteral("boutique.logo"), {{QStringLiteral("valeur"), QStringLiteral("x")}}),
        QStringLiteral("Paramètre distant non autorisé."));
    // A deletion with empty data meets the same refusal, so the check on the key covers deletions
    // as well as updates.
    EXPECT_EQ(refus(parametres, QStringLiteral("synchronisation.mode"), {}, SyncOperation::Delete),
              QStringLiteral("Paramètre distant non autorisé."));
}

TEST_F(ProjectionsSocleTest, AnEstablishmentFindsItsEnterpriseByUuidAndTheActiveContextIsNeverDeleted) {
    const QString uuidEntreprise =
        base.db().scalar(QStringLiteral("SELECT uuid FROM entreprises WHERE id = ?"), {e})->toString();
    // The parent is named by uuid, not by local number; the stored row must end up with the local
    // id e in entrepriseId.
    const QVariantMap etablissement{
        {QStringLiteral("uuid"), QStringLiteral("ET-2")},
        {QStringLiteral("entrepriseUuid"), uuidEntreprise},
        {QStringLiteral("code"), QStringLiteral("DLA2")},
        {QStringLiteral("nom"), QStringLiteral("Akwa")},
        {QStringLiteral("dateCreation"), QStringLiteral("2026-03-01T08:00:00")},
        {QStringLiteral("dateModification"), QStringLiteral("2026-03-01T08:00:00")}};
    appliquer(etablissements, QStringLiteral("ET-2"), etablissement);
    EXPECT_EQ(base.db()
                  .scalar(QStringLiteral("SELECT entrepriseId FROM etablissements WHERE uuid = 'ET-2'"))
                  ->toLongLong(),
              e);

    // Only the parent uuid differs from the accepted change, so the refusal can be put down to the
    // missing enterprise.
    QVariantMap orphelin = etablissement;
    orphelin.insert(QStringLiteral("entrepriseUuid"), QStringLiteral("inconnue"));
    EXPECT_EQ(refus(etablissements, QStringLiteral("ET-3"), orphelin),
              QStringLiteral("Dépendance entreprise distante absente."));

    const QString uuidEtablissement =
        base.db().scalar(QStringLiteral("SELECT uuid FROM etablissements WHERE id = ?"), {s})->toString();
    // Establishment s is the one passed as active context, so deleting it is refused although the
    // row exists.
    EXPECT_EQ(refus(etablissements, uuidEtablissement, {}, SyncOperation::Delete),
              QStringLiteral("Suppression distante du contexte actif refusée."));
    EXPECT_EQ(refus(entreprises, uuidEntreprise, {}, SyncOperation::Delete),
              QStringLiteral("Suppression distante du contexte actif refusée."));
    // ET-2 was inserted above and is not the active establishment, so its deletion goes through.
    // Without that insertion the absence check below would prove nothing.
    appliquer(etablissements, QStringLiteral("ET-2"), {}, SyncOperation::Delete);
    EXPECT_FALSE(base.db().firstRow(QStringLiteral("SELECT 1 FROM etablissements WHERE uuid = 'ET-2'")));
    EXPECT_TRUE(base.db().firstRow(QStringLiteral("SELECT 1 FROM entreprises WHERE id = ?"), {e}));
}

} // namespace
