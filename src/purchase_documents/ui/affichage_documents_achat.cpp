/*
 * Formats and reads the figures of the purchase-document pages through `DisplayFormats`, and lays
 * out a row whose amount moves with its width. `LigneAvecMontant` starts with the amount on the
 * right, then every resize passes through `placer`, which rearranges the grid only when the side
 * changes.
 */
#include "purchase_documents/ui/affichage_documents_achat.h"

#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "ui/theme/display_formats.h"

#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <cmath>

namespace zelvan {

namespace AffichageDocumentsAchat {

QString montant(double valeur, const QString& devise) {
    return DisplayFormats::montant(std::round(valeur), devise);
}

QString nombre(double valeur) {
    // The display's number, with the comma of the French documents.
    return DisplayFormats::nombre(valeur).replace(QLatin1Char('.'), QLatin1Char(','));
}

std::optional<double> lire(const QString& texte) {
    return DisplayFormats::lireNombre(texte);
}

bool prixVisibles(PermissionAuthorizer& autorisations) {
    return autorisations.peut(PermissionsApplication::financesPrixAchat);
}

} // namespace AffichageDocumentsAchat

LigneAvecMontant::LigneAvecMontant(QWidget* textes, QLabel* montant, QWidget* parent)
    : QWidget(parent), m_textes(textes), m_montant(montant) {
    m_grille = new QGridLayout(this);
    m_grille->setContentsMargins(0, 0, 0, 0);
    m_grille->setHorizontalSpacing(16);
    m_grille->setVerticalSpacing(4);
    placer(true);
}

void LigneAvecMontant::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placer(event->size().width() >= 430);
}

void LigneAvecMontant::placer(bool aDroite) {
    // `m_place` is false until the first layout, so that one is never skipped. Later calls stop
    // here unless the 430-pixel limit is crossed: going from 500 to 450 changes nothing, 450 to
    // 420 moves the amount down.
    if (m_place && aDroite == m_aDroite)
        return;
    m_place = true;
    m_aDroite = aDroite;
    m_grille->removeWidget(m_textes);
    m_grille->removeWidget(m_montant);
    m_grille->addWidget(m_textes, 0, 0);
    // The texts' column takes the spare width, which pushes the amount to the right edge.
    m_grille->setColumnStretch(0, 1);
    if (aDroite)
        m_grille->addWidget(m_montant, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    else
        m_grille->addWidget(m_montant, 1, 0, Qt::AlignRight);
}

} // namespace zelvan
