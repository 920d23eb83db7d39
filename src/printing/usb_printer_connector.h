#pragma once

#include "printing/i_printer_connector.h"

#include <QObject>
#include <QPointer>

namespace zelvan {

// A USB printer through the operating system's queue of that name: the stream goes as one
// raw job (CUPS on Linux and macOS, the spooler's RAW datatype on Windows), sent on a worker
// thread. Discovery lists the queues of USB devices with their device URI and, on Linux, the
// device's vendor and product ids from sysfs.
class UsbPrinterConnector : public QObject, public IPrinterConnector {
    Q_OBJECT
public:
    // `racineSysfs`: where the USB devices are listed (tests give a folder of their own).
    explicit UsbPrinterConnector(QString racineSysfs = {}, QObject* parent = nullptr);

    void connecter(const CibleImprimante& cible, Reponse reponse) override;
    void envoyer(const QByteArray& octets, std::function<void(qint64)> progression, Reponse reponse) override;
    void deconnecter(std::function<void()> fin) override;
    void rechercher(std::function<void(const ImprimanteDetectee&)> trouvee, std::function<void()> fin,
                    std::function<void(const QString&)> echec) override;
    void arreterRecherche() override;

private:
    QString m_racineSysfs;
    QString m_file;
    bool m_rechercheArretee = false;
};

} // namespace zelvan
