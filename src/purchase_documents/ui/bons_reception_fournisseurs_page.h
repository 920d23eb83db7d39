#pragma once

#include "purchase_documents/ui/affichage_documents_achat.h"
#include "ui/dernier_gagnant.h"
#include "ui/page.h"

#include <optional>

namespace zelvan {

class BonsReceptionModele;
class FilterChips;
class ModelCardListView;
class SearchField;
class ZelvanButton;
class ZelvanModuleScaffold;

// The goods receipts of the active establishment, newest first, searched by reference,
// supplier or order and filtered by status. Only the newest load's answer is shown.
class BonsReceptionFournisseursPage : public Page {
    Q_OBJECT
public:
    explicit BonsReceptionFournisseursPage(ServicesPagesDocumentsAchat services, QWidget* parent = nullptr);

    void charger();
    void ouvrirNouveau();
    void ouvrirDetail(int ligne);

    bool chargement() const { return m_chargement; }
    const std::optional<QString>& erreur() const { return m_erreur; }
    BonsReceptionModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    SearchField* recherche() const { return m_recherche; }
    FilterChips* statuts() const { return m_statuts; }
    ZelvanButton* boutonNouveau() const { return m_nouveau; }

protected:
    void retranslate() override;

private:
    void afficher();

    ServicesPagesDocumentsAchat m_services;
    std::optional<QString> m_statut;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    DernierGagnant m_chargements;

    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste;
    BonsReceptionModele* m_modele;
    SearchField* m_recherche;
    FilterChips* m_statuts;
    ZelvanButton* m_nouveau = nullptr;
};

} // namespace zelvan
