#pragma once

#include <QLabel>

namespace zelvan {

// One line of plain text cut with an ellipsis to the width the layout gives it; the whole
// text stays the tooltip and the accessible name, so that nothing of a long name is lost.
class LibelleElide : public QLabel {
    Q_OBJECT
public:
    explicit LibelleElide(QWidget* parent = nullptr);

    void setTexteComplet(const QString& texte);
    QString texteComplet() const { return m_complet; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elider();

    QString m_complet;
};

} // namespace zelvan
