#pragma once

#include "catalogue/ligne_etiquette_produit.h"
#include "catalogue/ui/services_pages_etiquettes.h"
#include "ui/page.h"

namespace zelvan {

class EtiquettesProduitsModele;
class ModelCardListView;
class SearchField;
class ZelvanButton;
class ZelvanModuleScaffold;

// The products to label and how many of each: the active products of the establishment,
// searched by name, code or category, then the configuration of the run. A failed read
// offers "Réessayer".
class EtiquettesProduitsPage : public Page {
    Q_OBJECT
public:
    explicit EtiquettesProduitsPage(ServicesPagesEtiquettes services, QWidget* parent = nullptr);

    void charger();
    void continuer();

    // The configuration every run chosen here starts from.
    static ConfigurationEtiquetteProduit configurationDepart();

    bool chargement() const { return m_chargement; }
    bool enCours() const { return m_enCours; }
    EtiquettesProduitsModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    SearchField* recherche() const { return m_recherche; }
    ZelvanButton* boutonContinuer() const { return m_continuer; }

protected:
    void retranslate() override;

private:
    void afficherListe();
    void majBouton();

    ServicesPagesEtiquettes m_services;
    bool m_chargement = true;
    bool m_echec = false;
    bool m_enCours = false;
    QString m_erreur;
    ZelvanModuleScaffold* m_cadre;
    SearchField* m_recherche;
    ModelCardListView* m_liste;
    EtiquettesProduitsModele* m_modele;
    ZelvanButton* m_continuer;
};

} // namespace zelvan
