/*
 * Declares the single owner of the purchase-document services and hands them out by reference. The
 * caller builds it from the base services, the purchases and a set of neighbouring services, then
 * reaches orders, receipts, bills and their actions through the accessors. Everything it creates
 * lives exactly as long as it does, so a reference taken from it must not be kept longer.
 */
#pragma once

#include <memory>

namespace zelvan {

// Forward declarations are enough for references and `unique_ptr` members, and spare the users of
// this header the includes of every service.
class BonAchatFournisseurActionsService;
class BonAchatFournisseurPdfService;
class BonAchatFournisseurService;
class BonReceptionFournisseurActionsService;
class BonReceptionFournisseurEscPosService;
class BonReceptionFournisseurPdfService;
class BonReceptionFournisseurService;
class CommandeFournisseurActionsService;
class CommandeFournisseurEscPosService;
class CommandeFournisseurPdfService;
class CommandeFournisseurService;
class DocumentShareService;
class IDocumentPrinter;
class ServicesAchats;
class ServicesCaisse;
class ServicesCore;
class ServicesFournisseurs;
class ServicesImpression;
struct ServicesSocle;

// The purchase documents' services: the purchase orders, the goods receipts and the
// purchase bills, over the supplier directory, the purchases' stock entry and money record,
// the supplier debts and the register; their PDFs, tickets and print actions.
class ServicesDocumentsAchat {
public:
    // What the documents are built over besides the purchases.
    struct Voisins {
        // References, so each neighbour must exist before this object is built. The PDF services
        // keep a reference to the language notifier reached through `core`, which must therefore
        // outlive them.
        ServicesCore& core;
        ServicesCaisse& caisse;
        ServicesFournisseurs& fournisseurs;
        ServicesImpression& impression;
        IDocumentPrinter& imprimante;
        DocumentShareService& partage;
    };

    ServicesDocumentsAchat(ServicesSocle& socle, ServicesAchats& achats, Voisins voisins);
    // Declared here and defined in the source file, where the owned types are complete.
    ~ServicesDocumentsAchat();
    // Deleting the copy also leaves the class without a move, so the object stays where it was
    // built and the references it gave out stay valid.
    ServicesDocumentsAchat(const ServicesDocumentsAchat&) = delete;
    ServicesDocumentsAchat& operator=(const ServicesDocumentsAchat&) = delete;

    // The accessors dereference without a test because the constructor fills every pointer.
    CommandeFournisseurService& commandes() { return *m_commandes; }
    BonReceptionFournisseurService& receptions() { return *m_receptions; }
    BonAchatFournisseurService& bons() { return *m_bons; }
    CommandeFournisseurActionsService& actionsCommandes() { return *m_actionsCommandes; }
    BonReceptionFournisseurActionsService& actionsReceptions() { return *m_actionsReceptions; }
    BonAchatFournisseurActionsService& actionsBons() { return *m_actionsBons; }

private:
    // Members are destroyed in reverse order of declaration. The actions, declared last, go first,
    // while the services and writers they were built over still exist; keep that order when adding
    // one.
    std::unique_ptr<CommandeFournisseurService> m_commandes;
    std::unique_ptr<BonReceptionFournisseurService> m_receptions;
    std::unique_ptr<BonAchatFournisseurService> m_bons;
    std::unique_ptr<CommandeFournisseurPdfService> m_pdfCommandes;
    std::unique_ptr<BonReceptionFournisseurPdfService> m_pdfReceptions;
    std::unique_ptr<BonAchatFournisseurPdfService> m_pdfBons;
    std::unique_ptr<CommandeFournisseurEscPosService> m_escPosCommandes;
    std::unique_ptr<BonReceptionFournisseurEscPosService> m_escPosReceptions;
    std::unique_ptr<CommandeFournisseurActionsService> m_actionsCommandes;
    std::unique_ptr<BonReceptionFournisseurActionsService> m_actionsReceptions;
    std::unique_ptr<BonAchatFournisseurActionsService> m_actionsBons;
};

} // namespace zelvan
