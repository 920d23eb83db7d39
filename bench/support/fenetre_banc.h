#pragma once

#include "ui/background_task.h"
#include "ui/navigator.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTimer>

namespace zelvan::mesure {

// The program's window as a page benchmark needs it: a navigator over a stack, shown.
struct FenetreBanc {
    QMainWindow fenetre;
    QStackedWidget* pile = new QStackedWidget;
    Navigator navigateur{pile};
    FenetreBanc() {
        fenetre.setCentralWidget(pile);
        fenetre.resize(1366, 768);
        navigateur.push(new QWidget);
        fenetre.show();
        QCoreApplication::processEvents();
    }
};

// Sleeps until the next event, 5 ms at the most. `processEvents(flags, ms)` ignores
// WaitForMoreEvents and returns as soon as nothing is pending: a loop over it spins, and on the
// two cores a benchmark is pinned to, takes one from the worker whose answer it waits for.
inline void attendreEvenementBanc() {
    QTimer garde;
    garde.setSingleShot(true);
    garde.start(5);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Lets the event loop run until every task the pages handed to a worker has come back.
inline void attendreTachesBanc() {
    while (BackgroundTask::tachesEnVol() > 0)
        attendreEvenementBanc();
    QCoreApplication::processEvents();
}

} // namespace zelvan::mesure
