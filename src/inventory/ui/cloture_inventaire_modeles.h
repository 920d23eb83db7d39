#pragma once

#include "inventory/cloture_inventaire.h"
#include "inventory/strategie_produits_non_comptes.h"
#include "ui/lists/card_list_model.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QStringList>

namespace zelvan {

// The filters of the closing page's lines, in the order of their chips.
enum class FiltreCloture { tous, nonComptes, conformes, excedents, manquants, anomalies };

// The labels, formats and rules of the closing page, apart from its widgets.
namespace AffichageCloture {
QString libelleFiltre(FiltreCloture filtre);
QString libelleStatut(StatutLigneClotureInventaire statut);
QColor couleurStatut(StatutLigneClotureInventaire statut);
QString libelleStrategie(StrategieProduitsNonComptes strategie);
// Whole numbers without decimals, others with two and a point.
QString nombre(double valeur);
QString montant(double valeur);
// "+" before a difference of 0 or more.
QString ecartSigne(double ecart);
bool garde(FiltreCloture filtre, const LigneClotureInventaire& ligne);
// Each product's name, as the first line that has it gives it.
QHash<qint64, QString> nomsProduits(const QList<LigneClotureInventaire>& lignes);
// The page's sentence for an anomaly, naming its product from `noms`.
QString messageAnomalie(const AnomalieClotureInventaire& anomalie, const QHash<qint64, QString>& noms);
} // namespace AffichageCloture

// The review's lines that the current filter keeps, one card each; filtering runs over what
// is loaded, without a query.
class LignesClotureModele : public CardListModel {
    Q_OBJECT
public:
    using CardListModel::CardListModel;

    void remplacer(const QList<LigneClotureInventaire>& lignes, FiltreCloture filtre);
    void filtrer(FiltreCloture filtre);
    // Texts again in the active language.
    void rafraichir();
    const LigneClotureInventaire& ligne(int rang) const { return m_lignes[m_gardees[rang]]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int rang) const override;
    bool hauteursUniformes() const override { return true; }

private:
    QList<LigneClotureInventaire> m_lignes;
    QList<int> m_gardees;
};

// The anomalies of the review, in their order: the page's sentence and the gravity.
class AnomaliesClotureModele : public CardListModel {
    Q_OBJECT
public:
    using CardListModel::CardListModel;

    void remplacer(const QList<AnomalieClotureInventaire>& anomalies,
                   const QList<LigneClotureInventaire>& lignes);
    void rafraichir();

    // The rows a view has reached: a review of thousands of lines may carry as many anomalies,
    // and the list shows four at a time, so it measures and words them a page at a time as it
    // is scrolled, not all of them when the review arrives.
    static constexpr int parPage = 50;
    int rowCount(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    qsizetype total() const { return m_anomalies.size(); }
    ContenuCarte contenu(int rang) const override;

private:
    void rediger(qsizetype jusqua);

    QList<AnomalieClotureInventaire> m_anomalies;
    QStringList m_messages;
    QList<LigneClotureInventaire> m_lignes;
    QHash<qint64, QString> m_noms;
};

} // namespace zelvan
