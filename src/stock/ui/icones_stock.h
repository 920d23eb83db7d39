#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QWidget>

class QPainter;
class QRectF;

namespace zelvan {

// The glyphs of the lot and loss pages (layers, sweep, calendars, timer...), drawn with
// the painter on a 24 by 24 grid so that they take any colour and size.
class IconesStock {
public:
    enum class Icone {
        Couches,
        Balai,
        Calendrier,
        CalendrierBarre,
        CalendrierCoche,
        Minuteur,
        Alerte,
        ErreurContour,
        ArgentBarre,
        Tri,
        Corbeille,
        Reglage,
        Plus,
        Chevron,
        Effacer,
        Information,
        Enregistrer,
    };

    static void dessiner(QPainter& painter, const QRectF& zone, Icone icone, const QColor& couleur);
    static QIcon icone(Icone icone, const QColor& couleur);
    // The glyph on a round tint of its colour at 12 %, `cote` wide, drawn at twice the
    // resolution (the avatar of a painted card).
    static QPixmap pastille(Icone icone, const QColor& couleur, int cote);
};

// One glyph painted at a fixed size, optionally on a round tint of its colour (the avatar
// of a lot or loss card).
class VueIconeStock : public QWidget {
    Q_OBJECT
public:
    VueIconeStock(IconesStock::Icone icone, int cote, bool avatar = false, QWidget* parent = nullptr);
    void setIcone(IconesStock::Icone icone);
    void setCouleur(const QColor& couleur);
    QColor couleur() const { return m_couleur; }
    QSize sizeHint() const override { return QSize(m_cote, m_cote); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    IconesStock::Icone m_icone;
    int m_cote;
    bool m_avatar;
    QColor m_couleur;
};

} // namespace zelvan
