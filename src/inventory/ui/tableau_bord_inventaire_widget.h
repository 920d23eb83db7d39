#pragma once

#include "inventory/tableau_bord_inventaire.h"
#include "ui/theme/glyphes.h"

#include <QFrame>
#include <QList>

class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

namespace zelvan {

class Card;
class FilterChips;
class ResponsiveGrid;
class StyledLabel;

// One figure of the counting dashboard: an icon and a title, the value large in the card's
// colour, a detail line and, for the progress, a bar. A card with an action is focusable and
// answers a click, Enter or Space.
class IndicateurInventaireCarte : public QFrame {
    Q_OBJECT
public:
    IndicateurInventaireCarte(const QString& identifiant, Glyphes::Glyphe glyphe, bool avecBarre,
                              bool activable, QWidget* parent = nullptr);

    void afficher(const QString& titre, const QString& valeur, const QString& detail, const QColor& couleur,
                  double part = 0);
    QString titre() const;
    QString valeur() const;
    QString detail() const;
    QColor couleur() const { return m_couleur; }
    QProgressBar* barre() const { return m_barre; }

signals:
    void active();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Glyphes::Glyphe m_glyphe;
    bool m_activable;
    QColor m_couleur;
    QLabel* m_icone;
    StyledLabel* m_titre;
    QLabel* m_valeur;
    StyledLabel* m_detail;
    QProgressBar* m_barre = nullptr;
    // What the card shows, so that the same figures given again change nothing.
    double m_part = -1;
    bool m_rempli = false;
};

// The live figures of a count, drawn from a `TableauBordInventaire` computed elsewhere: the
// indicator cards (four per row from 900 px, three from 520, else two; always two in the
// compact form shown above the camera) and, unless compact, one chip per line filter with
// its count. Holds no state of the count: the page gives the figures and the filter.
class TableauBordInventaireWidget : public QWidget {
    Q_OBJECT
public:
    explicit TableauBordInventaireWidget(bool compact, QWidget* parent = nullptr);

    void afficher(const TableauBordInventaire& tableau, bool afficherValeurs,
                  FiltreInventaireTempsReel filtre);
    // The texts again in the active language.
    void retraduire();

    bool compact() const { return m_compact; }
    // The cards shown, in their order.
    QList<IndicateurInventaireCarte*> cartesAffichees() const;
    IndicateurInventaireCarte* carte(const QString& identifiant) const;
    FilterChips* chips() const { return m_chips; }
    ResponsiveGrid* grille() const { return m_grille; }
    QLabel* messageVide() const;
    static QString libelleFiltre(FiltreInventaireTempsReel filtre);

signals:
    void filtreChoisi(FiltreInventaireTempsReel filtre);

private:
    void reconstruireGrille(const QList<IndicateurInventaireCarte*>& cartes);

    bool m_compact;
    TableauBordInventaire m_tableau;
    bool m_afficherValeurs = false;
    FiltreInventaireTempsReel m_filtre = FiltreInventaireTempsReel::tous;
    QVBoxLayout* m_layout;
    Card* m_vide;
    StyledLabel* m_texteVide;
    ResponsiveGrid* m_grille = nullptr;
    QList<IndicateurInventaireCarte*> m_toutes;
    QList<IndicateurInventaireCarte*> m_affichees;
    FilterChips* m_chips = nullptr;
    QScrollArea* m_defilementChips = nullptr;
};

} // namespace zelvan
