#include "support/test_database.h"

namespace zelvan::test {

TestDatabase::TestDatabase() {
    DatabaseLocation location;
    location.applicationSupportFolder = dossierApplication();
    location.defaultFolder = dossierParDefaut();
    location.appData = std::optional<QString>{};
    m_helper = std::make_unique<DatabaseHelper>(location);
}

} // namespace zelvan::test
