#pragma once

#include "cash/recu_caisse.h"
#include "ui/dernier_gagnant.h"
#include "ui/page.h"

#include <optional>

namespace zelvan {

class FilterDropdown;
class ModelCardListView;
class PermissionAuthorizer;
class RecuCaisseActionsService;
class RecuCaisseService;
class RecusModele;
class SearchField;
class StyledLabel;
class SummaryTile;
class ZelvanButton;
class ZelvanModuleScaffold;

// The cash receipts of the active establishment, newest first, with a search, a type and a
// status filter and the summary of the two filters. Every change reloads; only the answer
// of the latest load is shown.
class RecusCaissePage : public Page {
    Q_OBJECT
public:
    RecusCaissePage(RecuCaisseService& recus, RecuCaisseActionsService& documents,
                    PermissionAuthorizer& autorisations, QWidget* parent = nullptr);

    void charger();
    void ouvrirNouveau();
    void ouvrirDetail(int ligne);

    bool chargement() const { return m_chargement; }
    const std::optional<ResumeRecusCaisse>& resume() const { return m_resume; }
    RecusModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    SearchField* recherche() const { return m_recherche; }
    FilterDropdown* filtreType() const { return m_type; }
    FilterDropdown* filtreStatut() const { return m_statut; }
    QWidget* carteResume() const { return m_carteResume; }
    // Null for a user who may not draft a receipt.
    ZelvanButton* boutonNouveau() const { return m_nouveau; }

protected:
    void retranslate() override;

private:
    void afficher();

    RecuCaisseService& m_recus;
    RecuCaisseActionsService& m_documents;
    PermissionAuthorizer& m_autorisations;
    QString m_filtreType;
    QString m_filtreStatut;
    std::optional<ResumeRecusCaisse> m_resume;
    bool m_chargement = true;
    // Each keystroke overtakes the load before it: only the newest answer is shown.
    DernierGagnant m_chargements;

    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste;
    RecusModele* m_modele;
    SearchField* m_recherche;
    FilterDropdown* m_type;
    FilterDropdown* m_statut;
    QWidget* m_carteResume;
    SummaryTile* m_entrees;
    SummaryTile* m_sorties;
    SummaryTile* m_net;
    SummaryTile* m_nombre;
    SummaryTile* m_brouillons;
    StyledLabel* m_legende;
    ZelvanButton* m_nouveau = nullptr;
};

} // namespace zelvan
