/*
 * Builds a card that presents one figure and refreshes it through afficher, the single place where
 * its texts, its chip and its accessible texts change. The constructor lays out the fixed parts
 * with empty texts. afficher fills them, asking puce for the colour, icon and wording of a change,
 * and calling construirePuce for the chip's widgets the first time a change comes in. Until then
 * the chip pointers stay null, so the getters test m_puce before they read the chip. Each call of
 * afficher replaces the whole state, hiding a subtitle or chip that the new call leaves out.
 */
#include "reports/ui/statistique_kpi_card.h"

#include "ui/page.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {
const QColor bleu = QColor::fromRgb(ModuleTheme::primary);
const QColor vert = QColor::fromRgb(ModuleTheme::success);
const QColor rouge = QColor::fromRgb(ModuleTheme::error);
const QColor gris = QColor::fromRgb(ModuleTheme::hint);

// Works on a copy, so the shared colours above keep their full opacity.
QColor teinte(const QColor& couleur, qreal alpha) {
    QColor c = couleur;
    c.setAlphaF(alpha);
    return c;
}
} // namespace

StatistiqueKpiCard::StatistiqueKpiCard(Glyphes::Glyphe icone, const QColor& accent, QWidget* parent)
    : Card(parent) {
    const QColor couleurIcone = accent.isValid() ? accent : bleu;
    setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    contenu()->setContentsMargins(16, 14, 16, 14);
    contenu()->setSpacing(6);
    auto* haut = new QHBoxLayout;
    haut->setSpacing(8);
    // Each part is made inside the card: a label with a sheet of its own is polished again
    // whole at each move to another parent.
    m_icone = new QLabel(this);
    // The size given to pastille and the label's fixed size are both 36 and have to change
    // together.
    m_icone->setPixmap(Glyphes::pastille(icone, couleurIcone, teinte(couleurIcone, 0.12), 36));
    m_icone->setFixedSize(36, 36);
    haut->addWidget(m_icone);
    haut->addStretch(1);
    contenu()->addLayout(haut);
    // Kept for construirePuce, which appends the chip to this row later; coming after the stretch,
    // it lands at the right end, opposite the icon.
    m_haut = haut;
    m_valeur = new StyledLabel(QString(), StyledLabel::Role::Normal, this);
    m_valeur->setObjectName(QStringLiteral("kpi-value"));
    m_valeur->setTaille(17, QFont::Bold);
    m_valeur->setWordWrap(true);
    // Read after setTaille, since the height depends on the font: room for two lines plus 2
    // pixels, so 52 for a line spacing of 25. A value that wraps further is cut off.
    m_valeur->setMaximumHeight(m_valeur->fontMetrics().lineSpacing() * 2 + 2);
    contenu()->addWidget(m_valeur);
    m_libelle = new StyledLabel(QString(), StyledLabel::Role::Normal, this);
    m_libelle->setObjectName(QStringLiteral("kpi-label"));
    m_libelle->setTaille(10.5, QFont::DemiBold);
    m_libelle->setWordWrap(true);
    contenu()->addWidget(m_libelle);
    m_sousTitre = new StyledLabel(QString(), StyledLabel::Role::Secondaire, this);
    m_sousTitre->setObjectName(QStringLiteral("kpi-subtitle"));
    m_sousTitre->setTaille(9);
    m_sousTitre->hide();
    contenu()->addWidget(m_sousTitre);
    contenu()->addStretch(1);
}

// Must run only once per card, as another call would add another chip to the row; afficher ensures
// it by testing m_puce. The chip starts hidden and shows once afficher has given it a text and
// colours.
void StatistiqueKpiCard::construirePuce() {
    m_puce = new QWidget(this);
    m_puce->setObjectName(QStringLiteral("kpi-change"));
    auto* puce = new QHBoxLayout(m_puce);
    puce->setContentsMargins(8, 3, 8, 3);
    puce->setSpacing(4);
    m_iconePuce = new QLabel(m_puce);
    m_textePuce = new QLabel(m_puce);
    QFont f = m_textePuce->font();
    f.setPointSizeF(11);
    f.setWeight(QFont::DemiBold);
    m_textePuce->setFont(f);
    puce->addWidget(m_iconePuce);
    puce->addWidget(m_textePuce);
    m_puce->hide();
    m_haut->addWidget(m_puce);
}

StatistiqueKpiCard::Puce StatistiqueKpiCard::puce(const VariationStatistique& variation) {
    if (!variation.valeur) {
        return {bleu, Glyphes::Glyphe::Etoile, Page::selon("Nouveau", "New")};
    }
    // The sign of the change picks the chip; its text is rounded to one decimal.
    const double v = *variation.valeur;
    // The sign is dropped here and put back as text below: -12.34 becomes -12.3, then "12.3", and
    // the chip reads "-12.3 %".
    const QString nombre = QString::number(std::abs(std::round(v * 10.0) / 10.0), 'f', 1);
    if (v > 0) {
        return {vert, Glyphes::Glyphe::Tendance, QStringLiteral("+") + nombre + QStringLiteral(" %")};
    }
    if (v < 0) {
        return {rouge, Glyphes::Glyphe::FlecheEntreeDiagonale,
                QStringLiteral("-") + nombre + QStringLiteral(" %")};
    }
    return {gris, Glyphes::Glyphe::FlecheDouble, QStringLiteral("+0.0 %")};
}

void StatistiqueKpiCard::afficher(const QString& libelle, const QString& valeur,
                                  const std::optional<VariationStatistique>& variation,
                                  const QString& sousTitre) {
    m_valeur->setText(valeur);
    m_libelle->setText(libelle);
    m_sousTitre->setText(sousTitre);
    m_sousTitre->setVisible(!sousTitre.isEmpty());
    if (variation) {
        if (!m_puce) {
            construirePuce();
        }
        const Puce p = puce(*variation);
        m_iconePuce->setPixmap(Glyphes::pixmap(p.glyphe, p.couleur, 14));
        m_textePuce->setText(p.texte);
        m_textePuce->setStyleSheet(QStringLiteral("color: %1;").arg(p.couleur.name()));
        // The id selector keeps the background on the chip itself; a rule without it would also
        // reach the two labels inside. HexArgb writes the alpha into the colour name, without
        // which the tint would turn opaque.
        m_puce->setStyleSheet(QStringLiteral("#kpi-change { background: %1; border-radius: 10px; }")
                                  .arg(teinte(p.couleur, 0.12).name(QColor::HexArgb)));
        m_puce->show();
    } else if (m_puce) {
        m_textePuce->clear();
        m_puce->hide();
    }
    setAccessibleName(libelle);
    // Joins value, chip text and subtitle with spaces, skipping what is absent. m_textePuce is
    // read only with a variation, and the branch above has then made sure it exists.
    setAccessibleDescription(valeur + (variation ? QStringLiteral(" ") + m_textePuce->text() : QString()) +
                             (sousTitre.isEmpty() ? QString() : QStringLiteral(" ") + sousTitre));
}

QString StatistiqueKpiCard::libelle() const {
    return m_libelle->text();
}
QString StatistiqueKpiCard::valeur() const {
    return m_valeur->text();
}
QString StatistiqueKpiCard::sousTitre() const {
    return m_sousTitre->text();
}
QString StatistiqueKpiCard::textePuce() const {
    // isHidden tells whether the chip itself was hidden, so the answer is right even while the
    // card or its page is not on screen, where isVisible would be false.
    return !m_puce || m_puce->isHidden() ? QString() : m_textePuce->text();
}
bool StatistiqueKpiCard::puceVisible() const {
    return m_puce && !m_puce->isHidden();
}

} // namespace zelvan
