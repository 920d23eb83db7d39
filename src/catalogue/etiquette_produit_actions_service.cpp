/*
 * Joins the rights check, the company data and the two label generators, and hands the finished
 * bytes to the print dialog, the sharing service or the thermal printer. For a PDF, preparerPdf
 * comes first and its document then goes to apercu or partager. For a receipt printer,
 * imprimerThermique runs preparerThermique as its preparation step. Both preparers begin with
 * exigerDroits and load the company data afresh on each call.
 */
#include "catalogue/etiquette_produit_actions_service.h"

#include "catalogue/code_produit_exception.h"
#include "catalogue/etiquette_produit_esc_pos_service.h"
#include "catalogue/etiquette_produit_pdf_service.h"
#include "core/enterprise_context_service.h"
#include "core/permission_authorizer.h"
#include "platform/document_share_service.h"
#include "platform/i_document_printer.h"
#include "printing/imprimante_service.h"
#include "printing/sur_worker_puis_ui.h"

namespace zelvan {

namespace {

const QString codeImprimer = QStringLiteral("codes_produits.imprimer");
const QString codeImprimerPrix = QStringLiteral("codes_produits.imprimer_prix");

} // namespace

const QString& EtiquetteProduitActionsService::nomFichier() {
    static const QString nom = QStringLiteral("etiquettes-produits.pdf");
    return nom;
}

EtiquetteProduitActionsService::EtiquetteProduitActionsService(
    PermissionAuthorizer& autorisations, EnterpriseContextService& contexte, EtiquetteProduitPdfService& pdf,
    EtiquetteProduitEscPosService& escPos, ImprimanteService& imprimantes,
    IDocumentPrinter& imprimanteDocuments, DocumentShareService& partage)
    : m_autorisations(autorisations), m_contexte(contexte), m_pdf(pdf), m_escPos(escPos),
      m_imprimantes(imprimantes), m_imprimanteDocuments(imprimanteDocuments), m_partage(partage) {}

void EtiquetteProduitActionsService::exigerDroits(const ConfigurationEtiquetteProduit& configuration) {
    m_autorisations.exiger(codeImprimer);
    // The price right is asked for only when prices are printed, so a user without it can still
    // make labels with afficherPrix off.
    if (configuration.afficherPrix()) {
        m_autorisations.exiger(codeImprimerPrix);
    }
}

DocumentEtiquettesProduits
EtiquetteProduitActionsService::preparerPdf(const ConfigurationEtiquetteProduit& configuration,
                                            const QList<LigneEtiquetteProduit>& lignes) {
    // The rights come first, so a refusal costs neither the loading of the company data nor the
    // rendering.
    exigerDroits(configuration);
    const EnterpriseContext contexte = m_contexte.charger();
    return DocumentEtiquettesProduits{m_pdf.generer(configuration, contexte, lignes), nomFichier()};
}

bool EtiquetteProduitActionsService::apercu(const DocumentEtiquettesProduits& document) {
    // A missing printer throws, which leaves false to mean a cancelled dialog.
    if (!m_imprimanteDocuments.estDisponible()) {
        throw CodeProduitException(QStringLiteral("Aucune application d’impression disponible."));
    }
    // Pre-cut sheets line up only at 100 %: the pages are printed as drawn, from the paper's corner.
    return m_imprimanteDocuments.imprimerPdf(document.octets, nomFichier(), EchelleImpression::tailleReelle);
}

std::optional<QString> EtiquetteProduitActionsService::partager(const DocumentEtiquettesProduits& document) {
    DocumentPartage partage;
    partage.octets = document.octets;
    // The name and the subject come from nomFichier(), so a different name set in the document has
    // no effect here.
    partage.nomFichier = nomFichier();
    partage.mime = QStringLiteral("application/pdf");
    partage.sujet = nomFichier();
    return m_partage.partager(partage);
}

std::optional<ImprimanteConfiguree> EtiquetteProduitActionsService::imprimanteParDefaut() {
    return m_imprimantes.recupererImprimanteParDefaut();
}

QByteArray
EtiquetteProduitActionsService::preparerThermique(const ConfigurationEtiquetteProduit& configuration,
                                                  const ImprimanteConfiguree& imprimante,
                                                  const QList<LigneEtiquetteProduit>& lignes) {
    exigerDroits(configuration);
    const EnterpriseContext contexte = m_contexte.charger();
    return m_escPos.generer(configuration, contexte, imprimante.couperPapier, imprimante.largeurPapierMm,
                            lignes);
}

void EtiquetteProduitActionsService::imprimerThermique(QObject* contexte,
                                                       const ConfigurationEtiquetteProduit& configuration,
                                                       const ImprimanteConfiguree& imprimante,
                                                       const QList<LigneEtiquetteProduit>& lignes,
                                                       FinImpression fin, Echec echec) {
    // The configuration, the printer and the lines are captured by copy because the preparation
    // runs on the worker, when the caller's references may be gone. The service itself is captured
    // as a plain pointer, so it must outlive the run.
    imprimerPrepareSurWorker(
        contexte, m_imprimantes,
        [this, configuration, imprimante, lignes] {
            return preparerThermique(configuration, imprimante, lignes);
        },
        imprimante, codeImprimer, std::move(fin), std::move(echec));
}

} // namespace zelvan
