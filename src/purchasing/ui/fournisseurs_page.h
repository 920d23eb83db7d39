#pragma once

#include "catalogue/ouverture_etiquettes.h"
#include "purchasing/ui/detail_fournisseur_page.h"
#include "ui/dernier_gagnant.h"
#include "ui/page.h"

#include <optional>

class QPushButton;

namespace zelvan {

class AchatService;
class FournisseurService;
class FournisseursModele;
class ModelCardListView;
class SearchField;
class SecurityContextService;
class StyledLabel;
class ZelvanModuleScaffold;

// The supplier directory: a search over names and contacts (the result of the latest text
// is the one shown), the count, one card per supplier with its purchase figures read in
// one grouped query, the sheet on a tap, the form to add or edit.
class FournisseursPage : public Page {
    Q_OBJECT
public:
    FournisseursPage(FournisseurService& fournisseurs, AchatService& achats, SecurityContextService& securite,
                     QWidget* parent = nullptr);

    // The label pages handed down to the purchase detail a supplier's sheet opens; empty:
    // that detail offers no label button.
    void setOuvrirEtiquettes(OuvrirEtiquettes ouvrir) { m_etiquettes = std::move(ouvrir); }
    // Handed to each supplier's sheet: its "Relevé de compte".
    void setOuvrirReleve(DetailFournisseurPage::OuvrirReleve ouvrir) { m_releve = std::move(ouvrir); }

    void charger();
    void ouvrirFiche(int ligne);
    void ouvrirFormulaire(std::optional<int> ligne);

    bool chargement() const { return m_chargement; }
    std::optional<QString> erreur() const { return m_erreur; }
    qint64 total() const { return m_total; }
    FournisseursModele* modele() const { return m_modele; }
    ModelCardListView* liste() const { return m_liste; }
    SearchField* recherche() const { return m_recherche; }
    StyledLabel* compte() const { return m_compte; }
    QPushButton* boutonAjouter() const { return m_ajouter; }

protected:
    void retranslate() override;

private:
    void afficher();
    void majDroits();

    FournisseurService& m_fournisseurs;
    AchatService& m_achats;
    SecurityContextService& m_securite;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    qint64 m_total = 0;
    QString m_texteCharge;
    DernierGagnant m_derniere;
    OuvrirEtiquettes m_etiquettes;
    DetailFournisseurPage::OuvrirReleve m_releve;

    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste;
    FournisseursModele* m_modele;
    SearchField* m_recherche;
    StyledLabel* m_compte;
    QPushButton* m_ajouter;
};

} // namespace zelvan
