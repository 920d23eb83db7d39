#pragma once

#include "catalogue/ui/ajouter_produit_page.h"
#include "catalogue/ui/produits_liste_modele.h"
#include "ui/page.h"

#include <optional>

namespace zelvan {

class ChargeurVignettes;
class FilterChips;
class ModelCardListView;
class SearchField;
class ZelvanModuleScaffold;

// The products of the active enterprise and establishment: a search by name or own code,
// four segments (active, inactive, all, low stock), one painted row per product with its
// thumbnail, edit and delete buttons under their codes, and the floating button that
// creates a product. The whole page needs "produits.voir".
class ProduitsPage : public Page {
    Q_OBJECT
public:
    explicit ProduitsPage(ServicesFormulaireProduit services, QWidget* parent = nullptr);
    ~ProduitsPage() override;

    void chargerProduits();
    void appliquerFiltres();
    void supprimerProduit(const Produit& produit);
    // The label button: asks a number of labels, then opens the label selection.
    void imprimerEtiquettes(const Produit& produit);
    // The typed number of labels: a whole number from 1 to 10 000, else the message and nothing.
    void poursuivreEtiquettes(const Produit& produit, const QString& quantite);
    // Opens the form on `produit`, or empty for a creation.
    AjouterProduitPage* ouvrirFormulaire(const std::optional<Produit>& produit);
    // The product's statistics, when offered and allowed; null otherwise.
    QWidget* ouvrirStatistiques(const Produit& produit);

    FiltreProduit filtre() const { return m_filtre; }
    void setFiltre(FiltreProduit filtre);
    bool erreurChargement() const { return m_erreur; }

    ProduitsListeModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    SearchField* recherche() const { return m_recherche; }
    FilterChips* segments() const { return m_segments; }
    QWidget* boutonAjouter() const { return m_ajouter; }
    ChargeurVignettes* vignettes() const { return m_vignettes; }

protected:
    void retranslate() override;

private:
    void afficher();
    void majDroits();

    ServicesFormulaireProduit m_services;
    FiltreProduit m_filtre = FiltreProduit::actifs;
    bool m_chargement = true;
    bool m_erreur = false;
    QString m_raisonErreur;

    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste;
    ProduitsListeModele* m_modele;
    ChargeurVignettes* m_vignettes;
    SearchField* m_recherche;
    FilterChips* m_segments;
    QWidget* m_ajouter = nullptr;
};

} // namespace zelvan
