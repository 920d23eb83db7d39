#include "core/app_settings_service.h"
#include "core/application_start.h"
#include "core/database_worker.h"
#include "core/services_core.h"
#include "support/attente.h"
#include "support/pages_de_test.h"
#include "support/services_de_test.h"
#include "ui/background_task.h"

#include <QShowEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

using namespace zelvan;
using namespace zelvan::test;

namespace {

// How the page's load reaches the settings service: as every page does, or patched to call
// it on the window's thread, directly or by waiting for the worker.
enum class ChargementPageRegle { ParBackgroundTask, Direct, AttenteDuWorker };

// A settings page reduced to its load, which starts once the page is shown, from the event
// loop, as the program's pages start theirs.
class PageRegleThreadUi : public QWidget {
public:
    PageRegleThreadUi(ApplicationServices& services, ChargementPageRegle chargement)
        : m_services(services), m_chargement(chargement) {}
    std::optional<std::optional<QString>> theme;

protected:
    void showEvent(QShowEvent* evenement) override {
        QWidget::showEvent(evenement);
        QTimer::singleShot(0, this, [this] { charger(); });
    }

private:
    void charger() {
        AppSettingsService& reglages = m_services.core().reglages();
        switch (m_chargement) {
        case ChargementPageRegle::ParBackgroundTask:
            BackgroundTask::lancer<std::optional<QString>>(
                this, [&reglages] { return reglages.lire(QStringLiteral("apparence.theme")); },
                [this](const std::optional<QString>& lu) { theme = lu; }, {});
            break;
        case ChargementPageRegle::Direct:
            theme = reglages.lire(QStringLiteral("apparence.theme"));
            break;
        case ChargementPageRegle::AttenteDuWorker:
            theme = m_services.workerMetier().executer(
                [&reglages] { return reglages.lire(QStringLiteral("apparence.theme")); });
            break;
        }
    }

    ApplicationServices& m_services;
    ChargementPageRegle m_chargement;
};

// Shows the page offscreen and lets its load run.
void ouvrirPageRegle(ApplicationServices& services, ChargementPageRegle chargement) {
    PageRegleThreadUi page(services, chargement);
    page.resize(1024, 768);
    page.show();
    attendre([&] { return page.theme.has_value(); }, 2000);
}

} // namespace

// The program's own switch (the one `main` calls) turns the rule on in a Debug build: a page
// whose load was patched to call its service on the window's thread stops the program, named
// by its statement or by the synchronous worker call; the same page through BackgroundTask runs.
TEST(RegleThreadUiDuProgramme, APageCallingItsServiceOnTheUiThreadStopsADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "the rule exists in builds with assertions only";
#else
    const bool regleAvant = DatabaseWorker::threadUiInterdit();
    const QByteArray variableAvant = qgetenv("ZELVAN_BASE_HORS_THREAD_UI");
    const bool variablePosee = qEnvironmentVariableIsSet("ZELVAN_BASE_HORS_THREAD_UI");
    ServicesDeTest services;
    // Opened by the test's own set-up, outside every event: the page's statement is the one named.
    services.db();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Cas {
        const char* nom;
        ChargementPageRegle chargement;
        const char* message;
    };
    for (const Cas& c : {Cas{"a statement on the UI thread", ChargementPageRegle::Direct,
                             "thread de l'interface.*SELECT.*parametres"},
                         Cas{"a wait for the worker on the UI thread", ChargementPageRegle::AttenteDuWorker,
                             "thread de l'interface.*DatabaseWorker::executer"}}) {
        SCOPED_TRACE(c.nom);
        EXPECT_DEATH(
            {
                DatabaseWorker::interdireThreadUi(false);
                qunsetenv("ZELVAN_BASE_HORS_THREAD_UI");
                ApplicationStart::appliquerRegleThreadUi();
                ouvrirPageRegle(services.racine(), c.chargement);
            },
            c.message);
    }

    qunsetenv("ZELVAN_BASE_HORS_THREAD_UI");
    ApplicationStart::appliquerRegleThreadUi();
    ASSERT_TRUE(DatabaseWorker::threadUiInterdit());
    PageRegleThreadUi page(services.racine(), ChargementPageRegle::ParBackgroundTask);
    page.show();
    ASSERT_TRUE(attendre([&] { return page.theme.has_value(); }));
    finirTaches();

    // ZELVAN_BASE_HORS_THREAD_UI=0 turns it off for one run.
    qputenv("ZELVAN_BASE_HORS_THREAD_UI", "0");
    ApplicationStart::appliquerRegleThreadUi();
    EXPECT_FALSE(DatabaseWorker::threadUiInterdit());
    qunsetenv("ZELVAN_BASE_HORS_THREAD_UI");
    ApplicationStart::appliquerRegleThreadUi();
    EXPECT_TRUE(DatabaseWorker::threadUiInterdit());

    if (variablePosee) {
        qputenv("ZELVAN_BASE_HORS_THREAD_UI", variableAvant);
    }
    DatabaseWorker::interdireThreadUi(regleAvant);
#endif
}
