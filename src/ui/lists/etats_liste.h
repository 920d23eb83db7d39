#pragma once

#include <QStackedWidget>

class QLabel;

namespace zelvan {

class CircularProgress;
class ZelvanButton;

// The states of a list under its header, one at a time: loading (a progress circle), error
// (the text, centred, and an optional retry button), empty (a centred text) or the
// elements, a page the list view gives. Both list views show their states through it, so
// that a page waiting for its rows looks and reads the same everywhere.
class EtatsListe : public QStackedWidget {
    Q_OBJECT
public:
    enum class Etat { Chargement, Erreur, Vide, Elements };

    struct Disposition {
        // Space left and right of the error and empty texts.
        int margeLaterale = 0;
        // A stretch under each state, so that its content keeps to the top of a tall view.
        bool enHaut = false;
    };

    // `pageElements` is owned from now on.
    EtatsListe(QWidget* pageElements, Disposition disposition, QWidget* parent = nullptr);

    void afficherChargement();
    // `libelleReessayer` empty: no retry button.
    void afficherErreur(const QString& message, const QString& libelleReessayer = {});
    void afficherVide(const QString& message);
    void afficherElements();

    Etat etat() const { return m_etat; }
    QLabel* labelErreur() const { return m_erreur; }
    QLabel* labelVide() const { return m_vide; }
    ZelvanButton* boutonReessayer() const { return m_reessayer; }

signals:
    void reessayer();

private:
    void montrer(Etat etat);

    CircularProgress* m_progression;
    QLabel* m_erreur;
    ZelvanButton* m_reessayer;
    QLabel* m_vide;
    Etat m_etat = Etat::Chargement;
};

} // namespace zelvan
