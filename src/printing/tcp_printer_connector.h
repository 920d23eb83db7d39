#pragma once

#include "printing/i_printer_connector.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class QTcpSocket;

namespace zelvan {

// A network printer: a raw TCP connection (port 9100 as a rule) that takes the stream as it
// is. The connection gives up after the target's own time-out.
class TcpPrinterConnector : public QObject, public IPrinterConnector {
    Q_OBJECT
public:
    explicit TcpPrinterConnector(QObject* parent = nullptr);
    ~TcpPrinterConnector() override;

    void connecter(const CibleImprimante& cible, Reponse reponse) override;
    void envoyer(const QByteArray& octets, std::function<void(qint64)> progression, Reponse reponse) override;
    void deconnecter(std::function<void()> fin) override;
    // Network printers are typed in: nothing to discover.
    void rechercher(std::function<void(const ImprimanteDetectee&)> trouvee, std::function<void()> fin,
                    std::function<void(const QString&)> echec) override;
    void arreterRecherche() override {}

private:
    void repondreConnexion(bool connecte);
    void repondreEnvoi(bool accepte);

    QPointer<QTcpSocket> m_socket;
    QTimer m_delaiConnexion;
    Reponse m_reponseConnexion;
    Reponse m_reponseEnvoi;
    std::function<void(qint64)> m_progression;
    qint64 m_aEcrire = 0;
    qint64 m_ecrits = 0;
};

} // namespace zelvan
