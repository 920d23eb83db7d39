#include "purchase_documents/services_documents_achat.h"

#include "core/services_socle.h"
#include "purchase_documents/bon_reception_fournisseur_service.h"
#include "purchase_documents/commande_fournisseur_service.h"
#include "purchasing/services_achats.h"

namespace zelvan {

ServicesDocumentsAchat::ServicesDocumentsAchat(ServicesSocle& s, ServicesAchats& achats)
    : m_commandes(std::make_unique<CommandeFournisseurService>(
          s.database, s.contexte, s.autorisations, s.utilisateur, s.horloge, achats.fournisseurs())),
      m_receptions(std::make_unique<BonReceptionFournisseurService>(s.database, s.contexte, s.autorisations,
                                                                    s.utilisateur, s.audit, s.horloge,
                                                                    achats.fournisseurs(), achats.achats())) {
}

ServicesDocumentsAchat::~ServicesDocumentsAchat() = default;

} // namespace zelvan
