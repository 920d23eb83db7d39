#include "app/zelvan_stock_pro.h"
#include "core/application_start.h"

#include <QApplication>
#include <QDebug>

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

    zelvan::ZelvanStockPro root;
    root.show();
    return application.exec();
}
