#include "app/zelvan_stock_pro.h"
#include "core/application_start.h"
#include "core/ui/splash_page.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // These names form the per-user data folder (see the README).
    QApplication::setOrganizationName(QStringLiteral("ZelVan"));
    QApplication::setApplicationName(QStringLiteral("ZelVan Rozududu"));
    QApplication::setApplicationDisplayName(QStringLiteral("ZelVan Rozududu"));
    QApplication::setStyle(QStringLiteral("Fusion"));

    try {
        zelvan::ApplicationStart::preparer();
    } catch (const std::exception& erreur) {
        qCritical().noquote() << "[main] Démarrage impossible :" << erreur.what();
        return 1;
    }

    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/images/logo_zelvan_commerce_icon.png")));
    zelvan::ZelvanStockPro root([] { return new zelvan::SplashPage; });
    root.show();
    return application.exec();
}
