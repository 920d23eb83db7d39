#pragma once

#include "ui/lists/etats_liste.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QListView;
class QVBoxLayout;

namespace zelvan {

class CardItemDelegate;
class CardListModel;
class CircularProgress;
class ZelvanButton;

// The sibling of CardListView for long lists: the same header and the same four states
// (EtatsListe: loading, error with an optional retry, empty, the cards), but the cards are rows of a
// model painted by one delegate, so a list of 100 000 records builds no widget per record
// and paints only what is on screen. A click or Enter on a card activates it; its action
// buttons are clicked, or reached from the keyboard through the menu key (or Shift+F10),
// which lists them by name. Each row reads to screen readers as its title and lines.
class ModelCardListView : public QWidget {
    Q_OBJECT
public:
    using Etat = EtatsListe::Etat;

    explicit ModelCardListView(int largeurMax = 920, QWidget* parent = nullptr);
    ~ModelCardListView() override;

    // Widgets above the states, in order; owned by the view.
    void ajouterEntete(QWidget* widget);
    // The rows shown in the list state; not owned.
    void setModele(CardListModel* modele);
    CardListModel* modele() const { return m_modele; }

    void afficherChargement();
    // `libelleReessayer` empty: no retry button.
    void afficherErreur(const QString& message, const QString& libelleReessayer = {});
    void afficherVide(const QString& message);
    void afficherElements();
    // The state a read leaves: its failure (with a retry button labelled `reessayer`), else
    // loading, else `texteVide` while the model has no row, else the rows.
    void suivre(const std::optional<QString>& erreur, bool chargement, const QString& texteVide,
                const QString& reessayer);
    // A small progress circle under the list while the next page loads.
    void setChargementSuite(bool enCours);

    // The icons of the error and empty states (see EtatsListe).
    void setIconeErreur(Glyphes::Glyphe glyphe, const QColor& couleur, int cote) {
        m_etats->setIconeErreur(glyphe, couleur, cote);
    }
    void setIconeVide(Glyphes::Glyphe glyphe, const QColor& couleur, int cote) {
        m_etats->setIconeVide(glyphe, couleur, cote);
    }

    Etat etat() const { return m_etats->etat(); }
    QLabel* labelErreur() const { return m_etats->labelErreur(); }
    QLabel* labelVide() const { return m_etats->labelVide(); }
    QLabel* iconeErreur() const { return m_etats->iconeErreur(); }
    QLabel* iconeVide() const { return m_etats->iconeVide(); }
    ZelvanButton* boutonReessayer() const { return m_etats->boutonReessayer(); }
    QListView* vueListe() const { return m_vue; }
    CardItemDelegate* delegue() const { return m_delegue; }

    // Where row `ligne`'s card and its action `id` are, in the list's viewport.
    QRect rectCarte(int ligne) const;
    QRect rectAction(int ligne, const QString& id) const;
    // Opens the keyboard menu of a row's actions (the menu key does the same).
    void ouvrirMenuActions(int ligne, const QPoint& ouLocal = {});

signals:
    void reessayer();
    // The list was scrolled to within a screen of its end, or is shorter than the screen.
    void finApprochee();
    void carteActivee(int ligne);
    void actionDeclenchee(int ligne, const QString& id);

private:
    void verifierFin();

    QVBoxLayout* m_entetes;
    QListView* m_vue;
    CardItemDelegate* m_delegue;
    CircularProgress* m_suite;
    EtatsListe* m_etats = nullptr;
    QPointer<CardListModel> m_modele;
    bool m_verificationPrevue = false;
};

} // namespace zelvan
