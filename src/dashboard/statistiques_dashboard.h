#pragma once

#include "assistant/assistant_zelvan_insight.h"
#include "dashboard/activite_recente.h"
#include "finance/statistiques_financieres.h"

#include <QList>
#include <QString>

namespace zelvan {

// One snapshot of the shop's figures as the home page shows them; it lives in memory only.
struct StatistiquesDashboard {
    qint64 nombreProduits = 0;
    qint64 nombreAchats = 0;
    qint64 nombreVentes = 0;
    double valeurStock = 0.0;
    qint64 nombreStockFaible = 0;
    StatistiquesFinancieres statistiquesFinancieres = StatistiquesFinancieres::zero();
    QList<ActiviteRecente> ventesRecentes;
    QList<ActiviteRecente> achatsRecents;
    QList<AssistantZelvanInsight> insights;
    QString devise = QStringLiteral("FCFA");
    int lotsExpires = 0;
    int lotsSous7Jours = 0;
    int lotsSous30Jours = 0;
    double montantCreancesClients = 0.0;
    double montantDettesFournisseurs = 0.0;
};

} // namespace zelvan
