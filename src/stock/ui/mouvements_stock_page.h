#pragma once

#include "stock/filtres_mouvements_stock.h"
#include "ui/dernier_gagnant.h"
#include "ui/page.h"

#include <QDateTime>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace zelvan {

class Horloge;
class DetailDialog;
class ModelCardListView;
class MouvementStockService;
class MouvementsStockModele;
class SearchField;
class SecurityContextService;
class SelectField;
class StyledLabel;
class ZelvanModuleScaffold;

// The stock journal of the active enterprise and establishment, read only: a counter of
// the movements that pass the filters, a search, the direction, type and period filters
// (all applied by the database), and the cards, loaded a page at a time as the list is
// scrolled. A card opens the movement's detail.
class MouvementsStockPage : public Page {
    Q_OBJECT
public:
    static constexpr int taillePage = 50;

    // `horloge` gives the present time of the periods.
    MouvementsStockPage(MouvementStockService& mouvements, SecurityContextService& securite, Horloge& horloge,
                        QWidget* parent = nullptr);
    ~MouvementsStockPage() override;

    void charger();
    // The next page, when there is one and none is loading.
    void chargerSuite();
    DetailDialog* ouvrirDetail(int ligne);

    FiltresMouvementsStock filtres() const;
    bool chargement() const { return m_chargement; }
    qint64 nombreAffiche() const { return m_total; }

    ModelCardListView* liste() const { return m_liste; }
    MouvementsStockModele* modele() const { return m_modele; }
    SearchField* recherche() const { return m_recherche; }
    SelectField* filtreSens() const { return m_sens; }
    SelectField* filtreType() const { return m_type; }
    SelectField* filtrePeriode() const { return m_periode; }
    StyledLabel* compteur() const { return m_compteur; }
    QToolButton* boutonActualiser() const { return m_actualiser; }
    QToolButton* boutonEffacer() const { return m_effacer; }

protected:
    void retranslate() override;

private:
    void afficher();
    void terminerChargement(bool erreur);
    void majOptions();

    MouvementStockService& m_service;
    SecurityContextService& m_securite;
    Horloge& m_horloge;
    FiltreSensMouvement m_filtreSens = FiltreSensMouvement::Tous;
    FiltreTypeMouvement m_filtreType = FiltreTypeMouvement::Tous;
    PeriodeMouvement m_filtrePeriode = PeriodeMouvement::Tout;
    bool m_chargement = true;
    bool m_erreur = false;
    bool m_journalVide = false;
    qint64 m_total = 0;
    std::optional<CurseurMouvementStock> m_suivant;
    // A reload overtakes the one before it: only the newest filters reach the list.
    DernierGagnant m_lecture;
    bool m_suiteEnCours = false;

    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste;
    MouvementsStockModele* m_modele;
    StyledLabel* m_compteur;
    StyledLabel* m_sousCompteur;
    SearchField* m_recherche;
    QToolButton* m_effacer;
    SelectField* m_sens;
    SelectField* m_type;
    SelectField* m_periode;
    QToolButton* m_actualiser;
};

} // namespace zelvan
