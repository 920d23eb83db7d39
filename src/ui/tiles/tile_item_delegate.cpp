/*
 * Paints each tile directly from the ContenuTuile its model builds, and defines the geometry the
 * grid relies on. rectTuile and rectAction derive the tile and its button from the cell alone, so
 * painting, tooltips and TileGridView agree on where they are. hauteurCellule computes one height
 * from the fonts for all rows; paint then places the picture, texts, chips and button inside it
 * with the same gaps, so a change to one side must be made in the other.
 */
#include "ui/tiles/tile_item_delegate.h"

#include "ui/forms/form_style.h"
#include "ui/theme/module_theme.h"
#include "ui/tiles/tile_grid_model.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

namespace zelvan {

namespace {

constexpr int kPadding = 12;
constexpr int kEspace = 12;
constexpr int kRayonVignette = 10;
constexpr qreal kRayonTuile = 14;

QFont policeTitre() {
    return FormStyle::police(11, QFont::DemiBold);
}
QFont policeSousTitre() {
    return FormStyle::police(9.5);
}
QFont policeValeur() {
    return FormStyle::police(10.5, QFont::Bold);
}
QFont policeBadge() {
    return FormStyle::police(8.5, QFont::Bold);
}

// The text cut into at most `max` lines of `largeur`, the last ending with an ellipsis
// when the text goes on.
QStringList couper(QString texte, const QFont& police, int largeur, int max) {
    texte.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Without text, width or lines to work with, the text comes back whole as a single line.
    if (texte.isEmpty() || largeur <= 0 || max <= 0) {
        return {texte};
    }
    const QFontMetrics fm(police);
    QStringList lignes;
    QTextLayout layout(texte, police);
    layout.beginLayout();
    for (;;) {
        QTextLine ligne = layout.createLine();
        if (!ligne.isValid()) {
            break;
        }
        // The width must be set before textLength is read, since it decides where the line breaks.
        ligne.setLineWidth(largeur);
        // The last allowed line takes all the remaining text, not just what the layout put on it,
        // so that elidedText can see that it overflows. With max = 2 and a text that wraps to
        // three lines, the first is stored as it is and the second holds the rest, cut with an
        // ellipsis.
        if (lignes.size() == max - 1) {
            lignes << fm.elidedText(texte.mid(ligne.textStart()).trimmed(), Qt::ElideRight, largeur);
            break;
        }
        lignes << texte.mid(ligne.textStart(), ligne.textLength()).trimmed();
    }
    layout.endLayout();
    return lignes.isEmpty() ? QStringList{QString()} : lignes;
}

// The text block beside the picture: two title lines, the subtitle, the figure.
int hauteurTexte() {
    // The two gaps of 4 are those paint leaves around the subtitle. Two title lines are counted,
    // the default of lignesTitre; a higher value needs more room than this gives.
    return 2 * QFontMetrics(policeTitre()).lineSpacing() + 4 + QFontMetrics(policeSousTitre()).lineSpacing() +
           4 + QFontMetrics(policeValeur()).lineSpacing();
}

int hauteurHaut() {
    // 58 is the default coteVignette, so the upper part holds the taller of that picture and the
    // texts.
    return qMax(58, hauteurTexte());
}

QSize tailleBadge(const BadgeTuile& badge) {
    const QFontMetrics fm(policeBadge());
    // Paint gives the text the chip's width less 12, so 22 leaves it room to spare: a 40 px text
    // makes a 62 px chip with 50 px for the text.
    return {fm.horizontalAdvance(badge.texte) + 22, fm.height() + 8};
}

const TileGridModel* modeleDe(const QModelIndex& index) {
    // Null when the index belongs to another kind of model, a proxy included; paint and helpEvent
    // then fall back to the base delegate.
    return qobject_cast<const TileGridModel*>(index.model());
}

} // namespace

int TileItemDelegate::hauteurCellule() {
    // From top to bottom: cell margins, tile padding, the picture and text block, a gap of 8 and
    // the button row. It depends on no row, as the view's uniform item sizes require.
    return 2 * marge + 2 * kPadding + hauteurHaut() + 8 + coteAction;
}

QRect TileItemDelegate::rectTuile(const QRect& cellule) {
    return cellule.adjusted(marge, marge, -marge, -marge);
}

QRect TileItemDelegate::rectAction(const QRect& cellule) {
    const QRect tuile = rectTuile(cellule);
    // QRect::right() is the last pixel inside, hence the + 1. In a tile 200 px wide starting at 0,
    // right() is 199, the button ends on pixel 187 and pixels 188 to 199 are the padding.
    return QRect(tuile.right() - kPadding - coteAction + 1, tuile.bottom() - kPadding - coteAction + 1,
                 coteAction, coteAction);
}

QSize TileItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    Q_UNUSED(index)
    // The grid gives the width; every tile has one height.
    if (const auto* vue = qobject_cast<const QListView*>(option.widget); vue && vue->gridSize().isValid()) {
        return vue->gridSize();
    }
    // Used when the view has no grid size set; the width is kept at 1 or more so that the size is
    // not empty.
    return {qMax(1, option.rect.width()), hauteurCellule()};
}

void TileItemDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const TileGridModel* m = modeleDe(index);
    if (!m) {
        QStyledItemDelegate::paint(p, option, index);
        return;
    }
    // Fetched once and used for the whole tile, because the model builds the content on each call.
    const ContenuTuile c = m->contenu(index.row());
    const QRect tuile = rectTuile(option.rect);
    // The view paints its other items with the same painter, so the opacity, pen and font set
    // below must be undone at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    const bool survol = (option.state & QStyle::State_MouseOver) && c.activable;
    p->setPen(QPen(QColor::fromRgb(ModuleTheme::divider), 1));
    // The greyed look wins over hover, and hover shows only on a tile that can be activated.
    p->setBrush(c.grise  ? QColor(0xF3, 0xF4, 0xF6)
                : survol ? QColor(0xF4, 0xF8, 0xFF)
                         : QColor::fromRgb(ModuleTheme::surface));
    // Half a pixel inwards, the 1 px outline falls on whole pixels; the 2 px focus ring below is
    // moved in by a full pixel for the same reason and stays inside the tile.
    p->drawRoundedRect(QRectF(tuile).adjusted(0.5, 0.5, -0.5, -0.5), kRayonTuile, kRayonTuile);
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(QColor::fromRgb(ModuleTheme::primary), 2));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(tuile).adjusted(1, 1, -1, -1), kRayonTuile, kRayonTuile);
    }
    if (c.grise) {
        // Set after the background and the focus ring, so those keep their full strength while the
        // picture, texts, chips and button fade.
        p->setOpacity(0.55);
    }

    int x = tuile.left() + kPadding;
    const int y = tuile.top() + kPadding;
    if (c.coteVignette > 0) {
        const QRect zone(x, y, c.coteVignette, c.coteVignette);
        const QPixmap image = m->vignette(index.row());
        if (!image.isNull()) {
            QPainterPath coins;
            coins.addRoundedRect(QRectF(zone), kRayonVignette, kRayonVignette);
            // The inner save limits the rounded clip to the picture; without it the texts would be
            // clipped away too.
            p->save();
            p->setClipPath(coins);
            p->drawPixmap(zone, image);
            p->restore();
        }
        // Advances even when the pixmap is null, so the texts keep their place while a picture is
        // absent.
        x += c.coteVignette + kEspace;
    }
    // The floor of 20 keeps a positive width for cutting and eliding the texts in a very narrow
    // cell.
    const int largeur = qMax(20, tuile.right() - kPadding - x + 1);

    // Title on its two lines (the room is kept when it takes one), subtitle, figure.
    const QFontMetrics fmTitre(policeTitre());
    p->setFont(policeTitre());
    p->setPen(QColor::fromRgb(ModuleTheme::onSurface));
    int yTexte = y;
    for (const QString& ligne : couper(c.titre, policeTitre(), largeur, qMax(1, c.lignesTitre))) {
        p->drawText(QRect(x, yTexte, largeur, fmTitre.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                    ligne);
        yTexte += fmTitre.lineSpacing();
    }
    // Counted from the lines allowed, not the lines drawn, so subtitles line up across tiles. With
    // two lines of 18 px, the subtitle starts at y + 40 even under a one-line title.
    yTexte = y + qMax(1, c.lignesTitre) * fmTitre.lineSpacing() + 4;
    const QFontMetrics fmSous(policeSousTitre());
    p->setFont(policeSousTitre());
    p->setPen(QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    p->drawText(QRect(x, yTexte, largeur, fmSous.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                fmSous.elidedText(c.sousTitre, Qt::ElideRight, largeur));
    yTexte += fmSous.lineSpacing() + 4;
    const QFontMetrics fmValeur(policeValeur());
    p->setFont(policeValeur());
    p->setPen(c.couleurValeur.isValid() ? c.couleurValeur : QColor::fromRgb(ModuleTheme::primary));
    p->drawText(QRect(x, yTexte, largeur, fmValeur.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                fmValeur.elidedText(c.valeur, Qt::ElideRight, largeur));

    // Bottom row: the chips from the left, the button at the right.
    const QRect action = rectAction(option.rect);
    int xBadge = tuile.left() + kPadding;
    p->setFont(policeBadge());
    for (const BadgeTuile& badge : c.badges) {
        QSize taille = tailleBadge(badge);
        // Room left before the button, less a gap of 8; it is kept free even when the tile has no
        // button. With the button at 200 and xBadge at 150, 42 px remain: a 62 px chip shrinks to
        // 42 and its text to 30. xBadge then becomes 198, the room negative, and the loop stops.
        const int reste = action.left() - 8 - xBadge;
        if (reste < 24) {
            break;
        }
        taille.setWidth(qMin(taille.width(), reste));
        const QRect zone(xBadge, action.center().y() - taille.height() / 2, taille.width(), taille.height());
        QColor pale = badge.couleur;
        // Replaces the colour's own alpha: a tint of about 12 % under text in the badge's colour.
        pale.setAlpha(30);
        p->setPen(Qt::NoPen);
        p->setBrush(pale);
        // A radius of half the height gives the chip fully round ends.
        p->drawRoundedRect(QRectF(zone), zone.height() / 2.0, zone.height() / 2.0);
        p->setPen(badge.couleur);
        p->drawText(zone, Qt::AlignCenter,
                    QFontMetrics(policeBadge()).elidedText(badge.texte, Qt::ElideRight, zone.width() - 12));
        xBadge += taille.width() + 6;
    }
    // A tile without an icon gets no disc either.
    if (!c.iconeAction.isNull()) {
        QColor fond = c.activable ? QColor::fromRgb(ModuleTheme::primary) : QColor(0x9C, 0xA3, 0xAF);
        fond.setAlpha(c.activable ? 28 : 40);
        p->setPen(Qt::NoPen);
        p->setBrush(fond);
        p->drawEllipse(QRectF(action));
        c.iconeAction.paint(p, action.adjusted(8, 8, -8, -8), Qt::AlignCenter,
                            c.activable ? QIcon::Normal : QIcon::Disabled);
    }
    p->restore();
}

bool TileItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    const TileGridModel* m = modeleDe(index);
    if (m && event->type() == QEvent::ToolTip) {
        const ContenuTuile c = m->contenu(index.row());
        // The pointer position and option.rect are both in viewport coordinates, so the button
        // area is the one paint used. Elsewhere on the cell, or when the button has no name, the
        // full title is shown, which helps when paint had to cut it.
        if (rectAction(option.rect).contains(event->pos()) && !c.libelleAction.isEmpty()) {
            QToolTip::showText(event->globalPos(), c.libelleAction, view);
        } else {
            QToolTip::showText(event->globalPos(), c.titre, view);
        }
        // Marks the event as handled, so the base delegate does not look for a tooltip role that
        // the model leaves empty.
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace zelvan
