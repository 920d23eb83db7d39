/*
 * Adapts the list states widget to a page that shows a single record. The constructor hands it the
 * content, renames its inner widgets and relays its retry signal. Each display method then maps to
 * one list state, with "empty" standing for "not found", and suivre picks among them from the
 * page's data. The current state is not stored here but read back from the list widget.
 */
#include "ui/layout/squelette_detail.h"

#include "ui/feedback/circular_progress.h"
#include "ui/forms/zelvan_button.h"
#include "ui/lists/etats_liste.h"
#include "ui/page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zelvan {

SqueletteDetail::SqueletteDetail(const QString& prefixe, QWidget* contenu, QWidget* parent)
    : QWidget(parent), m_etats(new EtatsListe(contenu, {.margeLaterale = 0, .enHaut = true})),
      m_contenu(contenu) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_etats);
    // The indicator is looked up by its object name, so this must match the name the list widget
    // gives it; when it is not found, the renaming is skipped.
    if (auto* progression = m_etats->findChild<CircularProgress*>(QStringLiteral("list-loading")))
        progression->setObjectName(prefixe + QStringLiteral("-loading"));
    m_etats->labelVide()->setObjectName(prefixe + QStringLiteral("-not-found"));
    m_etats->labelErreur()->setObjectName(prefixe + QStringLiteral("-error"));
    m_etats->boutonReessayer()->setObjectName(prefixe + QStringLiteral("-retry"));
    m_etats->boutonReessayer()->setIcone(Glyphes::Glyphe::Actualiser);
    // Only passes the request on: the page must start the read again and report its progress, for
    // example through suivre.
    connect(m_etats, &EtatsListe::reessayer, this, &SqueletteDetail::reessayer);
}

void SqueletteDetail::afficherChargement() {
    m_etats->afficherChargement();
}

void SqueletteDetail::afficherIntrouvable(const QString& texte) {
    m_etats->afficherVide(texte);
}

void SqueletteDetail::afficherErreur(const QString& message) {
    m_etats->afficherErreur(message, Page::selon("Réessayer", "Retry"));
}

void SqueletteDetail::afficherContenu() {
    m_etats->afficherElements();
}

// The order of the tests settles overlaps: during a retry with no record yet, chargement is true
// while erreur may still hold the previous failure, and loading is shown.
void SqueletteDetail::suivre(bool chargement, const std::optional<QString>& erreur, bool present,
                             const QString& texteIntrouvable) {
    if (present)
        afficherContenu();
    else if (chargement)
        afficherChargement();
    else if (erreur)
        afficherErreur(*erreur);
    else
        afficherIntrouvable(texteIntrouvable);
}

SqueletteDetail::Etat SqueletteDetail::etat() const {
    // Reverses the mapping of the display methods; Elements leaves the switch and reaches the
    // final return as Contenu.
    switch (m_etats->etat()) {
    case EtatsListe::Etat::Chargement:
        return Etat::Chargement;
    case EtatsListe::Etat::Erreur:
        return Etat::Erreur;
    case EtatsListe::Etat::Vide:
        return Etat::Introuvable;
    case EtatsListe::Etat::Elements:
        break;
    }
    return Etat::Contenu;
}

// This label belongs to the list states widget, and afficherIntrouvable supplies its text.
QLabel* SqueletteDetail::texteIntrouvable() const {
    return m_etats->labelVide();
}

QLabel* SqueletteDetail::texteErreur() const {
    return m_etats->labelErreur();
}

ZelvanButton* SqueletteDetail::boutonReessayer() const {
    return m_etats->boutonReessayer();
}

} // namespace zelvan
