/*
 * Builds an ApplicationServices root over a temporary folder, handing it the doubles that the
 * fixture also keeps for the tests to inspect. Living fixtures form a stack through g_courant and
 * m_precedent, so they must be destroyed in the reverse order of their creation.
 */
#include "support/services_de_test.h"

#include "platform/lan_interface_lister.h"
#include "platform/secret_store.h"
#include "support/test_database.h"

#include <cassert>

namespace zelvan::test {

namespace {
ServicesDeTest* g_courant = nullptr;
const EntreesModules* g_modules = nullptr;
} // namespace

ServicesDeTest::ServicesDeTest() : ServicesDeTest(Options{}) {}

ServicesDeTest::ServicesDeTest(Options options) {
    DatabaseLocation location = TestDatabase::emplacement(m_dir.path());
    if (options.depuisModele) {
        TestDatabase::copierModele(location);
    }
    // Runs after the model is copied and before the root exists, so the callback can still change
    // the file the root will open.
    if (options.avantOuverture) {
        options.avantOuverture(location.applicationSupportFolder + QLatin1Char('/') +
                               DatabaseHelper::nomFichier());
    }
    ApplicationServices::Options racine;
    racine.emplacement = location;
    racine.horloge = std::move(options.horloge);
    racine.retourSensoriel = m_retour;
    racine.cameras = m_cameras;
    racine.selecteurImage = m_selecteurImage;
    racine.partageDocuments = m_partage;
    racine.selecteurFichier = m_selecteurFichier;
    racine.imprimanteDocuments = m_imprimanteDocuments;
    racine.modules = g_modules;
    // No test reaches the system's secure storage or binds an address of the machine.
    racine.secrets = std::make_shared<SecretStoreMemoire>();
    racine.interfaces = FixedLanInterfaceLister::loopbackOnly();
    racine.portServeur = 0;
    m_racine = std::make_unique<ApplicationServices>(std::move(racine));
    // Done last: until the root is built, courant() still answers the previous fixture.
    m_precedent = g_courant;
    g_courant = this;
}

ServicesDeTest::~ServicesDeTest() {
    // Runs before the members are destroyed, so courant() no longer answers this fixture while its
    // root is torn down.
    g_courant = m_precedent;
}

void ServicesDeTest::utiliserEntreesModules(const EntreesModules* modules) {
    g_modules = modules;
}

ServicesDeTest& ServicesDeTest::courant() {
    assert(g_courant && "no ServicesDeTest alive");
    return *g_courant;
}

} // namespace zelvan::test
