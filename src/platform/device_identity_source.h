#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <stdexcept>

namespace zelvan {

// One identifier of this machine's hardware as the system gives it, before any normalisation.
// The raw text is hardware identity: it is hashed into the device fingerprint and never
// written to a log or shown.
struct IdentiteMaterielleBrute {
    QString plateforme; // "windows" or "linux"
    QString brut;
};

// The system could not be asked at all (WMI unavailable). Carries one French sentence.
class IdentiteMaterielleIndisponible : public std::runtime_error {
public:
    explicit IdentiteMaterielleIndisponible(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Where the device fingerprint's hardware identity comes from. The candidates come best
// first; the first that reads as a real identifier is used.
class DeviceIdentitySource {
public:
    virtual ~DeviceIdentitySource() = default;
    virtual QList<IdentiteMaterielleBrute> candidats() = 0;
};

// Linux: the SMBIOS product UUID (readable by root only on most systems), then the systemd
// machine id. A file that is missing, unreadable or empty gives no candidate.
class DeviceIdentitySourceLinux final : public DeviceIdentitySource {
public:
    explicit DeviceIdentitySourceLinux(QString productUuid = QStringLiteral("/sys/class/dmi/id/product_uuid"),
                                       QString machineId = QStringLiteral("/etc/machine-id"));
    QList<IdentiteMaterielleBrute> candidats() override;

private:
    QString m_productUuid;
    QString m_machineId;
};

// A fixed identifier, for tests and tools.
class DeviceIdentitySourceFixe final : public DeviceIdentitySource {
public:
    explicit DeviceIdentitySourceFixe(QList<IdentiteMaterielleBrute> candidats)
        : m_candidats(std::move(candidats)) {}
    QList<IdentiteMaterielleBrute> candidats() override { return m_candidats; }

private:
    QList<IdentiteMaterielleBrute> m_candidats;
};

// This machine's source: WMI's SMBIOS UUID on Windows, the Linux files elsewhere.
std::unique_ptr<DeviceIdentitySource> sourceIdentiteAppareilSysteme();

} // namespace zelvan
