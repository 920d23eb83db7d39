#pragma once

#include "ui/lists/card_list_model.h"

#include <functional>

namespace zelvan {

// Rows whose cards are computed when painted: the page hands the number of rows and the
// function that builds row i from the figures it keeps, so that a list of 100 000 products
// holds no card until one is on screen. Every row has the same height.
class ModeleLignesCalculees : public CardListModel {
    Q_OBJECT
public:
    using Contenu = std::function<ContenuCarte(int)>;
    using Vignette = std::function<QPixmap(int)>;

    explicit ModeleLignesCalculees(QObject* parent = nullptr) : CardListModel(parent) {}

    void remplacer(int lignes, Contenu contenu, Vignette vignette = {}) {
        beginResetModel();
        m_lignes = lignes;
        m_contenu = std::move(contenu);
        m_vignette = std::move(vignette);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_lignes; }
    ContenuCarte contenu(int ligne) const override { return m_contenu ? m_contenu(ligne) : ContenuCarte{}; }
    QPixmap vignette(int ligne) const override { return m_vignette ? m_vignette(ligne) : QPixmap(); }
    bool hauteursUniformes() const override { return true; }

private:
    int m_lignes = 0;
    Contenu m_contenu;
    Vignette m_vignette;
};

} // namespace zelvan
