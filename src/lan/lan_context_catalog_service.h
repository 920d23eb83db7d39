#pragma once

#include "lan/lan_context_catalog.h"
#include "lan/lan_pairing_records.h"

namespace zelvan {

class DatabaseHelper;

// Reads, from the shop's database, the enterprise and the establishments an authenticated device
// was approved for, as the catalogue it may adopt.
class LanContextCatalogService {
public:
    explicit LanContextCatalogService(DatabaseHelper& databaseHelper) : m_database(databaseHelper) {}

    // Throws LanSecurityException when the enterprise or an approved establishment is missing or
    // inactive, LanJoinException when the rows make an ambiguous catalogue.
    LanContextCatalog load(const QString& serverId, const LanAuthenticatedDevice& device);

private:
    DatabaseHelper& m_database;
};

} // namespace zelvan
