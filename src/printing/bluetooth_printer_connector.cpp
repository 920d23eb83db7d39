/*
 * Sends bytes to a printer over a Bluetooth serial socket and searches for paired devices. A
 * request stores its callback, and the socket's signals answer it later: connected or an error for
 * a connection, the count of bytes written for a send. There is one slot for each kind of reply,
 * so one connection and one send can be pending at a time. A send needs an established connection
 * and otherwise answers false at once. The search uses its own agent and adapter and leaves the
 * socket alone.
 */
#include "printing/bluetooth_printer_connector.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QBluetoothSocket>
#include <QBluetoothUuid>

namespace zelvan {

BluetoothPrinterConnector::BluetoothPrinterConnector(QObject* parent) : QObject(parent) {}

BluetoothPrinterConnector::~BluetoothPrinterConnector() {
    if (m_agent) {
        m_agent->stop();
    }
    if (m_socket) {
        m_socket->abort();
    }
}

void BluetoothPrinterConnector::repondreConnexion(bool connecte) {
    // The member is emptied before the call, so a reply is given once, and a callback that starts
    // a new request does not have its new reply wiped.
    if (Reponse reponse = std::exchange(m_reponseConnexion, {})) {
        reponse(connecte);
    }
}

void BluetoothPrinterConnector::repondreEnvoi(bool accepte) {
    // Cleared before the reply, because the reply may start another send that installs its own
    // progress callback.
    m_progression = {};
    if (Reponse reponse = std::exchange(m_reponseEnvoi, {})) {
        reponse(accepte);
    }
}

void BluetoothPrinterConnector::connecter(const CibleImprimante& cible, Reponse reponse) {
    if (m_socket) {
        m_socket->abort();
        // deleteLater rather than delete: this may be running inside a callback raised by one of
        // this socket's signals.
        m_socket->deleteLater();
    }
    m_reponseConnexion = std::move(reponse);
    const QBluetoothAddress adresse(cible.adresseBluetooth);
    // Text that is not a Bluetooth address gives a null address, answered before a new socket is
    // made.
    if (adresse.isNull()) {
        repondreConnexion(false);
        return;
    }
    m_socket = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol, this);
    connect(m_socket, &QBluetoothSocket::connected, this, [this] { repondreConnexion(true); });
    connect(m_socket, &QBluetoothSocket::errorOccurred, this, [this](QBluetoothSocket::SocketError) {
        // An error can strike while connecting or while sending. Both are answered, and the one
        // with no reply pending does nothing.
        repondreConnexion(false);
        repondreEnvoi(false);
    });
    connect(m_socket, &QBluetoothSocket::bytesWritten, this, [this](qint64 octets) {
        if (!m_reponseEnvoi) {
            return;
        }
        // The signal gives the size of each part, so the parts are added up. For 1000 bytes
        // written as 600 then 400, progress reports 600 then 1000, and the second one triggers the
        // reply.
        m_ecrits += octets;
        if (m_progression) {
            m_progression(m_ecrits);
        }
        if (m_ecrits >= m_aEcrire) {
            repondreEnvoi(true);
        }
    });
    m_socket->connectToService(adresse, QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
}

void BluetoothPrinterConnector::envoyer(const QByteArray& octets, std::function<void(qint64)> progression,
                                        Reponse reponse) {
    m_reponseEnvoi = std::move(reponse);
    m_progression = std::move(progression);
    m_aEcrire = octets.size();
    m_ecrits = 0;
    if (!m_socket || m_socket->state() != QBluetoothSocket::SocketState::ConnectedState) {
        repondreEnvoi(false);
        return;
    }
    if (octets.isEmpty()) {
        // With nothing to write, no bytesWritten signal would come to answer.
        repondreEnvoi(true);
        return;
    }
    // write() only queues the bytes; success is reported later, by the bytesWritten handler.
    if (m_socket->write(octets) != octets.size()) {
        repondreEnvoi(false);
    }
}

void BluetoothPrinterConnector::deconnecter(std::function<void()> fin) {
    // Pending replies are dropped without being called: whoever disconnects hears only through
    // fin.
    m_reponseConnexion = {};
    m_reponseEnvoi = {};
    m_progression = {};
    // Without a connection no disconnected signal can be counted on, so fin is called directly;
    // abort() also ends an attempt still under way.
    if (!m_socket || m_socket->state() != QBluetoothSocket::SocketState::ConnectedState) {
        if (m_socket) {
            m_socket->abort();
        }
        if (fin) {
            fin();
        }
        return;
    }
    connect(m_socket, &QBluetoothSocket::disconnected, this, [fin] {
        if (fin) {
            fin();
        }
    });
    m_socket->disconnectFromService();
}

void BluetoothPrinterConnector::rechercher(std::function<void(const ImprimanteDetectee&)> trouvee,
                                           std::function<void()> fin,
                                           std::function<void(const QString&)> echec) {
    arreterRecherche();
    m_adaptateur = new QBluetoothLocalDevice(this);
    if (!m_adaptateur->isValid()) {
        if (echec) {
            echec(QStringLiteral("aucun adaptateur Bluetooth"));
        }
        return;
    }
    m_agent = new QBluetoothDeviceDiscoveryAgent(this);
    // The adapter can be deleted by arreterRecherche while this handler still exists; the QPointer
    // then turns null and the device is skipped.
    QPointer<QBluetoothLocalDevice> adaptateur = m_adaptateur;
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
            [adaptateur, trouvee](const QBluetoothDeviceInfo& info) {
                // Printers are paired once in the system settings; only those are offered.
                if (!adaptateur ||
                    adaptateur->pairingStatus(info.address()) == QBluetoothLocalDevice::Unpaired) {
                    return;
                }
                ImprimanteDetectee appareil;
                // A device that gives no name is shown under its address.
                appareil.nom = info.name().isEmpty() ? info.address().toString() : info.name();
                appareil.adresse = info.address().toString();
                if (trouvee) {
                    trouvee(appareil);
                }
            });
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::finished, this, [fin] {
        if (fin) {
            fin();
        }
    });
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
            [this, echec](QBluetoothDeviceDiscoveryAgent::Error) {
                if (echec) {
                    echec(m_agent ? m_agent->errorString() : QString());
                }
            });
    // The serial port service that connecter uses belongs to classic Bluetooth, so low energy
    // devices are not searched for.
    m_agent->start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
}

void BluetoothPrinterConnector::arreterRecherche() {
    if (m_agent) {
        m_agent->stop();
        // Deletion is deferred because a search callback may itself stop the search, while the
        // agent is still emitting its signal.
        m_agent->deleteLater();
    }
    if (m_adaptateur) {
        m_adaptateur->deleteLater();
    }
}

} // namespace zelvan
