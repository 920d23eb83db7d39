#pragma once

#include <memory>

namespace zelvan {

class BonReceptionFournisseurService;
class CommandeFournisseurService;
class ServicesAchats;
struct ServicesSocle;

// The purchase documents' services: the purchase orders and the goods receipts, over the
// supplier directory and the purchases' stock entry.
class ServicesDocumentsAchat {
public:
    ServicesDocumentsAchat(ServicesSocle& socle, ServicesAchats& achats);
    ~ServicesDocumentsAchat();
    ServicesDocumentsAchat(const ServicesDocumentsAchat&) = delete;
    ServicesDocumentsAchat& operator=(const ServicesDocumentsAchat&) = delete;

    CommandeFournisseurService& commandes() { return *m_commandes; }
    BonReceptionFournisseurService& receptions() { return *m_receptions; }

private:
    std::unique_ptr<CommandeFournisseurService> m_commandes;
    std::unique_ptr<BonReceptionFournisseurService> m_receptions;
};

} // namespace zelvan
