#pragma once

#include "support/attente.h"
#include "support/fenetre_de_test.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"
#include "ui/background_task.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace zelvan::test {

// The child of `racine` of type T named `nom`; null when there is none (or no root).
template <typename T> T* trouver(QObject* racine, const QString& nom) {
    return racine ? racine->findChild<T*>(nom) : nullptr;
}

// Clicks the button named `nom` under `racine`, which must exist and be enabled.
inline void cliquer(QWidget* racine, const QString& nom) {
    auto* bouton = trouver<QAbstractButton>(racine, nom);
    ASSERT_NE(bouton, nullptr) << nom.toStdString();
    ASSERT_TRUE(bouton->isEnabled()) << nom.toStdString();
    // A button just put on a shown window is laid out a turn or two later: until then it has
    // no height, and a click at its centre would land outside it and do nothing.
    if (bouton->window()->isVisible()) {
        const QPointer<QAbstractButton> garde(bouton);
        ASSERT_TRUE(attendre([&garde] { return !garde || !garde->rect().isEmpty(); })) << nom.toStdString();
        ASSERT_FALSE(garde.isNull()) << nom.toStdString();
    }
    QTest::mouseClick(bouton, Qt::LeftButton);
}

// Lets the event loop run until every read or write that pages handed to the database worker
// has come back to them (a reload launched by a result included); fails the test after 10 s.
inline void finirTaches() {
    ASSERT_TRUE(attendre([] { return BackgroundTask::tachesEnVol() == 0; }))
        << BackgroundTask::tachesEnVol() << " task(s) still under way";
    // The cards a result replaced go at the next turn of the event loop.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Publishes a sign-in of the default enterprise and establishment holding exactly `codes`.
inline void publierDroits(const QStringList& codes) {
    servicesCourants().securite().session().setValue(sessionDeTest(1, {1}, codes));
    QCoreApplication::processEvents();
}

// Every visible button, field and drop-down under `racine` has a name for screen readers.
inline void verifierNomsAccessibles(QWidget* racine) {
    for (auto* bouton : racine->findChildren<QAbstractButton*>()) {
        if (bouton->isVisibleTo(racine)) {
            EXPECT_FALSE(bouton->accessibleName().isEmpty() && bouton->text().isEmpty())
                << bouton->metaObject()->className() << " " << bouton->objectName().toStdString();
        }
    }
    for (auto* edit : racine->findChildren<QLineEdit*>()) {
        if (edit->isVisibleTo(racine) && !qobject_cast<QComboBox*>(edit->parentWidget())) {
            EXPECT_FALSE(edit->accessibleName().isEmpty())
                << edit->parentWidget()->objectName().toStdString();
        }
    }
    for (auto* combo : racine->findChildren<QComboBox*>()) {
        if (combo->isVisibleTo(racine)) {
            EXPECT_FALSE(combo->accessibleName().isEmpty())
                << combo->parentWidget()->objectName().toStdString();
        }
    }
}

// With ZELVAN_CAPTURES set, saves `widget` at 1024x768 and 1920x1080 as `nom`-<size>.png,
// and the dialog open over it, a window of its own, as `nom`-dialog-<size>.png.
inline void capturer(QWidget* widget, const QString& nom, QWidget* dialogue = nullptr) {
    const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES");
    if (dossier.isEmpty()) {
        return;
    }
    QDir().mkpath(dossier);
    const QSize avant = widget->size();
    for (const QSize taille : {QSize(1024, 768), QSize(1920, 1080)}) {
        widget->resize(taille);
        laisserTourner(200);
        widget->grab().save(
            dossier + QStringLiteral("/%1-%2x%3.png").arg(nom).arg(taille.width()).arg(taille.height()));
        if (dialogue) {
            dialogue->grab().save(
                dossier +
                QStringLiteral("/%1-dialog-%2x%3.png").arg(nom).arg(taille.width()).arg(taille.height()));
        }
    }
    widget->resize(avant);
}

// As `capturer`, for a page caught while it waits for the database worker: only the layout
// requests are handled between the sizes, never the queued delivery of the worker's result,
// so that the picture shows the loading state.
inline void capturerEnAttente(QWidget* widget, const QString& nom) {
    const QString dossier = qEnvironmentVariable("ZELVAN_CAPTURES");
    if (dossier.isEmpty()) {
        return;
    }
    QDir().mkpath(dossier);
    const QSize avant = widget->size();
    for (const QSize taille : {QSize(1024, 768), QSize(1920, 1080)}) {
        widget->resize(taille);
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        widget->grab().save(
            dossier + QStringLiteral("/%1-%2x%3.png").arg(nom).arg(taille.width()).arg(taille.height()));
    }
    widget->resize(avant);
}

} // namespace zelvan::test
