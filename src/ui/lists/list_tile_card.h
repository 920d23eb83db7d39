#pragma once

#include "ui/layout/card.h"
#include "ui/theme/glyphes.h"

#include <QColor>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace zelvan {

// One entry of a list: a card with an optional round leading avatar holding a glyph, a
// bold title, a secondary text of one or more lines, an optional trailing widget and an
// optional forward chevron. When it is activable, a click or the keyboard's space or
// enter activates it; its accessible name is its title.
class ListTileCard : public Card {
    Q_OBJECT
public:
    explicit ListTileCard(QWidget* parent = nullptr);

    void setGlyphe(std::optional<Glyphes::Glyphe> glyphe, bool avatar = true);
    void setCouleurAccent(const QColor& couleur);
    // The opacity of the avatar's tint (0.12 unless changed).
    void setOpaciteAvatar(qreal opacite);
    void setTitre(const QString& titre);
    QString titre() const;
    void setSousTitre(const QString& sousTitre);
    QString sousTitre() const;
    // At most this many lines of subtitle, cut with an ellipsis (0: no limit).
    void setLignesMax(int lignes);
    void setTitreUneLigne(bool uneLigne);
    void setCouleurTitre(const QColor& couleur);
    void setChevron(bool chevron);
    // A widget at the end of the row (a chip, a menu button, a time); owned by the card.
    void setFin(QWidget* fin);
    void setActivable(bool activable);
    bool activable() const { return m_activable; }
    // What a keyboard or an assistive technology does to press the card.
    void activer();
    QLabel* labelTitre() const { return m_titre; }
    QLabel* labelSousTitre() const { return m_sousTitre; }

signals:
    void active();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void majTextes();

    class AvatarGlyphe* m_avatar;
    QLabel* m_titre;
    QLabel* m_sousTitre;
    QString m_texteTitre;
    QString m_texteSousTitre;
    QHBoxLayout* m_ligne;
    QWidget* m_fin = nullptr;
    class GlyphView* m_chevron;
    int m_lignesMax = 0;
    bool m_titreUneLigne = false;
    bool m_activable = false;
    // The widths the shown texts were cut for; -1 once a text or a rule changed.
    int m_largeurTitreFaite = -1;
    int m_largeurSousFaite = -1;
};

// A glyph painted at a fixed size (the chevron, a leading mark without avatar).
class GlyphView : public QWidget {
    Q_OBJECT
public:
    GlyphView(Glyphes::Glyphe glyphe, int cote, QWidget* parent = nullptr);
    void setGlyphe(Glyphes::Glyphe glyphe);
    void setCouleur(const QColor& couleur);
    QSize sizeHint() const override { return QSize(m_cote, m_cote); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Glyphes::Glyphe m_glyphe;
    int m_cote;
    QColor m_couleur;
};

// A round avatar of the accent's pale tint holding a glyph in the accent colour.
class AvatarGlyphe : public QWidget {
    Q_OBJECT
public:
    explicit AvatarGlyphe(QWidget* parent = nullptr);
    void setGlyphe(Glyphes::Glyphe glyphe, bool fond);
    void setCouleur(const QColor& couleur);
    void setOpaciteFond(qreal opacite);
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Glyphes::Glyphe m_glyphe = Glyphes::Glyphe::Information;
    bool m_fond = true;
    int m_alphaFond = 30;
    QColor m_couleur;
};

} // namespace zelvan
