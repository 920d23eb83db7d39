/*
 * Binds the dashboard's abstract reads to the real services of the other subsystems, so that the
 * loader depends on the interface alone. The object owns none of these services: it keeps
 * references, and whoever builds it must keep them alive for as long as reads can still run,
 * background ones included.
 */
#pragma once

#include "dashboard/sources_statistiques_dashboard.h"

namespace zelvan {

// Forward declarations are enough because the services are held by reference; the source file
// includes the full types.
class AchatService;
class AnalyseurInsightsProactifs;
class AppSettingsService;
class CreanceClientService;
class DetteFournisseurService;
class LotService;
class ProduitService;
class StatistiquesFinancieresService;
class VenteService;

// The figures' reads answered by the shared services of the other subsystems.
class SourcesStatistiquesServices : public SourcesStatistiquesDashboard {
public:
    // Grouped by name so that nine references are not passed as a long positional list.
    struct Services {
        ProduitService& produits;
        AchatService& achats;
        VenteService& ventes;
        StatistiquesFinancieresService& statistiquesFinancieres;
        LotService& lots;
        AppSettingsService& reglages;
        CreanceClientService& creances;
        DetteFournisseurService& dettes;
        AnalyseurInsightsProactifs& insights;
    };

    explicit SourcesStatistiquesServices(const Services& services) : m_s(services) {}

    qint64 compterProduits() override;
    qint64 compterAchats() override;
    qint64 compterVentes() override;
    double calculerValeurStock() override;
    qint64 compterStockFaible() override;
    StatistiquesFinancieres recupererStatistiquesFinancieres() override;
    QList<VenteGroupe> recupererHistoriqueVentes(int limite) override;
    QList<AchatGroupe> recupererAchatsGroupes(int limite) override;
    QList<DetailVente> recupererDetailsVente(qint64 venteId) override;
    QList<DetailAchat> recupererDetailsAchat(qint64 achatGroupeId) override;
    QList<AssistantZelvanInsight> analyserInsights() override;
    QString chargerDevise() override;
    PilotagePeremption recupererPilotagePeremptions() override;
    QList<CreanceClient> listerCreances(qint64 entrepriseId, std::optional<qint64> etablissementId) override;
    QList<DetteFournisseur> listerDettes(qint64 entrepriseId, std::optional<qint64> etablissementId) override;

private:
    // Copying the struct copies references, never the services. Being references, they cannot be
    // rebound later.
    Services m_s;
};

} // namespace zelvan
