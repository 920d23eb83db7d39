#include "support/services_de_test.h"

#include "support/test_database.h"

#include <cassert>

namespace zelvan::test {

namespace {
ServicesDeTest* g_courant = nullptr;
} // namespace

ServicesDeTest::ServicesDeTest() : ServicesDeTest(Options{}) {}

ServicesDeTest::ServicesDeTest(Options options) {
    DatabaseLocation location = TestDatabase::emplacement(m_dir.path());
    if (options.depuisModele) {
        TestDatabase::copierModele(location);
    }
    ApplicationServices::Options racine;
    racine.emplacement = location;
    racine.horloge = std::move(options.horloge);
    racine.retourSensoriel = m_retour;
    racine.cameras = m_cameras;
    m_racine = std::make_unique<ApplicationServices>(std::move(racine));
    m_precedent = g_courant;
    g_courant = this;
}

ServicesDeTest::~ServicesDeTest() {
    g_courant = m_precedent;
}

ServicesDeTest& ServicesDeTest::courant() {
    assert(g_courant && "no ServicesDeTest alive");
    return *g_courant;
}

} // namespace zelvan::test
