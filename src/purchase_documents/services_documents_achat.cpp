/*
 * Builds the purchase-document services in layers and wires them together. The order, receipt and
 * bill services come first, then their PDF and ticket writers, and last the action services, which
 * are handed both. All of them work over the same database, context and permissions of
 * `ServicesSocle`.
 */
#include "purchase_documents/services_documents_achat.h"

#include "cash/services_caisse.h"
#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "printing/services_impression.h"
#include "purchase_documents/bon_achat_fournisseur_service.h"
#include "purchase_documents/bon_reception_fournisseur_service.h"
#include "purchase_documents/commande_fournisseur_service.h"
#include "purchase_documents/documents_achat_actions.h"
#include "purchase_documents/documents_achat_esc_pos.h"
#include "purchase_documents/documents_achat_pdf.h"
#include "purchasing/services_achats.h"
#include "supplier_accounts/services_fournisseurs.h"

namespace zelvan {

// The initializers run in the order the members are declared in the class, not in the order
// written here, so the two lists should stay alike. Bills take the supplier debts and the register
// besides the purchases; orders take only the supplier directory.
ServicesDocumentsAchat::ServicesDocumentsAchat(ServicesSocle& s, ServicesAchats& achats, Voisins v)
    : m_commandes(std::make_unique<CommandeFournisseurService>(
          s.database, s.contexte, s.autorisations, s.utilisateur, s.horloge, achats.fournisseurs())),
      m_receptions(std::make_unique<BonReceptionFournisseurService>(s.database, s.contexte, s.autorisations,
                                                                    s.utilisateur, s.audit, s.horloge,
                                                                    achats.fournisseurs(), achats.achats())),
      m_bons(std::make_unique<BonAchatFournisseurService>(s.database, s.contexte, s.autorisations,
                                                          s.utilisateur, s.audit, s.horloge, achats.achats(),
                                                          v.fournisseurs.dettes(), v.caisse.caisse())),
      m_pdfCommandes(std::make_unique<CommandeFournisseurPdfService>(v.core.reglages().languageNotifier())),
      m_pdfReceptions(
          std::make_unique<BonReceptionFournisseurPdfService>(v.core.reglages().languageNotifier())),
      m_pdfBons(std::make_unique<BonAchatFournisseurPdfService>(v.core.reglages().languageNotifier())),
      m_escPosCommandes(
          std::make_unique<CommandeFournisseurEscPosService>(v.core.reglages().languageNotifier())),
      m_escPosReceptions(
          std::make_unique<BonReceptionFournisseurEscPosService>(v.core.reglages().languageNotifier())) {
    // One set of outputs (permissions, context, printers, document printer, sharing) serves the
    // three action services. They are created in the body because their arguments dereference
    // members that must already be filled.
    const SortiesDocumentsAchat sorties{s.autorisations, s.contexte, v.impression.imprimantes(), v.imprimante,
                                        v.partage};
    m_actionsCommandes = std::make_unique<CommandeFournisseurActionsService>(
        sorties, *m_commandes, *m_pdfCommandes, *m_escPosCommandes);
    m_actionsReceptions = std::make_unique<BonReceptionFournisseurActionsService>(
        sorties, *m_receptions, *m_pdfReceptions, *m_escPosReceptions);
    // Bills have a PDF but no ticket writer, hence one argument fewer.
    m_actionsBons = std::make_unique<BonAchatFournisseurActionsService>(sorties, *m_bons, *m_pdfBons);
}

// Defined here, where the included headers make the owned types complete; `unique_ptr` cannot
// delete a type that is only forward declared.
ServicesDocumentsAchat::~ServicesDocumentsAchat() = default;

} // namespace zelvan
