/*
 * Sends raw bytes to an operating system print queue, checks that a queue exists and lists the
 * queues attached to USB ports. Two sets of helpers with the same signatures, one for the Windows
 * spooler and one for CUPS, do the blocking calls, and the class methods are written once on top
 * of them. Each blocking call runs on a worker that gets copies of what it needs, and its result
 * comes back on the connector's thread. The queue name stored by connecter is the one envoyer
 * uses, so connecter has to come first.
 */
#include "printing/usb_printer_connector.h"

#include "printing/peripheriques_usb_sysfs.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#ifdef Q_OS_WIN
#include <windows.h>
#include <winspool.h>
#else
#include <cups/cups.h>
#endif

namespace zelvan {

namespace {

struct Decouverte {
    QList<ImprimanteDetectee> appareils;
    // False means that the system could not be asked, which differs from an empty list; rechercher
    // then calls `echec` with `diagnostic` instead of `fin`.
    bool possible = true;
    QString diagnostic;
};

#ifdef Q_OS_WIN

bool fileExiste(const QString& nom) {
    // OpenPrinterW takes a non-const pointer, hence the local copy of the name.
    std::wstring nomW = nom.toStdWString();
    HANDLE imprimante = nullptr;
    if (!OpenPrinterW(nomW.data(), &imprimante, nullptr)) {
        return false;
    }
    ClosePrinter(imprimante);
    return true;
}

bool envoyerBrut(const QString& nom, const QByteArray& octets) {
    std::wstring nomW = nom.toStdWString();
    HANDLE imprimante = nullptr;
    if (!OpenPrinterW(nomW.data(), &imprimante, nullptr)) {
        return false;
    }
    wchar_t nomDocument[] = L"Ticket";
    wchar_t typeDonnees[] = L"RAW";
    DOC_INFO_1W document{};
    document.pDocName = nomDocument;
    document.pOutputFile = nullptr;
    document.pDatatype = typeDonnees;
    bool ok = StartDocPrinterW(imprimante, 1, reinterpret_cast<LPBYTE>(&document)) != 0;
    if (ok) {
        ok = StartPagePrinter(imprimante) != 0;
        if (ok) {
            DWORD ecrits = 0;
            // A short write counts as a failure: with 500 bytes to send and 480 in `ecrits`, the
            // result is false even if the call itself succeeded.
            ok = WritePrinter(imprimante, const_cast<char*>(octets.constData()),
                              static_cast<DWORD>(octets.size()), &ecrits) != 0 &&
                 ecrits == static_cast<DWORD>(octets.size());
            // The page and the document are closed after a failed write too, each one inside the
            // branch where its start succeeded.
            EndPagePrinter(imprimante);
        }
        EndDocPrinter(imprimante);
    }
    ClosePrinter(imprimante);
    return ok;
}

Decouverte filesUsb(const QString&) {
    Decouverte d;
    DWORD taille = 0;
    DWORD nombre = 0;
    const DWORD portee = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    // Called with no buffer just to learn the size in bytes, which it leaves in `taille`; a size
    // of 0 means there is nothing to list.
    EnumPrintersW(portee, nullptr, 2, nullptr, 0, &taille, &nombre);
    QByteArray tampon(static_cast<qsizetype>(taille), '\0');
    if (taille == 0 || !EnumPrintersW(portee, nullptr, 2, reinterpret_cast<LPBYTE>(tampon.data()), taille,
                                      &taille, &nombre)) {
        return d;
    }
    // The strings of these records lie in `tampon` itself, so it must live until the loop has
    // copied them into QStrings.
    const auto* infos = reinterpret_cast<const PRINTER_INFO_2W*>(tampon.constData());
    for (DWORD i = 0; i < nombre; ++i) {
        const QString port = QString::fromWCharArray(infos[i].pPortName);
        // A port such as "USB001" is kept, while "LPT1:" or a network port is skipped.
        if (!port.startsWith(QLatin1String("USB"), Qt::CaseInsensitive)) {
            continue;
        }
        ImprimanteDetectee appareil;
        appareil.nom = QString::fromWCharArray(infos[i].pPrinterName);
        appareil.adresse = port;
        d.appareils << appareil;
    }
    return d;
}

#else

bool fileExiste(const QString& nom) {
    const QByteArray nomUtf8 = nom.toUtf8();
    cups_dest_t* destination = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nomUtf8.constData(), nullptr);
    if (!destination) {
        return false;
    }
    cupsFreeDests(1, destination);
    return true;
}

bool envoyerBrut(const QString& nom, const QByteArray& octets) {
    const QByteArray nomUtf8 = nom.toUtf8();
    const int travail = cupsCreateJob(CUPS_HTTP_DEFAULT, nomUtf8.constData(), "Ticket", 0, nullptr);
    if (travail == 0) {
        return false;
    }
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, nomUtf8.constData(), travail, "ticket", CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        // The job already exists on the server at this point; without the cancel it would stay
        // there with no document.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, nomUtf8.constData(), travail, 0);
        return false;
    }
    const bool ecrit = cupsWriteRequestData(CUPS_HTTP_DEFAULT, octets.constData(),
                                            static_cast<size_t>(octets.size())) == HTTP_STATUS_CONTINUE;
    // Runs even after a failed write, because the request that was started has to be ended; the
    // two results are combined afterwards for that reason.
    const bool fini = cupsFinishDocument(CUPS_HTTP_DEFAULT, nomUtf8.constData()) == IPP_STATUS_OK;
    return ecrit && fini;
}

Decouverte filesUsb(const QString& racineSysfs) {
    Decouverte d;
    cups_dest_t* destinations = nullptr;
    const int nombre = cupsGetDests2(CUPS_HTTP_DEFAULT, &destinations);
    // No queue at all is a normal answer, so the count of 0 is a failure only when the last status
    // lies beyond the range of success codes.
    if (nombre == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        d.possible = false;
        d.diagnostic = QString::fromUtf8(cupsLastErrorString());
        return d;
    }
    for (int i = 0; i < nombre; ++i) {
        const cups_dest_t& destination = destinations[i];
        // An instance is a saved set of options for a queue that is also listed by itself; keeping
        // it would show the same printer twice.
        if (destination.instance) {
            continue;
        }
        const char* uri = cupsGetOption("device-uri", destination.num_options, destination.options);
        const QString uriPeripherique = uri ? QString::fromUtf8(uri) : QString();
        if (!uriPeripherique.startsWith(QLatin1String("usb:"), Qt::CaseInsensitive)) {
            continue;
        }
        ImprimanteDetectee appareil;
        appareil.nom = QString::fromUtf8(destination.name);
        appareil.adresse = uriPeripherique;
        // When sysfs gives no match the printer is still listed, with its ids left at their
        // defaults.
        if (const auto ids = PeripheriquesUsbSysfs::identifiantsPour(uriPeripherique, racineSysfs)) {
            appareil.vendorId = ids->vendorId;
            appareil.productId = ids->productId;
        }
        d.appareils << appareil;
    }
    cupsFreeDests(nombre, destinations);
    return d;
}

#endif

// Runs `travail` on a worker and hands its value to `suite` on this thread, unless the
// connector is gone by then (the watcher goes with it).
template <typename T>
void surUnTravailleur(QObject* proprietaire, std::function<T()> travail,
                      std::function<void(const T&)> suite) {
    auto* veilleur = new QFutureWatcher<T>(proprietaire);
    // Connected before setFuture, so that a very quick job cannot finish unnoticed.
    QObject::connect(veilleur, &QFutureWatcher<T>::finished, proprietaire,
                     [veilleur, suite = std::move(suite)] {
                         const T valeur = veilleur->result();
                         // Deletion is deferred to the event loop, so the watcher and the lambda
                         // it holds are still there while `suite` runs.
                         veilleur->deleteLater();
                         suite(valeur);
                     });
    veilleur->setFuture(QtConcurrent::run(std::move(travail)));
}

} // namespace

UsbPrinterConnector::UsbPrinterConnector(QString racineSysfs, QObject* parent)
    : QObject(parent), m_racineSysfs(racineSysfs.isEmpty() ? PeripheriquesUsbSysfs::racineParDefaut()
                                                           : std::move(racineSysfs)) {}

// The name is kept whatever the answer is. The worker captures a copy of it rather than `this`,
// and an empty name answers false without asking the system.
void UsbPrinterConnector::connecter(const CibleImprimante& cible, Reponse reponse) {
    m_file = cible.nomSysteme;
    const QString nom = m_file;
    surUnTravailleur<bool>(
        this, [nom] { return !nom.isEmpty() && fileExiste(nom); },
        [reponse = std::move(reponse)](const bool& existe) { reponse(existe); });
}

// `progression` is called at most once, with the whole size and before `reponse`: an accepted job
// of 1200 bytes gives progression(1200), then reponse(true). A refused job gives reponse(false)
// alone.
void UsbPrinterConnector::envoyer(const QByteArray& octets, std::function<void(qint64)> progression,
                                  Reponse reponse) {
    const QString nom = m_file;
    surUnTravailleur<bool>(
        this, [nom, octets] { return envoyerBrut(nom, octets); },
        [progression = std::move(progression), reponse = std::move(reponse),
         taille = octets.size()](const bool& accepte) {
            if (accepte && progression) {
                progression(taille);
            }
            reponse(accepte);
        });
}

// A job already started keeps its own copy of the name, so clearing it here does not disturb that
// job.
void UsbPrinterConnector::deconnecter(std::function<void()> fin) {
    // Each job is complete in itself: nothing stays open.
    m_file.clear();
    if (fin) {
        fin();
    }
}

void UsbPrinterConnector::rechercher(std::function<void(const ImprimanteDetectee&)> trouvee,
                                     std::function<void()> fin, std::function<void(const QString&)> echec) {
    m_rechercheArretee = false;
    const QString racine = m_racineSysfs;
    surUnTravailleur<Decouverte>(
        this, [racine] { return filesUsb(racine); },
        [this, trouvee = std::move(trouvee), fin = std::move(fin),
         echec = std::move(echec)](const Decouverte& d) {
            // Stopping does not interrupt the worker; its result is dropped here, and neither
            // `fin` nor `echec` is called. The flag is a plain bool, so it must be set from the
            // connector's thread.
            if (m_rechercheArretee) {
                return;
            }
            if (!d.possible) {
                if (echec) {
                    echec(d.diagnostic);
                }
                return;
            }
            for (const ImprimanteDetectee& appareil : d.appareils) {
                if (trouvee) {
                    trouvee(appareil);
                }
            }
            if (fin) {
                fin();
            }
        });
}

void UsbPrinterConnector::arreterRecherche() {
    m_rechercheArretee = true;
}

} // namespace zelvan
