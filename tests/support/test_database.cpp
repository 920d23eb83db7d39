/*
 * Gives each test a database in a temporary folder, either empty or copied from a model built once
 * per process. The constructor works out the folders, copies the model if asked, and creates the
 * helper last, so that the helper finds the file already in place.
 */
#include "support/test_database.h"

#include <QDir>
#include <QFile>
#include <mutex>

namespace zelvan::test {

namespace {
// The version-49 database of this run, built by a first opening in a folder that lives
// until the process ends, then closed so that the file holds everything.
const QString& cheminModele() {
    static QTemporaryDir dossier(QDir::tempPath() + QStringLiteral("/zelvan-modele-XXXXXX"));
    static QString chemin;
    static std::once_flag fait;
    // Later callers reuse the finished file. If the build throws, the flag stays unset and the
    // next call tries again.
    std::call_once(fait, [] {
        {
            // The inner block destroys the helper before the path is handed out, so no copy is
            // taken while it is open.
            DatabaseHelper helper(TestDatabase::emplacement(dossier.path()));
            helper.database();
            helper.checkpoint();
        }
        chemin = dossier.filePath(QStringLiteral("app/") + DatabaseHelper::nomFichier());
    });
    return chemin;
}
} // namespace

DatabaseLocation TestDatabase::emplacement(const QString& dossier) {
    DatabaseLocation location;
    location.applicationSupportFolder = dossier + QStringLiteral("/app");
    location.defaultFolder = dossier + QStringLiteral("/default");
    location.appData = std::optional<QString>{};
    return location;
}

void TestDatabase::copierModele(const DatabaseLocation& location) {
    QDir().mkpath(location.applicationSupportFolder);
    const QString cible = location.applicationSupportFolder + QLatin1Char('/') + DatabaseHelper::nomFichier();
    // QFile::copy refuses to overwrite, so an existing target has to go first.
    QFile::remove(cible);
    if (!QFile::copy(cheminModele(), cible)) {
        throw std::runtime_error("copie du modèle de base impossible");
    }
    QFile(cible).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TestDatabase::TestDatabase(Depart depart) {
    const DatabaseLocation location = emplacement(m_dir.path());
    if (depart == Depart::Modele) {
        copierModele(location);
    }
    m_helper = std::make_unique<DatabaseHelper>(location);
}

} // namespace zelvan::test
