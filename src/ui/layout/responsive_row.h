#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class QBoxLayout;

namespace zelvan {

// Items side by side with equal widths while the row is at least `pointDeRupture`
// wide, stacked (each across the full width) below it; optional thin dividers between
// the items turn with the layout.
class ResponsiveRow : public QWidget {
    Q_OBJECT
public:
    explicit ResponsiveRow(int pointDeRupture, QWidget* parent = nullptr);

    void ajouter(QWidget* item);
    void setSeparateurs(bool separateurs);
    void setEspacement(int espacement);
    bool empile() const { return m_empile; }
    // Decides the layout from outside (a page that measures its own width); nothing gives
    // back the row's own breakpoint.
    void setDispositionImposee(std::optional<bool> empile);
    int pointDeRupture() const { return m_pointDeRupture; }

signals:
    void dispositionChangee(bool empile);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void disposer(bool empile);

    int m_pointDeRupture;
    bool m_empile = false;
    bool m_separateurs = false;
    int m_espacement = 12;
    std::optional<bool> m_imposee;
    QBoxLayout* m_layout;
    QList<QPointer<QWidget>> m_items;
    QList<QWidget*> m_lignes;
};

} // namespace zelvan
