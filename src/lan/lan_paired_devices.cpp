/*
 * Lists an enterprise's paired devices, leaving out one given device, with the establishments of
 * each. One query builds the devices and a second fills in their establishments, joined in memory
 * through a hash from device id to list position.
 */
#include "lan/lan_paired_devices.h"

#include "core/database_connection.h"
#include "core/date_iso.h"
#include "sync_server/lan_server_database_helper.h"

#include <QHash>

namespace zelvan {

namespace {

// A null, empty or unreadable value gives an invalid QDateTime rather than a failure.
QDateTime momentUtc(const QVariant& valeur) {
    if (valeur.isNull() || valeur.toString().isEmpty())
        return {};
    return DateIso::lire(valeur.toString()).value_or(QDateTime()).toUTC();
}

} // namespace

QList<LanPairedDevice> LanPairedDeviceReader::listDevices(qint64 entrepriseId,
                                                          const QString& exceptDeviceId) {
    auto db = m_database.database();
    QList<LanPairedDevice> appareils;
    QHash<QString, int> rang;
    // The comparison yields 1 or 0, so active devices come first; names then sort without regard
    // to ASCII case, and the device id settles equal names.
    const SqlRows lignes = db->rawQuery(
        QStringLiteral("SELECT deviceId, deviceName, status, createdAtUtc, revokedAtUtc FROM lan_devices "
                       "WHERE entrepriseId = ? AND deviceId <> ? "
                       "ORDER BY status = 'active' DESC, deviceName COLLATE NOCASE, deviceId"),
        {entrepriseId, exceptDeviceId});
    for (const auto& ligne : lignes) {
        LanPairedDevice appareil;
        appareil.deviceId = ligne.value(QStringLiteral("deviceId")).toString();
        appareil.deviceName = ligne.value(QStringLiteral("deviceName")).toString();
        appareil.active = ligne.value(QStringLiteral("status")).toString() == QLatin1String("active");
        appareil.createdAtUtc = momentUtc(ligne.value(QStringLiteral("createdAtUtc")));
        appareil.revokedAtUtc = momentUtc(ligne.value(QStringLiteral("revokedAtUtc")));
        // Taken before the append, the size is the index the device is about to get: 0 for the
        // first.
        rang.insert(appareil.deviceId, static_cast<int>(appareils.size()));
        appareils << appareil;
    }
    const SqlRows etablissements =
        db->rawQuery(QStringLiteral("SELECT deviceId, etablissementId FROM lan_device_establishments "
                                    "WHERE entrepriseId = ? ORDER BY etablissementId"),
                     {entrepriseId});
    for (const auto& ligne : etablissements) {
        const auto it = rang.constFind(ligne.value(QStringLiteral("deviceId")).toString());
        // This query also returns rows of the device left out above; having no position, they are
        // skipped.
        if (it != rang.constEnd())
            appareils[*it].establishmentIds << ligne.value(QStringLiteral("etablissementId")).toLongLong();
    }
    return appareils;
}

} // namespace zelvan
