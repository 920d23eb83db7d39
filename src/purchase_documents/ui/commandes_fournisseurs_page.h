#pragma once

#include "purchase_documents/ui/affichage_documents_achat.h"
#include "ui/dernier_gagnant.h"
#include "ui/page.h"

#include <optional>

class QToolButton;

namespace zelvan {

class CommandesModele;
class ModelCardListView;
class SearchField;
class ZelvanButton;
class ZelvanModuleScaffold;

// The purchase orders of the active establishment, newest first, searched by reference or
// supplier. Every keystroke reloads; only the newest answer is shown.
class CommandesFournisseursPage : public Page {
    Q_OBJECT
public:
    explicit CommandesFournisseursPage(ServicesPagesDocumentsAchat services, QWidget* parent = nullptr);

    void charger();
    void ouvrirNouveau();
    void ouvrirDetail(int ligne);

    bool chargement() const { return m_chargement; }
    const std::optional<QString>& erreur() const { return m_erreur; }
    CommandesModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    SearchField* recherche() const { return m_recherche; }
    // Null for a user who may not create an order.
    ZelvanButton* boutonNouveau() const { return m_nouveau; }

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void afficher();

    ServicesPagesDocumentsAchat m_services;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    DernierGagnant m_chargements;

    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_actualiser;
    ModelCardListView* m_liste;
    CommandesModele* m_modele;
    SearchField* m_recherche;
    ZelvanButton* m_nouveau = nullptr;
};

} // namespace zelvan
