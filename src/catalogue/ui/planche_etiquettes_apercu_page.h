#pragma once

#include "catalogue/configuration_etiquette_produit.h"
#include "catalogue/ligne_etiquette_produit.h"
#include "catalogue/planche_etiquettes_apercu.h"
#include "catalogue/ui/services_pages_etiquettes.h"
#include "ui/page.h"

#include <QList>
#include <QMap>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zelvan {

class ZelvanButton;
class ZelvanModuleScaffold;

// One cell of the drawn sheet: already used, a label (its line) or empty.
struct CasePlanche {
    enum class Genre { consommee, etiquette, vide };
    Genre genre = Genre::vide;
    EtiquetteAImprimer etiquette;
};

// The A4 page drawn cell by cell, shaped like the label.
class GrillePlancheEtiquettes : public QWidget {
    Q_OBJECT
public:
    GrillePlancheEtiquettes(const PlancheEtiquettesApercu& plan, bool afficherPrix,
                            QWidget* parent = nullptr);
    void setPage(int page);
    int page() const { return m_page; }
    // The cells of the page shown, in reading order.
    QList<CasePlanche> cases() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int largeur) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const PlancheEtiquettesApercu& m_plan;
    bool m_afficherPrix;
    int m_page = 0;
};

// The start of the thermal roll: the first 20 labels, one under the other.
class RouleauEtiquettes : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximum = 20;
    RouleauEtiquettes(const PlancheEtiquettesApercu& plan, bool afficherPrix, QWidget* parent = nullptr);
    int nombreDessine() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int largeurBande() const;
    const PlancheEtiquettesApercu& m_plan;
    bool m_afficherPrix;
};

// The checkpoint between the label configuration and any output: the sheet plan computed
// once, its summary with every error and warning, the A4 pages or the start of the roll,
// and the outputs, all refused while the plan is not valid and one at a time.
class PlancheEtiquettesApercuPage : public Page {
    Q_OBJECT
public:
    static constexpr int largeurCoteACote = 850;

    PlancheEtiquettesApercuPage(ServicesPagesEtiquettes services, QList<LigneEtiquetteProduit> lignes,
                                ConfigurationEtiquetteProduit configuration, QWidget* parent = nullptr);

    const PlancheEtiquettesApercu& apercu() const { return m_apercu; }
    bool occupe() const { return m_occupe; }
    bool coteACote() const { return m_coteACote; }
    // The bold value of a summary row, by its French label ("Vides avant").
    QString valeurResume(const QString& libelleFrancais) const;
    QStringList erreursAffichees() const;
    QStringList avertissementsAffiches() const;
    GrillePlancheEtiquettes* grille() const { return m_grille; }
    RouleauEtiquettes* rouleau() const { return m_rouleau; }
    QLabel* pagination() const { return m_pagination; }
    QToolButton* pagePrecedente() const { return m_precedente; }
    QToolButton* pageSuivante() const { return m_suivante; }
    ZelvanButton* boutonModifier() const { return m_modifier; }
    ZelvanButton* boutonApercuPdf() const { return m_apercuPdf; }
    ZelvanButton* boutonPartager() const { return m_partager; }
    ZelvanButton* boutonImprimerPdf() const { return m_imprimerPdf; }
    // Absent (null) on A4.
    ZelvanButton* boutonThermique() const { return m_thermique; }

    void changerPage(int delta);
    void ouvrirApercuPdf();
    void partager();
    void imprimerPdf();
    void imprimerThermique();

    // French on every language, as the summary shows it.
    static QString libelleSupport(const QString& format);
    // The first 14 characters and "…" for a longer code.
    static QString codeCourt(const QString& code);

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* construireResume();
    QWidget* construireDessin();
    void info(QVBoxLayout* carte, const QString& fr, const QString& en, const QString& valeur);
    QVBoxLayout* carte(QVBoxLayout* colonne, const QString& titre);
    void alerte(QVBoxLayout* colonne, const QString& texte, bool erreur);
    void disposer(bool coteACote);
    // The outputs on one row when their whole texts fit in `largeur`, else on two.
    void disposerBoutons(int largeur);
    void majBoutons();
    void majPagination();
    bool peutSortir() const;
    // Sets busy, runs the output, shows its failure, clears busy while the page is shown.
    void lancerSortie(std::function<void(std::function<void()> fin)> sortie);

    ServicesPagesEtiquettes m_services;
    QList<LigneEtiquetteProduit> m_lignes;
    ConfigurationEtiquetteProduit m_configuration;
    PlancheEtiquettesApercu m_apercu;
    bool m_occupe = false;
    bool m_coteACote = false;
    bool m_dispose = false;
    ZelvanModuleScaffold* m_cadre;
    QWidget* m_corps;
    QHBoxLayout* m_disposition;
    QWidget* m_resume = nullptr;
    QWidget* m_dessin = nullptr;
    QMap<QString, QLabel*> m_valeurs;
    QList<QLabel*> m_libelles;
    QList<QPair<QString, QString>> m_textesLibelles;
    QStringList m_erreurs;
    QStringList m_avertissements;
    GrillePlancheEtiquettes* m_grille = nullptr;
    RouleauEtiquettes* m_rouleau = nullptr;
    QLabel* m_pagination = nullptr;
    QLabel* m_incompatible = nullptr;
    QLabel* m_compteRouleau = nullptr;
    QToolButton* m_precedente = nullptr;
    QToolButton* m_suivante = nullptr;
    ZelvanButton* m_modifier;
    ZelvanButton* m_apercuPdf;
    ZelvanButton* m_partager;
    ZelvanButton* m_imprimerPdf;
    ZelvanButton* m_thermique = nullptr;
    QGridLayout* m_rangeesBoutons = nullptr;
    int m_colonnesBoutons = 0;
};

} // namespace zelvan
