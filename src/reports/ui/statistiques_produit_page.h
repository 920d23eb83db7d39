/*
 * Holds the state and the widgets of a page that shows one product's figures between two dates.
 * The chosen period and its bounds sit beside the last data, the loading flag and the error text,
 * and the inline accessors hand these out without changing them. A load reports its steps and
 * learns of its cancellation through m_suivi, whose copies share one set of counters, so the page
 * and the work see the same progress.
 */
#pragma once

#include "catalogue/produit.h"
#include "platform/images_produits.h"
#include "reports/periode_statistiques.h"
#include "reports/statistiques_produit_data.h"
#include "reports/ui/suivi_chargement.h"
#include "ui/page.h"

#include <QDate>
#include <optional>

class QLabel;
class QToolButton;
class QGridLayout;

namespace zelvan {

// Declared only, because the header uses these types through pointers and references; code that
// calls into a widget returned by an accessor must include that widget's own header.
class Card;
class ColonneDefilante;
class Horloge;
class LinearProgressBar;
class ModeleLignesCalculees;
class ModelCardListView;
class SecurityContextService;
class SelectField;
class StatistiqueKpiCard;
class StatistiquesService;
class StyledLabel;
class ZelvanButton;
class ZelvanModuleScaffold;

// One product's activity over a period: its header and information from the product
// handed over, eight indicators, the activity figures and the history of its sale and
// purchase lines (a cancelled sale marked). Only the newest load is ever shown; it only reads.
class StatistiquesProduitPage : public Page {
    Q_OBJECT
public:
    StatistiquesProduitPage(StatistiquesService& service, SecurityContextService& securite, Horloge& horloge,
                            ImagesProduits images, Produit produit, QWidget* parent = nullptr);
    ~StatistiquesProduitPage() override;

    void charger();
    void choisirPeriode(PeriodeStatistiques periode);
    void choisirDates();
    void appliquerDates(const QDate& debut, const QDate& fin);

    // The stock with a decimal point and at least one decimal (12.0, 3.5).
    static QString texteStock(double stock);

    const Produit& produit() const { return m_produit; }
    PeriodeStatistiques periode() const { return m_periode; }
    QDate debut() const { return m_debut; }
    QDate fin() const { return m_fin; }
    bool chargement() const { return m_chargement; }
    std::optional<QString> erreur() const { return m_erreur; }
    // Returned by reference to avoid copying the whole result: the reference lives no longer than
    // the page, and its content changes when m_donnees does.
    const std::optional<StatistiquesProduitData>& donnees() const { return m_donnees; }
    QList<StatistiqueKpiCard*> indicateurs() const { return m_kpis; }
    // The activity's rows, "label: value".
    QStringList texteActivite() const;
    ModelCardListView* liste() const { return m_liste; }
    ModeleLignesCalculees* modele() const { return m_modele; }
    QLabel* image() const { return m_image; }
    bool imageChargee() const { return m_imageChargee; }
    SelectField* champPeriode() const { return m_champPeriode; }

signals:
    void chargementApplique();

protected:
    void retranslate() override;

private:
    void afficher();
    void remplir();

    // Held by reference, so the services and the clock must outlive the page; the product and its
    // images are members by value.
    StatistiquesService& m_service;
    SecurityContextService& m_securite;
    Horloge& m_horloge;
    ImagesProduits m_images;
    Produit m_produit;
    PeriodeStatistiques m_periode = PeriodeStatistiques::mois;
    QDate m_debut;
    QDate m_fin;
    std::optional<StatistiquesProduitData> m_donnees;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    int m_requete = 0;
    // A cancelled tracker cannot be rearmed, as annuler() has no opposite: a new load needs a
    // fresh SuiviChargement, not a copy of this one.
    SuiviChargement m_suivi;
    bool m_imageChargee = false;

    // The constructor must assign the pointers below that have no initializer before they are
    // read; m_actualiser starts null and can be tested.
    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_actualiser = nullptr;
    ColonneDefilante* m_colonne;
    ModelCardListView* m_liste;
    ModeleLignesCalculees* m_modele;
    QLabel* m_image;
    StyledLabel* m_nom;
    StyledLabel* m_categorie;
    StyledLabel* m_valeurActuelle;
    StyledLabel* m_minMax;
    QLabel* m_badge;
    StyledLabel* m_code;
    QList<QPair<StyledLabel*, StyledLabel*>> m_infos;
    SelectField* m_champPeriode;
    ZelvanButton* m_dates;
    LinearProgressBar* m_barre;
    QWidget* m_contenu;
    QList<StatistiqueKpiCard*> m_kpis;
    Card* m_activite;
    StyledLabel* m_titreActivite;
    QList<QPair<StyledLabel*, StyledLabel*>> m_lignesActivite;
};

} // namespace zelvan
