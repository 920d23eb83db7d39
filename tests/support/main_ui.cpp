#include "app/entrees_modules_application.h"
#include "core/database_helper.h"
#include "support/services_de_test.h"
#include "support/test_environment.h"
#include "ui/application_zelvan.h"
#include "ui/module_entries.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    zelvan::ApplicationZelvan application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    zelvan::test::isolerDonneesUtilisateur();
    // The pages see the same entries as in the program.
    zelvan::EntreesModules modules;
    zelvan::enregistrerEntreesModules(modules);
    zelvan::test::ServicesDeTest::utiliserEntreesModules(&modules);
    // ZELVAN_BASE_HORS_THREAD_UI=1: a page that calls a service on the UI thread stops its
    // test (builds with assertions). Off by default until every page goes through the worker.
    if (qEnvironmentVariableIntValue("ZELVAN_BASE_HORS_THREAD_UI") == 1) {
        zelvan::DatabaseHelper::interdireThreadUi(true);
    }
    return RUN_ALL_TESTS();
}
