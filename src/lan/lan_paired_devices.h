#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace zelvan {

class LanServerDatabaseHelper;

// A device the principal device approved once, as the pairing page lists it.
struct LanPairedDevice {
    QString deviceId;
    QString deviceName;
    bool active = false;
    QDateTime createdAtUtc;
    QDateTime revokedAtUtc;         // invalid while the device is active
    QList<qint64> establishmentIds; // ascending
};

// Reads the devices of an enterprise from the server database. It only reads: the security
// service is the one that writes them (approval, revocation).
class LanPairedDeviceReader {
public:
    explicit LanPairedDeviceReader(LanServerDatabaseHelper& database) : m_database(database) {}

    // Active devices first, then by name; `exceptDeviceId` (this device's own host credential,
    // which the page must not offer to revoke) is left out.
    QList<LanPairedDevice> listDevices(qint64 entrepriseId, const QString& exceptDeviceId = {});

private:
    LanServerDatabaseHelper& m_database;
};

} // namespace zelvan
