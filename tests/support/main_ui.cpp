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
    // A page that calls a service on the UI thread stops its test (builds with assertions);
    // ZELVAN_BASE_HORS_THREAD_UI=0 lets a suite run on to see every offender at once.
    const bool permis = qEnvironmentVariableIsSet("ZELVAN_BASE_HORS_THREAD_UI") &&
                        qEnvironmentVariableIntValue("ZELVAN_BASE_HORS_THREAD_UI") == 0;
    zelvan::DatabaseHelper::interdireThreadUi(!permis);
    return RUN_ALL_TESTS();
}
