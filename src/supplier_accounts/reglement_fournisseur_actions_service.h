#pragma once

#include "printing/imprimante_configuree.h"
#include "printing/resultat_impression.h"
#include "supplier_accounts/reglement_fournisseur_pdf_service.h"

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
class ReglementFournisseurEscPosService;
class ReglementFournisseurService;

// What can be done with a settlement voucher's receipt: its PDF for the preview and the
// share sheet, the system printing of that PDF, and its ticket sent to the default thermal
// printer. Everything that reads the voucher requires "reglements_fournisseurs.imprimer"
// first; the read itself keeps the voucher service's own right. It keeps no state between
// calls and writes nothing but where the user saves.
//
// Threads: `preparerPdf`, `imprimanteParDefaut` and `preparerTicket` read the database and
// run on the worker; `imprimer` and `partager` open system dialogs and run on the UI thread;
// `imprimerThermique` starts on the UI thread and hops between both.
class ReglementFournisseurActionsService {
public:
    using FinImpression = std::function<void(const ResultatImpression&)>;
    using Echec = std::function<void(std::exception_ptr)>;

    ReglementFournisseurActionsService(PermissionAuthorizer& autorisations,
                                       EnterpriseContextService& contexte,
                                       ReglementFournisseurService& reglements,
                                       ReglementFournisseurPdfService& pdf,
                                       ReglementFournisseurEscPosService& escPos,
                                       ImprimanteService& imprimantes, IDocumentPrinter& imprimanteDocuments,
                                       DocumentShareService& partage);

    // Throws StateError "Règlement introuvable." for an id of no voucher of the context. The
    // file is named after the reference, cleaned so that it can name no folder.
    ReglementFournisseurPdf preparerPdf(qint64 id);
    // Throws StateError "Aucune application d’impression disponible." when the machine has
    // no printer; false when the user cancelled the dialog.
    bool imprimer(const ReglementFournisseurPdf& document);
    // The saved path, or nothing when cancelled. Checks no right: `preparerPdf` did.
    std::optional<QString> partager(const ReglementFournisseurPdf& document);
    // Requires "reglements_fournisseurs.imprimer": the establishment's default printer.
    std::optional<ImprimanteConfiguree> imprimanteParDefaut();
    // The ticket for `imprimante`'s paper width, cut and drawer.
    QByteArray preparerTicket(qint64 id, const ImprimanteConfiguree& imprimante);
    // The ticket prepared on the worker, then sent by the print engine under
    // "reglements_fournisseurs.imprimer": `fin` receives the engine's result, `echec` a
    // failure to prepare it. Nothing reaches either once `contexte` is destroyed.
    void imprimerThermique(QObject* contexte, qint64 id, const ImprimanteConfiguree& imprimante,
                           FinImpression fin, Echec echec);

    static QString codePermission();
    static QString messageAucuneApplication();
    static QString messageAucuneImprimante();

private:
    ReglementFournisseurComplet lire(qint64 id);

    PermissionAuthorizer& m_autorisations;
    EnterpriseContextService& m_contexte;
    ReglementFournisseurService& m_reglements;
    ReglementFournisseurPdfService& m_pdf;
    ReglementFournisseurEscPosService& m_escPos;
    ImprimanteService& m_imprimantes;
    IDocumentPrinter& m_imprimanteDocuments;
    DocumentShareService& m_partage;
};

} // namespace zelvan
