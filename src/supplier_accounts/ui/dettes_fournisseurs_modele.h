#pragma once

#include "supplier_accounts/dette_fournisseur.h"
#include "ui/lists/card_list_model.h"

#include <QList>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

namespace zelvan {

// The status filters of the debt list, in the order of its chips.
enum class FiltreDette { toutes, ouvertes, partielles, soldees, enRetard };

// The debts of one load with what the list filters them on: the lower-cased supplier name,
// debt reference and purchase reference, folded once, at the first search after a load, into
// one UTF-8 text per debt, so that a keystroke only looks for bytes (a valid UTF-8 needle
// matches a valid UTF-8 text only on whole characters). A load that nobody searches folds
// nothing.
struct RechercheDettes {
    QList<DetteFournisseur> dettes;

    struct Totaux {
        double initial = 0;
        double paye = 0;
        // Over the debts still owed (neither settled nor cancelled).
        double resteDu = 0;
    };

    void charger(QList<DetteFournisseur> liste);
    // Over every loaded debt, whatever the filter and the search.
    Totaux totaux() const;
    // The indexes of the debts that pass `filtre` and the trimmed, lower-cased `texte`, in
    // the loaded order. `toutes` keeps every debt, cancelled ones included.
    QList<int> filtrer(FiltreDette filtre, const QString& texte) const;
    static bool passe(const DetteFournisseur& dette, FiltreDette filtre);

private:
    const std::vector<std::string>& cles() const;
    // Built on the thread that searches (the UI thread); a copy of a load carries it along.
    mutable std::shared_ptr<const std::vector<std::string>> m_cles;
};

// The debt cards: the supplier, the purchase, the status chip, the pay action while the
// debt is owed and the user may pay, the three amounts and the dates.
class DettesFournisseursModele : public CardListModel {
    Q_OBJECT
public:
    DettesFournisseursModele(const RechercheDettes& donnees, bool peutPayer, QObject* parent = nullptr);

    void afficher(const QList<int>& indexes);
    void rafraichir();
    const DetteFournisseur& dette(int ligne) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    bool hauteursUniformes() const override { return true; }

    // "payer" while the debt is owed and the user holds the right; nothing otherwise.
    static QStringList actions(const DetteFournisseur& dette, bool peutPayer);

private:
    const RechercheDettes& m_donnees;
    bool m_peutPayer;
    QList<int> m_indexes;
};

} // namespace zelvan
