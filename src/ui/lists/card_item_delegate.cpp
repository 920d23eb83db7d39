/*
 * Draws the rows of a CardListModel as rounded cards and turns mouse events on them into signals.
 * Nothing about the layout is stored: rectCarte, largeurTexte and rectAction work it out from the
 * item rectangle and the card's content, and painting, hit testing and tooltips share the results.
 * sizeHint and paint both rely on hauteurContenu, so measuring and drawing must count lines in the
 * same way. editorEvent records the hovered action, which paint reads, and the pressed row, which
 * the release checks. Indexes from another kind of model go to QStyledItemDelegate.
 */
#include "ui/lists/card_item_delegate.h"

#include "ui/forms/form_style.h"
#include "ui/lists/card_list_model.h"
#include "ui/theme/module_theme.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

namespace zelvan {

namespace {

// These distances are in pixels and serve both measuring and painting, so a change moves the two
// together; kTailleTitre below is in points.
constexpr int kMargeHorizontale = 16;
constexpr int kPaddingH = 16;
constexpr int kPaddingV = 12;
constexpr int kEspace = 14;
constexpr int kEspaceLignes = 3;
constexpr int kEspaceActions = 4;
constexpr qreal kTailleTitre = 12.5;

// The same font object for each size and weight: its copies share the font engine it loaded,
// where a font made anew looks its engine up in the font database at each measure, and a list
// measures every one of its rows with the same few fonts.
QFont police(qreal points, QFont::Weight poids, bool barre = false) {
    QFont demandee = FormStyle::police(points, poids);
    // Set before the search, so that struck and plain variants of one font are separate entries.
    demandee.setStrikeOut(barre);
    static QList<QFont> polices;
    for (const QFont& f : std::as_const(polices)) {
        if (f == demandee) {
            return f;
        }
    }
    // The list is shared by every caller and holds at most 32 fonts; a 33rd distinct one pushes
    // out the one added first.
    if (polices.size() >= 32) {
        polices.removeFirst();
    }
    polices.append(demandee);
    return demandee;
}

QFont policeTitre() {
    return police(kTailleTitre, QFont::DemiBold);
}
QFont policeBadge() {
    return police(8.5, QFont::Bold);
}

// The size belongs to the line, the weight and the strike-out to the segment, so one line can mix
// bold and struck parts.
QFont policeSegment(const LigneCarte& ligne, const SegmentCarte& segment) {
    return police(ligne.taillePoints, segment.gras ? QFont::Bold : QFont::Normal, segment.barre);
}

// The text cut into at most `max` lines of `largeur`, the last one ending with an ellipsis
// when the text goes on.
QStringList couper(QString texte, const QFont& police, int largeur, int max) {
    // Line breaks become spaces, so only the width decides where the text is cut.
    texte.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (texte.isEmpty() || largeur <= 0) {
        return {texte};
    }
    const QFontMetrics fm(police);
    // One line asked: the text is only cut to the width, with no line breaking to do.
    if (max <= 1) {
        return {fm.elidedText(texte.trimmed(), Qt::ElideRight, largeur)};
    }
    QStringList lignes;
    QTextLayout layout(texte, police);
    layout.beginLayout();
    for (;;) {
        QTextLine ligne = layout.createLine();
        if (!ligne.isValid()) {
            break;
        }
        ligne.setLineWidth(largeur);
        // The last allowed line takes all the remaining text, not just what the layout put on it,
        // so that elidedText can see whether anything is left over. With max at 2, the first pass
        // adds a whole line and the second adds the elided rest.
        if (lignes.size() == max - 1) {
            lignes << fm.elidedText(texte.mid(ligne.textStart()).trimmed(), Qt::ElideRight, largeur);
            break;
        }
        lignes << texte.mid(ligne.textStart(), ligne.textLength()).trimmed();
    }
    layout.endLayout();
    // Callers get at least one entry, even when the layout yields no line.
    return lignes.isEmpty() ? QStringList{QString()} : lignes;
}

// How many lines `couper` gives, without breaking a text that fits on its first line: a card's
// height is asked for every row of a list, its lines are broken only for the rows painted.
int compterLignes(QString texte, const QFont& police, int largeur, int max) {
    if (max <= 1) {
        return 1;
    }
    texte.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (texte.isEmpty() || largeur <= 0 || QFontMetrics(police).horizontalAdvance(texte) <= largeur) {
        return 1;
    }
    // Texts too wide for one line go through couper itself, so the height reserved matches the
    // lines painted.
    return static_cast<int>(couper(texte, police, largeur, max).size());
}

QString texteLigne(const LigneCarte& ligne) {
    QString texte;
    for (const SegmentCarte& s : ligne.segments) {
        texte += s.texte;
    }
    return texte;
}

int hauteurLigne(const LigneCarte& ligne) {
    // Starting from the normal font gives a line without segments a height too; after that the
    // tallest segment decides.
    int h = QFontMetrics(police(ligne.taillePoints, QFont::Normal)).lineSpacing();
    for (const SegmentCarte& s : ligne.segments) {
        h = qMax(h, QFontMetrics(policeSegment(ligne, s)).lineSpacing());
    }
    return h;
}

int nombreLignes(const LigneCarte& ligne, int largeur) {
    // Only a line with exactly one segment can wrap: with lignesMax at 3 and two segments the
    // answer is still 1. paint tests the same condition, and the two must stay alike or the text
    // will not fit its card.
    if (ligne.lignesMax <= 1 || ligne.segments.size() != 1) {
        return 1;
    }
    return compterLignes(texteLigne(ligne), policeSegment(ligne, ligne.segments.first()), largeur,
                         ligne.lignesMax);
}

QSize tailleBadge(const BadgeCarte& badge) {
    const QFontMetrics fm(policeBadge());
    // The padding is 8 on each side and 3 above and below: text 40 wide in a font 12 high gives 56
    // by 18.
    return {fm.horizontalAdvance(badge.texte) + 16, fm.height() + 6};
}

} // namespace

CardItemDelegate::CardItemDelegate(QWidget* viewport, int largeurMax, QObject* parent)
    : QStyledItemDelegate(parent), m_viewport(viewport), m_largeurMax(largeurMax) {}

const CardListModel* CardItemDelegate::modele(const QModelIndex& index) {
    // The cast gives null for any other model, including a proxy placed over a CardListModel, and
    // callers then use the base class.
    return qobject_cast<const CardListModel*>(index.model());
}

QRect CardItemDelegate::rectCarte(const QRect& item) const {
    // The card is centred and capped. With a maximum of 720, an item 1000 wide gets a card of 720
    // starting 140 in, and an item 400 wide gets one of 368 starting 16 in. Items too small for
    // the margins give a size of 0, not a negative one.
    const int largeur = qMin(m_largeurMax, item.width() - 2 * kMargeHorizontale);
    const int x = item.left() + (item.width() - largeur) / 2;
    return QRect(x, item.top() + margeVerticale, qMax(0, largeur),
                 qMax(0, item.height() - 2 * margeVerticale));
}

// Takes the paddings, the thumbnail and the row of actions off the card's width: a card of 368
// with a thumbnail of 48 and no actions leaves 336 - 62 = 274. The result stays at 40 or more,
// however narrow the card is.
int CardItemDelegate::largeurTexte(const QRect& carte, const ContenuCarte& contenu) const {
    int largeur = carte.width() - 2 * kPaddingH;
    if (contenu.coteVignette > 0) {
        largeur -= contenu.coteVignette + kEspace;
    }
    if (!contenu.actions.isEmpty()) {
        largeur -= kEspace + static_cast<int>(contenu.actions.size()) * (coteAction + kEspaceActions);
    }
    return qMax(40, largeur);
}

QRect CardItemDelegate::rectAction(const QRect& item, const ContenuCarte& contenu, const QString& id) const {
    const QRect carte = rectCarte(item);
    // QRect::right is the last pixel inside the rectangle, so 1 is added to get the edge just past
    // it.
    int droite = carte.right() - kPaddingH + 1;
    // Zones are laid out from the right, so the last action sits at the edge of the padding. Ids
    // must be unique within a card, since the search stops at the first match from the right; an
    // unknown id gives a null rectangle, which contains no point.
    for (qsizetype i = contenu.actions.size() - 1; i >= 0; --i) {
        const QRect zone(droite - coteAction, carte.center().y() - coteAction / 2, coteAction, coteAction);
        if (contenu.actions.at(i).id == id) {
            return zone;
        }
        droite -= coteAction + kEspaceActions;
    }
    return {};
}

QString CardItemDelegate::actionEn(const QRect& item, const ContenuCarte& contenu,
                                   const QPoint& point) const {
    // Inactive actions are found too, so callers check actif themselves. An empty string means no
    // action is under the point.
    for (const ActionCarte& action : contenu.actions) {
        if (rectAction(item, contenu, action.id).contains(point)) {
            return action.id;
        }
    }
    return {};
}

// Gives the height of the content alone; sizeHint adds paddings and margins. The text column is
// summed first, then raised to the thumbnail or action height if that is larger: a title of 20 and
// two lines of 16 with their gaps make 58, which a thumbnail of 48 does not change.
int CardItemDelegate::hauteurContenu(const ContenuCarte& contenu, int largeur) const {
    int largeurTitre = largeur;
    if (contenu.badge) {
        // The badge and a gap of 8 come off the title only; the lines below use the full column.
        // paint makes the same deduction.
        largeurTitre -= tailleBadge(*contenu.badge).width() + 8;
    }
    const QFontMetrics fmTitre(policeTitre());
    int h = fmTitre.lineSpacing() *
            compterLignes(contenu.titre, policeTitre(), largeurTitre, contenu.lignesTitre);
    if (contenu.badge) {
        h = qMax(h, tailleBadge(*contenu.badge).height());
    }
    for (const LigneCarte& ligne : contenu.lignes) {
        h += kEspaceLignes + hauteurLigne(ligne) * nombreLignes(ligne, largeur);
    }
    h = qMax(h, contenu.coteVignette);
    if (!contenu.actions.isEmpty()) {
        h = qMax(h, coteAction);
    }
    return h;
}

QSize CardItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const CardListModel* m = modele(index);
    if (!m) {
        return QStyledItemDelegate::sizeHint(option, index);
    }
    // Texts wrap to this width, so the height depends on it; the option's rectangle is used only
    // when there is no viewport.
    const int largeurVue = m_viewport ? m_viewport->width() : option.rect.width();
    // The height of 100 is arbitrary, as only the card's width is used from this rectangle.
    const QRect item(0, 0, qMax(200, largeurVue), 100);
    const ContenuCarte contenu = m->contenu(index.row());
    const int h = hauteurContenu(contenu, largeurTexte(rectCarte(item), contenu));
    return {qMax(200, largeurVue), h + 2 * kPaddingV + 2 * margeVerticale};
}

void CardItemDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const CardListModel* m = modele(index);
    if (!m) {
        QStyledItemDelegate::paint(p, option, index);
        return;
    }
    const ContenuCarte contenu = m->contenu(index.row());
    const QRect carte = rectCarte(option.rect);
    // The painter is shared with the rest of the view, so all changes to it are undone by the
    // restore at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    const QColor bordure =
        contenu.bordure.isValid() ? contenu.bordure : QColor::fromRgb(ModuleTheme::divider);
    p->setPen(QPen(bordure, 1));
    p->setBrush(QColor::fromRgb(ModuleTheme::surface));
    // A pen 1 wide is centred on its path, so moving the path in by half a pixel keeps the border
    // sharp and inside the card. The focus ring is 2 wide and moves in by 1 for the same reason.
    p->drawRoundedRect(QRectF(carte).adjusted(0.5, 0.5, -0.5, -0.5), FormStyle::rayon, FormStyle::rayon);
    const bool focus = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Selected);
    if (focus) {
        p->setPen(QPen(QColor::fromRgb(ModuleTheme::primary), 2));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(carte).adjusted(1, 1, -1, -1), FormStyle::rayon, FormStyle::rayon);
    }

    int x = carte.left() + kPaddingH;
    if (contenu.coteVignette > 0) {
        const QRect zone(x, carte.center().y() - contenu.coteVignette / 2, contenu.coteVignette,
                         contenu.coteVignette);
        const QPixmap image = m->vignette(index.row());
        // Without an image the space stays empty, yet x still moves on, because largeurTexte has
        // already taken the thumbnail off the column.
        if (!image.isNull()) {
            if (contenu.vignetteRonde) {
                QPainterPath cercle;
                cercle.addEllipse(QRectF(zone));
                // This inner save limits the round clip to the image; without it the texts and
                // actions would be clipped as well.
                p->save();
                p->setClipPath(cercle);
                p->drawPixmap(zone, image);
                p->restore();
            } else {
                p->drawPixmap(zone, image);
            }
        }
        x += contenu.coteVignette + kEspace;
    }

    const int largeur = largeurTexte(carte, contenu);
    const int hauteur = hauteurContenu(contenu, largeur);
    // In a row of the height sizeHint asked for, this comes to kPaddingV: content of 58 in a card
    // of 82 starts 12 below its top.
    int y = carte.top() + (carte.height() - hauteur) / 2;

    // Title, with its badge at the right of the column.
    int largeurTitre = largeur;
    if (contenu.badge) {
        const QSize taille = tailleBadge(*contenu.badge);
        largeurTitre -= taille.width() + 8;
        const QRect zoneBadge(x + largeur - taille.width(), y, taille.width(), taille.height());
        QColor pale = contenu.badge->couleur;
        // An alpha of 28 out of 255 is about 11 percent, so the text in the full colour stands out
        // from its own tint.
        pale.setAlpha(28);
        p->setPen(Qt::NoPen);
        p->setBrush(pale);
        p->drawRoundedRect(QRectF(zoneBadge), zoneBadge.height() / 2.0, zoneBadge.height() / 2.0);
        p->setFont(policeBadge());
        p->setPen(contenu.badge->couleur);
        p->drawText(zoneBadge, Qt::AlignCenter, contenu.badge->texte);
    }
    p->setFont(policeTitre());
    p->setPen(contenu.couleurTitre.isValid() ? contenu.couleurTitre
                                             : QColor::fromRgb(ModuleTheme::onSurface));
    const QFontMetrics fmTitre(policeTitre());
    const QStringList lignesTitre =
        couper(contenu.titre, policeTitre(), largeurTitre, qMax(1, contenu.lignesTitre));
    int yTitre = y;
    for (const QString& ligne : lignesTitre) {
        p->drawText(QRect(x, yTitre, largeurTitre, fmTitre.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                    ligne);
        yTitre += fmTitre.lineSpacing();
    }
    // The lines start below the taller of the two: a title of 18 beside a badge of 20 moves y by
    // 20.
    y = qMax(yTitre, contenu.badge ? y + tailleBadge(*contenu.badge).height() : yTitre);

    for (const LigneCarte& ligne : contenu.lignes) {
        y += kEspaceLignes;
        const int h = hauteurLigne(ligne);
        if (ligne.fond.isValid()) {
            // From the gap above the line, so that the bands of one box join.
            p->fillRect(QRect(x - 6, y - kEspaceLignes, largeur + 12,
                              kEspaceLignes + h * nombreLignes(ligne, largeur)),
                        ligne.fond);
        }
        // Same condition as in nombreLignes, so the pieces drawn here fill the height counted
        // there.
        if (ligne.lignesMax > 1 && ligne.segments.size() == 1) {
            const SegmentCarte& s = ligne.segments.first();
            const QFont f = policeSegment(ligne, s);
            p->setFont(f);
            p->setPen(s.couleur.isValid() ? s.couleur : QColor::fromRgb(ModuleTheme::onSurfaceVariant));
            for (const QString& morceau : couper(s.texte, f, largeur, ligne.lignesMax)) {
                p->drawText(QRect(x, y, largeur, h), Qt::AlignLeft | Qt::AlignVCenter, morceau);
                y += h;
            }
            // y has already moved past each piece, so the step at the end of the loop must be
            // skipped.
            continue;
        }
        int xs = x;
        const int fin = x + largeur;
        for (const SegmentCarte& s : ligne.segments) {
            // Segments run from left to right until the column is full; those that would start
            // beyond it are left out.
            if (xs >= fin) {
                break;
            }
            const QFont f = policeSegment(ligne, s);
            const QFontMetrics fm(f);
            const QColor couleur =
                s.couleur.isValid() ? s.couleur : QColor::fromRgb(ModuleTheme::onSurfaceVariant);
            if (!s.icone.isNull()) {
                // The icon is a square as high as the segment's font, centred on the line and
                // followed by a gap of 4.
                const int cote = fm.height();
                s.icone.paint(p, QRect(xs, y + (h - cote) / 2, cote, cote));
                xs += cote + 4;
            }
            const QString texte = fm.elidedText(s.texte, Qt::ElideRight, qMax(0, fin - xs));
            p->setFont(f);
            p->setPen(couleur);
            p->drawText(QRect(xs, y, qMax(0, fin - xs), h), Qt::AlignLeft | Qt::AlignVCenter, texte);
            // The advance is that of the shortened text, so the next segment starts where the
            // drawn one ends.
            xs += fm.horizontalAdvance(texte);
        }
        y += h;
    }

    for (const ActionCarte& action : contenu.actions) {
        const QRect zone = rectAction(option.rect, contenu, action.id);
        if (m_survol == index && m_actionSurvolee == action.id) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0, 0, 0, 18));
            p->drawEllipse(QRectF(zone));
        }
        // Inactive actions are faded, and the opacity is put back at once so that it does not
        // carry over to the next hover circle.
        p->setOpacity(action.actif ? 1.0 : 0.35);
        action.icone.paint(p, zone.adjusted(8, 8, -8, -8));
        p->setOpacity(1.0);
    }
    p->restore();
}

bool CardItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    const CardListModel* m = modele(index);
    if (!m) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* souris = static_cast<QMouseEvent*>(event);
        const QString action = actionEn(option.rect, m->contenu(index.row()), souris->position().toPoint());
        // Moves arrive far more often than the target changes, so a repaint is asked for only when
        // the row or the action differs. Returning false leaves the move to the view.
        if (m_survol != index || m_actionSurvolee != action) {
            m_survol = index;
            m_actionSurvolee = action;
            if (m_viewport) {
                m_viewport->update(option.rect);
            }
        }
        return false;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Only the row is remembered; the point of release decides which action or card is
            // meant.
            m_appui = index;
        }
        return false;
    case QEvent::MouseButtonRelease: {
        const auto* souris = static_cast<QMouseEvent*>(event);
        // A press on one row released on another triggers nothing.
        if (souris->button() != Qt::LeftButton || m_appui != index) {
            return false;
        }
        m_appui = QPersistentModelIndex();
        const QPoint point = souris->position().toPoint();
        // A local copy, taken before any signal, keeps the loop valid if a slot changes the model.
        const ContenuCarte contenu = m->contenu(index.row());
        if (const QString action = actionEn(option.rect, contenu, point); !action.isEmpty()) {
            for (const ActionCarte& a : contenu.actions) {
                if (a.id == action && a.actif) {
                    emit actionDeclenchee(index, action);
                }
            }
            // A click on an inactive action is consumed without a signal, so it does not activate
            // the card beneath it.
            return true;
        }
        // The margins around the card belong to the item but not to the card, so a click there
        // does nothing.
        if (contenu.activable && rectCarte(option.rect).contains(point)) {
            emit carteActivee(index);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

bool CardItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    const CardListModel* m = modele(index);
    if (m && event->type() == QEvent::ToolTip) {
        const ContenuCarte contenu = m->contenu(index.row());
        const QString id = actionEn(option.rect, contenu, event->pos());
        for (const ActionCarte& action : contenu.actions) {
            // The empty test keeps an action whose own id is empty from matching when the mouse is
            // over none. Inactive actions show their label too.
            if (action.id == id && !id.isEmpty()) {
                QToolTip::showText(event->globalPos(), action.libelle, view);
                return true;
            }
        }
        // Away from the actions a tooltip still on screen is taken down, and the event counts as
        // handled so that the base class shows none of its own.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace zelvan
