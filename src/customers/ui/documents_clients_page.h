#pragma once

#include "customers/document_client_service.h"
#include "customers/ui/dialogues_documents_clients.h"
#include "ui/dernier_gagnant.h"
#include "ui/page.h"

#include <QDate>
#include <QPointer>
#include <optional>

class QScrollArea;
class QToolButton;

namespace zelvan {

class ClientService;
class DocumentClientActionsService;
class DocumentsClientsModele;
class FilterChips;
class Horloge;
class ModelCardListView;
class PermissionAuthorizer;
class ProduitService;
class SearchField;
class ZelvanButton;
class ZelvanModuleScaffold;

// The customer documents of the active establishment (of one customer when opened from
// that customer's page), newest first, with a search, type and status chips and a period.
// Every change reloads at once; only the answer of the latest load is shown.
class DocumentsClientsPage : public Page {
    Q_OBJECT
public:
    DocumentsClientsPage(DocumentClientService& documents, DocumentClientActionsService& actions,
                         ClientService& clients, ProduitService& produits,
                         PermissionAuthorizer& autorisations, Horloge& horloge,
                         std::optional<qint64> clientId = std::nullopt, QWidget* parent = nullptr);

    void charger();
    void choisirPeriode();
    void creer();
    void ouvrirDocument(int ligne);
    void ouvrirParId(qint64 id);

    bool chargement() const { return m_chargement; }
    const std::optional<QString>& erreur() const { return m_erreur; }
    std::optional<TypeDocumentClient> typeChoisi() const { return m_type; }
    std::optional<QString> statutChoisi() const { return m_statut; }
    std::optional<std::pair<QDate, QDate>> periode() const { return m_periode; }
    // The filter of the latest load, as handed to the service.
    FiltreDocumentsClients filtre() const;
    DocumentsClientsModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    SearchField* recherche() const { return m_recherche; }
    FilterChips* chipsTypes() const { return m_types; }
    FilterChips* chipsStatuts() const { return m_statuts; }
    QToolButton* boutonPeriode() const { return m_boutonPeriode; }
    QToolButton* boutonActualiser() const { return m_actualiser; }
    // Null for a user who may not create a document.
    ZelvanButton* boutonNouveau() const { return m_nouveau; }
    DialoguePeriodeDocuments* dialoguePeriode() const { return m_dialoguePeriode; }

protected:
    void retranslate() override;

private:
    void afficher();
    void majIconePeriode();

    DocumentClientService& m_documents;
    DocumentClientActionsService& m_actions;
    ClientService& m_clients;
    ProduitService& m_produits;
    PermissionAuthorizer& m_autorisations;
    Horloge& m_horloge;
    std::optional<qint64> m_clientId;
    std::optional<TypeDocumentClient> m_type;
    std::optional<QString> m_statut;
    std::optional<std::pair<QDate, QDate>> m_periode;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    // A keystroke overtakes the load before it: only the newest answer is shown.
    DernierGagnant m_chargements;
    QPointer<DialoguePeriodeDocuments> m_dialoguePeriode;

    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_boutonPeriode;
    QToolButton* m_actualiser;
    ModelCardListView* m_liste;
    DocumentsClientsModele* m_modele;
    SearchField* m_recherche;
    FilterChips* m_types;
    QScrollArea* m_defilementTypes;
    FilterChips* m_statuts;
    ZelvanButton* m_nouveau = nullptr;
};

} // namespace zelvan
