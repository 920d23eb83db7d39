/*
 * Turns a stored purchase document into bytes and hands those bytes to a printer or to the share
 * service. Each preparation checks the print right, loads the document by id, loads the enterprise
 * context and lets a generator render the result, which goes back to the caller. The caller then
 * passes it to the PDF dialog, the share service or the print engine. The purchase-price right is
 * read during preparation, so bytes already made keep the prices they were made with. The base
 * class holds the shared outputs, and each derived class adds its own document service and
 * generators.
 */
#include "purchase_documents/documents_achat_actions.h"

#include "core/enterprise_context.h"
#include "core/enterprise_context_service.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/zelvan_exception.h"
#include "platform/document_share_service.h"
#include "platform/i_document_printer.h"
#include "printing/imprimante_service.h"
#include "purchase_documents/bon_achat_fournisseur_service.h"
#include "purchase_documents/bon_reception_fournisseur_service.h"
#include "purchase_documents/commande_fournisseur_service.h"
#include "purchase_documents/documents_achat_esc_pos.h"
#include "purchase_documents/documents_achat_pdf.h"

namespace zelvan {

namespace {
using P = PermissionsApplication;
// Names the right twice for an order: in the check before rendering and in the code given to the
// print engine, so both steps refer to the same right.
const QString kImpressionUtiliser = QStringLiteral("impression.utiliser");
} // namespace

std::optional<ImprimanteConfiguree> ActionsDocumentAchat::imprimanteParDefaut() {
    return m_sorties.imprimantes.recupererImprimanteParDefaut();
}

bool ActionsDocumentAchat::imprimerPdf(const DocumentAchatPrepare& prepare) {
    // Tested before the call so that a missing printer ends in an exception and is not confused
    // with a false result.
    if (!m_sorties.imprimanteDocuments.estDisponible())
        throw StateError(messageAucuneApplication());
    return m_sorties.imprimanteDocuments.imprimerPdf(prepare.octets, prepare.nomFichier);
}

bool ActionsDocumentAchat::imprimanteDisponible() const {
    return m_sorties.imprimanteDocuments.estDisponible();
}

std::optional<QString> ActionsDocumentAchat::partager(const DocumentAchatPrepare& prepare) {
    DocumentPartage document;
    document.octets = prepare.octets;
    document.nomFichier = prepare.nomFichier;
    // The file name serves as the subject too, extension included: an order "CF-12" is shared with
    // "CF-12.pdf" in both fields.
    document.sujet = prepare.nomFichier;
    return m_sorties.partage.partager(document);
}

// Asks without demanding: a user who lacks this right still gets the document, and the generators
// leave the prices out.
bool ActionsDocumentAchat::prixVisibles() const {
    return m_sorties.autorisations.peut(P::financesPrixAchat);
}

// The outcome comes back through the callback, not as a return value; the callback is moved along
// because this method has no further use for it.
void ActionsDocumentAchat::envoyer(const QByteArray& octets, const ImprimanteConfiguree& imprimante,
                                   const QString& code, FinImpression fin) {
    m_sorties.imprimantes.imprimerTicket(octets, imprimante, code, std::move(fin));
}

// The services are kept as references, so they must outlive this object.
CommandeFournisseurActionsService::CommandeFournisseurActionsService(SortiesDocumentsAchat sorties,
                                                                     CommandeFournisseurService& commandes,
                                                                     CommandeFournisseurPdfService& pdf,
                                                                     CommandeFournisseurEscPosService& escPos)
    : ActionsDocumentAchat(sorties), m_commandes(commandes), m_pdf(pdf), m_escPos(escPos) {}

CommandeFournisseurPreparee CommandeFournisseurActionsService::preparerPdf(qint64 commandeId) {
    // The right comes before the database read, so a refused user does not learn whether the id
    // exists.
    m_sorties.autorisations.exiger(kImpressionUtiliser);
    const auto commande = m_commandes.recupererParId(commandeId);
    // An unknown id must stop here, since the optional is dereferenced below.
    if (!commande)
        throw StateError(QStringLiteral("Commande introuvable."));
    const EnterpriseContext contexte = m_sorties.contexte.charger();
    // The braces fill the bytes and then the file name, in the order the structure declares them.
    return {m_pdf.generer(*commande, contexte.entreprise, contexte.etablissement, prixVisibles()),
            commande->commande.reference + QStringLiteral(".pdf")};
}

// The paper width, cut and drawer settings become part of the bytes, so the ticket should go to
// the same printer it was prepared for.
QByteArray CommandeFournisseurActionsService::preparerThermique(qint64 commandeId,
                                                                const ImprimanteConfiguree& imprimante) {
    m_sorties.autorisations.exiger(kImpressionUtiliser);
    const auto commande = m_commandes.recupererParId(commandeId);
    if (!commande)
        throw StateError(QStringLiteral("Commande introuvable."));
    const EnterpriseContext contexte = m_sorties.contexte.charger();
    // The cut flag comes first and the drawer flag after the width. Both are booleans, so swapping
    // them would still compile.
    return m_escPos.generer(imprimante.couperPapier, *commande, contexte.entreprise, contexte.etablissement,
                            imprimante.largeurPapierMm, imprimante.ouvrirTiroirCaisse, prixVisibles());
}

void CommandeFournisseurActionsService::imprimerThermique(const QByteArray& octets,
                                                          const ImprimanteConfiguree& imprimante,
                                                          FinImpression fin) {
    // The right travels with the bytes, which carry no trace of the one they were prepared under.
    envoyer(octets, imprimante, kImpressionUtiliser, std::move(fin));
}

BonReceptionFournisseurActionsService::BonReceptionFournisseurActionsService(
    SortiesDocumentsAchat sorties, BonReceptionFournisseurService& receptions,
    BonReceptionFournisseurPdfService& pdf, BonReceptionFournisseurEscPosService& escPos)
    : ActionsDocumentAchat(sorties), m_receptions(receptions), m_pdf(pdf), m_escPos(escPos) {}

BonReceptionFournisseurPdf BonReceptionFournisseurActionsService::preparerPdf(qint64 receptionId) {
    // Receipts have their own print right, which replaces the general one used for orders.
    m_sorties.autorisations.exiger(P::receptionsFournisseursImprimer);
    const auto reception = m_receptions.recupererParId(receptionId);
    if (!reception)
        throw StateError(QStringLiteral("Bon de réception introuvable."));
    const EnterpriseContext contexte = m_sorties.contexte.charger();
    return {m_pdf.generer(*reception, contexte.entreprise, contexte.etablissement, prixVisibles()),
            reception->bon.reference + QStringLiteral(".pdf")};
}

QByteArray BonReceptionFournisseurActionsService::preparerThermique(qint64 receptionId,
                                                                    const ImprimanteConfiguree& imprimante) {
    m_sorties.autorisations.exiger(P::receptionsFournisseursImprimer);
    const auto reception = m_receptions.recupererParId(receptionId);
    if (!reception)
        throw StateError(QStringLiteral("Bon de réception introuvable."));
    const EnterpriseContext contexte = m_sorties.contexte.charger();
    return m_escPos.generer(imprimante.couperPapier, *reception, contexte.entreprise, contexte.etablissement,
                            imprimante.largeurPapierMm, imprimante.ouvrirTiroirCaisse, prixVisibles());
}

void BonReceptionFournisseurActionsService::imprimerThermique(const QByteArray& octets,
                                                              const ImprimanteConfiguree& imprimante,
                                                              FinImpression fin) {
    // Must stay the same right as in the two preparations above, or a user could prepare a ticket
    // under one right and print it under another.
    envoyer(octets, imprimante, P::receptionsFournisseursImprimer, std::move(fin));
}

BonAchatFournisseurActionsService::BonAchatFournisseurActionsService(SortiesDocumentsAchat sorties,
                                                                     BonAchatFournisseurService& bons,
                                                                     BonAchatFournisseurPdfService& pdf)
    : ActionsDocumentAchat(sorties), m_bons(bons), m_pdf(pdf) {}

BonAchatFournisseurPdf BonAchatFournisseurActionsService::preparerPdf(qint64 bonId) {
    m_sorties.autorisations.exiger(P::bonsAchatFournisseursImprimer);
    const auto bon = m_bons.recuperer(bonId);
    if (!bon)
        throw StateError(BonAchatFournisseurService::messageIntrouvable());
    // Loaded at each preparation and not kept, so the header shows the enterprise and
    // establishment as they are at that moment.
    const EnterpriseContext contexte = m_sorties.contexte.charger();
    return {m_pdf.generer(*bon, contexte.entreprise, contexte.etablissement, prixVisibles()),
            bon->bon.reference + QStringLiteral(".pdf")};
}

} // namespace zelvan
