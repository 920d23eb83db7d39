#pragma once

#include <QApplication>

namespace zelvan {

// The window application of the program and of the page suites: it counts the event
// deliveries under way on each thread (`EvenementsEnCours`), so that a statement run on the
// UI thread in answer to an event can be told from start-up work. Enter presses the focused
// push or tool button as Space does, everywhere: a plain button outside a dialog would let it
// go by, and a keyboard user would be stuck on it.
class ApplicationZelvan : public QApplication {
    Q_OBJECT
public:
    ApplicationZelvan(int& argc, char** argv);

    bool notify(QObject* receveur, QEvent* evenement) override;

protected:
    // Installed on the application before any other filter, so that it runs after them all:
    // the scanner's listener still sees the Enter that ends a scan first.
    bool eventFilter(QObject* objet, QEvent* evenement) override;
};

} // namespace zelvan
