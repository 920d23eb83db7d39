#pragma once

#include "ui/background_task.h"
#include "ui/navigator.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QStackedWidget>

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

// Lets the event loop run until every task the pages handed to a worker has come back.
inline void attendreTachesBanc() {
    while (BackgroundTask::tachesEnVol() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
}

} // namespace zelvan::mesure
