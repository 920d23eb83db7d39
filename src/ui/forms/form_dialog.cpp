/*
 * Lays out a modal dialog as a title, an empty column for the subclass's fields and a button row.
 * Cancelling rejects directly, while confirming goes through the virtual valider, so the dialog
 * stays open until the subclass accepts. The subclass fills the column and names the buttons once
 * this constructor has run.
 */
#include "ui/forms/form_dialog.h"

#include "ui/forms/form_style.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zelvan {

FormDialog::FormDialog(const QString& identifiant, const QString& titre, int largeurMinimale, QWidget* parent)
    : QDialog(parent), m_titre(new QLabel(titre)), m_corps(new QVBoxLayout), m_annuler(new OutlinedButton),
      m_confirmer(new PrimaryButton) {
    setObjectName(identifiant);
    setModal(true);
    setMinimumWidth(largeurMinimale);
    setWindowTitle(titre);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    // The title may carry a stored name: never read as markup.
    m_titre->setTextFormat(Qt::PlainText);
    m_titre->setWordWrap(true);
    FormStyle::appliquerPolice(m_titre, 15, QFont::Bold);
    layout->addWidget(m_titre);
    m_corps->setContentsMargins(0, 0, 0, 0);
    m_corps->setSpacing(12);
    // Nested here while still empty, so fields added later by a subclass land above the buttons.
    layout->addLayout(m_corps);
    auto* boutons = new QHBoxLayout;
    boutons->setSpacing(12);
    boutons->addStretch(1);
    boutons->addWidget(m_annuler);
    boutons->addWidget(m_confirmer);
    layout->addLayout(boutons);
    m_confirmer->setDefault(true);
    connect(m_annuler, &QPushButton::clicked, this, &QDialog::reject);
    // valider is pure virtual here: the call is resolved at click time, once the subclass is
    // built.
    connect(m_confirmer, &QPushButton::clicked, this, [this] { valider(); });
}

void FormDialog::setBoutons(const QString& idAnnuler, const QString& annuler, const QString& idConfirmer,
                            const QString& confirmer) {
    m_annuler->setObjectName(idAnnuler);
    m_annuler->setText(annuler);
    m_confirmer->setObjectName(idConfirmer);
    m_confirmer->setText(confirmer);
    // The width is measured from the text, so this comes after setText.
    elargirPourLibelle(m_annuler);
    elargirPourLibelle(m_confirmer);
}

void FormDialog::validerSurEntree(TextField* champ) {
    connect(champ, &TextField::soumis, this, [this] { valider(); });
}

} // namespace zelvan
