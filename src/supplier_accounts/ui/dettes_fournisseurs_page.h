#pragma once

#include "supplier_accounts/ui/affichage_fournisseurs.h"
#include "supplier_accounts/ui/dettes_fournisseurs_modele.h"
#include "ui/page.h"

#include <optional>

class QToolButton;

namespace zelvan {

class FilterChips;
class ModelCardListView;
class SearchField;
class SummaryTile;
class ZelvanModuleScaffold;

// The supplier debts of the signed-in user's enterprise and establishment: three totals over
// every loaded debt, a search over the supplier and the references, five status chips, and
// one card per debt, whose pay action opens the settlement entry. Each load first marks the
// overdue debts; the search and the chips only filter what was loaded.
class DettesFournisseursPage : public Page {
    Q_OBJECT
public:
    explicit DettesFournisseursPage(ServicesPagesFournisseurs services, QWidget* parent = nullptr);

    void charger();
    void choisirFiltre(FiltreDette filtre);
    void ouvrirDetail(int ligne);
    void payer(const DetteFournisseur& dette);

    bool chargement() const { return m_chargement; }
    const std::optional<QString>& erreur() const { return m_erreur; }
    const RechercheDettes& donnees() const { return m_donnees; }
    DettesFournisseursModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    SearchField* recherche() const { return m_recherche; }
    FilterChips* filtres() const { return m_filtres; }
    SummaryTile* carteInitial() const { return m_initial; }
    SummaryTile* cartePaye() const { return m_paye; }
    SummaryTile* carteReste() const { return m_reste; }
    QToolButton* boutonActualiser() const { return m_actualiser; }
    int chargementsTermines() const { return m_chargementsTermines; }

protected:
    void retranslate() override;

private:
    void appliquerFiltre();
    void afficher();

    ServicesPagesFournisseurs m_services;
    RechercheDettes m_donnees;
    RechercheDettes::Totaux m_totaux;
    FiltreDette m_filtre = FiltreDette::toutes;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    int m_chargementsTermines = 0;

    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_actualiser;
    ModelCardListView* m_liste;
    DettesFournisseursModele* m_modele;
    SummaryTile* m_initial;
    SummaryTile* m_paye;
    SummaryTile* m_reste;
    SearchField* m_recherche;
    FilterChips* m_filtres;
};

} // namespace zelvan
