/*
 * Produces a receipt's PDF or thermal ticket and hands it to the system printer, the share service
 * or the print engine. Both documents start from `lire`, which checks the right and fetches the
 * receipt, then load the enterprise context and call their generator. The PDF goes in two steps:
 * `preparerPdf` returns a document that the caller passes to `imprimer` or `partager`. The ticket
 * can go in one, through `imprimerThermique`.
 */
#include "cash/recu_caisse_actions_service.h"

#include "cash/recu_caisse_esc_pos_service.h"
#include "cash/recu_caisse_pdf_service.h"
#include "cash/recu_caisse_service.h"
#include "core/enterprise_context_service.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/zelvan_exception.h"
#include "platform/document_share_service.h"
#include "platform/i_document_printer.h"
#include "printing/imprimante_service.h"
#include "printing/sur_worker_puis_ui.h"

#include <memory>

namespace zelvan {

RecuCaisseActionsService::RecuCaisseActionsService(
    PermissionAuthorizer& autorisations, EnterpriseContextService& contexte, RecuCaisseService& recus,
    RecuCaissePdfService& pdf, RecuCaisseEscPosService& escPos, ImprimanteService& imprimantes,
    IDocumentPrinter& imprimanteDocuments, DocumentShareService& partage)
    : m_autorisations(autorisations), m_contexte(contexte), m_recus(recus), m_pdf(pdf), m_escPos(escPos),
      m_imprimantes(imprimantes), m_imprimanteDocuments(imprimanteDocuments), m_partage(partage) {}

QString RecuCaisseActionsService::codePermission() {
    return PermissionsApplication::recusCaisseImprimer;
}

QString RecuCaisseActionsService::messageAucuneApplication() {
    return QStringLiteral("Aucune application d’impression disponible.");
}

// The right is demanded before the lookup, so a user without it learns nothing about whether the
// receipt exists. A missing receipt becomes an exception here, which spares both callers the empty
// case.
RecuCaisseComplet RecuCaisseActionsService::lire(qint64 id) {
    m_autorisations.exiger(codePermission());
    std::optional<RecuCaisseComplet> complet = m_recus.recupererRecuComplet(id);
    if (!complet) {
        throw StateError(RecuCaisseService::messageIntrouvable());
    }
    return std::move(*complet);
}

// The bytes and the file name come from the same read, so the name always matches the receipt that
// was rendered.
DocumentRecuCaisse RecuCaisseActionsService::preparerPdf(qint64 id) {
    const RecuCaisseComplet complet = lire(id);
    const EnterpriseContext contexte = m_contexte.charger();
    return DocumentRecuCaisse{m_pdf.generer(complet, contexte),
                              DocumentRecuCaisse::nomFichierPour(complet.recu.reference)};
}

bool RecuCaisseActionsService::imprimanteDisponible() const {
    return m_imprimanteDocuments.estDisponible();
}

bool RecuCaisseActionsService::imprimer(const DocumentRecuCaisse& document) {
    // Checked here even if the caller already asked `imprimanteDisponible`, since the answer may
    // have changed in between.
    if (!m_imprimanteDocuments.estDisponible()) {
        throw StateError(messageAucuneApplication());
    }
    return m_imprimanteDocuments.imprimerPdf(document.octets, document.nomFichier);
}

std::optional<QString> RecuCaisseActionsService::partager(const DocumentRecuCaisse& document) {
    DocumentPartage partage;
    partage.octets = document.octets;
    partage.nomFichier = document.nomFichier;
    partage.mime = QStringLiteral("application/pdf");
    // The file name doubles as the subject of the share.
    partage.sujet = document.nomFichier;
    return m_partage.partager(partage);
}

std::optional<ImprimanteConfiguree> RecuCaisseActionsService::imprimanteParDefaut() {
    // This path doesn't pass through `lire`, so it has to demand the right itself.
    m_autorisations.exiger(codePermission());
    return m_imprimantes.recupererImprimanteParDefaut();
}

QByteArray RecuCaisseActionsService::preparerTicket(qint64 id, const ImprimanteConfiguree& imprimante) {
    const RecuCaisseComplet complet = lire(id);
    const EnterpriseContext contexte = m_contexte.charger();
    return m_escPos.generer(contexte, imprimante.couperPapier, complet, imprimante.largeurPapierMm);
}

// The printer settings and the identifier are copied into the job because it runs later on the
// worker, when the caller's references may be gone. The service is captured by pointer and must
// therefore outlive the job.
void RecuCaisseActionsService::imprimerThermique(QObject* contexte, qint64 id,
                                                 const ImprimanteConfiguree& imprimante, FinImpression fin,
                                                 Echec echec) {
    imprimerPrepareSurWorker(
        contexte, m_imprimantes, [this, id, imprimante] { return preparerTicket(id, imprimante); },
        imprimante, codePermission(), std::move(fin), std::move(echec));
}

} // namespace zelvan
