/*
 * Paints and runs one list row: a card whose texts are cut to the room they have and which can be
 * pressed by mouse, keyboard or assistive technology. These ways of pressing it all end in the
 * active() signal and all depend on the activable flag, which also decides the focus policy, the
 * cursor and the accessible role. The setters for the texts and the cutting rules keep the full
 * strings aside, mark the last cut as stale and call majTextes(), which a resize calls too. Two
 * small widgets draw the glyphs and repaint when their glyph or colour changes.
 */
#include "ui/lists/list_tile_card.h"

#include "ui/forms/form_style.h"
#include "ui/theme/module_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zelvan {

GlyphView::GlyphView(Glyphes::Glyphe glyphe, int cote, QWidget* parent)
    : QWidget(parent), m_glyphe(glyphe), m_cote(cote), m_couleur(QColor::fromRgb(ModuleTheme::hint)) {
    setFixedSize(cote, cote);
}

void GlyphView::setGlyphe(Glyphes::Glyphe glyphe) {
    m_glyphe = glyphe;
    update();
}

void GlyphView::setCouleur(const QColor& couleur) {
    m_couleur = couleur;
    update();
}

void GlyphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Glyphes::dessiner(p, QRectF(rect()), m_glyphe, m_couleur);
}

AvatarGlyphe::AvatarGlyphe(QWidget* parent)
    : QWidget(parent), m_couleur(QColor::fromRgb(ModuleTheme::primary)) {
    setFixedSize(40, 40);
}

void AvatarGlyphe::setGlyphe(Glyphes::Glyphe glyphe, bool fond) {
    m_glyphe = glyphe;
    m_fond = fond;
    update();
}

void AvatarGlyphe::setCouleur(const QColor& couleur) {
    m_couleur = couleur;
    update();
}

// Turns an opacity from 0 to 1 into an alpha value: 0.5 gives 127.5, rounded to 128, and 1.2 gives
// 306, held at 255.
void AvatarGlyphe::setOpaciteFond(qreal opacite) {
    m_alphaFond = qBound(0, qRound(opacite * 255), 255);
    update();
}

void AvatarGlyphe::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_fond) {
        // Only this copy gets the alpha, so the glyph drawn afterwards keeps the accent colour
        // unchanged.
        QColor pale = m_couleur;
        pale.setAlpha(m_alphaFond);
        p.setPen(Qt::NoPen);
        p.setBrush(pale);
        p.drawEllipse(QRectF(rect()));
    }
    // Nine pixels off each side of the 40-pixel square leave 22 by 22 for the glyph.
    Glyphes::dessiner(p, QRectF(rect()).adjusted(9, 9, -9, -9), m_glyphe, m_couleur);
}

namespace {
// An activable card reads as a button with a press action to assistive technology, as its
// keyboard behaviour already makes it one; a card that is not activable stays a frame.
class CarteAccessible : public QAccessibleWidget {
public:
    explicit CarteAccessible(ListTileCard* carte) : QAccessibleWidget(carte, QAccessible::Button) {}

    // Read from the card at each call rather than fixed at construction, so a later setActivable()
    // changes the role that is reported.
    QAccessible::Role role() const override {
        return carte()->activable() ? QAccessible::Button : QAccessible::Grouping;
    }
    QStringList actionNames() const override {
        QStringList actions = QAccessibleWidget::actionNames();
        // The press action goes first, and is not added again if the base class already lists it.
        if (carte()->activable() && !actions.contains(pressAction())) {
            actions.prepend(pressAction());
        }
        return actions;
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && carte()->activable()) {
            carte()->activer();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    ListTileCard* carte() const { return static_cast<ListTileCard*>(widget()); }
};

// Qt passes the class name with its namespace, so the comparison must follow if the class is
// renamed or moved. Null leaves any other object to the remaining factories.
QAccessibleInterface* fabriqueCarte(const QString& classe, QObject* objet) {
    if (classe == QLatin1String("zelvan::ListTileCard") && objet && objet->isWidgetType()) {
        return new CarteAccessible(static_cast<ListTileCard*>(objet));
    }
    return nullptr;
}
} // namespace

ListTileCard::ListTileCard(QWidget* parent)
    : Card(parent), m_avatar(new AvatarGlyphe), m_titre(new QLabel), m_sousTitre(new QLabel),
      m_ligne(new QHBoxLayout), m_chevron(new GlyphView(Glyphes::Glyphe::Chevron, 20)) {
    // A function-local static runs its initialiser once, so the first card installs the factory
    // and later ones do not install it again. The comma expression only gives the variable a
    // value.
    static const bool fabriqueInstallee = (QAccessible::installFactory(&fabriqueCarte), true);
    Q_UNUSED(fabriqueInstallee);
    setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    contenu()->setContentsMargins(16, 12, 16, 12);
    m_ligne->setSpacing(14);
    m_avatar->hide();
    m_ligne->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(3);
    FormStyle::appliquerPolice(m_titre, 12.5, QFont::DemiBold);
    m_titre->setObjectName(QStringLiteral("tile-title"));
    m_sousTitre->setObjectName(QStringLiteral("tile-subtitle"));
    // Titles and subtitles carry stored names and scanned codes: never read as markup.
    m_titre->setTextFormat(Qt::PlainText);
    m_sousTitre->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(m_sousTitre, 10.5);
    m_sousTitre->setWordWrap(true);
    FormStyle::appliquerCouleurTexte(m_titre, QColor::fromRgb(ModuleTheme::onSurface));
    FormStyle::appliquerCouleurTexte(m_sousTitre, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    m_sousTitre->hide();
    textes->addWidget(m_titre);
    textes->addWidget(m_sousTitre);
    // The stretch of 1 gives the texts the width that the other items of the row leave.
    m_ligne->addLayout(textes, 1);
    m_chevron->hide();
    // The chevron must stay the last item of the row, even hidden: setFin() counts back from the
    // end to place its widget before it.
    m_ligne->addWidget(m_chevron, 0, Qt::AlignVCenter);
    contenu()->addLayout(m_ligne);
}

// An empty optional hides the avatar and leaves its last glyph in place. With `avatar` false the
// glyph is drawn without the disc behind it.
void ListTileCard::setGlyphe(std::optional<Glyphes::Glyphe> glyphe, bool avatar) {
    m_avatar->setVisible(glyphe.has_value());
    if (glyphe) {
        m_avatar->setGlyphe(*glyphe, avatar);
    }
}

void ListTileCard::setCouleurAccent(const QColor& couleur) {
    m_avatar->setCouleur(couleur);
}

void ListTileCard::setOpaciteAvatar(qreal opacite) {
    m_avatar->setOpaciteFond(opacite);
}

void ListTileCard::setTitre(const QString& titre) {
    m_texteTitre = titre;
    // Forces the next cut even if the widths are the same. Marking this one width is enough for a
    // change of title, subtitle or rule, since majTextes() skips its work only when both widths
    // match.
    m_largeurTitreFaite = -1;
    setAccessibleName(titre);
    majTextes();
}

QString ListTileCard::titre() const {
    return m_texteTitre;
}

void ListTileCard::setSousTitre(const QString& sousTitre) {
    m_texteSousTitre = sousTitre;
    m_largeurTitreFaite = -1;
    setAccessibleDescription(sousTitre);
    m_sousTitre->setVisible(!sousTitre.isEmpty());
    majTextes();
}

QString ListTileCard::sousTitre() const {
    return m_texteSousTitre;
}

void ListTileCard::setLignesMax(int lignes) {
    m_lignesMax = lignes;
    m_largeurTitreFaite = -1;
    majTextes();
}

void ListTileCard::setTitreUneLigne(bool uneLigne) {
    m_titreUneLigne = uneLigne;
    m_largeurTitreFaite = -1;
    majTextes();
}

void ListTileCard::setCouleurTitre(const QColor& couleur) {
    FormStyle::appliquerCouleurTexte(m_titre, couleur);
}

void ListTileCard::setChevron(bool chevron) {
    m_chevron->setVisible(chevron);
}

void ListTileCard::setFin(QWidget* fin) {
    // Deleting the old widget also takes it out of the row, as a Qt layout drops a child that is
    // destroyed. It must come before the count below: with the avatar, the texts and the chevron
    // left the count is 3, so the new widget goes in at index 2, ahead of the chevron. Null just
    // removes the old one.
    delete m_fin;
    m_fin = fin;
    if (fin) {
        m_ligne->insertWidget(m_ligne->count() - 1, fin, 0, Qt::AlignVCenter);
    }
}

void ListTileCard::activer() {
    if (m_activable) {
        emit active();
    }
}

void ListTileCard::setActivable(bool activable) {
    m_activable = activable;
    setCursor(activable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Tab and clicks give the focus to an activable card only, and the focus is what brings it key
    // presses and the ring drawn in paintEvent().
    setFocusPolicy(activable ? Qt::StrongFocus : Qt::NoFocus);
}

void ListTileCard::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that took the press even when the pointer has left it, so
    // the rectangle test lets the user cancel a click by dragging away.
    if (m_activable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit active();
        return;
    }
    Card::mouseReleaseEvent(event);
}

void ListTileCard::keyPressEvent(QKeyEvent* event) {
    if (m_activable &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit active();
        return;
    }
    Card::keyPressEvent(event);
}

void ListTileCard::paintEvent(QPaintEvent* event) {
    Card::paintEvent(event);
    if (hasFocus()) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgb(ModuleTheme::primary), 2));
        // The pen is 2 wide and centred on the outline, so an inset of 1 keeps the whole ring
        // inside the card.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), FormStyle::rayon, FormStyle::rayon);
    }
}

void ListTileCard::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    majTextes();
}

void ListTileCard::majTextes() {
    // Cut texts are elided against the label's width; the full text stays the accessible one.
    const int largeur = qMax(80, m_titre->width());
    const int largeurSous = qMax(80, m_sousTitre->width());
    // A card moved or made taller keeps its cut texts: a list lays out every card again
    // each time one is added, and cutting all of them again each time froze it.
    if (largeur == m_largeurTitreFaite && largeurSous == m_largeurSousFaite) {
        return;
    }
    m_largeurTitreFaite = largeur;
    m_largeurSousFaite = largeurSous;
    if (m_titreUneLigne) {
        m_titre->setText(QFontMetrics(m_titre->font()).elidedText(m_texteTitre, Qt::ElideRight, largeur));
    } else {
        m_titre->setWordWrap(true);
        m_titre->setText(m_texteTitre);
    }
    if (m_lignesMax <= 0) {
        m_sousTitre->setText(m_texteSousTitre);
        return;
    }
    const QFontMetrics fm(m_sousTitre->font());
    QStringList lignes;
    const QStringList paragraphes = m_texteSousTitre.split(QLatin1Char('\n'));
    for (const QString& paragraphe : paragraphes) {
        if (lignes.size() >= m_lignesMax) {
            break;
        }
        QString reste = paragraphe;
        do {
            // The last permitted line takes the rest of the paragraph, elided if too wide; a rest
            // that fits is added as it is. Either way the paragraph is done. As the body runs
            // before its condition, an empty paragraph still gives one blank line.
            if (lignes.size() == m_lignesMax - 1 || fm.horizontalAdvance(reste) <= largeurSous) {
                lignes << fm.elidedText(reste, Qt::ElideRight, largeurSous);
                break;
            }
            // The longest start that fits, found by halving rather than one character at a time.
            int coupe = 1;
            // `coupe` starts at 1, so each turn consumes something even when not one character
            // fits. With 10-pixel characters, a width of 80 and "aaa bbb ccc", the middles tried
            // are 6, 8 and 9: the first two fit, the third does not, and the cut is 8. The middle
            // is rounded up because 8 and 9 would otherwise give 8 again without end.
            for (int haut = static_cast<int>(reste.size()) - 1; coupe < haut;) {
                const int milieu = (coupe + haut + 1) / 2;
                if (fm.horizontalAdvance(reste.left(milieu)) <= largeurSous) {
                    coupe = milieu;
                } else {
                    haut = milieu - 1;
                }
            }
            // Moves the cut back to the last space so that a word stays whole: 8 becomes 7 in that
            // example, giving "aaa bbb" and leaving "ccc" once trimmed. A space at index 0 is not
            // used, as it would produce an empty line.
            const int espace = reste.left(coupe).lastIndexOf(QLatin1Char(' '));
            if (espace > 0) {
                coupe = espace;
            }
            lignes << reste.left(coupe);
            reste = reste.mid(coupe).trimmed();
        } while (!reste.isEmpty() && lignes.size() < m_lignesMax);
    }
    // The breaks are already chosen, so the label must not wrap the lines a second time and go
    // past the limit.
    m_sousTitre->setWordWrap(false);
    m_sousTitre->setText(lignes.join(QLatin1Char('\n')));
}

} // namespace zelvan
