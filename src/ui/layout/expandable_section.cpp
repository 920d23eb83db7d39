/*
 * Builds a card from a header line, an optional subtitle and a content zone that can be hidden. A
 * click on the header goes through setOuvert, as does a call from outside, so the stored flag, the
 * header's checked state, its arrow and the zone's visibility change together. Listeners are told
 * last, once everything agrees.
 */
#include "ui/layout/expandable_section.h"

#include "ui/forms/form_style.h"
#include "ui/theme/module_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

ExpandableSection::ExpandableSection(QWidget* parent)
    : Card(parent), m_ligneEntete(new QHBoxLayout), m_entete(new QToolButton), m_sousTitre(new QLabel),
      m_zone(new QWidget), m_contenuSection(new QVBoxLayout(m_zone)) {
    setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    contenu()->setContentsMargins(14, 8, 14, 10);
    contenu()->setSpacing(6);
    m_ligneEntete->setSpacing(10);
    m_entete->setObjectName(QStringLiteral("section-header"));
    // Plain text keeps any markup in a subtitle from being interpreted.
    m_sousTitre->setTextFormat(Qt::PlainText);
    m_entete->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_entete->setAutoRaise(true);
    m_entete->setCheckable(true);
    // Matches the initial value of m_ouvert, since setOuvert does nothing when asked for the state
    // it already has.
    m_entete->setChecked(true);
    m_entete->setArrowType(Qt::DownArrow);
    m_entete->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_entete->setMinimumHeight(40);
    m_entete->setCursor(Qt::PointingHandCursor);
    FormStyle::appliquerPolice(m_entete, 12.5, QFont::DemiBold);
    m_entete->setStyleSheet(QStringLiteral("QToolButton { border: none; text-align: left; color: %1; }")
                                .arg(ModuleTheme::css(ModuleTheme::onSurface)));
    // The stretch gives the header all the spare width, which pushes later actions to the end of
    // the line.
    m_ligneEntete->addWidget(m_entete, 1);
    contenu()->addLayout(m_ligneEntete);
    m_sousTitre->setObjectName(QStringLiteral("section-subtitle"));
    m_sousTitre->setContentsMargins(6, 0, 0, 0);
    FormStyle::appliquerPolice(m_sousTitre, 10.5);
    FormStyle::appliquerCouleurTexte(m_sousTitre, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    m_sousTitre->hide();
    contenu()->addWidget(m_sousTitre);
    m_contenuSection->setContentsMargins(0, 0, 0, 0);
    m_contenuSection->setSpacing(2);
    contenu()->addWidget(m_zone);
    // Qt has already toggled the checkable button when clicked arrives; setOuvert then sets the
    // checked state from m_ouvert. Its setChecked call emits toggled but not clicked, so this does
    // not loop.
    connect(m_entete, &QToolButton::clicked, this, [this] { setOuvert(!m_ouvert); });
}

void ExpandableSection::setTitre(const QString& titre) {
    m_entete->setText(titre);
    m_entete->setAccessibleName(titre);
}

QString ExpandableSection::titre() const {
    return m_entete->text();
}

// An empty text hides the label, so that it takes no room in the card.
void ExpandableSection::setSousTitre(const QString& sousTitre) {
    m_sousTitre->setText(sousTitre);
    m_sousTitre->setVisible(!sousTitre.isEmpty());
    m_entete->setAccessibleDescription(sousTitre);
}

QString ExpandableSection::sousTitre() const {
    return m_sousTitre->text();
}

void ExpandableSection::ajouterAction(QWidget* action) {
    m_ligneEntete->addWidget(action);
}

// Inserting at index 0 puts the newest widget first when this is called more than once.
void ExpandableSection::setDebut(QWidget* debut) {
    m_ligneEntete->insertWidget(0, debut);
}

// Asking for the current state returns early, so ouvertChange is emitted only for a real change.
void ExpandableSection::setOuvert(bool ouvert) {
    if (m_ouvert == ouvert) {
        return;
    }
    m_ouvert = ouvert;
    m_entete->setChecked(ouvert);
    m_entete->setArrowType(ouvert ? Qt::DownArrow : Qt::RightArrow);
    m_zone->setVisible(ouvert);
    emit ouvertChange(ouvert);
}

} // namespace zelvan
