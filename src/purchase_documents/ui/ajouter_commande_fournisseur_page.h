#pragma once

#include "catalogue/produit.h"
#include "purchase_documents/assistant_zelvan_preparation_reapprovisionnement.h"
#include "purchase_documents/commande_fournisseur.h"
#include "purchase_documents/lignes_documents_achat.h"
#include "purchase_documents/ui/affichage_documents_achat.h"
#include "purchasing/fournisseur.h"
#include "ui/page.h"

#include <QDate>
#include <QList>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace zelvan {

class ChampDate;
class ChampMultiligne;
class EnregistrementFormulaire;
class PrimaryButton;
class SelectField;
class SqueletteDetail;
class StyledLabel;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;

// The purchase-order form: a new draft (empty, or filled from a restocking proposal) or
// the edit of one. Closes with true once saved.
class AjouterCommandeFournisseurPage : public Page {
    Q_OBJECT
public:
    // One line of the form.
    using Ligne = LigneCommandeSaisie;

    AjouterCommandeFournisseurPage(
        ServicesPagesDocumentsAchat services, std::optional<qint64> commandeId = {},
        std::optional<AssistantZelvanPreparationReapprovisionnement> proposition = {},
        QWidget* parent = nullptr);
    ~AjouterCommandeFournisseurPage() override;

    void charger();
    // Adds the entry of the line fields; refuses an incomplete or inconsistent one.
    void ajouter();
    void enregistrer();
    void choisirProduit(qint64 produitId);
    void ouvrirChoixProduit();
    void retirer(int index);

    bool chargement() const { return m_chargement; }
    const QList<Ligne>& lignes() const { return m_lignes.lignes(); }
    std::optional<qint64> fournisseurChoisi() const;
    std::optional<qint64> produitChoisi() const { return m_produitId; }
    SelectField* fournisseur() const { return m_fournisseur; }
    ChampDate* livraison() const { return m_livraison; }
    ZelvanButton* boutonProduit() const { return m_produit; }
    TextField* champQuantite() const { return m_quantite; }
    TextField* champPrix() const { return m_prix; }
    TextField* champRemise() const { return m_remise; }
    TextField* champRemiseGlobale() const { return m_remiseGlobale; }
    ChampMultiligne* champObservations() const { return m_observations; }
    ZelvanButton* boutonAjouter() const { return m_ajouter; }
    PrimaryButton* boutonEnregistrer() const { return m_enregistrer; }
    QWidget* zoneLignes() const { return m_zoneLignes; }

    static QString messageEntreeInvalide() {
        return QStringLiteral("Produit, quantité, prix ou remise invalide.");
    }

protected:
    void retranslate() override;

private:
    struct Chargement;
    void appliquer(const Chargement& chargement);
    void afficherLignes();
    void majEtat();

    ServicesPagesDocumentsAchat m_services;
    std::optional<qint64> m_commandeId;
    std::optional<AssistantZelvanPreparationReapprovisionnement> m_proposition;
    bool m_prixVisibles = false;
    QList<Fournisseur> m_fournisseurs;
    QList<Produit> m_produits;
    LignesCommandeFournisseur m_lignes;
    std::optional<qint64> m_produitId;
    std::optional<qint64> m_fournisseurEdite;
    bool m_chargement = true;
    std::optional<QString> m_erreur;

    ZelvanModuleScaffold* m_cadre;
    SqueletteDetail* m_squelette;
    QWidget* m_formulaire;
    SelectField* m_fournisseur;
    ChampDate* m_livraison;
    ZelvanButton* m_produit;
    TextField* m_quantite;
    TextField* m_prix;
    TextField* m_remise;
    ZelvanButton* m_ajouter;
    QWidget* m_zoneLignes;
    QVBoxLayout* m_layoutLignes;
    TextField* m_remiseGlobale;
    ChampMultiligne* m_observations;
    PrimaryButton* m_enregistrer;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;
};

} // namespace zelvan
