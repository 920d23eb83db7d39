#pragma once

#include "supplier_accounts/ui/releve_fournisseur_page.h"
#include "ui/dernier_gagnant.h"
#include "ui/lists/card_list_model.h"
#include "ui/page.h"

#include <optional>

namespace zelvan {

class ModelCardListView;
class SearchField;
class ZelvanModuleScaffold;

// The supplier cards of the statement picker: a truck, the name, the telephone or that it
// is missing.
class FournisseursReleveModele : public CardListModel {
    Q_OBJECT
public:
    using CardListModel::CardListModel;

    void afficher(QList<FournisseurReleve> fournisseurs);
    const QList<FournisseurReleve>& fournisseurs() const { return m_fournisseurs; }

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;
    bool hauteursUniformes() const override { return true; }

private:
    QList<FournisseurReleve> m_fournisseurs;
};

// Picks the supplier whose account statement to show: a search that asks again at every
// keystroke (the newest answer is the one shown), then one card per supplier that opens
// its statement.
class RelevesFournisseursPage : public Page {
    Q_OBJECT
public:
    RelevesFournisseursPage(ServicesPagesReleves services, Horloge& horloge, QWidget* parent = nullptr);

    void charger();
    void ouvrirReleve(int ligne);

    bool chargement() const { return m_chargement; }
    const std::optional<QString>& erreur() const { return m_erreur; }
    FournisseursReleveModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    SearchField* recherche() const { return m_recherche; }
    int chargementsTermines() const { return m_chargementsTermines; }

protected:
    void retranslate() override;

private:
    void afficher();

    ServicesPagesReleves m_services;
    Horloge& m_horloge;
    DernierGagnant m_chargementListe;
    bool m_chargement = true;
    bool m_premierCharge = false;
    std::optional<QString> m_erreur;
    int m_chargementsTermines = 0;

    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste;
    FournisseursReleveModele* m_modele;
    SearchField* m_recherche;
};

} // namespace zelvan
