/*
 * Builds a modal question whose buttons end the dialog as accepted or rejected, and turns that
 * result into a boolean for the caller. demander creates the dialog, connects the callback, opens
 * it and returns at once, so extra lines can still be added through the returned pointer. Those
 * lines go in at a running index kept in m_insertion, which relies on the order in which the
 * constructor fills the layout.
 */
#include "ui/feedback/confirmation_dialog.h"

#include "ui/forms/form_style.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/layout/card.h"
#include "ui/theme/module_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zelvan {

ConfirmationDialog::ConfirmationDialog(const QString& titre, const QString& message, const QString& confirmer,
                                       const QString& annuler, QWidget* parent)
    : QDialog(parent), m_titre(new QLabel(titre)), m_message(new QLabel(message)),
      m_confirmer(new PrimaryButton(confirmer)), m_annuler(new OutlinedButton(annuler)) {
    setObjectName(QStringLiteral("confirmation-dialog"));
    setWindowTitle(titre);
    setModal(true);
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    m_layout = layout;
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(14);
    // A confirmation often quotes a name: markup in it must not restyle or hide the question.
    m_titre->setTextFormat(Qt::PlainText);
    m_message->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(m_titre, 16, QFont::Bold);
    m_titre->setWordWrap(true);
    m_message->setWordWrap(true);
    // Questions name stored records (a lot number, a customer): never read as markup.
    m_titre->setTextFormat(Qt::PlainText);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_titre);
    layout->addWidget(m_message);
    // A question alone (a deletion) would otherwise keep an empty band above the buttons.
    if (message.isEmpty()) {
        // Hidden rather than removed: the label keeps its place at index 1, so the first added
        // line still belongs at index 2.
        m_message->hide();
    }
    layout->addSpacing(8);
    auto* boutons = new QHBoxLayout;
    boutons->setSpacing(12);
    boutons->addStretch(1);
    m_annuler->setObjectName(QStringLiteral("confirmation-cancel"));
    m_confirmer->setObjectName(QStringLiteral("confirmation-confirm"));
    // The default button answers Enter when no other button has the focus.
    m_confirmer->setDefault(true);
    boutons->addWidget(m_annuler);
    boutons->addWidget(m_confirmer);
    layout->addLayout(boutons);
    connect(m_confirmer, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_annuler, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* ConfirmationDialog::ajouterSeparateur(const QString& objectName) {
    auto* trait = new QFrame;
    trait->setObjectName(objectName);
    trait->setFrameShape(QFrame::HLine);
    trait->setFrameShadow(QFrame::Plain);
    trait->setFixedHeight(1);
    // The object name becomes the style sheet's selector, so it has to be a valid identifier for
    // the rule to apply to this line.
    trait->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: none; }")
                             .arg(objectName, QColor::fromRgb(ModuleTheme::divider).name()));
    // The first addition goes to index 2, ahead of the spacing that sits there, and the index
    // moves to 3 for the next one.
    m_layout->insertWidget(m_insertion++, trait);
    return trait;
}

QLabel* ConfirmationDialog::ajouterLigne(const QString& objectName, const QString& texte, bool gras) {
    auto* ligne = new QLabel(texte);
    ligne->setObjectName(objectName);
    ligne->setTextFormat(Qt::PlainText);
    ligne->setWordWrap(true);
    if (gras) {
        QFont police = ligne->font();
        police.setBold(true);
        ligne->setFont(police);
    }
    m_layout->insertWidget(m_insertion++, ligne);
    return ligne;
}

ConfirmationDialog* ConfirmationDialog::demander(QWidget* parent, const QString& titre,
                                                 const QString& message, const QString& confirmer,
                                                 const QString& annuler, std::function<void(bool)> reponse) {
    auto* dialog = new ConfirmationDialog(titre, message, confirmer, annuler, parent);
    // The dialog deletes itself once closed, so the returned pointer must not be kept beyond the
    // answer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished also follows Escape and the window's close, with a code other than Accepted, so
    // those answer false.
    connect(dialog, &QDialog::finished, dialog, [reponse = std::move(reponse)](int code) {
        if (reponse) {
            reponse(code == QDialog::Accepted);
        }
    });
    dialog->open();
    return dialog;
}

} // namespace zelvan
