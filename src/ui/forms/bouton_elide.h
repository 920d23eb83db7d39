#pragma once

#include <QPushButton>

namespace zelvan {

// A flat text button whose one line is cut with an ellipsis to the width the layout gives
// it; the whole text stays the tooltip and the accessible name.
class BoutonElide : public QPushButton {
    Q_OBJECT
public:
    explicit BoutonElide(QWidget* parent = nullptr);

    void setTexteComplet(const QString& texte);
    QString texteComplet() const { return m_complet; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the button adds around its text (padding, frame), from the style.
    int bordures() const;
    void elider();

    QString m_complet;
};

} // namespace zelvan
