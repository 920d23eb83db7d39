#pragma once

#include "stock/lot.h"
#include "stock/ui/ajuster_quantite_lot_dialog.h"
#include "ui/page.h"

#include <QPointer>
#include <QVariant>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace zelvan {

class Horloge;
class ListTileCard;
class LotService;
class PerteStockService;
class SecurityContextService;
class StatusChip;
class StyledLabel;
class ZelvanModuleScaffold;

// One lot of the active establishment with its status and dates, and the three corrections
// made by hand: a withdrawal as a loss, a new available quantity, the deletion of an empty
// lot without history. It closes with true after a deletion.
class DetailLotPage : public Page {
    Q_OBJECT
public:
    enum class ErreurChargement { echec, introuvable };

    DetailLotPage(qint64 lotId, LotService& lots, PerteStockService& pertes, SecurityContextService& securite,
                  Horloge& horloge, QWidget* parent = nullptr);

    void charger();
    void retirer();
    void ajusterQuantite();
    void supprimer();

    std::optional<Lot> lot() const { return m_lot; }
    bool chargement() const { return m_chargement; }
    bool occupe() const { return m_occupe; }
    std::optional<ErreurChargement> erreurChargement() const { return m_erreur; }
    // The value of a row of the lot card by its label, empty when the row is absent.
    QString valeurLigne(const QString& libelle) const;
    QStringList libellesLignes() const;
    StatusChip* badge() const { return m_badge; }
    StyledLabel* titreProduit() const { return m_produit; }
    ListTileCard* ligneRetrait() const { return m_retrait; }
    ListTileCard* ligneAjustement() const { return m_ajustement; }
    // Null while the lot still holds units.
    ListTileCard* ligneSuppression() const { return m_suppression; }
    StyledLabel* texteEtat() const { return m_etat; }
    // The quantity dialog while it is open.
    AjusterQuantiteLotDialog* dialogueQuantite() const { return m_dialogue; }

protected:
    void retranslate() override;

private:
    void afficher();
    void construireCartes();
    void setOccupe(bool occupe);
    void ajouterLigne(QVBoxLayout* layout, const QString& libelle, const QString& valeur);

    qint64 m_lotId;
    LotService& m_lots;
    PerteStockService& m_pertes;
    SecurityContextService& m_securite;
    Horloge& m_horloge;
    std::optional<Lot> m_lot;
    bool m_chargement = true;
    bool m_occupe = false;
    std::optional<ErreurChargement> m_erreur;
    QString m_raisonErreur;
    QList<QPair<QString, QString>> m_lignes;

    ZelvanModuleScaffold* m_cadre;
    QStackedWidget* m_etats;
    StyledLabel* m_etat;
    QWidget* m_contenu;
    QVBoxLayout* m_colonne;
    StyledLabel* m_produit = nullptr;
    StatusChip* m_badge = nullptr;
    ListTileCard* m_retrait = nullptr;
    ListTileCard* m_ajustement = nullptr;
    ListTileCard* m_suppression = nullptr;
    QPointer<AjusterQuantiteLotDialog> m_dialogue;
};

} // namespace zelvan
