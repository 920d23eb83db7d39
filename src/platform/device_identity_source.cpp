/*
 * Reads the Linux identifiers from two system files and picks the platform's source at compile
 * time.
 */
#include "platform/device_identity_source.h"

#include <QFile>

#ifdef Q_OS_WIN
#include "platform/device_identity_source_windows.h"
#endif

namespace zelvan {

namespace {

// The first line of a small system file, or "" when it cannot be read.
QString premiereLigne(const QString& chemin) {
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 256 bytes. Trimming takes off the line end, and a line of white space alone
    // becomes empty, which candidats skips.
    return QString::fromLatin1(fichier.readLine(256)).trimmed();
}

} // namespace

DeviceIdentitySourceLinux::DeviceIdentitySourceLinux(QString productUuid, QString machineId)
    : m_productUuid(std::move(productUuid)), m_machineId(std::move(machineId)) {}

QList<IdentiteMaterielleBrute> DeviceIdentitySourceLinux::candidats() {
    QList<IdentiteMaterielleBrute> liste;
    // This order is the ranking: the product UUID comes before the machine id, and the list holds
    // zero, one or two entries.
    for (const QString& chemin : {m_productUuid, m_machineId}) {
        const QString lu = premiereLigne(chemin);
        if (!lu.isEmpty())
            liste.append({QStringLiteral("linux"), lu});
    }
    return liste;
}

std::unique_ptr<DeviceIdentitySource> sourceIdentiteAppareilSysteme() {
#ifdef Q_OS_WIN
    return std::make_unique<DeviceIdentitySourceWindows>();
#else
    return std::make_unique<DeviceIdentitySourceLinux>();
#endif
}

} // namespace zelvan
