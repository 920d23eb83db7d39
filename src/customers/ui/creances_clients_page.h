#pragma once

#include "customers/recherche_creances.h"
#include "customers/ui/creances_modele.h"
#include "ui/page.h"

#include <QPointer>
#include <optional>

class QGridLayout;
class QToolButton;

namespace zelvan {

class ClientService;
class CreanceClientService;
class DialogueEcheanceCreance;
class EnterpriseContextService;
class FilterChips;
class ModelCardListView;
class SearchField;
class SecurityContextService;
class SummaryTile;
class ZelvanModuleScaffold;

// The receivables of the active enterprise and establishment: three figures, a search over
// the customer's name and the reference, five status chips, and one card per receivable,
// whose actions record a payment, change the due date or cancel it, each under its right.
// Each load first marks the overdue receivables; the search and the chips filter what was
// loaded, without a query.
class CreancesClientsPage : public Page {
    Q_OBJECT
public:
    CreancesClientsPage(CreanceClientService& creances, ClientService& clients,
                        EnterpriseContextService& contexte, SecurityContextService& securite,
                        QWidget* parent = nullptr);

    void charger();
    void choisirFiltre(FiltreCreance filtre);
    void declencher(int ligne, const QString& action);
    void ouvrirDetail(int ligne);
    void payer(const CreanceClient& creance);
    // Opens the due-date dialog; its answer saves on the worker.
    DialogueEcheanceCreance* modifierEcheance(const CreanceClient& creance);
    void annuler(const CreanceClient& creance);

    bool chargement() const { return m_chargement; }
    const std::optional<QString>& erreur() const { return m_erreur; }
    const RechercheCreances& donnees() const { return m_donnees; }
    const ResumeCreances& resume() const { return m_resume; }
    CreancesModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    SearchField* recherche() const { return m_recherche; }
    FilterChips* filtres() const { return m_filtres; }
    SummaryTile* carteOuvertes() const { return m_ouvertes; }
    SummaryTile* carteReste() const { return m_reste; }
    SummaryTile* carteEchu() const { return m_echu; }
    QToolButton* boutonActualiser() const { return m_actualiser; }
    // The most recent count of loads that came back (tests wait on it).
    int chargementsTermines() const { return m_chargementsTermines; }

protected:
    void retranslate() override;
    bool eventFilter(QObject* objet, QEvent* event) override;

private:
    void appliquerFiltre();
    void afficher();
    void disposerCartes();

    CreanceClientService& m_creances;
    ClientService& m_clients;
    EnterpriseContextService& m_contexte;
    SecurityContextService& m_securite;
    RechercheCreances m_donnees;
    ResumeCreances m_resume;
    FiltreCreance m_filtre = FiltreCreance::toutes;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    int m_chargementsTermines = 0;

    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_actualiser;
    ModelCardListView* m_liste;
    CreancesModele* m_modele;
    QWidget* m_cartes;
    QGridLayout* m_grilleCartes;
    SummaryTile* m_ouvertes;
    SummaryTile* m_reste;
    SummaryTile* m_echu;
    SearchField* m_recherche;
    FilterChips* m_filtres;
    std::optional<bool> m_cartesEtroites;
};

} // namespace zelvan
