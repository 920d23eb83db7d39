/*
 * Builds the page shown in place of a refused one: a title bar with a back control, then a lock
 * and a message centred in the remaining space. The constructor lays out the widgets without
 * wording, `retranslate` fills in the texts, and `showEvent` decides whether going back is
 * possible.
 */
#include "security/ui/acces_refuse_page.h"

#include "core/l10n/app_localizations.h"
#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
// A lock drawn in outline, so that it follows the text colour of the active theme.
QPixmap cadenas(int cote, const QColor& couleur, qreal ratio) {
    // The pixmap is sized in physical pixels and then given its ratio, so the drawing below keeps
    // logical units and stays sharp on dense screens. With a side of 52 and a ratio of 1.5, the
    // image has 78 pixels a side.
    QPixmap image(QSize(cote, cote) * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the icon: a side of 52 gives a width of 4.
    QPen trait(couleur, cote / 13.0);
    trait.setCapStyle(Qt::RoundCap);
    p.setPen(trait);
    p.setBrush(Qt::NoBrush);
    // Coordinates from here on are fractions of the side, so the shape holds at any size.
    const qreal c = cote;
    QPainterPath anse;
    anse.moveTo(c * 0.32, c * 0.46);
    anse.lineTo(c * 0.32, c * 0.32);
    // The arc starts at the left of its box (180°) and sweeps clockwise over the top to the right.
    // The box is centred at 0.32 of the height, where the left leg ends and the right one begins,
    // so the three pieces join without a gap.
    anse.arcTo(QRectF(c * 0.32, c * 0.12, c * 0.36, c * 0.40), 180, -180);
    anse.lineTo(c * 0.68, c * 0.46);
    p.drawPath(anse);
    // The body starts at 0.46, the height at which both legs stop.
    p.drawRoundedRect(QRectF(c * 0.20, c * 0.46, c * 0.60, c * 0.42), c * 0.08, c * 0.08);
    // The keyhole.
    p.drawLine(QPointF(c * 0.5, c * 0.62), QPointF(c * 0.5, c * 0.72));
    return image;
}
} // namespace

AccesRefusePage::AccesRefusePage(QWidget* parent) : Page(parent) {
    setObjectName(QStringLiteral("acces-refuse-page"));
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);

    m_titre = new QLabel(this);
    m_titre->setTextFormat(Qt::PlainText);
    m_titre->setObjectName(QStringLiteral("acces-refuse-titre"));
    QFont police = m_titre->font();
    police.setBold(true);
    police.setPointSizeF(police.pointSizeF() * 1.25);
    m_titre->setFont(police);
    m_titre->setContentsMargins(4, 12, 16, 12);
    // The title bar's usual back control: a user refused here is never stuck on the page.
    m_retour = new QToolButton(this);
    m_retour->setObjectName(QStringLiteral("acces-refuse-back"));
    m_retour->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    m_retour->setAutoRaise(true);
    connect(m_retour, &QToolButton::clicked, this, [this] {
        // Asked again at the click, as the visibility set in `showEvent` reflects the moment the
        // page was shown. Without a navigator, or with nothing to go back to, the click does
        // nothing.
        if (Navigator* navigateur = Navigator::of(this); navigateur && navigateur->canPop()) {
            navigateur->pop();
        }
    });
    auto* barre = new QHBoxLayout;
    barre->setContentsMargins(8, 0, 0, 0);
    barre->addWidget(m_retour);
    barre->addWidget(m_titre, 1);
    racine->addLayout(barre);

    auto* groupe = new QVBoxLayout();
    groupe->setContentsMargins(24, 24, 24, 24);
    groupe->setSpacing(0);
    // This stretch and the equal one after the message keep the icon and text in the vertical
    // middle.
    groupe->addStretch(1);
    auto* icone = new QLabel(this);
    icone->setObjectName(QStringLiteral("acces-refuse-icone"));
    icone->setPixmap(cadenas(52, palette().color(QPalette::WindowText), devicePixelRatioF()));
    icone->setAlignment(Qt::AlignCenter);
    groupe->addWidget(icone, 0, Qt::AlignHCenter);
    groupe->addSpacing(16);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setObjectName(QStringLiteral("acces-refuse-message"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    groupe->addWidget(m_message);
    groupe->addStretch(1);
    racine->addLayout(groupe, 1);

    // Comes last because `retranslate` writes to the button and both labels without testing them
    // for null.
    connectRetranslation();
}

void AccesRefusePage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    // Looked up at each showing, not in the constructor, where the page may not yet have been
    // placed under a navigator.
    Navigator* navigateur = Navigator::of(this);
    m_retour->setVisible(navigateur && navigateur->canPop());
}

void AccesRefusePage::retranslate() {
    const QString retour = AppLocalizations::current().back();
    m_retour->setToolTip(retour);
    m_retour->setAccessibleName(retour);
    m_titre->setText(selon(QStringLiteral("Accès refusé"), QStringLiteral("Access denied")));
    // The accessible name is copied from the visible text, so both change language together.
    m_titre->setAccessibleName(m_titre->text());
    m_message->setText(selon(QStringLiteral("Vous n’avez pas l’autorisation d’effectuer cette action."),
                             QStringLiteral("You are not authorized to perform this action.")));
    m_message->setAccessibleName(m_message->text());
}

} // namespace zelvan
