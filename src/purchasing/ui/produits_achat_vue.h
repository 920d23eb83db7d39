#pragma once

#include "catalogue/produit.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace zelvan {

class ModelCardListView;
class ProduitsAchatModele;
class SearchField;
class ZelvanButton;

// The product column of the purchase page: the search with its camera button, "Nouveau
// produit", and the list, or what its emptiness means (no product yet, none matching, or a
// failed load with the way to try again). It tells the page each gesture; the page reads.
class ProduitsAchatVue : public QWidget {
    Q_OBJECT
public:
    explicit ProduitsAchatVue(QWidget* parent = nullptr);

    // The products read, or none with the failure's sentence; the search's filter applies.
    void setProduits(const QList<Produit>& produits, const QString& echec = {});
    void afficherChargement();
    void filtrer(const QString& texte);
    void setModifiable(bool modifiable);
    void retranslate();

    SearchField* recherche() const { return m_recherche; }
    ModelCardListView* liste() const { return m_liste; }
    ProduitsAchatModele* modele() const { return m_modele; }

signals:
    void produitChoisi(const Produit& produit);
    void scanDemande();
    void nouveauProduitDemande();
    void reessayer();

private:
    void afficherListe();

    SearchField* m_recherche;
    QToolButton* m_camera;
    ZelvanButton* m_nouveauProduit;
    QLabel* m_titre;
    ModelCardListView* m_liste;
    ProduitsAchatModele* m_modele;
    bool m_chargement = true;
    QString m_echec;
};

} // namespace zelvan
