#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace zelvan {

class ZelvanButton;

// The save of a form page, written once: one save at a time, the button busy while it
// runs, a failure shown as text on the page's message bar with the button given back,
// and on success the page popped with true.
class EnregistrementFormulaire {
public:
    // `rafraichir` re-applies the texts that depend on the busy state ("Enregistrement…").
    EnregistrementFormulaire(QWidget& page, ZelvanButton& bouton, std::function<void()> rafraichir = {});

    bool enCours() const { return m_enCours; }

    // Runs `enregistrer` unless a save is already running. Returns true when it succeeded
    // (the page may be gone by then: it was popped).
    bool executer(const std::function<void()>& enregistrer, const QString& prefixeEchec = {});

private:
    void setEnCours(bool enCours);

    QPointer<QWidget> m_page;
    ZelvanButton& m_bouton;
    std::function<void()> m_rafraichir;
    bool m_enCours = false;
};

} // namespace zelvan
