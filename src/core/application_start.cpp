/*
 * Runs the start-up steps that precede the first window and words their failures. The caller takes
 * the data folder's lock through `verrouillerDossierDonnees` and keeps the returned object, then
 * `preparer` checks SQLite and reads the stored settings on the worker. Failures travel as
 * exceptions, which `phraseEchec` sorts by type into one sentence. The class holds no state of its
 * own.
 */
#include "core/application_start.h"

#include "core/app_settings_service.h"
#include "core/application_deja_ouverte_exception.h"
#include "core/database_exception.h"
#include "core/database_helper.h"
#include "core/database_worker.h"
#include "core/message_erreur_application_service.h"
#include "core/ouverture_base_exception.h"
#include "platform/application_support_folder.h"
#include "platform/data_folder_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <sqlite3.h>

namespace zelvan {

void ApplicationStart::initialiserSQLiteDesktop() {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite usually gives back a handle even when opening fails, so closing depends on the
    // pointer and comes before the result is tested; otherwise the throw would leak it.
    if (db) {
        sqlite3_close_v2(db);
    }
    if (rc != SQLITE_OK) {
        throw DatabaseException(QStringLiteral("Le moteur SQLite ne peut pas être chargé."), rc);
    }
}

void ApplicationStart::appliquerRegleThreadUi() {
#ifndef NDEBUG
    // The first test is needed because an unset variable also reads as 0, which would lift the
    // rule by default.
    const bool permis = qEnvironmentVariableIsSet("ZELVAN_BASE_HORS_THREAD_UI") &&
                        qEnvironmentVariableIntValue("ZELVAN_BASE_HORS_THREAD_UI") == 0;
    DatabaseWorker::interdireThreadUi(!permis);
#endif
}

void ApplicationStart::preparer(DatabaseWorker& worker, AppSettingsService& settings) {
    initialiserSQLiteDesktop();
    // The first access opens, creates or upgrades the file on the thread that runs every
    // later statement. No window exists yet: waiting for it here freezes nothing.
    worker.executer([&settings] {
        settings.chargerTheme();
        settings.chargerLangue();
    });
}

std::unique_ptr<DataFolderLock> ApplicationStart::verrouillerDossierDonnees(const QString& dossier) {
    const QString fichier = QDir(dossier).filePath(DatabaseHelper::nomFichier());
    if (!ApplicationSupportFolder::createPrivateFolder(dossier)) {
        throw OuvertureBaseException(OuvertureBaseException::Cause::DossierLectureSeule, fichier);
    }
#ifdef Q_OS_UNIX
    // A folder its owner made read-only is reported by the opening, lock file or not.
    const QFileInfo info(dossier);
    // The owner bit is tested as well because root may write whatever the mode says: with mode
    // 0555, `isWritable` is true for root but the cleared bit still refuses the folder.
    if (!info.isWritable() || !(info.permissions() & QFile::WriteOwner)) {
        throw OuvertureBaseException(OuvertureBaseException::Cause::DossierLectureSeule, fichier);
    }
#endif
    auto verrou = std::make_unique<DataFolderLock>(dossier);
    if (!verrou->tryLock()) {
        // A failed lock has two outcomes: held by another program, or impossible to take, which is
        // reported as a read-only folder.
        if (verrou->heldByAnotherProgram()) {
            throw ApplicationDejaOuverteException();
        }
        throw OuvertureBaseException(OuvertureBaseException::Cause::DossierLectureSeule, fichier);
    }
    return verrou;
}

QString ApplicationStart::messageDejaOuvert(const QString& langue) {
    return langue == QLatin1String("en") ? QStringLiteral("ZelVan Rozududu is already open on this computer.")
                                         : ApplicationDejaOuverteException().message();
}

QString ApplicationStart::langueSysteme() {
    return QLocale::system().language() == QLocale::English ? QStringLiteral("en") : QStringLiteral("fr");
}

QString ApplicationStart::phraseEchec(std::exception_ptr echec, const QString& langue,
                                      const QString& chemin) {
    try {
        // Rethrowing is the way to recover the type behind the pointer. A null pointer or any
        // other exception ends at the last line, with the sentence for an inaccessible file at
        // `chemin`.
        if (echec) {
            std::rethrow_exception(echec);
        }
    } catch (const OuvertureBaseException& e) {
        return MessageErreurApplicationService::pourUtilisateur(e, langue);
    } catch (const ApplicationDejaOuverteException&) {
        return messageDejaOuvert(langue);
    } catch (...) {
    }
    return OuvertureBaseException::phrase(OuvertureBaseException::Cause::Inaccessible, chemin, langue);
}

} // namespace zelvan
