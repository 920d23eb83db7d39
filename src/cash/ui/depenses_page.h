#pragma once

#include "cash/depense.h"
#include "ui/page.h"

#include <QList>
#include <optional>

class QToolButton;

namespace zelvan {

class Card;
class DepenseService;
class DepensesModele;
class Horloge;
class ModelCardListView;
class PermissionAuthorizer;
class SearchField;
class StyledLabel;
class ZelvanButton;
class ZelvanModuleScaffold;

// Every expense of the active establishment, with a search over what was loaded, the total
// and the count of what is listed, and the way to record a new one. An expense is only
// listed: it is never edited.
class DepensesPage : public Page {
    Q_OBJECT
public:
    enum class Etat { Chargement, Erreur, Vide, AucunResultat, Elements };

    DepensesPage(DepenseService& depenses, PermissionAuthorizer& autorisations, Horloge& horloge,
                 QWidget* parent = nullptr);

    void charger();
    void appliquerRecherche();
    void effacerRecherche();
    // Pushes the entry page; the list reloads when it closes with true.
    void ouvrirAjouterDepense();

    Etat etat() const;
    const QList<Depense>& listees() const { return m_listees; }
    SearchField* recherche() const { return m_recherche; }
    StyledLabel* libelleTotal() const { return m_libelleTotal; }
    StyledLabel* total() const { return m_total; }
    StyledLabel* compte() const { return m_compte; }
    ModelCardListView* liste() const { return m_liste; }
    // Null for a user who may not record an expense.
    ZelvanButton* boutonNouvelle() const { return m_nouvelle; }

protected:
    void retranslate() override;

private:
    void afficher();
    bool peutCreer() const;

    DepenseService& m_depenses;
    PermissionAuthorizer& m_autorisations;
    Horloge& m_horloge;
    QList<Depense> m_toutes;
    QList<Depense> m_listees;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    // Only the answer of the latest load is kept.
    int m_generation = 0;

    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_rafraichir;
    ModelCardListView* m_liste;
    DepensesModele* m_modele;
    SearchField* m_recherche;
    QToolButton* m_effacer;
    StyledLabel* m_libelleTotal;
    StyledLabel* m_total;
    StyledLabel* m_compte;
    Card* m_vide;
    StyledLabel* m_videTitre;
    StyledLabel* m_videTexte;
    ZelvanButton* m_videBouton;
    ZelvanButton* m_nouvelle = nullptr;
};

} // namespace zelvan
