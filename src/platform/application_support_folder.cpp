#include "platform/application_support_folder.h"

#include <QCoreApplication>
#include <QDir>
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
    if (base.isEmpty()) {
        return {};
    }
    const QString company = cleanedFolderName(QCoreApplication::organizationName());
    QString product = cleanedFolderName(QCoreApplication::applicationName());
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

std::optional<QString> ApplicationSupportFolder::appDataEnvironment() {
    const QString value = qEnvironmentVariable("APPDATA");
    if (value.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace zelvan
