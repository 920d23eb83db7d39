#pragma once

#include "dashboard/statistiques_dashboard.h"

#include <QStringList>
#include <optional>

namespace zelvan {

class PermissionAuthorizer;
class SourcesStatistiquesDashboard;
class UtilisateurConnecte;
struct AchatGroupe;
struct VenteGroupe;

// The rights that decide which figures are read, taken once on the UI thread when a load
// starts, so that the whole load follows one answer.
struct DroitsStatistiques {
    bool dashboardVoir = false;
    bool achatsVoir = false;
    bool prixAchat = false;
    bool valeurStock = false;
    bool benefices = false;
    bool dettesVoir = false;
    bool peremptionsVoir = false;

    static DroitsStatistiques depuis(const PermissionAuthorizer& autorisations);
};

// The signed-in session's enterprise and active establishment: the scope of the
// receivables and debts totals, as their own pages use it.
struct PorteeSession {
    std::optional<qint64> entrepriseId;
    std::optional<qint64> etablissementId;

    static PorteeSession depuis(const UtilisateurConnecte& utilisateur);
};

// Builds one snapshot of the home page's figures from its sources. It runs on a worker
// thread; every read goes through the sources, and a refused right reads nothing.
class ChargeurStatistiquesDashboard {
public:
    static constexpr int nombreActivites = 5;
    static constexpr int nombreInsights = 4;

    explicit ChargeurStatistiquesDashboard(SourcesStatistiquesDashboard& sources);

    // Throws when an unguarded figure cannot be read (the page shows its error card);
    // the guarded ones fall back to 0, an empty list or all-zero expiry counts. Without
    // "dashboard.voir" nothing is read and the snapshot stays as created.
    StatistiquesDashboard charger(const DroitsStatistiques& droits, const PorteeSession& portee);

    // A failure of the line query passes to the caller.
    ActiviteRecente convertirVente(const VenteGroupe& vente);
    ActiviteRecente convertirAchat(const AchatGroupe& achat);
    // The first non-blank name, then " et " and how many others; the reference without one.
    static QString resumeProduits(const QStringList& nomsProduits, const QString& reference);

private:
    double chargerValeurStock();
    QList<AssistantZelvanInsight> chargerAlertesIa();
    void chargerPilotagePeremptions(StatistiquesDashboard& s);
    double chargerMontantCreancesClients(const PorteeSession& portee);
    double chargerMontantDettesFournisseurs(const PorteeSession& portee);

    SourcesStatistiquesDashboard& m_sources;
};

} // namespace zelvan
