/*
 * Turns a plain Enter on a focused button into a click through an application-wide event filter,
 * and brackets each event delivery with a count of those under way.
 */
#include "ui/application_zelvan.h"

#include "core/evenements_en_cours.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace zelvan {

ApplicationZelvan::ApplicationZelvan(int& argc, char** argv) : QApplication(argc, argv) {
    installEventFilter(this);
}

bool ApplicationZelvan::eventFilter(QObject* objet, QEvent* evenement) {
    if (evenement->type() != QEvent::KeyPress || !objet->isWidgetType())
        return QApplication::eventFilter(objet, evenement);
    const auto* touche = static_cast<QKeyEvent*>(evenement);
    const bool entree = touche->key() == Qt::Key_Return || touche->key() == Qt::Key_Enter;
    // The numeric pad's Enter carries KeypadModifier, so that bit is masked out, while Shift+Enter
    // still passes on. Auto-repeats pass on too: a held key does not click again from here.
    if (!entree || (touche->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || touche->isAutoRepeat())
        return QApplication::eventFilter(objet, evenement);
    // Push and tool buttons only: Enter on a check box or a radio button keeps its usual
    // meaning (the dialog's default button).
    QAbstractButton* bouton = qobject_cast<QPushButton*>(objet);
    if (!bouton)
        bouton = qobject_cast<QToolButton*>(objet);
    if (!bouton || !bouton->isEnabled() || !bouton->isVisible())
        return QApplication::eventFilter(objet, evenement);
    bouton->click();
    // The key stops here, so the button does not also handle it.
    return true;
}

bool ApplicationZelvan::notify(QObject* receveur, QEvent* evenement) {
    // A scope guard, so that the count is given back even when a delivery throws; nested
    // deliveries give theirs back first.
    struct Portee {
        Portee() { EvenementsEnCours::entrer(); }
        ~Portee() { EvenementsEnCours::sortir(); }
        Portee(const Portee&) = delete;
        Portee& operator=(const Portee&) = delete;
    } portee;
    return QApplication::notify(receveur, evenement);
}

} // namespace zelvan
