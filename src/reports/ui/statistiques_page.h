#pragma once

#include "reports/periode_statistiques.h"
#include "reports/statistiques_data.h"
#include "reports/ui/suivi_chargement.h"
#include "ui/page.h"

#include <QDate>
#include <QList>
#include <memory>
#include <optional>

class QGridLayout;
class QTimer;
class QToolButton;

namespace zelvan {

class ColonneDefilante;
class Horloge;
class LinearProgressBar;
class ModeleLignesCalculees;
class ModelCardListView;
class SecurityContextService;
class SelectField;
class StatistiqueKpiCard;
class StatistiqueLineChart;
class StatistiquePieChart;
class StatistiqueSectionCard;
class StatistiquesService;
class ZelvanButton;
class ZelvanModuleScaffold;

// The statistics of one period: ten indicators with their change against the period before,
// the revenue and profit curves, three category donuts, then, as one painted list, the
// best and least sold products, the stock alerts, the best customers and the main suppliers.
// Each load is numbered; only the newest one's result or failure is applied, and a load a
// newer one overtakes stops at its next statement.
class StatistiquesPage : public Page {
    Q_OBJECT
public:
    enum class Classement { quantite, chiffreAffaires, benefice };

    StatistiquesPage(StatistiquesService& service, SecurityContextService& securite, Horloge& horloge,
                     QWidget* parent = nullptr);
    ~StatistiquesPage() override;

    void charger();
    // Another period; `personnalisee` asks for the two days first.
    void choisirPeriode(PeriodeStatistiques periode);
    void choisirDates();
    // The custom range, as the two pickers give it; loads at once.
    void appliquerDates(const QDate& debut, const QDate& fin);
    void setClassement(Classement classement);
    void basculerTousProduits();

    static QString libelleClassement(Classement classement);
    // The best sellers in the order of `classement`, highest first, ties in the query's order.
    static QList<StatistiqueProduit> classer(const QList<StatistiqueProduit>& produits,
                                             Classement classement);

    PeriodeStatistiques periode() const { return m_periode; }
    QDate debut() const { return m_debut; }
    QDate fin() const { return m_fin; }
    bool chargement() const { return m_chargement; }
    std::optional<QString> erreur() const { return m_erreur; }
    const std::optional<StatistiquesData>& donnees() const { return m_donnees; }
    int requete() const { return m_requete; }
    bool tousProduits() const { return m_tousProduits; }
    Classement classement() const { return m_classement; }
    // The step the running load has announced (0 before the first).
    int etapeChargement() const { return m_suivi.numero(); }

    QList<StatistiqueKpiCard*> cartesIndicateurs() const { return m_kpis; }
    StatistiqueLineChart* courbeChiffre() const { return m_courbeCa; }
    StatistiqueLineChart* courbeVentes() const { return m_courbeVentes; }
    QList<StatistiquePieChart*> donuts() const { return m_donuts; }
    ModelCardListView* liste() const { return m_liste; }
    ModeleLignesCalculees* modele() const { return m_modele; }
    LinearProgressBar* barreProgression() const { return m_barre; }
    SelectField* champPeriode() const { return m_champPeriode; }
    // The columns of the indicators' grid for the width they have.
    static int colonnesIndicateurs(int largeur);
    int colonnes() const { return m_colonnes; }

signals:
    // A load's result or failure was applied (an overtaken one never is).
    void chargementApplique();

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // One row of the painted list: a section's heading, an entry of one of its lists, the
    // "show more" row or a section's empty text.
    struct Ligne {
        enum class Genre {
            titre,
            produit,
            voirPlus,
            vide,
            peuVendu,
            enteteRupture,
            rupture,
            enteteFaible,
            faible,
            client,
            fournisseur
        };
        Genre genre;
        int index = 0;
    };
    void afficher();
    void remplirContenu();
    void remplirListe();
    void disposerIndicateurs();

    StatistiquesService& m_service;
    SecurityContextService& m_securite;
    Horloge& m_horloge;
    PeriodeStatistiques m_periode = PeriodeStatistiques::mois;
    QDate m_debut;
    QDate m_fin;
    std::optional<StatistiquesData> m_donnees;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    int m_requete = 0;
    Classement m_classement = Classement::quantite;
    bool m_tousProduits = false;
    SuiviChargement m_suivi;
    int m_colonnes = 0;
    QList<Ligne> m_lignes;
    QList<StatistiqueProduit> m_classes;

    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_actualiser = nullptr;
    ColonneDefilante* m_colonne;
    ModelCardListView* m_liste;
    ModeleLignesCalculees* m_modele;
    SelectField* m_champPeriode;
    ZelvanButton* m_dates;
    LinearProgressBar* m_barre;
    QWidget* m_contenu;
    QGridLayout* m_grille;
    QList<StatistiqueKpiCard*> m_kpis;
    StatistiqueSectionCard* m_sectionCa;
    StatistiqueSectionCard* m_sectionVentes;
    QList<StatistiqueSectionCard*> m_sectionsDonuts;
    StatistiqueLineChart* m_courbeCa;
    StatistiqueLineChart* m_courbeVentes;
    QList<StatistiquePieChart*> m_donuts;
    SelectField* m_champClassement;
};

} // namespace zelvan
