#pragma once

#include "core/database_helper.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace zelvan::test {

// A fresh data folder with its own DatabaseHelper (no legacy folder, its own default
// folder). The database file is created on the first call of `db()`, or, with
// `Depart::Modele`, starts as a copy of the version-49 database built once per run (a
// fresh schema costs far more than a file copy).
class TestDatabase {
public:
    enum class Depart { Vide, Modele };

    explicit TestDatabase(Depart depart = Depart::Vide);

    QString dossier() const { return m_dir.path(); }
    QString dossierApplication() const { return m_dir.filePath(QStringLiteral("app")); }
    QString dossierParDefaut() const { return m_dir.filePath(QStringLiteral("default")); }
    QString cheminFichier() const { return m_dir.filePath(QStringLiteral("app/zelvan_stock.db")); }

    DatabaseHelper& helper() { return *m_helper; }
    DatabaseConnection& db() { return *m_helper->database(); }

    // The folders a test database lives in under `dossier`.
    static DatabaseLocation emplacement(const QString& dossier);
    // Puts a copy of the run's version-49 database where `location` opens it.
    static void copierModele(const DatabaseLocation& location);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseHelper> m_helper;
};

// Fixture giving each test its own database, created by its first opening.
class DatabaseTest : public ::testing::Test {
protected:
    TestDatabase base;
};

// Fixture giving each test its own copy of the version-49 database.
class ModeleDatabaseTest : public ::testing::Test {
protected:
    TestDatabase base{TestDatabase::Depart::Modele};
};

} // namespace zelvan::test
