#pragma once

#include "printing/imprimante_detectee.h"
#include "printing/type_connexion_imprimante.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace zelvan {

// Where a connector reaches its printer, by connection kind.
struct CibleImprimante {
    TypeConnexionImprimante type = TypeConnexionImprimante::aucune;
    // Bluetooth: the device address.
    QString adresseBluetooth;
    // USB: the name under which the operating system knows the printer.
    QString nomSysteme;
    // Network: address, port and the connector's own connection time-out.
    QString adresseIp;
    int port = 9100;
    int delaiConnexionMs = 8000;
};

// One connection kind of thermal printer. Answers arrive on the thread that made the
// connector (the UI thread), inside the call or later (the engine takes them on a later turn
// of the event loop either way); a connector that is destroyed answers nothing more. One
// connection at a time.
class IPrinterConnector {
public:
    using Reponse = std::function<void(bool)>;

    virtual ~IPrinterConnector() = default;

    // True once connected, false when the printer cannot be reached.
    virtual void connecter(const CibleImprimante& cible, Reponse reponse) = 0;
    // `progression` each time the printer has taken more bytes (the total so far); `reponse`
    // true once it took them all, false when it refused them or the link broke.
    virtual void envoyer(const QByteArray& octets, std::function<void(qint64)> progression,
                         Reponse reponse) = 0;
    // Closes the connection; `fin` once it is closed (at once when there is none).
    virtual void deconnecter(std::function<void()> fin) = 0;

    // Discovery: `trouvee` per device, then `fin`; `echec` with a diagnostic when the kind
    // cannot search at all (no adapter, no spooler). `arreterRecherche` ends it silently.
    virtual void rechercher(std::function<void(const ImprimanteDetectee&)> trouvee, std::function<void()> fin,
                            std::function<void(const QString&)> echec) = 0;
    virtual void arreterRecherche() = 0;
};

// Makes the connector of each connection kind; the program's one reaches real printers, the
// tests give a scripted one.
class FabriqueConnecteursImprimante {
public:
    virtual ~FabriqueConnecteursImprimante() = default;
    // Throws ArgumentError "Type de connexion absent." for `aucune`.
    virtual std::unique_ptr<IPrinterConnector> creer(TypeConnexionImprimante type) = 0;
};

} // namespace zelvan
