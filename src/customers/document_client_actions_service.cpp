/*
 * Reads a customer document with its shop context and settings, turns it into a PDF or a ticket,
 * and passes the result on to be saved, shared or printed. `preparerPdf` and `preparerTicket`
 * share `lire`, so both forms start from the same checks and the same data. A prepared PDF goes
 * back to the caller, who then gives it to `partagerPdf`, `enregistrerPdf` or `imprimer`; those
 * work on the bytes they receive and do not read the document again. `imprimerThermique` instead
 * joins preparation and sending in one call.
 */
#include "customers/document_client_actions_service.h"

#include "core/app_settings_service.h"
#include "core/enterprise_context_service.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/zelvan_exception.h"
#include "customers/document_client_esc_pos_service.h"
#include "customers/document_client_pdf_service.h"
#include "customers/document_client_service.h"
#include "platform/document_share_service.h"
#include "platform/i_document_printer.h"
#include "printing/image_document.h"
#include "printing/imprimante_service.h"
#include "printing/nom_fichier_document.h"
#include "printing/sur_worker_puis_ui.h"

#include <memory>

namespace zelvan {

// Everything one printed form is built from, read in one go on the worker.
struct DocumentClientActionsService::Lecture {
    DocumentClientComplet complet;
    EnterpriseContext contexte;
    DocumentVenteSettings reglages;
    std::optional<QByteArray> logo;
};

// Keeps references only, so every collaborator must outlive this object.
DocumentClientActionsService::DocumentClientActionsService(
    PermissionAuthorizer& autorisations, EnterpriseContextService& contexte, DocumentClientService& documents,
    AppSettingsService& reglages, DocumentClientPdfService& pdf, DocumentClientEscPosService& escPos,
    ImprimanteService& imprimantes, IDocumentPrinter& imprimanteDocuments, DocumentShareService& partage)
    : m_autorisations(autorisations), m_contexte(contexte), m_documents(documents), m_reglages(reglages),
      m_pdf(pdf), m_escPos(escPos), m_imprimantes(imprimantes), m_imprimanteDocuments(imprimanteDocuments),
      m_partage(partage) {}

QString DocumentClientActionsService::codePermission() {
    return PermissionsApplication::impressionReimprimer;
}

// The prefix and extension are added around the cleaned reference: " A/12 " gives the type's
// prefix followed by "_A_12.pdf".
QString DocumentClientActionsService::nomFichier(TypeDocumentClient type, const QString& reference) {
    return TypesDocumentClient::prefixe(type) + QLatin1Char('_') + referencePourNomFichier(reference) +
           QStringLiteral(".pdf");
}

DocumentClientActionsService::Lecture DocumentClientActionsService::lire(qint64 id) {
    // Comes before the lookup, so a refused user does not learn whether the id exists.
    m_autorisations.exiger(codePermission());
    std::optional<DocumentClientComplet> complet = m_documents.recupererParId(id);
    if (!complet) {
        throw StateError(messageIntrouvable());
    }
    // The logo starts empty because its path comes from the context, which is loaded in this same
    // statement.
    Lecture lecture{std::move(*complet), m_contexte.charger(), m_reglages.chargerDocumentVente(), {}};
    // A missing or unreadable logo never stops a document: it is printed without one.
    lecture.logo = lireImageDocument(lecture.contexte.entreprise.logoPath);
    return lecture;
}

DocumentClientPrepare DocumentClientActionsService::preparerPdf(qint64 id) {
    const Lecture l = lire(id);
    return DocumentClientPrepare{
        m_pdf.generer(l.complet, l.contexte.entreprise, l.contexte.etablissement, l.logo, l.reglages),
        nomFichier(l.complet.document.type, l.complet.document.reference)};
}

std::optional<QString> DocumentClientActionsService::partagerPdf(const DocumentClientPrepare& prepare) {
    // Checked again because the caller holds the prepared PDF between `preparerPdf` and this call.
    m_autorisations.exiger(codePermission());
    DocumentPartage partage;
    partage.octets = prepare.octets;
    partage.nomFichier = prepare.nomFichier;
    partage.mime = QStringLiteral("application/pdf");
    partage.sujet = prepare.nomFichier;
    return m_partage.partager(partage);
}

std::optional<QString> DocumentClientActionsService::enregistrerPdf(const DocumentClientPrepare& prepare) {
    return partagerPdf(prepare);
}

void DocumentClientActionsService::ouvrirDossier(const QString& chemin) {
    m_partage.ouvrirDossier(chemin);
}

bool DocumentClientActionsService::imprimer(const DocumentClientPrepare& prepare) {
    m_autorisations.exiger(codePermission());
    // Tested before the dialog, so the caller can tell a missing printer (exception) from a
    // cancelled dialog (false).
    if (!m_imprimanteDocuments.estDisponible()) {
        throw StateError(QStringLiteral("Aucune application d’impression disponible."));
    }
    return m_imprimanteDocuments.imprimerPdf(prepare.octets, prepare.nomFichier);
}

bool DocumentClientActionsService::imprimanteDisponible() const {
    return m_imprimanteDocuments.estDisponible();
}

std::optional<ImprimanteConfiguree> DocumentClientActionsService::imprimanteParDefaut() {
    m_autorisations.exiger(codePermission());
    return m_imprimantes.recupererImprimanteParDefaut();
}

QByteArray DocumentClientActionsService::preparerTicket(qint64 id, const ImprimanteConfiguree& imprimante) {
    const Lecture l = lire(id);
    // The cut flag goes first and the drawer flag seventh; both are bool, so swapping them would
    // still compile and would open the drawer instead of cutting.
    return m_escPos.generer(imprimante.couperPapier, l.complet, l.contexte.entreprise,
                            l.contexte.etablissement, imprimante.largeurPapierMm, l.logo,
                            imprimante.ouvrirTiroirCaisse, l.reglages);
}

void DocumentClientActionsService::imprimerThermique(QObject* contexte, qint64 id,
                                                     const ImprimanteConfiguree& imprimante,
                                                     FinImpression fin, Echec echec) {
    // The job runs after this call has returned: `id` and `imprimante` are captured by value for
    // that reason, while `this` is a bare pointer, so the service must still exist when the worker
    // runs it.
    imprimerPrepareSurWorker(
        contexte, m_imprimantes, [this, id, imprimante] { return preparerTicket(id, imprimante); },
        imprimante, codePermission(), std::move(fin), std::move(echec));
}

} // namespace zelvan
