/*
 * Builds small file trees in a temporary folder and checks how a legacy data folder is copied into
 * a final one. The tests lay out one or both sides with ecrire, run the migration, then look at
 * the final side or at the error raised. Refusals are recognised by the exact text of a
 * StateError, so a reworded message breaks a test here.
 */
#include "core/windows_identity_data_migration.h"
#include "core/zelvan_exception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {
// The parent folder is made first because opening a QFile does not create it. A failed ASSERT_TRUE
// leaves this helper only; the calling test goes on.
void ecrire(const QString& chemin, const QByteArray& contenu) {
    QDir().mkpath(QFileInfo(chemin).path());
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contenu);
}
// The marker keeps a file that cannot be opened distinct from an empty one.
QByteArray lireFichier(const QString& chemin) {
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

class LegacyCopyTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString appData() const { return dir.filePath(QStringLiteral("roaming")); }
    QString legacy() const { return appData() + QStringLiteral("/com.example/ZelVan Rozududu"); }
    QString final() const { return dir.filePath(QStringLiteral("final")); }
    void migrer() const { WindowsIdentityDataMigration(appData()).migrerVersIdentiteFinale(final()); }
};
} // namespace

TEST_F(LegacyCopyTest, CopiesTheTreeWithoutOverwritingIdenticalFiles) {
    ecrire(legacy() + QStringLiteral("/zelvan_stock.db"), "base");
    ecrire(legacy() + QStringLiteral("/lan/cert.pem"), "certificat");
    ecrire(legacy() + QStringLiteral("/vide.txt"), "");
    ecrire(final() + QStringLiteral("/vide.txt"), "");
    ecrire(final() + QStringLiteral("/lan/cert.pem"), "certificat");
    migrer();
    EXPECT_EQ(lireFichier(final() + QStringLiteral("/zelvan_stock.db")), "base");
    EXPECT_EQ(lireFichier(final() + QStringLiteral("/lan/cert.pem")), "certificat");
}

TEST_F(LegacyCopyTest, OneDifferingByteStopsTheCopy) {
    // Both files have 200000 bytes and differ at index 150000 only, so neither the size nor the
    // first bytes can reveal the conflict.
    QByteArray grand(200000, 'a');
    ecrire(legacy() + QStringLiteral("/gros.bin"), grand);
    grand[150000] = 'b';
    ecrire(final() + QStringLiteral("/gros.bin"), grand);
    try {
        migrer();
        // Without this, a migration that throws nothing would pass.
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Migration identité Windows interrompue : conflit de données."));
    }
}

TEST_F(LegacyCopyTest, SymbolicLinkIsRefused) {
    QDir().mkpath(legacy());
    // The link leads back to the folder that holds the legacy tree, so a copy that followed it
    // would meet the link again.
    ASSERT_TRUE(QFile::link(dir.path(), legacy() + QStringLiteral("/lien")));
    try {
        migrer();
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Lien symbolique interdit dans les données historiques."));
    }
}

TEST_F(LegacyCopyTest, NothingIsCopiedOnceTheDatabaseFileExists) {
    ecrire(legacy() + QStringLiteral("/zelvan_stock.db"), "ancienne");
    // Present on the legacy side only: its absence afterwards shows that the whole copy was
    // skipped, not just the database file.
    ecrire(legacy() + QStringLiteral("/autre.txt"), "x");
    ecrire(final() + QStringLiteral("/zelvan_stock.db"), "actuelle");
    migrer();
    EXPECT_EQ(lireFichier(final() + QStringLiteral("/zelvan_stock.db")), "actuelle");
    EXPECT_FALSE(QFile::exists(final() + QStringLiteral("/autre.txt")));
}

TEST_F(LegacyCopyTest, BlankAppDataOrSameFolderCopiesNothing) {
    ecrire(legacy() + QStringLiteral("/zelvan_stock.db"), "base");
    WindowsIdentityDataMigration(std::nullopt).migrerVersIdentiteFinale(final());
    WindowsIdentityDataMigration(QStringLiteral("   ")).migrerVersIdentiteFinale(final());
    EXPECT_FALSE(QFile::exists(final() + QStringLiteral("/zelvan_stock.db")));
    // The legacy folder is the final folder: nothing to do, no conflict.
    EXPECT_NO_THROW(WindowsIdentityDataMigration(appData()).migrerVersIdentiteFinale(legacy()));
}

TEST_F(LegacyCopyTest, MissingLegacyFolderIsNotAnError) {
    EXPECT_NO_THROW(migrer());
}
