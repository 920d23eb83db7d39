/*
 * Lays out a heading row above a content widget; setTitres fills the heading, and setActionTitre
 * can add a control beside it.
 */
#include "reports/ui/statistique_section_card.h"

#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zelvan {

StatistiqueSectionCard::StatistiqueSectionCard(QWidget* contenu, QWidget* parent) : Card(parent) {
    setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    // The parameter hides the method of the same name, hence this->.
    this->contenu()->setContentsMargins(18, 16, 18, 16);
    this->contenu()->setSpacing(8);
    m_entete = new QHBoxLayout;
    auto* titres = new QVBoxLayout;
    titres->setSpacing(2);
    m_titre = new StyledLabel;
    m_titre->setObjectName(QStringLiteral("section-title"));
    m_titre->setTaille(14, QFont::Bold);
    m_titre->setWordWrap(true);
    titres->addWidget(m_titre);
    m_sousTitre = new StyledLabel(QString(), StyledLabel::Role::Secondaire);
    m_sousTitre->setObjectName(QStringLiteral("section-subtitle"));
    m_sousTitre->setTaille(9.5);
    m_sousTitre->setWordWrap(true);
    // Hidden explicitly, so it stays hidden when the card shows, until setTitres brings a text.
    m_sousTitre->hide();
    titres->addWidget(m_sousTitre);
    m_entete->addLayout(titres, 1);
    this->contenu()->addLayout(m_entete);
    if (contenu) {
        this->contenu()->addWidget(contenu);
    }
}

// Replaces both texts: leaving out the subtitle removes an earlier one.
void StatistiqueSectionCard::setTitres(const QString& titre, const QString& sousTitre) {
    m_titre->setText(titre);
    m_sousTitre->setText(sousTitre);
    m_sousTitre->setVisible(!sousTitre.isEmpty());
    setAccessibleName(titre);
}

QString StatistiqueSectionCard::titre() const {
    return m_titre->text();
}

QString StatistiqueSectionCard::sousTitre() const {
    return m_sousTitre->isHidden() ? QString() : m_sousTitre->text();
}

void StatistiqueSectionCard::setActionTitre(QWidget* action) {
    // The titles have stretch 1 and take the spare width, while the action keeps its own size.
    // Each call adds a widget and replaces none.
    m_entete->addWidget(action, 0, Qt::AlignRight | Qt::AlignTop);
}

} // namespace zelvan
