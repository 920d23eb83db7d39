#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace zelvan::test {

// An RSA-2048 key and a self-signed certificate for 127.0.0.1, made once per run, as the
// principal device makes its own identity: a client that pins this certificate (trusts it
// alone) reaches the test server and nothing else.
struct CertificatAutoSigne {
    QSslCertificate certificat;
    QSslKey cle;

    static const CertificatAutoSigne& partage();
    // The server side: certificate and key, no client certificate asked.
    QSslConfiguration configurationServeur() const;
    // The client side: this certificate as the only one trusted.
    QSslConfiguration configurationClient() const;
    QByteArray pem() const { return certificat.toPem(); }
};

} // namespace zelvan::test
