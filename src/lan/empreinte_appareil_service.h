#pragma once

#include "core/zelvan_exception.h"

#include <QString>
#include <QVariantMap>
#include <utility>

namespace zelvan {

class DeviceIdentitySource;

// A machine without a usable hardware identifier: it has no fingerprint and cannot join.
class EmpreinteAppareilException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
    QString texte() const { return QStringLiteral("EmpreinteAppareilException: ") + message(); }
};

// The normalised hardware identity the fingerprint is made of.
struct IdentiteAppareil {
    QString plateforme;
    // 36 characters: lower-case hexadecimal in groups of 8, 4, 4, 4 and 12.
    QString identifiantPrincipal;

    // The SMBIOS UUID as WMI gives it.
    static IdentiteAppareil windows(const QString& brut);
    // Any platform's identifier: a UUID in any case, with or without braces, or 32 bare
    // hexadecimal digits (the systemd machine id), which are grouped like a UUID.
    static IdentiteAppareil depuis(const QString& plateforme, const QString& brut);

    QVariantMap toMateriauEmpreinte() const;
};

// The device id a joining device claims its pairing under: "sha256:" and the 64 lower-case
// hexadecimal digits of the SHA-256 of the canonical JSON of its hardware identity. Only that
// form ever leaves this class; the raw identifier is neither logged nor kept. Nothing is
// cached: every call asks the source again.
class EmpreinteAppareilService {
public:
    explicit EmpreinteAppareilService(DeviceIdentitySource& source) : m_source(source) {}

    // (empreinte, plateforme).
    std::pair<QString, QString> calculerAvecPlateforme();
    QString calculer() { return calculerAvecPlateforme().first; }

    // The fingerprint of a given identity.
    static QString empreinte(const IdentiteAppareil& identite);

private:
    DeviceIdentitySource& m_source;
};

} // namespace zelvan
