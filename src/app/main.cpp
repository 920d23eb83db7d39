#include "app/application_services.h"
#include "app/entrees_modules_application.h"
#include "app/zelvan_stock_pro.h"
#include "core/application_start.h"
#include "core/ui/splash_page.h"
#include "ui/module_entries.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <memory>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // These names form the per-user data folder (see the README).
    QApplication::setOrganizationName(QStringLiteral("ZelVan"));
    QApplication::setApplicationName(QStringLiteral("ZelVan Rozududu"));
    QApplication::setApplicationDisplayName(QStringLiteral("ZelVan Rozududu"));
    QApplication::setStyle(QStringLiteral("Fusion"));

    zelvan::EntreesModules modules;
    zelvan::enregistrerEntreesModules(modules);
    std::unique_ptr<zelvan::ApplicationServices> services;
    try {
        zelvan::ApplicationServices::Options options;
        options.modules = &modules;
        services = std::make_unique<zelvan::ApplicationServices>(std::move(options));
        zelvan::ApplicationStart::preparer(services->reglages());
    } catch (const std::exception& erreur) {
        qCritical().noquote() << "[main] Démarrage impossible :" << erreur.what();
        return 1;
    }

    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/images/logo_zelvan_commerce_icon.png")));
    zelvan::PageServices& pages = services->pages();
    int code = 0;
    {
        zelvan::ZelvanStockPro root(services->reglages(), [&pages] { return new zelvan::SplashPage(pages); });
        root.show();
        code = application.exec();
    }
    return code;
}
