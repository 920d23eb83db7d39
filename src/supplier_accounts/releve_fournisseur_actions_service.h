#pragma once

#include "printing/imprimante_configuree.h"
#include "printing/resultat_impression.h"
#include "supplier_accounts/releve_fournisseur_pdf_service.h"

#include <QByteArray>
#include <exception>
#include <functional>
#include <optional>

class QObject;

namespace zelvan {

class DocumentShareService;
class EnterpriseContextService;
class Horloge;
class IDocumentPrinter;
class ImprimanteService;
class PermissionAuthorizer;
class ReleveFournisseurEscPosService;

// What can be done with a computed supplier statement: its PDF for the preview and the share
// sheet, and its ticket sent to a thermal printer. It keeps no state between calls and writes
// nothing but where the user saves.
//
// Threads: `preparerPdf` and `preparerTicket` read the active context and run on the worker;
// `apercu` and `partager` open system dialogs and run on the UI thread; `imprimerThermique`
// starts on the UI thread and hops between both.
class ReleveFournisseurActionsService {
public:
    using FinImpression = std::function<void(const ResultatImpression&)>;
    using Echec = std::function<void(std::exception_ptr)>;

    ReleveFournisseurActionsService(PermissionAuthorizer& autorisations, EnterpriseContextService& contexte,
                                    Horloge& horloge, ReleveFournisseurPdfService& pdf,
                                    ReleveFournisseurEscPosService& escPos, ImprimanteService& imprimantes,
                                    IDocumentPrinter& imprimanteDocuments, DocumentShareService& partage);

    // Passes with "releves_fournisseurs.imprimer" or "releves_fournisseurs.exporter"; holding
    // neither, refused as for the first. Named "releve_" and the supplier's name made a bare
    // file name, so that a name from another device can name no folder.
    ReleveFournisseurPdf preparerPdf(const ReleveCompteFournisseur& releve);
    // The system's preview and print dialog on the PDF; false when the user cancelled.
    // Throws StateError "Aucune application d’impression disponible." without a printer.
    bool apercu(const ReleveFournisseurPdf& document);
    // Requires "releves_fournisseurs.exporter". The saved path, or nothing when cancelled.
    std::optional<QString> partager(const ReleveFournisseurPdf& document);
    // Requires "releves_fournisseurs.imprimer": the ticket for `imprimante`'s width and cut.
    QByteArray preparerTicket(const ReleveCompteFournisseur& releve, const ImprimanteConfiguree& imprimante);
    // The ticket prepared on the worker, then sent by the print engine under
    // "releves_fournisseurs.imprimer": `fin` receives the engine's result, `echec` a failure
    // to prepare it. Nothing reaches either once `contexte` is destroyed.
    void imprimerThermique(QObject* contexte, const ReleveCompteFournisseur& releve,
                           const ImprimanteConfiguree& imprimante, FinImpression fin, Echec echec);

    static QString messageAucuneApplication();

private:
    PermissionAuthorizer& m_autorisations;
    EnterpriseContextService& m_contexte;
    Horloge& m_horloge;
    ReleveFournisseurPdfService& m_pdf;
    ReleveFournisseurEscPosService& m_escPos;
    ImprimanteService& m_imprimantes;
    IDocumentPrinter& m_imprimanteDocuments;
    DocumentShareService& m_partage;
};

} // namespace zelvan
