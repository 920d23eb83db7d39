#pragma once

#include "assistant/assistant_zelvan_insight.h"
#include "customers/creance_client.h"
#include "finance/statistiques_financieres.h"
#include "purchasing/achat_groupe.h"
#include "purchasing/detail_achat.h"
#include "sales/detail_vente.h"
#include "sales/vente_groupe.h"
#include "stock/pilotage_peremption.h"
#include "supplier_accounts/dette_fournisseur.h"

#include <QList>
#include <optional>

namespace zelvan {

// The reads the home page's figures come from, one per figure, as the services of the
// other subsystems answer them. The loader sees only this, so that a test can count what
// a given set of rights makes it ask.
class SourcesStatistiquesDashboard {
public:
    virtual ~SourcesStatistiquesDashboard() = default;

    virtual qint64 compterProduits() = 0;
    virtual qint64 compterAchats() = 0;
    virtual qint64 compterVentes() = 0;
    virtual double calculerValeurStock() = 0;
    virtual qint64 compterStockFaible() = 0;
    // Over the whole history.
    virtual StatistiquesFinancieres recupererStatistiquesFinancieres() = 0;
    // Newest first, at most `limite`.
    virtual QList<VenteGroupe> recupererHistoriqueVentes(int limite) = 0;
    virtual QList<AchatGroupe> recupererAchatsGroupes(int limite) = 0;
    virtual QList<DetailVente> recupererDetailsVente(qint64 venteId) = 0;
    virtual QList<DetailAchat> recupererDetailsAchat(qint64 achatGroupeId) = 0;
    virtual QList<AssistantZelvanInsight> analyserInsights() = 0;
    virtual QString chargerDevise() = 0;
    virtual PilotagePeremption recupererPilotagePeremptions() = 0;
    virtual QList<CreanceClient> listerCreances(qint64 entrepriseId,
                                                std::optional<qint64> etablissementId) = 0;
    virtual QList<DetteFournisseur> listerDettes(qint64 entrepriseId,
                                                 std::optional<qint64> etablissementId) = 0;
};

} // namespace zelvan
