/*
 * Works out the per-user data folder from a platform base and the cleaned organisation and
 * application names, without touching the disk. Creating the folder and narrowing its rights are
 * separate steps, so a caller resolves first, then creates.
 */
#include "platform/application_support_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace zelvan {

QString ApplicationSupportFolder::cleanedFolderName(const QString& name) {
    QString cleaned = name;
    for (QChar& c : cleaned) {
        if (QStringLiteral("<>:\"/\\|?*").contains(c)) {
            c = QLatin1Char('_');
        }
    }
    // Runs after the replacement, so "a/b. " gives "a_b". A name made of dots alone, such as "..",
    // ends up empty and cannot climb to the parent folder.
    while (!cleaned.isEmpty() && (cleaned.back().isSpace() || cleaned.back() == QLatin1Char('.'))) {
        cleaned.chop(1);
    }
    return cleaned.left(255);
}

QString ApplicationSupportFolder::resolve() {
#ifdef Q_OS_WIN
    // The roaming application-data known folder.
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty()) {
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
#else
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
    // Without a base, the names alone would form a path relative to the working directory.
    if (base.isEmpty()) {
        return {};
    }
    const QString company = cleanedFolderName(QCoreApplication::organizationName());
    QString product = cleanedFolderName(QCoreApplication::applicationName());
    // An empty name would put the data straight into the company or base folder, so the
    // executable's name, then a fixed one, stands in.
    if (product.isEmpty()) {
        product = cleanedFolderName(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    }
    if (product.isEmpty()) {
        product = QStringLiteral("zelvan");
    }
    QString folder = base;
    if (!company.isEmpty()) {
        folder = QDir(folder).filePath(company);
    }
    return QDir::cleanPath(QDir(folder).filePath(product));
}

bool ApplicationSupportFolder::createPrivateFolder(const QString& folder) {
    // A folder that already exists is accepted with the rights it has.
    if (QFileInfo(folder).isDir()) {
        return true;
    }
    if (!QDir().mkpath(folder)) {
        return false;
    }
    // Covers the last folder alone; parents made by the call above keep their default rights.
    restrictToOwner(folder);
    return true;
}

void ApplicationSupportFolder::restrictToOwner(const QString& path) {
#ifdef Q_OS_UNIX
    const QFileInfo info(path);
    // Changing the rights through a symbolic link would alter its target, so links are left alone.
    if (!info.exists() || info.isSymLink() || !(info.isFile() || info.isDir())) {
        return;
    }
    // Qt reports the current user's rights beside the owner's; both sets stay in the mask so that
    // neither counts as a right to remove.
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                     QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    const QFile::Permissions current = info.permissions();
    // Writes when there is something to take away: 0644 becomes 0600, while 0400 is not touched.
    if ((current & ~owner) != QFile::Permissions()) {
        QFile::setPermissions(path, current & owner);
    }
#else
    Q_UNUSED(path);
#endif
}

std::optional<QString> ApplicationSupportFolder::appDataEnvironment() {
    const QString value = qEnvironmentVariable("APPDATA");
    // Blank text counts as unset, but a real value is returned untrimmed.
    if (value.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace zelvan
