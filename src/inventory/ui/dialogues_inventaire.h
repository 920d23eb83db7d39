#pragma once

#include "catalogue/produit.h"
#include "inventory/candidats_selection_produit.h"
#include "inventory/detail_inventaire.h"
#include "ui/forms/form_dialog.h"
#include "ui/lists/card_list_model.h"

#include <QDialog>
#include <optional>

namespace zelvan {

class ChampMultiligne;
class ModelCardListView;
class SearchField;
class TextField;

// The general observation of a new draft; the text as typed, possibly empty.
class NouvelInventaireDialog : public FormDialog {
    Q_OBJECT
public:
    explicit NouvelInventaireDialog(QWidget* parent = nullptr);

    void valider() override { accept(); }
    QString observation() const;
    ChampMultiligne* champObservation() const { return m_observation; }

private:
    ChampMultiligne* m_observation;
};

// What the count dialog hands back: a finite quantity of zero or more and the note as typed
// (the service trims it).
struct ComptageSaisi {
    double quantite = 0;
    QString observation;
};

// The physical count of one line. It checks only that the text is a number of zero or more;
// the half-unit and whole-unit rules are the service's, whose message the page shows.
class ComptageDialog : public FormDialog {
    Q_OBJECT
public:
    explicit ComptageDialog(const DetailInventaire& ligne, QWidget* parent = nullptr);

    void valider() override;
    const std::optional<ComptageSaisi>& resultat() const { return m_resultat; }
    TextField* champStock() const { return m_stock; }
    ChampMultiligne* champObservation() const { return m_observation; }
    QString erreur() const;

private:
    TextField* m_stock;
    ChampMultiligne* m_observation;
    std::optional<ComptageSaisi> m_resultat;
};

// The candidates the picker lists: the ranks its filter kept.
class CandidatsProduitModele : public CardListModel {
    Q_OBJECT
public:
    explicit CandidatsProduitModele(const CandidatsSelectionProduit& candidats, QObject* parent = nullptr);

    void filtrer(const QString& recherche);
    const Produit& produit(int ligne) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;
    bool hauteursUniformes() const override { return true; }

private:
    const CandidatsSelectionProduit& m_candidats;
    QList<int> m_rangs;
    // The folded key m_rangs were kept for, the next keystroke's starting point.
    QString m_cle;
    bool m_initialise = false;
    QPixmap m_icone;
};

// The next product to add to a draft, among the candidates the page gives, found by name or
// barcode as the user types.
class SelectionProduitDialog : public QDialog {
    Q_OBJECT
public:
    // `candidats` must outlive the dialog.
    SelectionProduitDialog(const CandidatsSelectionProduit& candidats, int hauteur,
                           QWidget* parent = nullptr);

    const std::optional<Produit>& choisi() const { return m_choisi; }
    void choisir(int ligne);
    SearchField* recherche() const { return m_recherche; }
    ModelCardListView* liste() const { return m_liste; }
    CandidatsProduitModele* modele() const { return m_modele; }

private:
    void afficher();

    SearchField* m_recherche;
    ModelCardListView* m_liste;
    CandidatsProduitModele* m_modele;
    std::optional<Produit> m_choisi;
};

} // namespace zelvan
