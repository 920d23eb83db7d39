/*
 * Connects, waits for the TLS handshake, then alternates between writing a request and gathering
 * its answer, so no two requests are ever in flight together. A local event loop does the waiting:
 * each socket signal ends it and the code looks at the socket's state again. True means that every
 * answer came whole; a failed handshake, or a connection lost in the middle of an answer, gives
 * false.
 */
#pragma once

// The bare side of the synchronisation benchmarks: recorded HTTP requests written one after
// another on one TLS connection to a scripted server on 127.0.0.1, each answer read whole
// (headers and Content-Length) before the next request goes.

#include "lan/serveur_lan_scripte.h"

#include <QByteArray>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <vector>

namespace zelvan::mesure {

inline bool envoyerRequetesTlsBrutes(quint16 port, const std::vector<QByteArray>& requetes) {
    QSslSocket socket;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Replaces the default authorities, which would not vouch for the scripted server's
    // certificate.
    configuration.setCaCertificates({test::CertificatLan::principal().certificat});
    socket.setSslConfiguration(configuration);
    QEventLoop boucle;
    QObject::connect(&socket, &QSslSocket::readyRead, &boucle, &QEventLoop::quit);
    QObject::connect(&socket, &QSslSocket::encrypted, &boucle, &QEventLoop::quit);
    QObject::connect(&socket, &QSslSocket::disconnected, &boucle, &QEventLoop::quit);
    QObject::connect(&socket, &QSslSocket::errorOccurred, &boucle, &QEventLoop::quit);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    if (!socket.isEncrypted())
        boucle.exec();
    if (!socket.isEncrypted())
        return false;
    for (const QByteArray& r : requetes) {
        socket.write(r);
        QByteArray tampon;
        for (;;) {
            const qsizetype fin = tampon.indexOf("\r\n\r\n");
            if (fin >= 0) {
                const qsizetype debut = tampon.indexOf("Content-Length: ");
                // 16 is the length of "Content-Length: ". With a value of 12, the answer is whole
                // at fin + 4 + 12 bytes, the 4 being the blank line's.
                const qint64 longueur =
                    tampon.mid(debut + 16, tampon.indexOf("\r\n", debut) - debut - 16).toLongLong();
                if (tampon.size() >= fin + 4 + longueur)
                    break;
            }
            // Bytes that arrived before a disconnection are still read; the call gives up once the
            // buffer is empty too.
            if (socket.bytesAvailable() == 0 && socket.state() != QAbstractSocket::ConnectedState)
                return false;
            if (socket.bytesAvailable() == 0)
                boucle.exec();
            tampon += socket.readAll();
        }
    }
    return true;
}

} // namespace zelvan::mesure
