/*
 * Gathers into one value what a sale's document prints. Settings and context are read first,
 * because the enterprise and establishment ids are needed to look up the receivable. That
 * receivable then decides two things: how the total splits into paid and due, and whose name
 * appears as seller. Without one, the payment mode and the signed-in user take over.
 */
#include "sales/document_vente_ticket_data_service.h"

#include "core/app_settings_service.h"
#include "core/enterprise_context_service.h"
#include "core/utilisateur_connecte.h"
#include "customers/client_service.h"
#include "customers/creance_client_service.h"
#include "payments/modes_paiement.h"
#include "sales/vente_service.h"

#include <algorithm>

namespace zelvan {

DocumentVenteTicketDataService::DocumentVenteTicketDataService(
    AppSettingsService& reglages, EnterpriseContextService& contexte, ClientService& clients,
    CreanceClientService& creances, VenteService& ventes, UtilisateurConnecte& utilisateur)
    : m_reglages(reglages), m_contexte(contexte), m_clients(clients), m_creances(creances), m_ventes(ventes),
      m_utilisateur(utilisateur) {}

DocumentVenteTicketData DocumentVenteTicketDataService::preparer(const QList<DetailVente>& lignes,
                                                                 const std::optional<QByteArray>& logo,
                                                                 bool reimpression,
                                                                 const VenteGroupe& vente) {
    DocumentVenteTicketData d;
    d.parametres = m_reglages.chargerDocumentVente();
    const EnterpriseContext contexte = m_contexte.charger();
    d.entreprise = contexte.entreprise;
    d.etablissement = contexte.etablissement;
    d.vente = vente;
    d.lignes = lignes;
    d.devise = d.entreprise.devise;
    d.logo = logo;

    // The header the caller holds may predate a cancellation: the status is read again.
    if (vente.id) {
        // A sale that is no longer found leaves the caller's status in force, and a cancellation
        // known to either side is enough.
        const std::optional<VenteGroupe> actuelle = m_ventes.recupererVente(*vente.id);
        d.annulee = vente.estAnnulee() || (actuelle && actuelle->estAnnulee());
    } else {
        d.annulee = vente.estAnnulee();
    }

    if (vente.clientId) {
        d.client = m_clients.recupererClientParId(*vente.clientId);
    }
    std::optional<CreanceClient> creance;
    // Both ids are dereferenced in the lookup, so an unsaved sale or an enterprise without id goes
    // on as having no receivable.
    if (vente.id && d.entreprise.id) {
        creance = m_creances.recupererParVente(*d.entreprise.id, d.etablissement.id, *vente.id);
    }
    if (creance) {
        d.resteDu = creance->montantInitial;
        // A total of 10000 with an initial receivable of 4000 gives 6000 paid; a receivable of
        // 12000 gives 0, not -2000. The inner max keeps the upper bound from falling below 0 on a
        // negative total, since std::clamp requires ordered bounds.
        d.montantPaye =
            std::clamp(vente.montantTotal - creance->montantInitial, 0.0, std::max(0.0, vente.montantTotal));
    } else {
        const QString mode = vente.modePaiement.value_or(QString()).trimmed();
        // A blank mode, or a credit one without receivable, leaves both amounts unset rather than
        // claiming a payment. Other modes count as paid in full, with the amount due still unset.
        if (!mode.isEmpty() && !ModesPaiement::estCredit(mode)) {
            d.montantPaye = vente.montantTotal;
        }
    }

    QString vendeur = creance ? creance->utilisateurNom.trimmed() : QString();
    // The user signed in at a reprint may not be the one who sold, so only the receivable can name
    // the seller then.
    if (vendeur.isEmpty() && !reimpression) {
        const auto identite = m_utilisateur.utilisateurConnecte();
        vendeur = identite ? identite->nomComplet.trimmed() : QString();
    }
    if (!vendeur.isEmpty()) {
        d.vendeur = vendeur;
    }
    return d;
}

} // namespace zelvan
