#pragma once

#include "core/database_helper.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace zelvan::test {

// A fresh data folder with its own DatabaseHelper (no legacy folder, its own default
// folder). The database file is created on the first call of `db()`.
class TestDatabase {
public:
    TestDatabase();

    QString dossier() const { return m_dir.path(); }
    QString dossierApplication() const { return m_dir.filePath(QStringLiteral("app")); }
    QString dossierParDefaut() const { return m_dir.filePath(QStringLiteral("default")); }
    QString cheminFichier() const { return m_dir.filePath(QStringLiteral("app/zelvan_stock.db")); }

    DatabaseHelper& helper() { return *m_helper; }
    DatabaseConnection& db() { return *m_helper->database(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseHelper> m_helper;
};

// Fixture giving each test its own database.
class DatabaseTest : public ::testing::Test {
protected:
    TestDatabase base;
};

} // namespace zelvan::test
