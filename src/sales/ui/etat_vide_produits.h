#pragma once

#include <QWidget>

class QLabel;

namespace zelvan {

// What the product panel shows when no product matches: a search-off glyph, "Aucun produit
// trouvé." and a hint to change the search or scan another code.
class EtatVideProduits : public QWidget {
    Q_OBJECT
public:
    explicit EtatVideProduits(QWidget* parent = nullptr);

    void retraduire();
    QLabel* labelTitre() const { return m_titre; }
    QLabel* labelAide() const { return m_aide; }

private:
    QLabel* m_titre;
    QLabel* m_aide;
};

} // namespace zelvan
