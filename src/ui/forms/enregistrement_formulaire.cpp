#include "ui/forms/enregistrement_formulaire.h"

#include "ui/feedback/message_bar.h"
#include "ui/forms/zelvan_button.h"
#include "ui/navigator.h"

#include <exception>

namespace zelvan {

EnregistrementFormulaire::EnregistrementFormulaire(QWidget& page, ZelvanButton& bouton,
                                                   std::function<void()> rafraichir)
    : m_page(&page), m_bouton(bouton), m_rafraichir(std::move(rafraichir)) {}

void EnregistrementFormulaire::setEnCours(bool enCours) {
    m_enCours = enCours;
    m_bouton.setEnabled(!enCours);
    m_bouton.setOccupe(enCours);
    if (m_rafraichir) {
        m_rafraichir();
    }
}

bool EnregistrementFormulaire::executer(const std::function<void()>& enregistrer,
                                        const QString& prefixeEchec) {
    if (m_enCours || !m_page) {
        return false;
    }
    setEnCours(true);
    // The page may close while the save runs (a sign-out, the window closing): after it,
    // touch it only if it is still there.
    const QPointer<QWidget> page = m_page;
    try {
        enregistrer();
    } catch (const std::exception& erreur) {
        if (page) {
            MessageBar::showFailure(page, prefixeEchec, erreur);
            setEnCours(false);
        }
        return false;
    }
    if (page) {
        setEnCours(false);
        if (Navigator* navigateur = Navigator::of(page)) {
            navigateur->pop(true);
        }
    }
    return true;
}

} // namespace zelvan
