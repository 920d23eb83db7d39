#include "printing/image_document.h"

#include <QFile>
#include <QFileInfo>

namespace zelvan {

std::optional<QByteArray> lireImageDocument(const QString& chemin) {
    const QString nettoye = chemin.trimmed();
    if (nettoye.isEmpty() || nettoye.contains(QLatin1String("://"))) {
        return std::nullopt;
    }
    try {
        const QFileInfo info(nettoye);
        if (!info.exists() || !info.isFile() || info.size() > tailleMaxImageDocument) {
            return std::nullopt;
        }
        QFile fichier(nettoye);
        if (!fichier.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        // Read at most one byte past the limit: a file that grew since the test is refused too.
        QByteArray octets = fichier.read(tailleMaxImageDocument + 1);
        if (fichier.error() != QFileDevice::NoError || octets.size() > tailleMaxImageDocument) {
            return std::nullopt;
        }
        return octets;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace zelvan
