/*
 * Builds one page for each state and switches between them, with the elements page supplied by the
 * caller. Each display method fills in its texts first and then goes through montrer, which keeps
 * the recorded state and the visible page in step. A click on the retry button is only relayed as
 * reessayer; the state stays on error until the owner calls another display method.
 */
#include "ui/lists/etats_liste.h"

#include "ui/feedback/circular_progress.h"
#include "ui/forms/form_style.h"
#include "ui/forms/outlined_button.h"
#include "ui/theme/module_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zelvan {

EtatsListe::EtatsListe(QWidget* pageElements, Disposition disposition, QWidget* parent)
    : QStackedWidget(parent), m_progression(new CircularProgress(40)), m_erreur(new QLabel),
      m_reessayer(new OutlinedButton), m_vide(new QLabel) {
    const int marge = disposition.margeLaterale;
    // Called on the three pages built here, after their content, since the stretch must come last
    // to push it up. The caller's own page is left as it is.
    const auto terminer = [&](QVBoxLayout* layout) {
        if (disposition.enHaut) {
            layout->addStretch(1);
        }
    };

    auto* pageChargement = new QWidget;
    auto* vc = new QVBoxLayout(pageChargement);
    vc->setContentsMargins(0, 32, 0, 32);
    m_progression->setObjectName(QStringLiteral("list-loading"));
    vc->addWidget(m_progression, 0, Qt::AlignHCenter | Qt::AlignTop);
    terminer(vc);

    auto* pageErreur = new QWidget;
    auto* ve = new QVBoxLayout(pageErreur);
    ve->setContentsMargins(marge, 32, marge, 32);
    ve->setSpacing(14);
    m_erreur->setObjectName(QStringLiteral("list-error"));
    // Plain text shows a message containing "<b>" as written, where QLabel's default would detect
    // markup and format it.
    m_erreur->setTextFormat(Qt::PlainText);
    m_erreur->setAlignment(Qt::AlignCenter);
    m_erreur->setWordWrap(true);
    m_erreur->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FormStyle::appliquerCouleurTexte(m_erreur, QColor::fromRgb(ModuleTheme::error));
    m_reessayer->setObjectName(QStringLiteral("list-retry"));
    ve->addWidget(m_erreur);
    ve->addWidget(m_reessayer, 0, Qt::AlignHCenter);
    terminer(ve);
    connect(m_reessayer, &QPushButton::clicked, this, &EtatsListe::reessayer);

    auto* pageVide = new QWidget;
    auto* vv = new QVBoxLayout(pageVide);
    vv->setContentsMargins(marge, 32, marge, 32);
    m_vide->setObjectName(QStringLiteral("list-empty"));
    m_vide->setTextFormat(Qt::PlainText);
    m_vide->setAlignment(Qt::AlignCenter);
    m_vide->setWordWrap(true);
    FormStyle::appliquerCouleurTexte(m_vide, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    vv->addWidget(m_vide);
    terminer(vv);

    // In the order of Etat.
    addWidget(pageChargement);
    addWidget(pageErreur);
    addWidget(pageVide);
    addWidget(pageElements);
    montrer(Etat::Chargement);
}

// The enum value is the page index: Chargement 0, Erreur 1, Vide 2, Elements 3. A new state
// therefore needs its page added at the same position in the constructor. The state is recorded
// before the switch, so a slot on currentChanged already reads the new one.
void EtatsListe::montrer(Etat etat) {
    m_etat = etat;
    setCurrentIndex(static_cast<int>(etat));
}

void EtatsListe::afficherChargement() {
    montrer(Etat::Chargement);
}

void EtatsListe::afficherErreur(const QString& message, const QString& libelleReessayer) {
    m_erreur->setText(message);
    m_reessayer->setText(libelleReessayer);
    m_reessayer->setAccessibleName(libelleReessayer);
    // Set on each call, so an error without a label hides the button and a later one with a label
    // brings it back. A hidden button takes no room in the layout.
    m_reessayer->setVisible(!libelleReessayer.isEmpty());
    montrer(Etat::Erreur);
}

void EtatsListe::afficherVide(const QString& message) {
    m_vide->setText(message);
    montrer(Etat::Vide);
}

void EtatsListe::afficherElements() {
    montrer(Etat::Elements);
}

} // namespace zelvan
