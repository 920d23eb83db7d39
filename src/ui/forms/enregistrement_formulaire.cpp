#include "ui/forms/enregistrement_formulaire.h"

#include "ui/feedback/message_bar.h"
#include "ui/forms/zelvan_button.h"
#include "ui/page.h"

#include <QTimer>

namespace zelvan {

EnregistrementFormulaire::EnregistrementFormulaire(Page& page, ZelvanButton& bouton,
                                                   std::function<void()> rafraichir)
    : m_page(&page), m_bouton(bouton), m_rafraichir(std::move(rafraichir)) {}

bool EnregistrementFormulaire::peutCommencer() const {
    return !m_enCours && m_page && !m_page->estTerminee();
}

QObject* EnregistrementFormulaire::contexte() const {
    return m_page.data();
}

void EnregistrementFormulaire::differer(std::function<void()> etape) {
    QTimer::singleShot(0, m_page.data(), std::move(etape));
}

void EnregistrementFormulaire::setEnCours(bool enCours) {
    m_enCours = enCours;
    m_bouton.setEnabled(!enCours);
    m_bouton.setOccupe(enCours);
    if (m_rafraichir) {
        m_rafraichir();
    }
}

bool EnregistrementFormulaire::terminerEnregistrement(const std::function<Issue()>& enregistrer,
                                                      const QString& prefixeEchec) {
    // The page may close while the save runs (a sign-out, the window closing): after it,
    // touch it only if it is still there. The helper belongs to the page, so it goes too.
    const QPointer<Page> page = m_page;
    Issue issue;
    try {
        issue = enregistrer();
    } catch (const std::exception& erreur) {
        if (page) {
            if (m_traitementEchec) {
                m_traitementEchec(erreur);
            } else {
                MessageBar::showFailure(page, prefixeEchec, erreur);
            }
            setEnCours(false);
        }
        return false;
    }
    if (!page) {
        return issue.has_value();
    }
    setEnCours(false);
    if (!issue) {
        return false;
    }
    page->terminer(*issue);
    return true;
}

} // namespace zelvan
