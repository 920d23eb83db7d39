#pragma once

#include "supplier_accounts/reglement_fournisseur.h"
#include "supplier_accounts/ui/affichage_fournisseurs.h"
#include "ui/dernier_gagnant.h"
#include "ui/lists/card_list_model.h"
#include "ui/page.h"

#include <optional>

namespace zelvan {

class ModelCardListView;
class SearchField;
class ZelvanModuleScaffold;

// The voucher cards: the reference, the supplier at drafting, the bill and mode, the date
// and status, and the amount.
class ReglementsFournisseursModele : public CardListModel {
    Q_OBJECT
public:
    using CardListModel::CardListModel;

    void afficher(QList<ReglementFournisseur> reglements);
    const QList<ReglementFournisseur>& reglements() const { return m_reglements; }

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    bool hauteursUniformes() const override { return true; }

private:
    QList<ReglementFournisseur> m_reglements;
};

// The settlement vouchers of the active enterprise and establishment, newest first, with a
// search that queries the database at each change (the newest answer is the one shown); a
// card opens the voucher's detail, and the list reloads when it closes. A failed load says
// so with a retry instead of passing for an empty list.
class ReglementsFournisseursPage : public Page {
    Q_OBJECT
public:
    explicit ReglementsFournisseursPage(ServicesPagesFournisseurs services, QWidget* parent = nullptr);

    void charger();
    void ouvrirDetail(int ligne);

    bool chargement() const { return m_chargement; }
    const std::optional<QString>& erreur() const { return m_erreur; }
    ReglementsFournisseursModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    SearchField* recherche() const { return m_recherche; }
    int chargementsTermines() const { return m_chargementsTermines; }

protected:
    void retranslate() override;

private:
    void afficher();

    ServicesPagesFournisseurs m_services;
    DernierGagnant m_chargementListe;
    bool m_chargement = true;
    bool m_premierCharge = false;
    std::optional<QString> m_erreur;
    int m_chargementsTermines = 0;

    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste;
    ReglementsFournisseursModele* m_modele;
    SearchField* m_recherche;
};

} // namespace zelvan
