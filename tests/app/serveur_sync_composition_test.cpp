/*
 * Builds the application services twice, each time over a fresh temporary folder, and checks that
 * the sync server, its worker and its database file exist for the principal device and are absent
 * for the other.
 */
#include "app/application_services.h"
#include "sync_server/services_serveur_sync.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelvan;

// Only the principal device serves the others: its server has a database file and a worker of
// its own, never the shop's.
TEST(CompositionServeurSync, TheServerIsBuiltOnlyOnThePrincipalDevice) {
    for (const bool principal : {false, true}) {
        SCOPED_TRACE(principal);
        QTemporaryDir dossier;
        ApplicationServices::Options options;
        options.emplacement.applicationSupportFolder = dossier.path();
        options.emplacement.defaultFolder = dossier.path() + QStringLiteral("/default");
        options.emplacement.appData = std::optional<QString>{};
        options.appareilPrincipal = principal;
        ApplicationServices services(std::move(options));
        const QString fichier = dossier.path() + QStringLiteral("/lan/zelvan_lan_server.db");
        // Covers both cases, and stops the test before the dereference below if the principal
        // device has no server.
        ASSERT_EQ(services.serveurSync() != nullptr, principal);
        if (!principal) {
            EXPECT_FALSE(QFile::exists(fichier));
            continue;
        }
        ServicesServeurSync& serveur = *services.serveurSync();
        EXPECT_NE(&serveur.worker(), &services.workerMetier());
        const SyncAuthContext contexte{QStringLiteral("jeton"), QStringLiteral("poste"), 1, 1, std::nullopt};
        serveur.gateway().registerToken(contexte.token, {1}, 1, {}, 1, true);
        QFuture<SyncServerStatus> reponse;
        // `reponse` is assigned inside the task and read just after, so executer() must not return
        // before the task has run. The token is registered first because status() is asked with
        // it.
        serveur.thread().executer([&] { reponse = serveur.gateway().status(contexte); });
        EXPECT_TRUE(reponse.result().available);
        EXPECT_TRUE(QFile::exists(fichier));
    }
}
