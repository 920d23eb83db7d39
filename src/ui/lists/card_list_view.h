#pragma once

#include "ui/lists/etats_liste.h"

#include <QList>
#include <QScrollArea>

class QLabel;
class QVBoxLayout;

namespace zelvan {

class ZelvanButton;

// A scrolling column for list pages: a header (search, filters, counts) that stays usable
// in every state, then one of the four states of EtatsListe: loading, error with an
// optional retry, empty, or the cards. When the
// view is scrolled near its end it asks for more, so that long lists load a page at a time.
class CardListView : public QScrollArea {
    Q_OBJECT
public:
    using Etat = EtatsListe::Etat;

    explicit CardListView(int largeurMax = 920, QWidget* parent = nullptr);

    // Widgets above the states, in order; owned by the view.
    void ajouterEntete(QWidget* widget);
    void afficherChargement();
    // `libelleReessayer` empty: no retry button.
    void afficherErreur(const QString& message, const QString& libelleReessayer = {});
    void afficherVide(const QString& message);
    // Replaces the cards (owned by the view from now on).
    void afficherElements(const QList<QWidget*>& elements);
    // Adds cards after the ones shown (the next page of a long list).
    void ajouterElements(const QList<QWidget*>& elements);
    // A widget under the cards (a "load more" indicator); owned by the view.
    void setPied(QWidget* pied);

    Etat etat() const { return m_etats->etat(); }
    QList<QWidget*> elements() const { return m_elements; }
    QLabel* labelErreur() const { return m_etats->labelErreur(); }
    QLabel* labelVide() const { return m_etats->labelVide(); }
    ZelvanButton* boutonReessayer() const { return m_etats->boutonReessayer(); }

signals:
    void reessayer();
    // The view was scrolled to within a screen of its end.
    void finApprochee();

private:
    void viderElements();

    QWidget* m_colonne;
    QVBoxLayout* m_layout;
    QVBoxLayout* m_entetes;
    QWidget* m_pageElements;
    QVBoxLayout* m_layoutElements;
    EtatsListe* m_etats;
    QWidget* m_pied = nullptr;
    QList<QWidget*> m_elements;
};

} // namespace zelvan
