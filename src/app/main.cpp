#include "app/application_services.h"
#include "app/ecran_erreur_demarrage.h"
#include "app/entrees_modules_application.h"
#include "app/splash_page.h"
#include "app/zelvan_stock_pro.h"
#include "core/application_start.h"
#include "core/database_helper.h"
#include "lan/lan_application_lifecycle.h"
#include "lan/lan_application_scope_binding.h"
#include "lan/services_lan.h"
#include "platform/application_support_folder.h"
#include "platform/data_folder_lock.h"
#include "platform/fuseau_horaire_processus.h"
#include "platform/in_process_lan_discovery_backend.h"
#include "platform/lan_interface_lister.h"
#ifdef Q_OS_WIN
#include "platform/windows_lan_discovery_backend.h"
#else
#include "platform/avahi_lan_discovery_backend.h"
#endif
#include "ui/module_entries.h"

#include "core/services_core.h"
#include "ui/application_zelvan.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QIcon>
#include <memory>
#include <optional>

int main(int argc, char* argv[]) {
    zelvan::FuseauHoraireProcessus::fixer();
    zelvan::ApplicationZelvan application(argc, argv);
    // These names form the per-user data folder (see the README).
    QApplication::setOrganizationName(QStringLiteral("ZelVan"));
    QApplication::setApplicationName(QStringLiteral("ZelVan Rozududu"));
    QApplication::setApplicationDisplayName(QStringLiteral("ZelVan Rozududu"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/images/logo_zelvan_commerce_icon.png")));

    // A Debug run stops on the first statement (or synchronous worker call) a page makes on
    // the window's thread in answer to an event, as the page suites do;
    // ZELVAN_BASE_HORS_THREAD_UI=0 turns the rule off for one run. Release builds have no rule.
    zelvan::ApplicationStart::appliquerRegleThreadUi();

    zelvan::EntreesModules modules;
    zelvan::enregistrerEntreesModules(modules);
    // Held until the program ends, so that a second start on this data folder stops at once.
    std::unique_ptr<zelvan::DataFolderLock> verrou;
    std::unique_ptr<zelvan::ApplicationServices> services;
    std::optional<QString> echec;
    const QString langue = zelvan::ApplicationStart::langueSysteme();
    const QString dossier = zelvan::ApplicationSupportFolder::resolve();
    try {
        verrou = zelvan::ApplicationStart::verrouillerDossierDonnees(dossier);
        zelvan::ApplicationServices::Options options;
        options.modules = &modules;
        // Any installation may become the principal device: the server page's first start
        // makes it one; until then its server opens nothing and listens nowhere.
        options.appareilPrincipal = true;
        // The system's DNS service discovery; ZELVAN_LAN_REGISTRE_DECOUVERTE=<file> puts a shared
        // file in its place and ZELVAN_LAN_BOUCLE_LOCALE=1 serves on 127.0.0.1 alone, so that two
        // data folders pair on one machine without a packet leaving it (walk-throughs).
        const QString registre = qEnvironmentVariable("ZELVAN_LAN_REGISTRE_DECOUVERTE");
        options.decouverte = [registre]() -> std::unique_ptr<zelvan::LanDiscoveryBackend> {
            if (!registre.isEmpty())
                return std::make_unique<zelvan::InProcessLanDiscoveryBackend>(
                    std::make_shared<zelvan::InProcessLanDiscoveryRegistry>(registre));
#ifdef Q_OS_WIN
            return std::make_unique<zelvan::WindowsLanDiscoveryBackend>();
#else
            return std::make_unique<zelvan::AvahiLanDiscoveryBackend>();
#endif
        };
        if (qEnvironmentVariableIntValue("ZELVAN_LAN_BOUCLE_LOCALE") == 1)
            options.interfaces = zelvan::FixedLanInterfaceLister::loopbackOnly();
        services = std::make_unique<zelvan::ApplicationServices>(std::move(options));
        zelvan::ApplicationStart::preparer(services->workerMetier(), services->core().reglages());
    } catch (const std::exception& erreur) {
        qCritical().noquote() << "[main] Démarrage impossible :" << erreur.what();
        echec = zelvan::ApplicationStart::phraseEchec(
            std::current_exception(), langue, QDir(dossier).filePath(zelvan::DatabaseHelper::nomFichier()));
    }

    int code = 0;
    if (echec) {
        // The error screen reads nothing from the database: a settings service over a fresh,
        // never-opened helper only lends the root view its notifiers.
        if (!services) {
            try {
                services = std::make_unique<zelvan::ApplicationServices>();
            } catch (const std::exception&) {
                return 1;
            }
        }
        {
            zelvan::ZelvanStockPro root(services->core().reglages(),
                                        [&] { return new zelvan::EcranErreurDemarrage(*echec, langue); });
            root.show();
            application.exec();
        }
        return 1;
    }
    zelvan::PageServices& pages = services->pages();
    {
        zelvan::ZelvanStockPro root(services->core().reglages(),
                                    [&pages] { return new zelvan::SplashPage(pages); });
        root.reprendrePlacementEnregistre();
        // The signed-in scope synchronises from now on; the window closes once it stopped.
        zelvan::LanApplicationScopeBinding& liaison = services->lan().lierApplication();
        QObject::connect(&application, &QGuiApplication::applicationStateChanged, &liaison,
                         &zelvan::LanApplicationScopeBinding::applicationStateChanged);
        zelvan::LanApplicationLifecycle& cycle = services->lan().lifecycle();
        root.setAvantFermeture([&cycle](std::function<void()> fermer) { cycle.dispose(std::move(fermer)); });
        root.show();
        code = application.exec();
        root.enregistrerPlacement();
    }
    return code;
}
