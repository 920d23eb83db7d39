#pragma once

#include "customers/ui/detail_client_page.h"
#include "ui/dernier_gagnant.h"
#include "ui/page.h"

#include <QPointer>
#include <optional>

class QPushButton;

namespace zelvan {

class ClientService;
class ClientsModele;
class ModelCardListView;
class PermissionBuilder;
class SearchField;
class SecurityContextService;
class StyledLabel;
class ZelvanModuleScaffold;

// The customer directory: a search over names and contacts reloading at every change (the
// answer to the latest text is the one shown), the count, one card per customer whose
// figures come from one grouped read per load, the customer's detail on a tap, and the
// entry page for a new customer.
class ClientsPage : public Page {
    Q_OBJECT
public:
    // `sections` builds the sections of each customer's sheet it opens.
    ClientsPage(ClientService& clients, SecurityContextService& securite,
                DetailClientPage::FabriqueSections sections = {}, QWidget* parent = nullptr);

    void charger();
    // Handed on to each customer's detail page.
    void setOuvrirDocuments(DetailClientPage::OuvrirDocuments ouvrir) {
        m_ouvrirDocuments = std::move(ouvrir);
    }
    void ouvrirDetail(int ligne);
    void ajouterClient();

    bool chargement() const { return m_chargement; }
    const std::optional<QString>& erreur() const { return m_erreur; }
    ClientsModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    SearchField* recherche() const { return m_recherche; }
    StyledLabel* compte() const { return m_compte; }
    // The floating "Ajouter un client", present only for a user who may create customers.
    QPushButton* boutonAjouter() const { return m_ajouter; }

protected:
    void retranslate() override;

private:
    void afficher();
    void chargerResumes();

    ClientService& m_clients;
    SecurityContextService& m_securite;
    DetailClientPage::FabriqueSections m_sections;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    // One counter for the list and its figures: a newer search drops both answers of an older one.
    DernierGagnant m_derniere;

    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste;
    ClientsModele* m_modele;
    SearchField* m_recherche;
    StyledLabel* m_compte;
    PermissionBuilder* m_gardeAjout;
    QPointer<QPushButton> m_ajouter;
    DetailClientPage::OuvrirDocuments m_ouvrirDocuments;
};

} // namespace zelvan
