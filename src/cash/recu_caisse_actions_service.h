#pragma once

#include "cash/document_recu_caisse.h"
#include "printing/imprimante_configuree.h"
#include "printing/resultat_impression.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QObject;

namespace zelvan {

class DocumentShareService;
class EnterpriseContextService;
class IDocumentPrinter;
class ImprimanteService;
class PermissionAuthorizer;
class RecuCaisseEscPosService;
class RecuCaissePdfService;
class RecuCaisseService;
struct RecuCaisseComplet;

// What can be done with a cash receipt's documents: its PDF for the preview and the share
// sheet, the system printing of that PDF, and its ticket sent to the default thermal printer.
// Everything that reads the receipt requires "recus_caisse.imprimer" first; the read itself
// keeps the receipt service's rights and its own-receipts rule. It keeps no state between
// calls and writes nothing.
//
// Threads: `preparerPdf`, `imprimanteParDefaut` and `preparerTicket` read the database and
// run on the worker; `imprimer` and `partager` open system dialogs and run on the UI thread;
// `imprimerThermique` starts on the UI thread and hops between both.
class RecuCaisseActionsService {
public:
    using FinImpression = std::function<void(const ResultatImpression&)>;
    using Echec = std::function<void(std::exception_ptr)>;

    RecuCaisseActionsService(PermissionAuthorizer& autorisations, EnterpriseContextService& contexte,
                             RecuCaisseService& recus, RecuCaissePdfService& pdf,
                             RecuCaisseEscPosService& escPos, ImprimanteService& imprimantes,
                             IDocumentPrinter& imprimanteDocuments, DocumentShareService& partage);

    // Throws StateError "Reçu de caisse introuvable." for an id of no receipt of the context.
    DocumentRecuCaisse preparerPdf(qint64 id);
    // Throws StateError "Aucune application d’impression disponible." when the machine has
    // no printer; false when the user cancelled the dialog.
    bool imprimer(const DocumentRecuCaisse& document);
    // Whether the computer has a printer for `imprimer`.
    bool imprimanteDisponible() const;
    // The saved path, or nothing when cancelled.
    std::optional<QString> partager(const DocumentRecuCaisse& document);
    // The establishment's default thermal printer, read as the sale documents read it: a
    // cashier who may print receipts needs no right to configure printers.
    std::optional<ImprimanteConfiguree> imprimanteParDefaut();
    // The ticket for `imprimante`'s paper width and cut.
    QByteArray preparerTicket(qint64 id, const ImprimanteConfiguree& imprimante);
    // The ticket prepared on the worker, then sent by the print engine under
    // "recus_caisse.imprimer": `fin` receives the engine's result as it is, `echec` a failure
    // to prepare it. Nothing reaches either once `contexte` is destroyed.
    void imprimerThermique(QObject* contexte, qint64 id, const ImprimanteConfiguree& imprimante,
                           FinImpression fin, Echec echec);

    static QString codePermission();
    static QString messageAucuneApplication();

private:
    RecuCaisseComplet lire(qint64 id);

    PermissionAuthorizer& m_autorisations;
    EnterpriseContextService& m_contexte;
    RecuCaisseService& m_recus;
    RecuCaissePdfService& m_pdf;
    RecuCaisseEscPosService& m_escPos;
    ImprimanteService& m_imprimantes;
    IDocumentPrinter& m_imprimanteDocuments;
    DocumentShareService& m_partage;
};

} // namespace zelvan
