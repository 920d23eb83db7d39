/*
 * Answers each of the home page's reads by handing it to one of the services held in m_s and
 * returning that service's result as it comes. Nothing is cached, filtered or checked against
 * rights at this level, so the caller must decide beforehand which figures it may ask for. No
 * exception is caught either: a failing service interrupts the whole load, and the page shows its
 * error card.
 */
#include "dashboard/sources_statistiques_services.h"

#include "assistant/analyseur_insights_proactifs.h"
#include "catalogue/produit_service.h"
#include "core/app_settings_service.h"
#include "customers/creance_client_service.h"
#include "finance/statistiques_financieres_service.h"
#include "purchasing/achat_service.h"
#include "sales/vente_service.h"
#include "stock/lot_service.h"
#include "supplier_accounts/dette_fournisseur_service.h"

namespace zelvan {

qint64 SourcesStatistiquesServices::compterProduits() {
    return m_s.produits.compterProduits();
}
qint64 SourcesStatistiquesServices::compterAchats() {
    return m_s.achats.compterAchats();
}
qint64 SourcesStatistiquesServices::compterVentes() {
    return m_s.ventes.compterVentes();
}
// The product service answers this one as well as the product and low-stock counts; the lot
// service is asked just for the expiry figures.
double SourcesStatistiquesServices::calculerValeurStock() {
    return m_s.produits.calculerValeurStock();
}
qint64 SourcesStatistiquesServices::compterStockFaible() {
    return m_s.produits.compterStockFaible();
}

StatistiquesFinancieres SourcesStatistiquesServices::recupererStatistiquesFinancieres() {
    return m_s.statistiquesFinancieres.recupererStatistiques();
}

// The limit is passed on untouched, with no lower or upper bound applied here.
QList<VenteGroupe> SourcesStatistiquesServices::recupererHistoriqueVentes(int limite) {
    return m_s.ventes.recupererHistoriqueVentes(limite);
}

QList<AchatGroupe> SourcesStatistiquesServices::recupererAchatsGroupes(int limite) {
    return m_s.achats.recupererAchatsGroupes(limite);
}

QList<DetailVente> SourcesStatistiquesServices::recupererDetailsVente(qint64 venteId) {
    return m_s.ventes.recupererDetailsVente(venteId);
}

QList<DetailAchat> SourcesStatistiquesServices::recupererDetailsAchat(qint64 achatGroupeId) {
    return m_s.achats.recupererDetailsAchat(achatGroupeId);
}

// Both arguments are fixed, so a caller of this interface cannot vary the analysis.
QList<AssistantZelvanInsight> SourcesStatistiquesServices::analyserInsights() {
    return m_s.insights.analyser(false, false);
}

QString SourcesStatistiquesServices::chargerDevise() {
    return m_s.reglages.chargerDevise();
}

PilotagePeremption SourcesStatistiquesServices::recupererPilotagePeremptions() {
    return m_s.lots.recupererPilotagePeremptions();
}

// An empty etablissementId is forwarded as empty, not replaced by a current establishment.
QList<CreanceClient> SourcesStatistiquesServices::listerCreances(qint64 entrepriseId,
                                                                 std::optional<qint64> etablissementId) {
    return m_s.creances.listerCreances(entrepriseId, etablissementId);
}

QList<DetteFournisseur> SourcesStatistiquesServices::listerDettes(qint64 entrepriseId,
                                                                  std::optional<qint64> etablissementId) {
    return m_s.dettes.listerDettes(entrepriseId, etablissementId);
}

} // namespace zelvan
