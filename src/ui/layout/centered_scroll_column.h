#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace zelvan {

// A scrolling area whose content is one column, centred horizontally, never wider
// than `largeurMax`, and centred vertically while it is shorter than the view.
class CenteredScrollColumn : public QScrollArea {
    Q_OBJECT
public:
    explicit CenteredScrollColumn(int largeurMax, QWidget* parent = nullptr);

    QVBoxLayout* colonne() const { return m_colonne; }
    QWidget* colonneWidget() const { return m_colonneWidget; }
    void setMarges(int horizontale, int verticale);
    // When false, the column starts at the top instead of being centred vertically.
    void setCentrageVertical(bool centrer);

private:
    QWidget* m_colonneWidget;
    QVBoxLayout* m_colonne;
    QVBoxLayout* m_externe;
};

} // namespace zelvan
