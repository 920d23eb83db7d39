/*
 * Prepares the receipt of a settlement voucher as a PDF or a thermal ticket and hands it to the
 * system printer, the share sheet or the print engine. Both preparations start with `lire`, which
 * checks the print right and loads the voucher, then add the enterprise and establishment of the
 * current context. `imprimer` and `partager` work on a PDF already prepared and read nothing
 * themselves.
 */
#include "supplier_accounts/reglement_fournisseur_actions_service.h"

#include "core/enterprise_context_service.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/zelvan_exception.h"
#include "platform/document_share_service.h"
#include "platform/i_document_printer.h"
#include "printing/imprimante_service.h"
#include "printing/nom_fichier_document.h"
#include "printing/sur_worker_puis_ui.h"
#include "supplier_accounts/reglement_fournisseur_esc_pos_service.h"
#include "supplier_accounts/reglement_fournisseur_service.h"

namespace zelvan {

// The collaborators are held by reference, so each of them must outlive this service.
ReglementFournisseurActionsService::ReglementFournisseurActionsService(
    PermissionAuthorizer& autorisations, EnterpriseContextService& contexte,
    ReglementFournisseurService& reglements, ReglementFournisseurPdfService& pdf,
    ReglementFournisseurEscPosService& escPos, ImprimanteService& imprimantes,
    IDocumentPrinter& imprimanteDocuments, DocumentShareService& partage)
    : m_autorisations(autorisations), m_contexte(contexte), m_reglements(reglements), m_pdf(pdf),
      m_escPos(escPos), m_imprimantes(imprimantes), m_imprimanteDocuments(imprimanteDocuments),
      m_partage(partage) {}

QString ReglementFournisseurActionsService::codePermission() {
    return PermissionsApplication::reglementsFournisseursImprimer;
}

QString ReglementFournisseurActionsService::messageAucuneApplication() {
    return QStringLiteral("Aucune application d’impression disponible.");
}

QString ReglementFournisseurActionsService::messageAucuneImprimante() {
    return QStringLiteral("Aucune imprimante par défaut.");
}

// The right is checked before the read, so a user without it learns nothing about whether the id
// exists.
ReglementFournisseurComplet ReglementFournisseurActionsService::lire(qint64 id) {
    m_autorisations.exiger(codePermission());
    std::optional<ReglementFournisseurComplet> complet = m_reglements.recupererComplet(id);
    if (!complet) {
        throw StateError(ReglementFournisseurService::messageIntrouvable());
    }
    // `*complet` is not a local variable but the content of one, so a plain return would copy it;
    // the explicit move avoids that and needs `complet` to be non-const.
    return std::move(*complet);
}

ReglementFournisseurPdf ReglementFournisseurActionsService::preparerPdf(qint64 id) {
    const ReglementFournisseurComplet complet = lire(id);
    const EnterpriseContext contexte = m_contexte.charger();
    return ReglementFournisseurPdf{m_pdf.generer(complet, contexte.entreprise, contexte.etablissement),
                                   referencePourNomFichier(complet.reglement.reference) +
                                       QStringLiteral(".pdf")};
}

// Availability is tested first so that a machine with no printer gives an error, distinct from the
// false of a cancelled dialog.
bool ReglementFournisseurActionsService::imprimer(const ReglementFournisseurPdf& document) {
    if (!m_imprimanteDocuments.estDisponible()) {
        throw StateError(messageAucuneApplication());
    }
    return m_imprimanteDocuments.imprimerPdf(document.bytes, document.nomFichier);
}

std::optional<QString> ReglementFournisseurActionsService::partager(const ReglementFournisseurPdf& document) {
    DocumentPartage partage;
    partage.octets = document.bytes;
    partage.nomFichier = document.nomFichier;
    partage.mime = QStringLiteral("application/pdf");
    partage.sujet = document.nomFichier;
    return m_partage.partager(partage);
}

// Checks the right itself because it does not go through `lire`.
std::optional<ImprimanteConfiguree> ReglementFournisseurActionsService::imprimanteParDefaut() {
    m_autorisations.exiger(codePermission());
    return m_imprimantes.recupererImprimanteParDefaut();
}

QByteArray ReglementFournisseurActionsService::preparerTicket(qint64 id,
                                                              const ImprimanteConfiguree& imprimante) {
    const ReglementFournisseurComplet complet = lire(id);
    const EnterpriseContext contexte = m_contexte.charger();
    // The paper cut comes first and the cash drawer last, both as bool, with the width as an int
    // between them. Swapped arguments would still compile, so keep this order in step with
    // `generer`.
    return m_escPos.generer(imprimante.couperPapier, complet, contexte.entreprise, contexte.etablissement,
                            imprimante.largeurPapierMm, imprimante.ouvrirTiroirCaisse);
}

// Here `contexte` is the QObject that bounds the callbacks, not the enterprise context of the
// other methods.
void ReglementFournisseurActionsService::imprimerThermique(QObject* contexte, qint64 id,
                                                           const ImprimanteConfiguree& imprimante,
                                                           FinImpression fin, Echec echec) {
    // The job runs later on another thread, so it copies the id and the printer settings rather
    // than referring to the caller's. It holds `this` as a bare pointer: the service must still
    // exist when the job runs.
    imprimerPrepareSurWorker(
        contexte, m_imprimantes, [this, id, imprimante] { return preparerTicket(id, imprimante); },
        imprimante, codePermission(), std::move(fin), std::move(echec));
}

} // namespace zelvan
