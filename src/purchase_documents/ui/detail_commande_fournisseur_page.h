#pragma once

#include "purchase_documents/commande_fournisseur.h"
#include "purchase_documents/ui/affichage_documents_achat.h"
#include "purchase_documents/ui/cadre_detail_document_achat.h"
#include "ui/page.h"

#include <optional>

class QToolButton;
class QVBoxLayout;

namespace zelvan {

class ActionMenuButton;
class SqueletteDetail;
class ZelvanModuleScaffold;

// One purchase order with its lines and total, and what its state and the user's rights
// allow: a goods receipt for what remains, the draft's edit and deletion.
class DetailCommandeFournisseurPage : public Page {
    Q_OBJECT
public:
    DetailCommandeFournisseurPage(ServicesPagesDocumentsAchat services, qint64 commandeId,
                                  QWidget* parent = nullptr);

    void setActions(ActionsDetailDocumentAchat actions);
    void charger();
    // The menu's entries now, by value ("reception", "modifier"...), and their action.
    QList<QPair<QString, QString>> entreesMenu() const;
    void executerEntree(const QString& valeur);
    void supprimer();

    bool chargement() const { return m_chargement; }
    bool occupe() const { return m_occupe; }
    const std::optional<CommandeFournisseurComplete>& commande() const { return m_commande; }
    ActionMenuButton* menu() const { return m_detail.menu; }
    QToolButton* boutonPdf() const { return m_detail.pdf; }
    QWidget* contenu() const { return m_detail.contenuWidget; }
    SqueletteDetail* squelette() const { return m_detail.squelette; }

protected:
    void retranslate() override;

private:
    void afficher();
    void ouvrirReception();
    void ouvrirModification();
    void executer(const ActionsDetailDocumentAchat::Action& action);

    ServicesPagesDocumentsAchat m_services;
    qint64 m_id;
    ActionsDetailDocumentAchat m_actions;
    std::optional<CommandeFournisseurComplete> m_commande;
    bool m_chargement = true;
    bool m_occupe = false;
    bool m_prixVisibles = false;
    std::optional<QString> m_erreur;

    // The title bar, its PDF action and menu, the column and the document's states.
    CadreDetailDocumentAchat m_detail;
};

} // namespace zelvan
