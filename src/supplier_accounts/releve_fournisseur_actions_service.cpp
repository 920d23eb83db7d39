/*
 * Takes a statement that is already computed and turns it into a PDF or a thermal ticket. The PDF
 * path has two steps: preparerPdf builds the bytes and the file name, then apercu or partager
 * receives that pair unchanged. The ticket path is a single call, imprimerThermique, which gives
 * preparerTicket to the print engine as a closure. The amounts are passed on as they stand; the
 * context and the clock add the shop and the issue time.
 */
#include "supplier_accounts/releve_fournisseur_actions_service.h"

#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/zelvan_exception.h"
#include "platform/document_share_service.h"
#include "platform/i_document_printer.h"
#include "printing/imprimante_service.h"
#include "printing/sur_worker_puis_ui.h"
#include "supplier_accounts/releve_fournisseur_esc_pos_service.h"

namespace zelvan {

using P = PermissionsApplication;

ReleveFournisseurActionsService::ReleveFournisseurActionsService(
    PermissionAuthorizer& autorisations, EnterpriseContextService& contexte, Horloge& horloge,
    ReleveFournisseurPdfService& pdf, ReleveFournisseurEscPosService& escPos, ImprimanteService& imprimantes,
    IDocumentPrinter& imprimanteDocuments, DocumentShareService& partage)
    : m_autorisations(autorisations), m_contexte(contexte), m_horloge(horloge), m_pdf(pdf), m_escPos(escPos),
      m_imprimantes(imprimantes), m_imprimanteDocuments(imprimanteDocuments), m_partage(partage) {}

QString ReleveFournisseurActionsService::messageAucuneApplication() {
    return QStringLiteral("Aucune application d’impression disponible.");
}

ReleveFournisseurPdf ReleveFournisseurActionsService::preparerPdf(const ReleveCompteFournisseur& releve) {
    // With the export right alone the second test fails and exiger is skipped; it is reached when
    // both rights are missing, to raise the refusal.
    if (!m_autorisations.peut(P::relevesFournisseursImprimer) &&
        !m_autorisations.peut(P::relevesFournisseursExporter))
        m_autorisations.exiger(P::relevesFournisseursImprimer);
    const EnterpriseContext contexte = m_contexte.charger();
    // The clock is read here, so a PDF previewed and then shared shows one issue time.
    return ReleveFournisseurPdf{
        m_pdf.generer(releve, contexte.entreprise, contexte.etablissement, m_horloge.maintenant()),
        ReleveFournisseurPdfService::nomFichier(releve)};
}

bool ReleveFournisseurActionsService::apercu(const ReleveFournisseurPdf& document) {
    // Tested first, so that a missing printer is an error and false keeps its one meaning of a
    // cancelled dialog.
    if (!m_imprimanteDocuments.estDisponible())
        throw StateError(messageAucuneApplication());
    return m_imprimanteDocuments.imprimerPdf(document.bytes, document.nomFichier);
}

std::optional<QString> ReleveFournisseurActionsService::partager(const ReleveFournisseurPdf& document) {
    m_autorisations.exiger(P::relevesFournisseursExporter);
    DocumentPartage partage;
    partage.octets = document.bytes;
    partage.nomFichier = document.nomFichier;
    partage.mime = QStringLiteral("application/pdf");
    partage.sujet = document.nomFichier;
    return m_partage.partager(partage);
}

QByteArray ReleveFournisseurActionsService::preparerTicket(const ReleveCompteFournisseur& releve,
                                                           const ImprimanteConfiguree& imprimante) {
    m_autorisations.exiger(P::relevesFournisseursImprimer);
    const EnterpriseContext contexte = m_contexte.charger();
    return m_escPos.generer(contexte, imprimante.couperPapier, imprimante.largeurPapierMm, releve);
}

void ReleveFournisseurActionsService::imprimerThermique(QObject* contexte,
                                                        const ReleveCompteFournisseur& releve,
                                                        const ImprimanteConfiguree& imprimante,
                                                        FinImpression fin, Echec echec) {
    // The closure copies the statement and the printer because it may run after this call has
    // returned. It holds the service by pointer, so the service must outlive the job.
    imprimerPrepareSurWorker(
        contexte, m_imprimantes, [this, releve, imprimante] { return preparerTicket(releve, imprimante); },
        imprimante, P::relevesFournisseursImprimer, std::move(fin), std::move(echec));
}

} // namespace zelvan
