#pragma once

#include <QApplication>

namespace zelvan {

// The window application of the program and of the page suites: it counts the event
// deliveries under way on each thread (`EvenementsEnCours`), so that a statement run on the
// UI thread in answer to an event can be told from start-up work.
class ApplicationZelvan : public QApplication {
    Q_OBJECT
public:
    ApplicationZelvan(int& argc, char** argv);

    bool notify(QObject* receveur, QEvent* evenement) override;
};

} // namespace zelvan
