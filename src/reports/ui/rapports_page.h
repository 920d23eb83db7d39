#pragma once

#include "reports/rapport.h"
#include "reports/ui/suivi_chargement.h"
#include "ui/dernier_gagnant.h"
#include "ui/page.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

class QLabel;
class QTimer;
class QGridLayout;

namespace zelvan {

class AnalysisCard;
class Card;
class ColonneDefilante;
class EvolutionRapportChart;
class Horloge;
class LinearProgressBar;
class RapportExcelService;
class RapportPdfService;
class RapportService;
class SecurityContextService;
class SelectField;
class StatistiqueKpiCard;
class ZelvanButton;
class ZelvanModuleScaffold;

// The periodic report: a period (and, for "Cette année", a year), the eight figures as cards,
// the sales evolution, the analysis and the two exports. Loads are numbered; only the newest
// is shown, and the report on screen remembers the period, year and bounds it was computed
// for, so that an export always carries the figures' own period. An export asked while a
// load runs waits for it and exports what it brings. A failed load shows its message with
// "Réessayer" in place of the figures.
class RapportsPage : public Page {
    Q_OBJECT
public:
    struct Services {
        RapportService& rapports;
        RapportPdfService& pdf;
        RapportExcelService& excel;
        SecurityContextService& securite;
        Horloge& horloge;
    };
    // The expiry alerts the first card opens, built by the application.
    using OuvrirPeremptions = std::function<QWidget*()>;

    // What one load brought, with what it was asked for.
    struct RapportCharge {
        Rapport rapport;
        QList<PointEvolutionRapport> evolution;
        QString periode;
        int annee = 0;
        PeriodeRapport bornes;
        QString granularite;

        // The key, or for "Cette année" the key, a space and the year.
        QString libelle() const;
    };

    RapportsPage(Services services, OuvrirPeremptions ouvrirPeremptions, QWidget* parent = nullptr);
    ~RapportsPage() override;

    static const QStringList& periodes();
    // "Aujourd’hui" / "Today"… for a key.
    static QString legendePeriode(const QString& cle);
    // "heure" for today, "mois" for the year, "jour" otherwise.
    static QString granularite(const QString& cle);
    // The profit over the revenue in percent, 0 without revenue.
    static double margePourcentage(const Rapport& rapport);

    void chargerAnneesEtRapport();
    void chargerRapport();
    void choisirPeriode(const QString& cle);
    void choisirAnnee(int annee);
    void exporterPdf();
    void exporterExcel();
    void ouvrirPeremptions();

    QString periode() const { return m_periode; }
    int annee() const { return m_annee; }
    QList<int> annees() const { return m_annees; }
    bool chargement() const { return m_chargement; }
    std::optional<QString> erreur() const { return m_erreur; }
    const std::optional<RapportCharge>& rapportCharge() const { return m_charge; }
    bool exportPdfEnCours() const { return m_export[0].enCours; }
    bool exportExcelEnCours() const { return m_export[1].enCours; }

    SelectField* champPeriode() const { return m_champPeriode; }
    SelectField* champAnnee() const { return m_champAnnee; }
    ZelvanButton* boutonPdf() const { return m_export[0].bouton; }
    ZelvanButton* boutonExcel() const { return m_export[1].bouton; }
    ZelvanButton* boutonReessayer() const { return m_reessayer; }
    EvolutionRapportChart* graphique() const { return m_graphique; }
    QList<StatistiqueKpiCard*> cartesResume() const { return m_resume; }
    QList<StatistiqueKpiCard*> cartesStatistiques() const { return m_statistiques; }
    QList<AnalysisCard*> cartesAnalyse() const { return m_analyse; }
    QLabel* texteProgression() const { return m_texteProgression; }
    QLabel* texteErreur() const { return m_texteErreur; }

signals:
    // A load's result or failure was applied (an overtaken one never is).
    void chargementApplique();
    // An export ended; `message` is what the page showed.
    void exportTermine(bool excel, bool reussi, const QString& message);

protected:
    void retranslate() override;

private:
    struct Export {
        ZelvanButton* bouton = nullptr;
        bool enCours = false;
        // Asked during a load: starts once the load is shown.
        bool enAttente = false;
    };
    void exporter(int genre);
    void lancerExport(int genre);
    void finirExport(int genre, std::exception_ptr erreur);
    void afficher();
    void remplir();
    void majBoutons();

    Services m_services;
    OuvrirPeremptions m_ouvrirPeremptions;
    QString m_periode;
    int m_annee = 0;
    QList<int> m_annees;
    std::optional<RapportCharge> m_charge;
    bool m_chargement = false;
    std::optional<QString> m_erreur;
    DernierGagnant m_lectures;
    SuiviChargement m_suivi;
    Export m_export[2];

    ZelvanModuleScaffold* m_cadre;
    ColonneDefilante* m_colonne;
    ZelvanButton* m_peremptions;
    SelectField* m_champPeriode;
    SelectField* m_champAnnee;
    QLabel* m_titreRapport;
    QWidget* m_progression;
    QLabel* m_texteProgression;
    LinearProgressBar* m_barre;
    QWidget* m_echec;
    QLabel* m_texteErreur;
    ZelvanButton* m_reessayer;
    QWidget* m_groupes;
    QLabel* m_titreActivite;
    QLabel* m_titreFinances;
    QList<StatistiqueKpiCard*> m_resume;
    QList<StatistiqueKpiCard*> m_statistiques;
    QWidget* m_exports;
    Card* m_carteEvolution;
    EvolutionRapportChart* m_graphique;
    QWidget* m_sectionAnalyse;
    QLabel* m_titreAnalyse;
    QList<AnalysisCard*> m_analyse;
    QTimer* m_minuterie;
};

} // namespace zelvan
