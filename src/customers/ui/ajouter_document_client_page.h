#pragma once

#include "catalogue/produit.h"
#include "customers/client.h"
#include "customers/document_client.h"
#include "customers/lignes_document_client.h"
#include "ui/page.h"

#include <QList>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace zelvan {

class ChampMultiligne;
class CircularProgress;
class ClientService;
class DocumentClientService;
class EnregistrementFormulaire;
class PrimaryButton;
class ProduitService;
class SelectField;
class StyledLabel;
class TextField;
class ZelvanButton;
class ZelvanModuleScaffold;

// The form of a new customer document, saved as a draft: its type, its customer, product
// lines with a quantity and a proposed price, notes and terms. Closes with the created
// `DocumentClient`.
class AjouterDocumentClientPage : public Page {
    Q_OBJECT
public:
    using LigneSaisie = LigneDocumentClientSaisie;

    AjouterDocumentClientPage(DocumentClientService& documents, ClientService& clients,
                              ProduitService& produits, std::optional<qint64> clientId = std::nullopt,
                              QWidget* parent = nullptr);
    ~AjouterDocumentClientPage() override;

    void charger();
    void ouvrirChoixProduit();
    void choisirProduit(qint64 produitId);
    // Adds the entry of the line fields, to the product's line when it has one; refuses a
    // missing product, a quantity that is not a whole number of the product's units (half
    // units for a product sold by the half unit) or a negative price.
    void ajouter();
    void retirer(int index);
    void creer();

    bool chargement() const { return m_chargement; }
    const QList<LigneSaisie>& lignes() const { return m_lignes.lignes(); }
    TypeDocumentClient typeChoisi() const { return m_type; }
    std::optional<qint64> clientChoisi() const;
    std::optional<qint64> produitChoisi() const { return m_produitId; }
    // The lines as the draft is handed them, numbered in their shown order.
    QList<DocumentClientLigne> lignesDocument() const;
    SelectField* champType() const { return m_champType; }
    SelectField* champClient() const { return m_champClient; }
    ZelvanButton* boutonProduit() const { return m_produit; }
    TextField* champQuantite() const { return m_quantite; }
    TextField* champPrix() const { return m_prix; }
    ZelvanButton* boutonAjouter() const { return m_ajouter; }
    QWidget* zoneLignes() const { return m_zoneLignes; }
    ChampMultiligne* champObservations() const { return m_observations; }
    ChampMultiligne* champConditions() const { return m_conditions; }
    PrimaryButton* boutonCreer() const { return m_creer; }

    static QString messageLigneInvalide() {
        return selon("Sélectionnez un produit, une quantité et un prix valides.",
                     "Select a valid product, quantity and price.");
    }
    static QString messageObligatoires() {
        return selon("Le client et au moins un article sont obligatoires.",
                     "A customer and at least one item are required.");
    }

protected:
    void retranslate() override;

private:
    struct Chargement;
    void afficherLignes();
    void majEtat();

    DocumentClientService& m_documents;
    ClientService& m_clients;
    ProduitService& m_produits;
    TypeDocumentClient m_type = TypeDocumentClient::proforma;
    std::optional<qint64> m_clientInitial;
    QList<Client> m_listeClients;
    QList<Produit> m_listeProduits;
    LignesDocumentClient m_lignes;
    std::optional<qint64> m_produitId;
    bool m_chargement = true;

    ZelvanModuleScaffold* m_cadre;
    CircularProgress* m_progression;
    QWidget* m_formulaire;
    SelectField* m_champType;
    SelectField* m_champClient;
    StyledLabel* m_titreArticles;
    ZelvanButton* m_produit;
    TextField* m_quantite;
    TextField* m_prix;
    ZelvanButton* m_ajouter;
    QWidget* m_zoneLignes;
    QVBoxLayout* m_layoutLignes;
    ChampMultiligne* m_observations;
    ChampMultiligne* m_conditions;
    PrimaryButton* m_creer;
    std::unique_ptr<EnregistrementFormulaire> m_sauvegarde;
};

} // namespace zelvan
