#pragma once

#include "catalogue/analyse_valorisation_stock.h"
#include "ui/page.h"

#include <QList>
#include <QStringList>
#include <optional>

class QGridLayout;
class QToolButton;
class QVBoxLayout;

namespace zelvan {

class AppSettingsService;
class Card;
class ColonneDefilante;
class LinearProgressBar;
class ModeleLignesCalculees;
class ModelCardListView;
class ProduitService;
class SearchField;
class SecurityContextService;
class SelectField;
class StyledLabel;
class ZelvanButton;
class ZelvanModuleScaffold;

// What the stock on hand is worth at purchase price: the total, the value of each
// category, then the products, the ten most valued at first, or the whole list with a
// search, a category filter and four sorts. The filtered and sorted list is computed once
// per change of search, category or sort, never on a redraw.
class ValorisationStockPage : public Page {
    Q_OBJECT
public:
    enum class Tri { valeurDecroissante, valeurCroissante, nom, stockDecroissant };

    ValorisationStockPage(ProduitService& produits, AppSettingsService& reglages,
                          SecurityContextService& securite, QWidget* parent = nullptr);

    void charger();
    void setRecherche(const QString& texte);
    // Nothing: every category.
    void setCategorie(const std::optional<QString>& categorie);
    void setTri(Tri tri);
    void basculerProduits();

    static QString libelleTri(Tri tri);
    // Rounded to the unit, a half away from zero, grouped by three with spaces, then the code.
    static QString montant(double valeur, const QString& devise);
    // A whole count grouped by three.
    static QString unites(double quantite);
    // The products of the expanded list: the category kept exactly, the search (trimmed,
    // case and accents folded) found in the name or the category, then the sort.
    static QList<ValorisationProduit> filtrer(const QList<ValorisationProduit>& produits,
                                              const QString& recherche,
                                              const std::optional<QString>& categorie, Tri tri);

    bool chargement() const { return m_chargement; }
    std::optional<QString> erreur() const { return m_erreur; }
    const std::optional<AnalyseValorisationStock>& analyse() const { return m_analyse; }
    QString devise() const { return m_devise; }
    bool tousProduits() const { return m_tous; }
    std::optional<QString> categorie() const { return m_categorie; }
    Tri tri() const { return m_tri; }
    // The product rows shown now, in order.
    QList<ValorisationProduit> produitsAffiches() const;
    // How many times the expanded list was filtered and sorted since the page opened.
    int calculsFiltre() const { return m_calculs; }
    ModelCardListView* liste() const { return m_liste; }
    ModeleLignesCalculees* modele() const { return m_modele; }
    SearchField* recherche() const { return m_recherche; }
    SelectField* champCategorie() const { return m_champCategorie; }
    SelectField* champTri() const { return m_champTri; }
    ZelvanButton* boutonProduits() const { return m_boutonProduits; }
    QStringList textesSynthese() const;
    QList<Card*> cartesCategories() const { return m_cartesCategories; }

protected:
    void retranslate() override;

private:
    void afficher();
    void remplirCategories();
    void recalculerSiBesoin();
    void remplirModele();

    ProduitService& m_produits;
    AppSettingsService& m_reglages;
    SecurityContextService& m_securite;
    std::optional<AnalyseValorisationStock> m_analyse;
    QString m_devise = QStringLiteral("FCFA");
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    bool m_tous = false;
    QString m_texteRecherche;
    std::optional<QString> m_categorie;
    Tri m_tri = Tri::valeurDecroissante;
    int m_generation = 0;
    int m_calculs = 0;
    // What the expanded list was computed for: the load, the folded search, the category, the sort.
    struct Cle {
        int generation = -1;
        QString recherche;
        std::optional<QString> categorie;
        Tri tri = Tri::valeurDecroissante;
        bool operator==(const Cle&) const = default;
    };
    Cle m_cle;
    // What the list's rows were last built from: the load, the filtering, the expansion, the language.
    struct CleModele {
        int generation = -1;
        int calculs = -1;
        bool tous = false;
        bool francais = true;
        bool operator==(const CleModele&) const = default;
    };
    CleModele m_cleModele;
    QList<ValorisationProduit> m_filtres;
    // The folded name and category of every product of the analysis, in its order, as one text
    // (each field closed by a separator no search holds) with where each product's part starts:
    // a keystroke scans that one text, instead of two strings per product spread over the heap.
    QString m_textePlie;
    QList<qsizetype> m_debutsPlies;

    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_actualiser = nullptr;
    ColonneDefilante* m_colonne;
    ModelCardListView* m_liste;
    ModeleLignesCalculees* m_modele;
    LinearProgressBar* m_barre;
    QWidget* m_contenu;
    Card* m_synthese;
    QList<StyledLabel*> m_textesSynthese;
    StyledLabel* m_titreCategories;
    QWidget* m_categories;
    QVBoxLayout* m_colonneCategories;
    QList<Card*> m_cartesCategories;
    StyledLabel* m_titreProduits;
    ZelvanButton* m_boutonProduits;
    QWidget* m_filtresWidget;
    SearchField* m_recherche;
    SelectField* m_champCategorie;
    SelectField* m_champTri;
    StyledLabel* m_aucunFiltre;
};

} // namespace zelvan
