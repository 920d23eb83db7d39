#include "ui/feedback/choice_dialog.h"

#include "ui/forms/form_style.h"
#include "ui/forms/largeur_bouton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zelvan {

ChoiceDialog::ChoiceDialog(const QString& titre, const QString& message, QWidget* parent)
    : QDialog(parent), m_titre(new QLabel(titre)), m_message(new QLabel(message)),
      m_boutons(new QHBoxLayout) {
    setObjectName(QStringLiteral("choice-dialog"));
    setWindowTitle(titre);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    // The row of buttons sets the narrowest width: a fixed minimum on the dialog would
    // let a small screen squeeze four buttons over each other.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(14);
    m_titre->setTextFormat(Qt::PlainText);
    m_titre->setObjectName(QStringLiteral("choice-dialog-title"));
    FormStyle::appliquerPolice(m_titre, 16, QFont::Bold);
    m_titre->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setObjectName(QStringLiteral("choice-dialog-message"));
    m_message->setWordWrap(true);
    m_message->setMinimumWidth(404);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_titre);
    layout->addWidget(m_message);
    layout->addSpacing(8);
    m_boutons->setSpacing(10);
    m_boutons->addStretch(1);
    layout->addLayout(m_boutons);
}

ZelvanButton* ChoiceDialog::ajouterChoix(const QString& objectName, const QString& texte,
                                         ZelvanButton::Genre genre, std::optional<Glyphes::Glyphe> icone,
                                         int valeur) {
    auto* bouton = new ZelvanButton(genre, texte, this);
    bouton->setObjectName(objectName);
    bouton->setIcone(icone);
    bouton->setAutoDefault(false);
    elargirPourLibelle(bouton);
    m_boutons->addWidget(bouton);
    connect(bouton, &QPushButton::clicked, this, [this, valeur] {
        // A second activation (a key repeat, an accessibility action) before the dialog is
        // gone changes nothing: the first answer stands.
        if (m_choix && !isVisible()) {
            return;
        }
        m_choix = valeur;
        accept();
    });
    return bouton;
}

void ChoiceDialog::ouvrir(std::function<void(std::optional<int>)> reponse) {
    setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &QDialog::finished, this,
            [this, reponse = std::move(reponse), repondu = false](int) mutable {
                // The answer is given once, however many times the dialog is finished.
                if (repondu) {
                    return;
                }
                repondu = true;
                if (reponse) {
                    reponse(m_choix);
                }
            });
    open();
}

} // namespace zelvan
