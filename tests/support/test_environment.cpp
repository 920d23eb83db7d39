/*
 * Redirects the process's default data locations; the folder is static, so it lasts until exit and
 * repeated calls reuse it.
 */
#include "support/test_environment.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace zelvan::test {

void isolerDonneesUtilisateur() {
    static QTemporaryDir racine(QDir::tempPath() + QStringLiteral("/zelvan-tests-XXXXXX"));
    QStandardPaths::setTestModeEnabled(true);
    qputenv("APPDATA", racine.filePath(QStringLiteral("appdata")).toUtf8());
}

} // namespace zelvan::test
