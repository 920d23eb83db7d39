#pragma once

#include <QList>
#include <QPointer>
#include <QScrollArea>

class QVBoxLayout;

namespace zelvan {

class ModelCardListView;

// The body of the statistics pages: one centred column that scrolls as a whole, the cards on
// top and a painted list under them. The list is as tall as its rows, and at most as tall as
// the visible area, where it scrolls its own rows: a list of 100 000 rows still paints only
// what shows.
class ColonneDefilante : public QScrollArea {
    Q_OBJECT
public:
    explicit ColonneDefilante(int largeurMax, QWidget* parent = nullptr);

    void ajouter(QWidget* widget);
    // Adds the list and keeps its height fitted from now on (a new model or state refits it).
    void ajouterListe(ModelCardListView* liste);
    // Refits the lists' heights to their rows now.
    void ajuster();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QVBoxLayout* m_colonne;
    QList<QPointer<ModelCardListView>> m_listes;
    bool m_prevu = false;
};

} // namespace zelvan
