/*
 * Checks the projection registry of ServicesSyncEngine: which projection a type name finds, in
 * what order the types are listed, and which registrations end in a StateError. The fixture owns
 * the services the engine is built on, and socle() bundles them so that each test starts a new
 * engine with nothing registered. The tests register stub projections by reference and compare the
 * addresses that come back, so no remote change is applied here.
 */
#include "core/enterprise_context_service.h"
#include "core/zelvan_exception.h"
#include "security/auth_session_notifier.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/projection_entrante.h"
#include "sync/synchronisation_outbox_service.h"
#include "sync_engine/services_sync_engine.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// A projection of one type; the engine that will call it is not built yet.
class ProjectionDeTest : public ProjectionEntrante {
public:
    explicit ProjectionDeTest(QString type) : m_type(std::move(type)) {}
    QString typeEntite() const override { return m_type; }
    void appliquerDansTransaction(DatabaseExecutor&, const SyncRemoteChange&, qint64, qint64, bool) override {
    }

private:
    QString m_type;
};

class ProjectionsEntrantes : public zelvan::test::ModeleDatabaseTest {
protected:
    AuthSessionNotifier session;
    zelvan::test::AutorisationsDeTest autorisations;
    zelvan::test::HorlogeFixe horloge{QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::LocalTime)};
    // Members are initialised in declaration order, and this one takes session and horloge, so
    // both must stay declared above it; outbox needs autorisations in the same way.
    EnterpriseContextService contexte{base.helper(), session, horloge};
    SynchronisationOutboxService outbox{base.helper(), autorisations};
    ServicesSyncEngine::Socle socle() { return {base.helper(), contexte, autorisations, outbox}; }
};

TEST_F(ProjectionsEntrantes, EachRegisteredTypeFindsItsOneProjection) {
    ServicesSyncEngine sync{socle()};
    ProjectionDeTest ventes(QStringLiteral("saleAggregate"));
    ProjectionDeTest produits(QStringLiteral("product"));
    // Registered in the reverse of the expected listing, so an engine that kept insertion order
    // would fail the last check.
    sync.enregistrerProjection(ventes);
    sync.enregistrerProjection(produits);

    EXPECT_EQ(sync.projection(QStringLiteral("saleAggregate")), &ventes);
    EXPECT_EQ(sync.projection(QStringLiteral("product")), &produits);
    EXPECT_EQ(sync.projection(QStringLiteral("batch")), nullptr) << "a type nobody registered";
    // Listed in the registry's dependency order, whatever the order of registration.
    EXPECT_EQ(sync.typesProjetes(),
              (QStringList{QStringLiteral("product"), QStringLiteral("saleAggregate")}));
}

TEST_F(ProjectionsEntrantes, ATypeOutsideTheRegistryOrASecondProjectionIsRefused) {
    ServicesSyncEngine sync{socle()};
    ProjectionDeTest premiere(QStringLiteral("batch"));
    ProjectionDeTest seconde(QStringLiteral("batch"));
    ProjectionDeTest inconnue(QStringLiteral("stockAggregate"));
    sync.enregistrerProjection(premiere);
    EXPECT_THROW(sync.enregistrerProjection(seconde), StateError);
    EXPECT_THROW(sync.enregistrerProjection(inconnue), StateError);
    // The refused second registration must not replace the first, so the lookup still gives the
    // address of premiere.
    EXPECT_EQ(sync.projection(QStringLiteral("batch")), &premiere);
    EXPECT_EQ(sync.projection(QStringLiteral("stockAggregate")), nullptr);
    EXPECT_EQ(sync.typesProjetes(), QStringList{QStringLiteral("batch")});
}

} // namespace
