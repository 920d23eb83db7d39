/*
 * Copies the tree of a former data folder into the final one, entry by entry, and leaves the
 * source as it was. The entry point first rules out the cases with nothing to move, then hands
 * both folders to the copy. Files already present are compared byte by byte: equal ones are passed
 * over, and a difference stops the run with a StateError. What was copied before such a stop stays
 * in place.
 */
#include "core/windows_identity_data_migration.h"

#include "core/zelvan_exception.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace zelvan {

const QString WindowsIdentityDataMigration::messageLienSymbolique =
    QStringLiteral("Lien symbolique interdit dans les données historiques.");
const QString WindowsIdentityDataMigration::messageConflit =
    QStringLiteral("Migration identité Windows interrompue : conflit de données.");

namespace {
constexpr qint64 kChunk = 65536;

// mkpath creates missing parents too and succeeds when the folder already exists.
void creerDossier(const QString& chemin) {
    if (!QDir().mkpath(chemin)) {
        throw StateError(QStringLiteral("Impossible de créer le dossier %1.").arg(chemin));
    }
}
} // namespace

WindowsIdentityDataMigration::WindowsIdentityDataMigration(std::optional<QString> appData)
    : m_appData(std::move(appData)) {}

bool WindowsIdentityDataMigration::memeEmplacement(const QString& a, const QString& b) {
    const auto normalise = [](const QString& chemin) {
        const QFileInfo info(chemin);
        // The canonical path resolves links but is empty for a path that doesn't exist, as the
        // final folder may not yet; the absolute path then stands in.
        const QString canonique = info.canonicalFilePath();
        return QDir::cleanPath(canonique.isEmpty() ? info.absoluteFilePath() : canonique);
    };
#ifdef Q_OS_WIN
    return normalise(a).compare(normalise(b), Qt::CaseInsensitive) == 0;
#else
    return normalise(a) == normalise(b);
#endif
}

void WindowsIdentityDataMigration::migrerVersIdentiteFinale(const QString& dossierFinal) const {
    if (!m_appData || m_appData->trimmed().isEmpty()) {
        return;
    }
    const QString legacy = QDir(QDir(*m_appData).filePath(QStringLiteral("com.example")))
                               .filePath(QStringLiteral("ZelVan Rozududu"));
    if (memeEmplacement(legacy, dossierFinal)) {
        return;
    }
    // The database file marks a folder already in use: with it there, nothing is copied, not even
    // files missing beside it.
    if (QFileInfo::exists(QDir(dossierFinal).filePath(QStringLiteral("zelvan_stock.db")))) {
        return;
    }
    copierSansEcraser(dossierFinal, legacy);
}

void WindowsIdentityDataMigration::copierSansEcraser(const QString& destination, const QString& source) {
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists() || !sourceInfo.isDir()) {
        return;
    }
    creerDossier(destination);
    const QDir racine(source);
    // Hidden and system entries are asked for explicitly, as they would otherwise be left out.
    // Links are listed but not followed.
    QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entree = it.fileInfo();
        const QString cible = QDir(destination).filePath(racine.relativeFilePath(entree.filePath()));
        // Tested before isDir, which is also true for a link to a folder.
        if (entree.isSymLink()) {
            throw StateError(messageLienSymbolique);
        }
        if (entree.isDir()) {
            if (!QFileInfo(cible).isDir()) {
                creerDossier(cible);
            }
            continue;
        }
        if (QFileInfo::exists(cible)) {
            if (!contenuIdentique(entree.filePath(), cible)) {
                throw StateError(messageConflit);
            }
            continue;
        }
        // QFile::copy creates no folders, so the parent must exist first. It also refuses an
        // existing target.
        creerDossier(QFileInfo(cible).path());
        if (!QFile::copy(entree.filePath(), cible)) {
            throw StateError(
                QStringLiteral("Impossible de copier %1 vers %2.").arg(entree.filePath(), cible));
        }
    }
}

bool WindowsIdentityDataMigration::contenuIdentique(const QString& premier, const QString& second) {
    QFile a(premier);
    QFile b(second);
    // Comparing sizes first settles most differences without reading anything.
    if (a.size() != b.size()) {
        return false;
    }
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) {
        throw StateError(QStringLiteral("Impossible de lire %1 ou %2.").arg(premier, second));
    }
    while (true) {
        const QByteArray chunkA = a.read(kChunk);
        const QByteArray chunkB = b.read(kChunk);
        if (chunkA.size() != chunkB.size() || chunkA != chunkB) {
            return false;
        }
        // Two empty reads mean both files ended together: a file of 150000 bytes compares as
        // 65536, 65536 and 18928, then empty. Two empty files match on the first pass.
        if (chunkA.isEmpty()) {
            return true;
        }
    }
}

} // namespace zelvan
