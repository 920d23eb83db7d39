#include "core/arret_base.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/database_worker.h"
#include "core/zelvan_exception.h"
#include "support/test_database.h"

#include <QFileInfo>
#include <QStringList>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

// The stop's order, for a work that succeeds and one that fails: what registered a stop is
// stopped first and started again last (in the reverse order), the worker refuses tasks only
// while the work runs, the work gets the file's path with the connection closed, and the file
// is open again afterwards, the work's failure reaching the caller.
TEST_F(ModeleDatabaseTest, TheMaintenanceStopStopsClosesWorksReopensAndRestartsInThatOrder) {
    for (const bool echoue : {false, true}) {
        SCOPED_TRACE(echoue ? "a failing work" : "a work that succeeds");
        ArretBase arret(base.helper());
        QStringList journal;
        const int sync =
            arret.enregistrer({QStringLiteral("synchronisation"), [&] { journal << "arrêt sync"; },
                               [&] { journal << "reprise sync"; }});
        arret.enregistrer({QStringLiteral("serveur"), [&] { journal << "arrêt serveur"; },
                           [&] { journal << "reprise serveur"; }});
        auto connexionAvant = base.helper().database();
        const auto travail = [&](const QString& chemin) {
            journal << "travail";
            EXPECT_EQ(QFileInfo(chemin).canonicalFilePath(),
                      QFileInfo(base.cheminFichier()).canonicalFilePath());
            EXPECT_TRUE(base.helper().worker().estSuspendu());
            EXPECT_FALSE(connexionAvant->isOpen()) << "the work runs with the connection closed";
            // The file is the work's alone: a connection of its own writes to it.
            DatabaseConnection propre(chemin);
            propre.execute(QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) "
                                          "VALUES ('essai.maintenance', 'fait', '2026-01-01T08:00:00.000')"));
            if (echoue) {
                throw StateError(QStringLiteral("Copie impossible."));
            }
        };
        if (echoue) {
            EXPECT_THROW(arret.executer(travail), StateError);
        } else {
            EXPECT_NO_THROW(arret.executer(travail));
        }
        EXPECT_EQ(journal,
                  (QStringList{"arrêt sync", "arrêt serveur", "travail", "reprise serveur", "reprise sync"}));
        EXPECT_FALSE(base.helper().worker().estSuspendu());
        EXPECT_EQ(base.helper().worker().executer([&] {
            return base.db()
                .scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = 'essai.maintenance'"))
                ->toString();
        }),
                  QStringLiteral("fait"));

        // A stop that is withdrawn is no longer stopped.
        arret.retirer(sync);
        journal.clear();
        arret.executer([](const QString&) {});
        EXPECT_EQ(journal, (QStringList{"arrêt serveur", "reprise serveur"}));
    }
}
