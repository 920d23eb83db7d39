#pragma once

#include "ui/theme/glyphes.h"

#include <QFrame>
#include <optional>

namespace zelvan {

class StyledLabel;

// A value that cannot be changed here, shown in a field's box with its caption above the
// value (the only enterprise, the establishment imposed). The caption and the value form
// its accessible name and description.
class FixedValueField : public QFrame {
    Q_OBJECT
public:
    explicit FixedValueField(QWidget* parent = nullptr);

    void setLegende(const QString& legende);
    void setValeur(const QString& valeur);
    void setIcone(std::optional<Glyphes::Glyphe> icone);
    QString legende() const;
    QString valeur() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    StyledLabel* m_legende;
    StyledLabel* m_valeur;
    class IconView* m_icone;
};

} // namespace zelvan
