#pragma once

#include "catalogue/ouverture_etiquettes.h"
#include "purchasing/achat_groupe.h"
#include "purchasing/fournisseur.h"
#include "purchasing/fournisseur_service.h"
#include "ui/page.h"

#include <QList>
#include <functional>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace zelvan {

class SqueletteDetail;

class AchatService;
class SecurityContextService;
class ZelvanModuleScaffold;

// One supplier's sheet: the record, its purchase figures and its purchase history (a record
// opens its detail), with the ways to edit and delete it. It closes with no result. Without
// "finances.prix_achat" it shows no amount and opens no detail.
class DetailFournisseurPage : public Page {
    Q_OBJECT
public:
    DetailFournisseurPage(qint64 fournisseurId, FournisseurService& fournisseurs, AchatService& achats,
                          SecurityContextService& securite, QWidget* parent = nullptr);

    // The supplier's account statement, opened by "Relevé de compte" for a user who may see
    // statements. Without it the action stays hidden.
    using OuvrirReleve = std::function<void(QWidget* page, qint64 fournisseurId)>;
    void setOuvrirReleve(OuvrirReleve ouvrir);
    // The label pages of the purchase detail opened from the history; empty: that detail
    // offers no label button.
    void setOuvrirEtiquettes(OuvrirEtiquettes ouvrir) { m_etiquettes = std::move(ouvrir); }

    void charger();
    void modifier();
    // Asks for confirmation, then deletes on the worker; the sheet closes once it is done.
    void supprimer();
    void ouvrirAchat(int index);

    bool chargement() const { return m_chargement; }
    bool suppression() const { return m_suppression; }
    std::optional<QString> erreur() const { return m_erreur; }
    const std::optional<Fournisseur>& fournisseur() const { return m_fournisseur; }
    const QList<AchatGroupe>& historique() const { return m_historique; }
    const StatistiquesFournisseur& statistiques() const { return m_statistiques; }
    // Whether the loaded figures and history carry their amounts.
    bool montantsVisibles() const { return m_montantsVisibles; }
    QToolButton* boutonReleve() const { return m_releve; }
    QToolButton* boutonModifier() const { return m_modifier; }
    QToolButton* boutonSupprimer() const { return m_supprimer; }

protected:
    void retranslate() override;

private:
    void afficher();
    void majActions();
    QWidget* carteFiche();
    QWidget* carteChiffres();
    QWidget* carteAchat(const AchatGroupe& achat, int index);

    qint64 m_id;
    FournisseurService& m_fournisseurs;
    AchatService& m_achats;
    SecurityContextService& m_securite;
    std::optional<Fournisseur> m_fournisseur;
    QList<AchatGroupe> m_historique;
    StatistiquesFournisseur m_statistiques;
    bool m_montantsVisibles = false;
    bool m_chargement = true;
    bool m_suppression = false;
    std::optional<QString> m_erreur;
    OuvrirReleve m_ouvrirReleve;
    OuvrirEtiquettes m_etiquettes;

    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_releve;
    QToolButton* m_modifier;
    QToolButton* m_supprimer;
    QVBoxLayout* m_contenu;
    SqueletteDetail* m_squelette;
};

} // namespace zelvan
