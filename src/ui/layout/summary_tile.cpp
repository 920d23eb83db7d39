/*
 * Builds a framed tile with an icon on the left and two stacked texts, a label and a value, on the
 * right. The constructor creates the child labels, styles them, fills in the texts and then runs
 * the same two refresh steps the setters use: appliquerCouleur after the icon or colour changes,
 * majNomAccessible after either text changes. A new setter for one of these must end in the
 * matching step.
 */
#include "ui/layout/summary_tile.h"

#include "ui/forms/form_style.h"
#include "ui/theme/module_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zelvan {

SummaryTile::SummaryTile(const QIcon& icone, const QString& libelle, const QString& valeur, QWidget* parent)
    : QFrame(parent), m_icone(new QLabel), m_libelle(new QLabel), m_valeur(new QLabel), m_glyphe(icone),
      m_couleur(QColor::fromRgb(ModuleTheme::primary)) {
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    m_icone->setFixedSize(22, 22);
    layout->addWidget(m_icone, 0, Qt::AlignTop);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(2);
    for (QLabel* l : {m_libelle, m_valeur}) {
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        textes->addWidget(l);
    }
    m_libelle->setObjectName(QStringLiteral("summary-tile-label"));
    m_valeur->setObjectName(QStringLiteral("summary-tile-value"));
    FormStyle::appliquerPolice(m_libelle, 9.5);
    FormStyle::appliquerCouleurTexte(m_libelle, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    setValeurGrasse(true);
    FormStyle::appliquerCouleurTexte(m_valeur, QColor::fromRgb(ModuleTheme::onSurface));
    layout->addLayout(textes, 1);
    m_libelle->setText(libelle);
    m_valeur->setText(valeur);
    appliquerCouleur();
    majNomAccessible();
}

void SummaryTile::setIcone(const QIcon& icone) {
    m_glyphe = icone;
    appliquerCouleur();
}

void SummaryTile::setLibelle(const QString& libelle) {
    m_libelle->setText(libelle);
    majNomAccessible();
}

void SummaryTile::setValeur(const QString& valeur) {
    m_valeur->setText(valeur);
    majNomAccessible();
}

void SummaryTile::setCouleur(const QColor& couleur) {
    m_couleur = couleur;
    appliquerCouleur();
}

void SummaryTile::setValeurGrasse(bool grasse) {
    FormStyle::appliquerPolice(m_valeur, 11.5, grasse ? QFont::Bold : QFont::Normal);
}

QString SummaryTile::libelle() const {
    return m_libelle->text();
}

QString SummaryTile::valeur() const {
    return m_valeur->text();
}

void SummaryTile::appliquerCouleur() {
    // The size matches the fixed label; at a pixel ratio of 2 the icon is asked for 44 by 44
    // device pixels, so it can stay sharp.
    m_icone->setPixmap(m_glyphe.pixmap(QSize(22, 22), devicePixelRatioF()));
    QColor teinte = m_couleur;
    teinte.setAlphaF(0.08);
    QColor bord = m_couleur;
    bord.setAlphaF(0.22);
    // The markers %1 to %3 occur twice and one arg call fills both places, so the calls must run
    // colour first, then the background alpha of 0.08, then the border alpha of 0.22.
    setStyleSheet(
        QStringLiteral("SummaryTile { background: rgba(%1,%2,%3,%4); border: 1px solid rgba(%1,%2,%3,%5);"
                       " border-radius: 12px; }")
            .arg(teinte.red())
            .arg(teinte.green())
            .arg(teinte.blue())
            .arg(teinte.alphaF())
            .arg(bord.alphaF()));
}

// The label serves as the name and the value as the description, so assistive tools can tell the
// two apart.
void SummaryTile::majNomAccessible() {
    setAccessibleName(m_libelle->text());
    setAccessibleDescription(m_valeur->text());
}

} // namespace zelvan
