#include "dashboard/ui/confirmation_deconnexion_drawer.h"

#include "ui/page.h"
#include "ui/theme/glyphes.h"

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
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(24, 22, 24, 18);
    colonne->setSpacing(14);
    auto* titre = new QLabel(windowTitle());
    titre->setObjectName(QStringLiteral("logout-title"));
    titre->setTextFormat(Qt::PlainText);
    titre->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700; color: #123A7A;"));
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
    texte->setStyleSheet(QStringLiteral("font-size: 14px; color: #1F2937;"));
    colonne->addWidget(texte);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    auto* annuler = new QPushButton(Page::selon(QStringLiteral("Annuler"), QStringLiteral("Cancel")));
    annuler->setObjectName(QStringLiteral("logout-cancel"));
    annuler->setAccessibleName(annuler->text());
    annuler->setFlat(true);
    annuler->setStyleSheet(
        QStringLiteral("QPushButton { color: #123A7A; font-weight: 600; padding: 8px 14px; "
                       "border: none; } QPushButton:focus { text-decoration: underline; }"));
    auto* confirmer =
        new QPushButton(Glyphes::icone(Glyphes::Glyphe::Deconnexion, Qt::white),
                        Page::selon(QStringLiteral("Se déconnecter"), QStringLiteral("Sign out")));
    confirmer->setObjectName(QStringLiteral("logout-confirm"));
    confirmer->setAccessibleName(confirmer->text());
    confirmer->setStyleSheet(
        QStringLiteral("QPushButton { background: #E53935; color: white; font-weight: 700; "
                       "padding: 8px 16px; border-radius: 8px; } QPushButton:focus { "
                       "border: 2px solid #123A7A; }"));
    boutons->addWidget(annuler);
    boutons->addWidget(confirmer);
    colonne->addLayout(boutons);
    connect(annuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirmer, &QPushButton::clicked, this, &QDialog::accept);
    annuler->setFocus();
}

ConfirmationDeconnexionDrawer* ConfirmationDeconnexionDrawer::demander(QWidget* contexte,
                                                                       std::function<void()> annuler,
                                                                       std::function<void(bool)> reponse) {
    auto* dialogue = new ConfirmationDeconnexionDrawer(contexte);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> vivant(contexte);
    connect(dialogue, &QDialog::finished, dialogue, [vivant, annuler, reponse](int resultat) {
        if (!vivant) {
            return;
        }
        const bool confirme = resultat == QDialog::Accepted;
        if (!confirme && annuler)
            annuler();
        if (reponse)
            reponse(confirme);
    });
    dialogue->open();
    return dialogue;
}

} // namespace zelvan
