/*
 * Collects a new quantity and a reason for one lot, and changes nothing in the lot itself. The
 * constructor fills the quantity field from the lot, and valider() stores the pair in m_resultat
 * before accepting. A caller reads resultat() after the dialog closes; it stays empty when the
 * dialog is cancelled.
 */
#include "stock/ui/ajuster_quantite_lot_dialog.h"

#include "core/texte_decimal.h"
#include "stock/ui/affichage_lots.h"
#include "ui/forms/text_field.h"
#include "ui/page.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace zelvan {

QString AjusterQuantiteLotDialog::texteInitial(double quantite) {
    return texteNombre(quantite, 1);
}

AjusterQuantiteLotDialog::AjusterQuantiteLotDialog(const Lot& lot, QWidget* parent)
    : FormDialog(QStringLiteral("adjust-lot-quantity-dialog"),
                 Page::selon(QStringLiteral("Ajuster la quantité"), QStringLiteral("Adjust quantity")), 420,
                 parent),
      m_quantite(new TextField), m_motif(new TextField) {
    m_quantite->setObjectName(QStringLiteral("adjust-lot-new-quantity"));
    m_quantite->setLibelle(Page::selon(QStringLiteral("Nouvelle quantité"), QStringLiteral("New quantity")));
    m_quantite->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_quantite->setText(texteInitial(lot.quantiteDisponible));
    m_quantite->setRegle(
        [](const QString& texte) { return AffichageLots::erreurNouvelleQuantiteLot(texte); });
    corps()->addWidget(m_quantite);

    m_motif->setObjectName(QStringLiteral("adjust-lot-reason"));
    m_motif->setLibelle(Page::selon(QStringLiteral("Motif obligatoire"), QStringLiteral("Required reason")));
    // The reason is required even if the quantity is unchanged, and spaces alone do not count.
    m_motif->setRegle([](const QString& texte) {
        return texte.trimmed().isEmpty()
                   ? Page::selon(QStringLiteral("Motif obligatoire."), QStringLiteral("Reason is required."))
                   : QString();
    });
    corps()->addWidget(m_motif);

    setBoutons(QStringLiteral("adjust-lot-cancel"),
               Page::selon(QStringLiteral("Annuler"), QStringLiteral("Cancel")),
               QStringLiteral("adjust-lot-confirm"),
               Page::selon(QStringLiteral("Ajuster"), QStringLiteral("Adjust")));
    validerSurEntree(m_quantite);
    validerSurEntree(m_motif);
}

void AjusterQuantiteLotDialog::valider() {
    // Both fields are checked, even if the first fails, so that both errors appear together.
    bool valide = m_quantite->valider();
    valide = m_motif->valider() && valide;
    const auto quantite = AffichageLots::nouvelleQuantiteLot(m_quantite->text());
    // The second test protects the dereference below: the rule and the parser are separate
    // functions, and the dialog stays open unless both accept the text.
    if (!valide || !quantite) {
        return;
    }
    // Stored before accept(), so that code reacting to the accepted signal already finds the
    // result.
    m_resultat = AjustementLotSaisi{*quantite, m_motif->text().trimmed()};
    accept();
}

} // namespace zelvan
