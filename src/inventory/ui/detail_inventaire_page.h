#pragma once

#include "inventory/detail_inventaire.h"
#include "inventory/inventaire.h"
#include "ui/lists/card_list_model.h"
#include "ui/page.h"

#include <QList>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace zelvan {

class InventaireService;
class ModelCardListView;
class ResponsiveGrid;
class StatusChip;
class StyledLabel;
class SummaryTile;
class ZelvanModuleScaffold;

// The lines of a closed inventory, read-only: the frozen and counted stock and the
// difference of each.
class LignesDetailInventaireModele : public CardListModel {
    Q_OBJECT
public:
    using CardListModel::CardListModel;

    void remplacer(const QList<DetailInventaire>& lignes);
    void rafraichir();
    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int rang) const override;

private:
    QList<DetailInventaire> m_lignes;
};

// One inventory that is no longer a draft: who made and closed it, four figures over its
// lines, and its lines. Nothing is edited here.
class DetailInventairePage : public Page {
    Q_OBJECT
public:
    DetailInventairePage(qint64 inventaireId, InventaireService& inventaires, QWidget* parent = nullptr);

    void charger();

    const std::optional<Inventaire>& inventaire() const { return m_inventaire; }
    const QList<DetailInventaire>& lignes() const { return m_lignesLues; }
    bool chargement() const { return m_chargement; }
    const QString& erreur() const { return m_erreur; }
    // The four tiles: counted, matching, surpluses, shortages.
    QList<SummaryTile*> tuiles() const { return m_tuiles; }
    LignesDetailInventaireModele* modele() const { return m_modele; }
    // The value of an audit line by its label, empty when absent.
    QString valeurAudit(const QString& libelle) const;

protected:
    void retranslate() override;

private:
    void afficher();

    qint64 m_inventaireId;
    InventaireService& m_inventaires;
    std::optional<Inventaire> m_inventaire;
    QList<DetailInventaire> m_lignesLues;
    bool m_chargement = true;
    QString m_erreur;
    QList<QPair<QString, QString>> m_audit;

    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste;
    LignesDetailInventaireModele* m_modele;
    QWidget* m_entete;
    QVBoxLayout* m_blocAudit;
    ResponsiveGrid* m_grille;
    QList<SummaryTile*> m_tuiles;
    StyledLabel* m_titreLignes;
};

} // namespace zelvan
