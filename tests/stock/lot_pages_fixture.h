#pragma once

#include "app/application_services.h"
#include "core/database_connection.h"
#include "support/fenetre_de_test.h"
#include "support/services_de_test.h"

#include <QApplication>
#include <QDialog>
#include <QStackedWidget>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace zelvan {
class Navigator;
}

namespace zelvan::test {

// The shared services over a fresh copy of the database, a signed-in user of enterprise 1 /
// establishment 1 holding the codes a test gives, and the test window of the pages.
class LotPagesTest : public ::testing::Test, public FenetreDeTest {
protected:
    LotPagesTest();
    ~LotPagesTest() override;

    static QStringList tousLesDroits();
    void connecter(const QStringList& codes);
    void langue(const QString& code);

    qint64 produit(const QString& nom, double stock, bool suiviLots = true, bool actif = true);
    // `peremption`: days from today, or none.
    qint64 lot(qint64 produitId, const QString& numero, double quantite, std::optional<int> peremption,
               double prixAchat = 100);
    qint64 compter(const QString& sql, const QVariantList& arguments = {});
    QVariant valeur(const QString& sql, const QVariantList& arguments = {});

    // The visible dialog of that objectName, or null.
    template <typename T = QDialog> static T* dialogue(const QString& nom) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<T*>(w); d && d->objectName() == nom && d->isVisible()) {
                return d;
            }
        }
        return nullptr;
    }
    // Every visible button, field and list has a name for screen readers.
    static void verifierNomsAccessibles(QWidget* racine);
    // Saves the window at 1024x768 and 1920x1080 into ZELVAN_CAPTURES, when it is set.
    void capturer(const QString& nom, QWidget* dialogue = nullptr);

    ServicesDeTest services;
    ApplicationServices& racine;
};

} // namespace zelvan::test
