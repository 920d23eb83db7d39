#pragma once

#include "ui/forms/text_field.h"

#include <optional>

class QLabel;

namespace zelvan {

// A text field for an amount of money: it accepts a space between thousands and a comma
// or a point before the decimals ("12 500,50"), and shows the currency at its end.
class AmountField : public TextField {
    Q_OBJECT
public:
    explicit AmountField(QWidget* parent = nullptr);

    // As `DisplayFormats::lireNombre` reads it: blanks are thousands, a comma or a point the
    // decimal mark; none when the text is empty or is not one number ("1,5,0").
    static std::optional<double> lire(const QString& texte);
    std::optional<double> montant() const { return lire(text()); }
    // Shows `valeur` in the form the field reads back ("12 000", "2,5").
    void setValeur(double valeur);

    void setSuffixe(const QString& suffixe);
    QString suffixe() const;

private:
    QLabel* m_suffixe;
};

} // namespace zelvan
