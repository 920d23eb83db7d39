#pragma once

#include "ui/theme/glyphes.h"

#include <QStackedWidget>

class QLabel;

namespace zelvan {

class CircularProgress;
class ZelvanButton;

// The states of a list under its header, one at a time: loading (a progress circle), error
// (an optional icon, the text, centred, and an optional retry button), empty (an optional
// icon above a centred text) or the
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
    // An icon above the error text, or above the empty text, from now on; none until set.
    void setIconeErreur(Glyphes::Glyphe glyphe, const QColor& couleur, int cote);
    void setIconeVide(Glyphes::Glyphe glyphe, const QColor& couleur, int cote);

    Etat etat() const { return m_etat; }
    QLabel* labelErreur() const { return m_erreur; }
    QLabel* labelVide() const { return m_vide; }
    QLabel* iconeErreur() const { return m_iconeErreur; }
    QLabel* iconeVide() const { return m_iconeVide; }
    ZelvanButton* boutonReessayer() const { return m_reessayer; }

signals:
    void reessayer();

private:
    void montrer(Etat etat);

    CircularProgress* m_progression;
    QLabel* m_erreur;
    ZelvanButton* m_reessayer;
    QLabel* m_vide;
    QLabel* m_iconeErreur;
    QLabel* m_iconeVide;
    Etat m_etat = Etat::Chargement;
};

} // namespace zelvan
