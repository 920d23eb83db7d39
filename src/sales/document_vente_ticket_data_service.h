#pragma once

#include "sales/document_vente_ticket_data.h"

namespace zelvan {

class AppSettingsService;
class ClientService;
class CreanceClientService;
class EnterpriseContextService;
class UtilisateurConnecte;
class VenteService;

// Assembles the data of one sale's document from the settings, the active context, the
// customer, the receivable the sale opened and the signed-in user. It checks no permission
// itself: its callers require the printing code first. Nothing is cached: each document
// reads everything again.
class DocumentVenteTicketDataService {
public:
    DocumentVenteTicketDataService(AppSettingsService& reglages, EnterpriseContextService& contexte,
                                   ClientService& clients, CreanceClientService& creances,
                                   VenteService& ventes, UtilisateurConnecte& utilisateur);

    // `lignes` in the caller's order; `reimpression`: printed again from history (no seller
    // is then taken from the session). The amounts paid and due are those of the day of the
    // sale (the receivable's initial amount). A read failure reaches the caller.
    DocumentVenteTicketData preparer(const QList<DetailVente>& lignes, const std::optional<QByteArray>& logo,
                                     bool reimpression, const VenteGroupe& vente);

private:
    AppSettingsService& m_reglages;
    EnterpriseContextService& m_contexte;
    ClientService& m_clients;
    CreanceClientService& m_creances;
    VenteService& m_ventes;
    UtilisateurConnecte& m_utilisateur;
};

} // namespace zelvan
