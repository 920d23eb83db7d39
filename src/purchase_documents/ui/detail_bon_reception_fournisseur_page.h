#pragma once

#include "purchase_documents/bon_reception_fournisseur.h"
#include "purchase_documents/ui/affichage_documents_achat.h"
#include "purchase_documents/ui/cadre_detail_document_achat.h"
#include "ui/page.h"

#include <optional>

class QToolButton;
class QVBoxLayout;

namespace zelvan {

class ActionMenuButton;
class SqueletteDetail;
class ZelvanButton;
class ZelvanModuleScaffold;

// One goods receipt with its lines, and what its status and the user's rights allow: the
// one validation, the draft's edit and deletion.
class DetailBonReceptionFournisseurPage : public Page {
    Q_OBJECT
public:
    DetailBonReceptionFournisseurPage(ServicesPagesDocumentsAchat services, qint64 bonId,
                                      QWidget* parent = nullptr);

    void setActions(ActionsDetailDocumentAchat actions);
    void charger();
    QList<QPair<QString, QString>> entreesMenu() const;
    void executerEntree(const QString& valeur);
    void valider();
    void supprimer();

    bool chargement() const { return m_chargement; }
    bool occupe() const { return m_occupe; }
    // Held by an action that runs beyond the page (the labels) until it is over.
    void setOccupe(bool occupe);
    // "Réception validée": later, the selection of labels, or every label.
    void proposerEtiquettes();
    const std::optional<BonReceptionFournisseurComplet>& bon() const { return m_bon; }
    ActionMenuButton* menu() const { return m_detail.menu; }
    QToolButton* boutonPdf() const { return m_detail.pdf; }
    ZelvanButton* boutonValider() const { return m_valider; }
    QWidget* contenu() const { return m_detail.contenuWidget; }
    SqueletteDetail* squelette() const { return m_detail.squelette; }
    // The texts of the body, in order, for the tests and the screen readers' order.
    QStringList textes() const;

protected:
    void retranslate() override;

private:
    void afficher();
    void ouvrirModification();
    void executer(const ActionsDetailDocumentAchat::Action& action);

    ServicesPagesDocumentsAchat m_services;
    qint64 m_id;
    ActionsDetailDocumentAchat m_actions;
    std::optional<BonReceptionFournisseurComplet> m_bon;
    bool m_chargement = true;
    bool m_occupe = false;
    bool m_prixVisibles = false;
    std::optional<QString> m_erreur;

    // The title bar, its PDF action and menu, the column and the document's states.
    CadreDetailDocumentAchat m_detail;
    ZelvanButton* m_valider;
};

} // namespace zelvan
