#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace zelvan::test {

// A network printer on 127.0.0.1: every byte of every connection appended to `recus`.
// Stopped, its port refuses connections; started again, it listens on the same port.
class EcouteImprimante {
public:
    EcouteImprimante() { demarrer(); }

    bool demarrer(quint16 port = 0) {
        if (!m_serveur.listen(QHostAddress::LocalHost, port ? port : m_port)) {
            return false;
        }
        m_port = m_serveur.serverPort();
        QObject::connect(&m_serveur, &QTcpServer::newConnection, &m_serveur, [this] {
            while (QTcpSocket* client = m_serveur.nextPendingConnection()) {
                QObject::connect(client, &QTcpSocket::readyRead, client,
                                 [this, client] { recus += client->readAll(); });
                QObject::connect(client, &QTcpSocket::disconnected, client, [this, client] {
                    ++connexionsFermees;
                    client->deleteLater();
                });
            }
        });
        return true;
    }
    void arreter() {
        QObject::disconnect(&m_serveur, nullptr, nullptr, nullptr);
        m_serveur.close();
    }
    quint16 port() const { return m_port; }

    QByteArray recus;
    int connexionsFermees = 0;

private:
    QTcpServer m_serveur;
    quint16 m_port = 0;
};

} // namespace zelvan::test
