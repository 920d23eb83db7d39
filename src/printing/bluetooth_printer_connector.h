/*
 * Declares the Bluetooth form of the printer connector, which hands its results back through
 * callbacks instead of return values. The connection and the send have separate reply members, and
 * the byte counts sit beside the progress callback.
 */
#pragma once

#include "printing/i_printer_connector.h"

#include <QObject>
#include <QPointer>

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothLocalDevice;
class QBluetoothSocket;

namespace zelvan {

// A Bluetooth printer: an RFCOMM connection to its serial-port service (SPP); discovery lists
// the paired devices the adapter sees, with their addresses.
class BluetoothPrinterConnector : public QObject, public IPrinterConnector {
    Q_OBJECT
public:
    explicit BluetoothPrinterConnector(QObject* parent = nullptr);
    ~BluetoothPrinterConnector() override;

    void connecter(const CibleImprimante& cible, Reponse reponse) override;
    void envoyer(const QByteArray& octets, std::function<void(qint64)> progression, Reponse reponse) override;
    void deconnecter(std::function<void()> fin) override;
    void rechercher(std::function<void(const ImprimanteDetectee&)> trouvee, std::function<void()> fin,
                    std::function<void(const QString&)> echec) override;
    void arreterRecherche() override;

private:
    void repondreConnexion(bool connecte);
    void repondreEnvoi(bool accepte);

    // A QPointer becomes null when its QObject is destroyed, so these three need a test before
    // use. It does not own the object: clearing the pointer deletes nothing.
    QPointer<QBluetoothSocket> m_socket;
    QPointer<QBluetoothDeviceDiscoveryAgent> m_agent;
    QPointer<QBluetoothLocalDevice> m_adaptateur;
    Reponse m_reponseConnexion;
    Reponse m_reponseEnvoi;
    std::function<void(qint64)> m_progression;
    qint64 m_aEcrire = 0;
    qint64 m_ecrits = 0;
};

} // namespace zelvan
