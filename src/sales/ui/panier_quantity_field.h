#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;

namespace zelvan {

// The quantity of one cart line, typed in half units: digits with a comma or a point.
// Every valid text is offered to `onValider` at once; a refused or unreadable quantity
// gives way to the line's quantity again when the field is left or submitted. While the
// cashier types, a new quantity from outside leaves the text alone.
class PanierQuantityField : public QWidget {
    Q_OBJECT
public:
    static constexpr int largeur = 58;
    using OnValider = std::function<bool(double quantite)>;

    explicit PanierQuantityField(double valeur, OnValider onValider, bool modifiable = true,
                                 QWidget* parent = nullptr);

    double valeur() const { return m_valeur; }
    void setValeur(double valeur);
    void setModifiable(bool modifiable);
    void setOnValider(OnValider onValider) { m_onValider = std::move(onValider); }
    QLineEdit* lineEdit() const { return m_edit; }

    // "3", "2,5".
    static QString texteQuantite(double quantite);
    // A quantity above zero whose double is whole, read with a comma or a point; none
    // for any other text.
    static std::optional<double> lireQuantite(const QString& texte);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void texteChange(const QString& texte);
    void confirmer();
    void remontrer();

    double m_valeur;
    OnValider m_onValider;
    QLineEdit* m_edit;
};

} // namespace zelvan
