#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace zelvan {

// What one identity creation produces: the key, the request that names the hosts, and the
// self-signed certificate joining devices pin.
struct LanCertificateMaterial {
    QByteArray privateKeyPem;  // unencrypted PKCS#8
    QByteArray requestPem;     // the signing request, with the hosts as alternative names
    QByteArray certificatePem; // X.509 v3, self-signed, SHA-256 with RSA
    QString fingerprint;       // SHA-256 of the certificate's DER, 64 upper-case hex digits
};

// Makes the principal device's RSA-2048 key (exponent 65537) and its certificate with OpenSSL.
class LanCertificateFactory {
public:
    static constexpr int validityDays = 825;

    // Subject CN = `commonName`, O = "ZelVan", C = "BJ"; `hosts` become DNS alternative names
    // of the request, duplicates dropped, in their first order. The certificate is valid from
    // `notBefore` for 825 days and carries `serial`.
    static LanCertificateMaterial create(const QString& commonName, const QStringList& hosts,
                                         const QDateTime& notBefore, quint32 serial);

    // SHA-256 of the DER form of a PEM certificate, normalised; empty when it does not parse.
    static QString fingerprintOfPem(const QByteArray& certificatePem);
    // Drops every ":" and turns the rest to upper case.
    static QString normalizeFingerprint(const QString& text);
};

} // namespace zelvan
