#include "stock/ui/ajuster_quantite_lot_dialog.h"

#include "stock/ui/affichage_lots.h"
#include "ui/forms/form_style.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/text_field.h"
#include "ui/page.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

QString AjusterQuantiteLotDialog::texteInitial(double quantite) {
    if (quantite == std::round(quantite)) {
        return QString::number(static_cast<qint64>(std::round(quantite)));
    }
    return QString::number(quantite, 'f', 1);
}

AjusterQuantiteLotDialog::AjusterQuantiteLotDialog(const Lot& lot, QWidget* parent)
    : QDialog(parent), m_quantite(new TextField), m_motif(new TextField), m_ajuster(new PrimaryButton),
      m_annuler(new OutlinedButton) {
    setObjectName(QStringLiteral("adjust-lot-quantity-dialog"));
    setModal(true);
    setMinimumWidth(420);
    const QString titre = Page::selonLangue(QStringLiteral("Ajuster la quantité"), QStringLiteral("Adjust quantity"));
    setWindowTitle(titre);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    auto* entete = new StyledLabel(titre);
    entete->setTaille(15, QFont::Bold);
    layout->addWidget(entete);

    m_quantite->setObjectName(QStringLiteral("adjust-lot-new-quantity"));
    m_quantite->setLibelle(Page::selonLangue(QStringLiteral("Nouvelle quantité"), QStringLiteral("New quantity")));
    m_quantite->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_quantite->setText(texteInitial(lot.quantiteDisponible));
    m_quantite->setRegle([](const QString& texte) { return AffichageLots::erreurNouvelleQuantiteLot(texte); });
    layout->addWidget(m_quantite);

    m_motif->setObjectName(QStringLiteral("adjust-lot-reason"));
    m_motif->setLibelle(Page::selonLangue(QStringLiteral("Motif obligatoire"), QStringLiteral("Required reason")));
    m_motif->setRegle([](const QString& texte) {
        return texte.trimmed().isEmpty()
                   ? Page::selonLangue(QStringLiteral("Motif obligatoire."), QStringLiteral("Reason is required."))
                   : QString();
    });
    layout->addWidget(m_motif);

    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    m_annuler->setObjectName(QStringLiteral("adjust-lot-cancel"));
    m_annuler->setText(Page::selonLangue(QStringLiteral("Annuler"), QStringLiteral("Cancel")));
    m_ajuster->setObjectName(QStringLiteral("adjust-lot-confirm"));
    m_ajuster->setText(Page::selonLangue(QStringLiteral("Ajuster"), QStringLiteral("Adjust")));
    elargirPourLibelle(m_annuler);
    elargirPourLibelle(m_ajuster);
    boutons->addWidget(m_annuler);
    boutons->addWidget(m_ajuster);
    layout->addLayout(boutons);
    m_ajuster->setDefault(true);

    connect(m_annuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ajuster, &QPushButton::clicked, this, &AjusterQuantiteLotDialog::valider);
    connect(m_quantite, &TextField::soumis, this, &AjusterQuantiteLotDialog::valider);
    connect(m_motif, &TextField::soumis, this, &AjusterQuantiteLotDialog::valider);
}

void AjusterQuantiteLotDialog::valider() {
    bool valide = m_quantite->valider();
    valide = m_motif->valider() && valide;
    const auto quantite = AffichageLots::nouvelleQuantiteLot(m_quantite->text());
    if (!valide || !quantite) {
        return;
    }
    m_resultat = AjustementLotSaisi{*quantite, m_motif->text().trimmed()};
    accept();
}

} // namespace zelvan
