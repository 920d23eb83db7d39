/*
 * Sends a byte stream to a network printer over one QTcpSocket, reporting each step through a
 * callback. connecter must have answered true before envoyer can succeed, and deconnecter ends the
 * exchange. Socket signals and the time-out timer meet in repondreConnexion and repondreEnvoi,
 * which hold the two pending replies.
 */
#include "printing/tcp_printer_connector.h"

#include <QTcpSocket>

namespace zelvan {

TcpPrinterConnector::TcpPrinterConnector(QObject* parent) : QObject(parent) {
    m_delaiConnexion.setSingleShot(true);
    connect(&m_delaiConnexion, &QTimer::timeout, this, [this] {
        if (m_socket) {
            // Aborting before the reply keeps a late connection from succeeding after false was
            // given.
            m_socket->abort();
        }
        repondreConnexion(false);
    });
}

TcpPrinterConnector::~TcpPrinterConnector() {
    if (m_socket) {
        m_socket->abort();
    }
}

void TcpPrinterConnector::repondreConnexion(bool connecte) {
    m_delaiConnexion.stop();
    // The member is emptied before the call, so the time-out and a socket error cannot both
    // answer, and the callback may start a new request.
    if (Reponse reponse = std::exchange(m_reponseConnexion, {})) {
        reponse(connecte);
    }
}

void TcpPrinterConnector::repondreEnvoi(bool accepte) {
    m_progression = {};
    if (Reponse reponse = std::exchange(m_reponseEnvoi, {})) {
        reponse(accepte);
    }
}

void TcpPrinterConnector::connecter(const CibleImprimante& cible, Reponse reponse) {
    if (m_socket) {
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_reponseConnexion = std::move(reponse);
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, [this] { repondreConnexion(true); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        repondreConnexion(false);
        repondreEnvoi(false);
    });
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64 octets) {
        // With no send pending, late signals must not touch the counters.
        if (!m_reponseEnvoi) {
            return;
        }
        // The signal gives only the newest chunk: for 500 bytes reported as 300 then 200, the
        // total reaches 500 on the second and the send is accepted.
        m_ecrits += octets;
        if (m_progression) {
            m_progression(m_ecrits);
        }
        if (m_ecrits >= m_aEcrire) {
            repondreEnvoi(true);
        }
    });
    m_delaiConnexion.start(cible.delaiConnexionMs);
    m_socket->connectToHost(cible.adresseIp, static_cast<quint16>(cible.port));
}

void TcpPrinterConnector::envoyer(const QByteArray& octets, std::function<void(qint64)> progression,
                                  Reponse reponse) {
    m_reponseEnvoi = std::move(reponse);
    m_progression = std::move(progression);
    m_aEcrire = octets.size();
    m_ecrits = 0;
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        repondreEnvoi(false);
        return;
    }
    // Nothing to write means no bytesWritten signal, so the reply is given here.
    if (octets.isEmpty()) {
        repondreEnvoi(true);
        return;
    }
    if (m_socket->write(octets) != octets.size()) {
        repondreEnvoi(false);
    }
}

void TcpPrinterConnector::deconnecter(std::function<void()> fin) {
    // Pending replies are dropped uncalled, so closing does not report a failure.
    m_reponseConnexion = {};
    m_reponseEnvoi = {};
    m_progression = {};
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        // A connection still being made (given up after a time-out) is dropped at once.
        if (m_socket) {
            m_socket->abort();
        }
        if (fin) {
            fin();
        }
        return;
    }
    connect(m_socket, &QTcpSocket::disconnected, this, [fin] {
        if (fin) {
            fin();
        }
    });
    // Bytes still in the buffer are written before the connection closes.
    m_socket->disconnectFromHost();
}

void TcpPrinterConnector::rechercher(std::function<void(const ImprimanteDetectee&)>,
                                     std::function<void()> fin, std::function<void(const QString&)>) {
    if (fin) {
        fin();
    }
}

} // namespace zelvan
