/*
 * Builds the sign-out question and turns the way it closes into one answer. The constructor lays
 * out the texts and wires the two buttons to reject and accept; demander creates the dialog,
 * listens to its finished signal and opens it without waiting. The callbacks therefore run later,
 * from the event loop, after demander has returned.
 */
#include "dashboard/ui/confirmation_deconnexion_drawer.h"

#include "ui/page.h"
#include "ui/theme/couleurs_pages.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvan {

ConfirmationDeconnexionDrawer::ConfirmationDeconnexionDrawer(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("logout-dialog"));
    setWindowTitle(Page::selon(QStringLiteral("Se déconnecter ?"), QStringLiteral("Sign out?")));
    setModal(true);
    setMinimumWidth(420);
    setMaximumWidth(520);
    setStyleSheet(StylesPages::dialogueBlanc());
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(24, 22, 24, 18);
    colonne->setSpacing(14);
    // Taken from the window title so that the two stay the same text.
    auto* titre = new QLabel(windowTitle());
    titre->setObjectName(QStringLiteral("logout-title"));
    titre->setTextFormat(Qt::PlainText);
    titre->setStyleSheet(StylesPages::texte(20, 700, CouleursPages::couleur(CouleursPages::marine)));
    colonne->addWidget(titre);
    auto* texte = new QLabel(Page::selon(
        QStringLiteral(
            "La session locale sera fermée. Vous devrez saisir vos identifiants pour accéder de nouveau à "
            "l’application."),
        QStringLiteral(
            "The local session will be closed. You will need to enter your credentials to access the "
            "application again.")));
    texte->setObjectName(QStringLiteral("logout-message"));
    texte->setTextFormat(Qt::PlainText);
    texte->setWordWrap(true);
    texte->setStyleSheet(StylesPages::texte(14, 0, QColor::fromRgb(ModuleTheme::onSurface)));
    colonne->addWidget(texte);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    auto* annuler = new QPushButton(Page::selon(QStringLiteral("Annuler"), QStringLiteral("Cancel")));
    annuler->setObjectName(QStringLiteral("logout-cancel"));
    annuler->setAccessibleName(annuler->text());
    annuler->setFlat(true);
    annuler->setStyleSheet(StylesPages::boutonLienMarine());
    auto* confirmer =
        new QPushButton(Glyphes::icone(Glyphes::Glyphe::Deconnexion, Qt::white),
                        Page::selon(QStringLiteral("Se déconnecter"), QStringLiteral("Sign out")));
    confirmer->setObjectName(QStringLiteral("logout-confirm"));
    confirmer->setAccessibleName(confirmer->text());
    confirmer->setStyleSheet(StylesPages::boutonRougeAlerte());
    boutons->addWidget(annuler);
    boutons->addWidget(confirmer);
    colonne->addLayout(boutons);
    connect(annuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirmer, &QPushButton::clicked, this, &QDialog::accept);
    // Cancel holds the focus when the dialog opens, so a key pressed by reflex leaves the session
    // open.
    annuler->setFocus();
}

// The returned pointer is for immediate use: the dialog deletes itself once closed. Both callbacks
// may be empty, but contexte must be a live widget, since with a null one no answer would be
// delivered.
ConfirmationDeconnexionDrawer* ConfirmationDeconnexionDrawer::demander(QWidget* contexte,
                                                                       std::function<void()> annuler,
                                                                       std::function<void(bool)> reponse) {
    auto* dialogue = new ConfirmationDeconnexionDrawer(contexte);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> vivant(contexte);
    // finished covers both buttons as well as Escape and the window's close button, so one handler
    // sees each way out. Anything other than Accepted counts as a refusal.
    connect(dialogue, &QDialog::finished, dialogue, [vivant, annuler, reponse](int resultat) {
        if (!vivant) {
            return;
        }
        const bool confirme = resultat == QDialog::Accepted;
        // annuler runs before reponse(false), so what it undoes is already undone when the answer
        // arrives.
        if (!confirme && annuler)
            annuler();
        if (reponse)
            reponse(confirme);
    });
    dialogue->open();
    return dialogue;
}

} // namespace zelvan
