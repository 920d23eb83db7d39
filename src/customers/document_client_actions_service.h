#pragma once

#include "core/l10n/type_document_client.h"
#include "printing/imprimante_configuree.h"
#include "printing/resultat_impression.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QObject;

namespace zelvan {

class AppSettingsService;
class DocumentClientEscPosService;
class DocumentClientPdfService;
class DocumentClientService;
class DocumentShareService;
class EnterpriseContextService;
class IDocumentPrinter;
class ImprimanteService;
class PermissionAuthorizer;
struct DocumentClientComplet;

// A customer document's PDF, made for one action (preview, share, save) and dropped after it:
// the bytes stay in memory until the user saves them.
struct DocumentClientPrepare {
    QByteArray octets;
    QString nomFichier;
};

// What the document page does with a customer document's printed forms: its A4 PDF for the
// preview, the share and the save, and its ticket sent to the default thermal printer. Every
// entry point requires "impression.reimprimer" before anything is read; the document read
// itself keeps "documents_clients.voir" and the active context. It keeps no state between
// calls and writes nothing.
//
// Threads: `preparerPdf`, `imprimanteParDefaut` and `preparerTicket` read the database and run
// on the worker; `partagerPdf`, `enregistrerPdf` and `imprimer` open system dialogs and run on
// the UI thread; `imprimerThermique` starts on the UI thread and hops between both.
class DocumentClientActionsService {
public:
    using FinImpression = std::function<void(const ResultatImpression&)>;
    using Echec = std::function<void(std::exception_ptr)>;

    DocumentClientActionsService(PermissionAuthorizer& autorisations, EnterpriseContextService& contexte,
                                 DocumentClientService& documents, AppSettingsService& reglages,
                                 DocumentClientPdfService& pdf, DocumentClientEscPosService& escPos,
                                 ImprimanteService& imprimantes, IDocumentPrinter& imprimanteDocuments,
                                 DocumentShareService& partage);

    // Throws StateError "Document client introuvable." for an id of no document of the context.
    DocumentClientPrepare preparerPdf(qint64 id);
    // The desktop has no share sheet: both hand the bytes, the name, "application/pdf" and the
    // name as subject to the save dialog. The saved path, or nothing when cancelled (nothing is
    // written then).
    std::optional<QString> partagerPdf(const DocumentClientPrepare& prepare);
    std::optional<QString> enregistrerPdf(const DocumentClientPrepare& prepare);
    void ouvrirDossier(const QString& chemin);
    // The system print dialog on the prepared PDF; throws StateError "Aucune application
    // d’impression disponible." on a machine without printer; false when cancelled.
    bool imprimer(const DocumentClientPrepare& prepare);
    // Whether the computer has a printer for `imprimer`.
    bool imprimanteDisponible() const;
    // The establishment's default thermal printer, or nothing.
    std::optional<ImprimanteConfiguree> imprimanteParDefaut();
    // The ticket for `imprimante`'s paper width, cut and drawer; an account statement too long
    // for a ticket fails here, before any byte.
    QByteArray preparerTicket(qint64 id, const ImprimanteConfiguree& imprimante);
    // The ticket prepared on the worker, then sent by the print engine under
    // "impression.reimprimer": `fin` receives the engine's result as it is, `echec` a failure to
    // prepare it. Nothing reaches either once `contexte` is destroyed.
    void imprimerThermique(QObject* contexte, qint64 id, const ImprimanteConfiguree& imprimante,
                           FinImpression fin, Echec echec);

    // The type's prefix, "_", the trimmed reference with every character but A-Z, a-z, 0-9,
    // "_" and "-" made "_", ".pdf": a stored reference can never name a folder.
    static QString nomFichier(TypeDocumentClient type, const QString& reference);
    static QString codePermission();
    static QString messageIntrouvable() { return QStringLiteral("Document client introuvable."); }

private:
    struct Lecture;
    Lecture lire(qint64 id);

    PermissionAuthorizer& m_autorisations;
    EnterpriseContextService& m_contexte;
    DocumentClientService& m_documents;
    AppSettingsService& m_reglages;
    DocumentClientPdfService& m_pdf;
    DocumentClientEscPosService& m_escPos;
    ImprimanteService& m_imprimantes;
    IDocumentPrinter& m_imprimanteDocuments;
    DocumentShareService& m_partage;
};

} // namespace zelvan
