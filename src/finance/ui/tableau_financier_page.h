#pragma once

#include "finance/comparaison_financiere.h"
#include "finance/periode_financiere.h"
#include "finance/serie_financiere.h"
#include "ui/dernier_gagnant.h"
#include "ui/page.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QChartView;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace zelvan {

class AppSettingsService;
class FilterChips;
class SecurityContextService;
class TableauFinancierExcelService;
class TableauFinancierPdfService;
class TableauFinancierService;
class ZelvanModuleScaffold;

// The financial dashboard: a period picked by its chips (or a custom range), its figures
// beside the previous range's, the series of its intervals drawn as lines, the two periods
// as bars, the current positions that open their pages, the profit breakdown, and the two
// exports. Behind the dashboard's three rights. Every read runs on the database worker and
// the newest load, of the page or of the chart alone, is the one shown; the exports carry the
// figures on screen with the period they were loaded for.
class TableauFinancierPage : public Page {
    Q_OBJECT
public:
    struct Services {
        TableauFinancierService& tableau;
        TableauFinancierExcelService& excel;
        TableauFinancierPdfService& pdf;
        AppSettingsService& reglages;
        SecurityContextService& securite;
    };
    // A page a card opens, under the rights that page asks (all of them); absent: the card
    // opens nothing.
    struct Ouverture {
        QStringList permissions;
        std::function<QWidget*()> ouvrir;
    };
    struct Ouvertures {
        Ouverture caisse;
        Ouverture creances;
        Ouverture dettes;
        Ouverture valorisationStock;
    };

    TableauFinancierPage(Services services, Ouvertures ouvertures, const QDate& aujourdhui,
                         QWidget* parent = nullptr);
    ~TableauFinancierPage() override;

    // The page load of the selected range; ignored while one runs.
    void charger();
    // The period change of a chip; a custom one asks for its range first.
    void selectionnerPeriode(PeriodeFinanciere periode);
    // The custom range, as the date-range dialog gives it.
    void appliquerPlage(const PlageJours& plage);
    // The series alone again (the chart's retry); ignored while a series load runs.
    void rechargerGraphique();
    // A series read for `plage` takes the chart's place (what the chart's reload delivers).
    void appliquerSerie(const SerieFinanciereResultat& serie, const PlageJours& plage);
    void basculerSerie(SerieGraphique serie);
    void exporterExcel();
    void exporterPdf();
    // The day the chips count from (the page's clock).
    void setAujourdhui(const QDate& jour) { m_aujourdhui = jour; }

    PeriodeFinanciere periode() const { return m_periode; }
    PlageJours plage() const { return m_plage; }
    bool chargement() const { return m_chargement; }
    bool chargementGraphiques() const { return m_chargementGraphiques; }
    bool exportExcelEnCours() const { return m_exportExcel; }
    bool exportPdfEnCours() const { return m_exportPdf; }
    const std::optional<ComparaisonFinanciere>& comparaison() const { return m_comparaison; }
    const std::optional<SerieFinanciereResultat>& serie() const { return m_serie; }
    // The range the series on screen was read for.
    std::optional<PlageJours> plageSerie() const { return m_plageSerie; }
    std::optional<QString> erreur() const { return m_erreur; }
    std::optional<QString> erreurGraphiques() const { return m_erreurGraphiques; }
    QString devise() const { return m_devise; }
    const SelectionSeries& selection() const { return m_selection; }
    // The label both exports carry: the loaded period's chip and days.
    QString libelleExport() const;
    // How many page loads delivered their figures.
    int chargementsTermines() const { return m_chargementsTermines; }
    QChartView* graphiqueEvolution() const;
    QChartView* graphiqueComparaison() const;

    // The amounts and percentages of the cards: "1 234 568 FCFA", "23,5 %".
    static QString montant(double valeur, const QString& devise);
    static QString pourcentage(double valeur);
    // "▲ +12,5 %", "▼ -3 %", "▬ 0 %".
    static QString texteBadge(const VariationFinanciere& variation);
    // The three-line summary in the active language.
    static QString resumeLocalise(const ComparaisonFinanciere& comparaison, bool francais);

protected:
    void retranslate() override;

private:
    struct Chargement;
    struct Evolution;
    void demarrer();
    void appliquerChargement(const Chargement& c, const PlageJours& plage, PeriodeFinanciere periode);
    void reconstruire();
    void majActions();
    QWidget* construireContenu(const ComparaisonFinanciere& c);
    QWidget* construireErreur();
    QWidget* construireGraphiques(const ComparaisonFinanciere& c);
    QWidget* carteEvolution();
    QWidget* carteComparaison(const ComparaisonFinanciere& c);
    QChartView* dessinerEvolution(const SerieFinanciereResultat& serie);
    QChartView* dessinerComparaison(const ComparaisonFinanciere& c);
    void redessinerEvolution();
    QString montrerSeries(Evolution& evolution);
    void exporter(bool excel);
    // The export's message, and its button free again.
    void finirExport(bool excel, std::exception_ptr erreur);
    void ouvrir(const Ouverture& ouverture);
    bool peutOuvrir(const Ouverture& ouverture) const;

    Services m_services;
    Ouvertures m_ouvertures;
    QDate m_aujourdhui;
    PeriodeFinanciere m_periode = PeriodeFinanciere::mois;
    PlageJours m_plage;
    // What is on screen: the comparison and the period it was loaded for, its series and the
    // days of that series.
    std::optional<ComparaisonFinanciere> m_comparaison;
    PeriodeFinanciere m_periodeChargee = PeriodeFinanciere::mois;
    PlageJours m_plageChargee;
    std::optional<SerieFinanciereResultat> m_serie;
    quint64 m_versionSerie = 0;
    std::optional<PlageJours> m_plageSerie;
    std::optional<QString> m_erreurGraphiques;
    QString m_devise = QStringLiteral("FCFA");
    std::optional<QString> m_erreur;
    bool m_chargement = false;
    bool m_chargementGraphiques = false;
    bool m_exportExcel = false;
    bool m_exportPdf = false;
    bool m_demarre = false;
    int m_chargementsTermines = 0;
    SelectionSeries m_selection;
    // One reader for the page and the chart: the newest of either writes the series.
    DernierGagnant m_lectures;

    ZelvanModuleScaffold* m_cadre = nullptr;
    QToolButton* m_boutonExcel = nullptr;
    QToolButton* m_boutonPdf = nullptr;
    QToolButton* m_boutonActualiser = nullptr;
    QTimer* m_anneau = nullptr;
    int m_angle = 0;
    FilterChips* m_chips = nullptr;
    QLabel* m_texteIntervalle = nullptr;
    QVBoxLayout* m_zone = nullptr;
    QPointer<QWidget> m_contenu;
    QPointer<QVBoxLayout> m_zoneEvolution;
    QPointer<QWidget> m_corpsEvolution;
    QPointer<QChartView> m_vueEvolution;
    std::shared_ptr<Evolution> m_evolution;
    QPointer<QChartView> m_vueComparaison;
};

} // namespace zelvan
