/*
 * Reads the figures of the home page into one StatistiquesDashboard. The two depuis methods first
 * reduce the permissions and the session to plain values, and charger then queries the sources one
 * after the other according to them. The stock value, alerts, expiry counts, receivables and debts
 * go through helpers that log a failure and return a neutral value, while the other reads let
 * their exception end the load. Recent sales and purchases are converted last, with a further
 * query for the product lines of each one that has an id.
 */
#include "dashboard/chargeur_statistiques_dashboard.h"

#include "core/date_iso.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/utilisateur_connecte.h"
#include "dashboard/sources_statistiques_dashboard.h"

#include <QDebug>
#include <exception>

namespace zelvan {

namespace {

// The log is the only trace of a guarded failure, since the 0 or empty list put in its place looks
// like a genuine result.
void signaler(const char* figure, const std::exception& erreur) {
    qWarning().noquote() << "[tableau de bord]" << figure << ":" << erreur.what();
}

} // namespace

DroitsStatistiques DroitsStatistiques::depuis(const PermissionAuthorizer& autorisations) {
    using P = PermissionsApplication;
    DroitsStatistiques d;
    d.dashboardVoir = autorisations.peut(P::dashboardVoir);
    d.achatsVoir = autorisations.peut(P::achatsVoir);
    // Purchase prices also require the right to see purchases, so prixAchat is never true here
    // without achatsVoir.
    d.prixAchat = d.achatsVoir && autorisations.peut(P::financesPrixAchat);
    d.valeurStock = autorisations.peut(P::financesValeurStock);
    d.benefices = autorisations.peut(P::financesBenefices);
    d.dettesVoir = autorisations.peut(P::dettesFournisseursVoir);
    d.peremptionsVoir = autorisations.peut(P::peremptionsVoir);
    return d;
}

// Without a signed-in user both fields stay empty, and the receivables and debts totals are then 0
// without a query.
PorteeSession PorteeSession::depuis(const UtilisateurConnecte& utilisateur) {
    PorteeSession p;
    if (const auto connecte = utilisateur.utilisateurConnecte()) {
        p.entrepriseId = connecte->entrepriseId;
        p.etablissementId = connecte->etablissementId;
    }
    return p;
}

// Keeps only a reference, so the sources must outlive the loader.
ChargeurStatistiquesDashboard::ChargeurStatistiquesDashboard(SourcesStatistiquesDashboard& sources)
    : m_sources(sources) {}

StatistiquesDashboard ChargeurStatistiquesDashboard::charger(const DroitsStatistiques& droits,
                                                             const PorteeSession& portee) {
    StatistiquesDashboard s;
    if (!droits.dashboardVoir)
        return s;
    s.nombreProduits = m_sources.compterProduits();
    s.nombreAchats = droits.achatsVoir ? m_sources.compterAchats() : 0;
    s.nombreVentes = m_sources.compterVentes();
    s.valeurStock = droits.valeurStock ? chargerValeurStock() : 0.0;
    s.nombreStockFaible = m_sources.compterStockFaible();
    s.statistiquesFinancieres =
        droits.benefices ? m_sources.recupererStatistiquesFinancieres() : StatistiquesFinancieres::zero();
    // Only the five newest are shown: they are read with a limit, never the whole history.
    const QList<VenteGroupe> ventes = m_sources.recupererHistoriqueVentes(nombreActivites);
    // Recent purchases carry amounts, so they need the price right as well. A user who may see
    // purchases but not their prices gets the count above and an empty list here.
    const QList<AchatGroupe> achats = droits.achatsVoir && droits.prixAchat
                                          ? m_sources.recupererAchatsGroupes(nombreActivites)
                                          : QList<AchatGroupe>{};
    s.insights = chargerAlertesIa();
    s.devise = m_sources.chargerDevise();
    // Expiry steering is read only by those allowed to see it.
    if (droits.peremptionsVoir)
        chargerPilotagePeremptions(s);
    s.montantCreancesClients = droits.benefices ? chargerMontantCreancesClients(portee) : 0.0;
    s.montantDettesFournisseurs = droits.dettesVoir ? chargerMontantDettesFournisseurs(portee) : 0.0;

    // The cut holds the list to five even if the source returns more, and spares the line queries
    // for the rows dropped.
    for (const VenteGroupe& vente : ventes.mid(0, nombreActivites))
        s.ventesRecentes << convertirVente(vente);
    for (const AchatGroupe& achat : achats.mid(0, nombreActivites))
        s.achatsRecents << convertirAchat(achat);
    return s;
}

double ChargeurStatistiquesDashboard::chargerValeurStock() {
    try {
        return m_sources.calculerValeurStock();
    } catch (const std::exception& erreur) {
        signaler("valeur du stock", erreur);
        return 0.0;
    }
}

// Keeps the first four insights in the order the source gives them.
QList<AssistantZelvanInsight> ChargeurStatistiquesDashboard::chargerAlertesIa() {
    try {
        return m_sources.analyserInsights().mid(0, nombreInsights);
    } catch (const std::exception& erreur) {
        signaler("alertes", erreur);
        return {};
    }
}

// On failure the counts are computed from an empty list, so the code below runs the same way in
// both cases.
void ChargeurStatistiquesDashboard::chargerPilotagePeremptions(StatistiquesDashboard& s) {
    PilotagePeremption pilotage;
    try {
        pilotage = m_sources.recupererPilotagePeremptions();
    } catch (const std::exception& erreur) {
        signaler("péremptions", erreur);
        pilotage = PilotagePeremption::calculer({});
    }
    // The 30-day figure includes the 7-day one but not the expired lots: 2 expired, 3 critical and
    // 4 to watch give 2, 3 and 7.
    const int critiques = pilotage.synthese(CategoriePeremption::critique).nombreLots;
    s.lotsExpires = pilotage.synthese(CategoriePeremption::expire).nombreLots;
    s.lotsSous7Jours = critiques;
    s.lotsSous30Jours = critiques + pilotage.synthese(CategoriePeremption::surveiller).nombreLots;
}

// Adds up what remains on active receivables: 1000 and 500 active with 300 inactive give 1500. A
// failure gives 0, never a partial sum. The enterprise is required, while an empty establishment
// is passed on as it is.
double ChargeurStatistiquesDashboard::chargerMontantCreancesClients(const PorteeSession& portee) {
    if (!portee.entrepriseId)
        return 0.0;
    try {
        double total = 0.0;
        for (const CreanceClient& creance :
             m_sources.listerCreances(*portee.entrepriseId, portee.etablissementId)) {
            if (creance.estActive())
                total += creance.resteDu;
        }
        return total;
    } catch (const std::exception& erreur) {
        signaler("créances clients", erreur);
        return 0.0;
    }
}

// Follows the same rules as the receivables total, applied to supplier debts.
double ChargeurStatistiquesDashboard::chargerMontantDettesFournisseurs(const PorteeSession& portee) {
    if (!portee.entrepriseId)
        return 0.0;
    try {
        double total = 0.0;
        for (const DetteFournisseur& dette :
             m_sources.listerDettes(*portee.entrepriseId, portee.etablissementId)) {
            if (dette.estActive())
                total += dette.resteDu;
        }
        return total;
    } catch (const std::exception& erreur) {
        signaler("dettes fournisseurs", erreur);
        return 0.0;
    }
}

// A sale without an id has no lines to query, so its name list stays empty and resumeProduits
// falls back to the reference.
ActiviteRecente ChargeurStatistiquesDashboard::convertirVente(const VenteGroupe& vente) {
    QStringList noms;
    if (vente.id) {
        for (const DetailVente& ligne : m_sources.recupererDetailsVente(*vente.id))
            noms << ligne.nomProduit;
    }
    ActiviteRecente a;
    a.date = DateIso::lire(vente.dateVente);
    a.resume = resumeProduits(noms, vente.reference);
    a.nombreArticles = static_cast<double>(vente.nombreArticles);
    a.montant = vente.montantTotal;
    a.contrepartie = vente.clientNom;
    return a;
}

// Mirrors convertirVente, with the supplier as the other party.
ActiviteRecente ChargeurStatistiquesDashboard::convertirAchat(const AchatGroupe& achat) {
    QStringList noms;
    if (achat.id) {
        for (const DetailAchat& ligne : m_sources.recupererDetailsAchat(*achat.id))
            noms << ligne.nomProduit;
    }
    ActiviteRecente a;
    a.date = DateIso::lire(achat.dateAchat);
    a.resume = resumeProduits(noms, achat.reference);
    a.nombreArticles = achat.nombreArticles;
    a.montant = achat.montantTotal;
    a.contrepartie = achat.fournisseurNom;
    return a;
}

// Blank names are dropped before counting, but repeated ones are not merged. "Riz", " ", "Huile"
// and "Sel" give "Riz et 2 autre(s)", and a single remaining name is returned alone.
QString ChargeurStatistiquesDashboard::resumeProduits(const QStringList& nomsProduits,
                                                      const QString& reference) {
    QStringList noms;
    for (const QString& nom : nomsProduits) {
        if (!nom.trimmed().isEmpty())
            noms << nom;
    }
    if (noms.isEmpty())
        return reference;
    if (noms.size() == 1)
        return noms.first();
    // The same French words in both languages.
    return QStringLiteral("%1 et %2 autre(s)").arg(noms.first()).arg(noms.size() - 1);
}

} // namespace zelvan
