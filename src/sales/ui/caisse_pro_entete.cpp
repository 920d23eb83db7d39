/*
 * Draws the register's top strip and turns clicks on its buttons into the callbacks the owner
 * supplied. Data enters through setEtat(), which keeps a copy and redraws the count, the total and
 * the buttons from it; the click handlers read that same copy before calling out. retraduire()
 * sets the fixed wording and then replays the kept state, so the count is reworded too.
 * resizeEvent() gives the width to disposer(), which puts the buttons beside the figures or under
 * them.
 */
#include "sales/ui/caisse_pro_entete.h"

#include "ui/feedback/circular_progress.h"
#include "ui/forms/form_style.h"
#include "ui/page.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>
#include <cmath>

namespace zelvan {

namespace {

// Plain text is forced because a QLabel otherwise guesses from its content whether to render it as
// rich text.
QLabel* libelle(const QString& nom, qreal points, QFont::Weight poids, QRgb couleur) {
    auto* l = new QLabel;
    l->setObjectName(nom);
    l->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(l, points, poids);
    FormStyle::appliquerCouleurTexte(l, QColor::fromRgb(couleur));
    return l;
}

// The button carries an icon and no caption, so retraduire() must give it the tooltip and
// accessible name that say what it does.
QToolButton* action(const QString& nom, const QIcon& icone) {
    auto* b = new QToolButton;
    b->setObjectName(nom);
    b->setIcon(icone);
    b->setIconSize(QSize(24, 24));
    b->setFixedSize(44, 44);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

} // namespace

CaisseProEntete::CaisseProEntete(Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("caisse-pro-entete"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(StylesPages::bandeau(QStringLiteral("caisse-pro-entete"), QStringLiteral("bottom")));
    // The starting direction must agree with m_uneLigne, which begins as true: disposer() returns
    // early on an equal value and would not correct a mismatch.
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(16, 10, 16, 10);
    m_layout->setSpacing(8);

    auto* identite = new QWidget;
    auto* ligne = new QHBoxLayout(identite);
    ligne->setContentsMargins(0, 0, 0, 0);
    ligne->setSpacing(12);
    auto* badge = new QLabel;
    badge->setPixmap(
        Glyphes::pastille(Glyphes::Glyphe::Caisse, Qt::white, QColor::fromRgb(ModuleTheme::primary), 44));
    badge->setFixedSize(44, 44);
    ligne->addWidget(badge);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(0);
    m_titre = libelle(QStringLiteral("caisse-pro-titre"), 14, QFont::Bold, ModuleTheme::onSurface);
    m_sousTitre = libelle(QStringLiteral("caisse-pro-nombre-articles"), 10, QFont::Normal,
                          ModuleTheme::onSurfaceVariant);
    textes->addWidget(m_titre);
    textes->addWidget(m_sousTitre);
    ligne->addLayout(textes);
    ligne->addStretch(1);
    auto* total = new QVBoxLayout;
    total->setSpacing(0);
    m_libelleTotal = libelle(QStringLiteral("caisse-pro-libelle-total"), 9, QFont::DemiBold,
                             ModuleTheme::onSurfaceVariant);
    m_libelleTotal->setAlignment(Qt::AlignRight);
    m_total = libelle(QStringLiteral("caisse-pro-total"), 18, QFont::Black, ModuleTheme::primary);
    m_total->setAlignment(Qt::AlignRight);
    total->addWidget(m_libelleTotal);
    total->addWidget(m_total);
    ligne->addLayout(total);
    // Stretch 1 here against 0 for the buttons gives the spare width to the identity and total.
    m_layout->addWidget(identite, 1);

    m_actionsZone = new QWidget;
    auto* boutons = new QHBoxLayout(m_actionsZone);
    boutons->setContentsMargins(0, 0, 0, 0);
    boutons->setSpacing(4);
    const QColor couleur = QColor::fromRgb(ModuleTheme::primary);
    m_scanContinu = action(QStringLiteral("caisse-pro-scan-continu"),
                           Glyphes::icone(Glyphes::Glyphe::ScannerQr, couleur));
    m_annulerScan = action(QStringLiteral("caisse-pro-annuler-dernier-scan"),
                           Glyphes::icone(Glyphes::Glyphe::Historique, couleur));
    m_annulerVente = action(QStringLiteral("caisse-pro-annuler-vente"),
                            Glyphes::icone(Glyphes::Glyphe::Annuler, QColor::fromRgb(ModuleTheme::error)));
    m_indicateur = new CircularProgress(20);
    boutons->addWidget(m_scanContinu);
    boutons->addWidget(m_annulerScan);
    boutons->addWidget(m_annulerVente);
    boutons->addWidget(m_indicateur);
    m_layout->addWidget(m_actionsZone, 0, Qt::AlignRight | Qt::AlignVCenter);

    // The three handlers test the state again even though setEtat() disables the buttons, and they
    // skip an empty callback, so the owner may leave an action unset.
    connect(m_scanContinu, &QToolButton::clicked, this, [this] {
        if (!m_etat.enregistrementEnCours && m_actions.onScanContinu) {
            m_actions.onScanContinu();
        }
    });
    connect(m_annulerScan, &QToolButton::clicked, this, [this] {
        if (!m_etat.enregistrementEnCours && m_etat.peutAnnulerDernierScan &&
            m_actions.onAnnulerDernierScan) {
            m_actions.onAnnulerDernierScan();
        }
    });
    connect(m_annulerVente, &QToolButton::clicked, this, [this] {
        if (!m_etat.enregistrementEnCours && m_actions.onAnnulerVente) {
            m_actions.onAnnulerVente();
        }
    });
    // Must come after the labels and buttons exist, since it writes to them. Through setEtat() it
    // also applies the default state: zero articles, undo disabled, indicator hidden.
    retraduire();
}

QString CaisseProEntete::texteTotal(double total, const QString& devise) {
    // std::round takes halves away from zero, so 1234.5 is formatted as 1235. Just the text is
    // rounded; the total in m_etat keeps its fraction.
    return DisplayFormats::montant(std::round(total), devise);
}

void CaisseProEntete::setEtat(const Etat& etat) {
    // retraduire() passes m_etat itself, so the argument can be the member; the assignment then
    // changes nothing and the reads below stay valid.
    m_etat = etat;
    m_sousTitre->setText(
        Page::selon("%1 article(s) dans le panier", "%1 item(s) in cart").arg(etat.nombreArticles));
    m_total->setText(texteTotal(etat.total, etat.devise));
    m_scanContinu->setEnabled(!etat.enregistrementEnCours);
    // Undo needs both no recording under way and a scan to undo, the same pair its click handler
    // tests.
    m_annulerScan->setEnabled(!etat.enregistrementEnCours && etat.peutAnnulerDernierScan);
    m_annulerVente->setEnabled(!etat.enregistrementEnCours);
    m_indicateur->setVisible(etat.enregistrementEnCours);
}

void CaisseProEntete::retraduire() {
    m_titre->setText(Page::selon("Caisse Pro", "Pro register"));
    m_libelleTotal->setText(QStringLiteral("TOTAL"));
    const QList<QPair<QToolButton*, QString>> tips = {
        {m_scanContinu, Page::selon("Scan continu", "Continuous scan")},
        {m_annulerScan, Page::selon("Annuler le dernier scan", "Undo last scan")},
        {m_annulerVente, Page::selon("Annuler la vente", "Cancel sale")},
    };
    for (const auto& [bouton, tip] : tips) {
        bouton->setToolTip(tip);
        bouton->setAccessibleName(tip);
    }
    setEtat(m_etat);
}

void CaisseProEntete::disposer(bool uneLigne) {
    // Resizes that stay on the same side of the limit leave the layout alone.
    if (uneLigne == m_uneLigne) {
        return;
    }
    m_uneLigne = uneLigne;
    m_layout->setDirection(uneLigne ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void CaisseProEntete::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The limit is inclusive: with largeurUneLigne at 620, a width of 620 gives one row and 619
    // stacks the two parts.
    disposer(event->size().width() >= largeurUneLigne);
}

} // namespace zelvan
