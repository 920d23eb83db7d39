#pragma once

#include <QString>
#include <exception>
#include <memory>

namespace zelvan {

class AppSettingsService;
class DatabaseWorker;
class DataFolderLock;

// The steps of start-up that run before the first window: take the data folder's lock,
// load SQLite, open the database through the theme read, read the language.
class ApplicationStart {
public:
    // Opens and closes one in-memory database so that a missing or broken SQLite library
    // fails here, before anything else.
    static void initialiserSQLiteDesktop();
    // In builds with assertions, turns the UI-thread rule on (DatabaseWorker::interdireThreadUi)
    // unless ZELVAN_BASE_HORS_THREAD_UI=0 asks otherwise for this run; nothing in Release.
    static void appliquerRegleThreadUi();
    // The whole sequence, on `worker`, the business database's; failures escape to the caller.
    static void preparer(DatabaseWorker& worker, AppSettingsService& settings);
    // Creates the data folder when missing (readable by its owner only) and takes its lock,
    // before anything reads the database. Another running program holding it gives
    // ApplicationDejaOuverteException; a read-only folder gives the opening's own failure.
    // The lock is held as long as the returned object lives.
    static std::unique_ptr<DataFolderLock> verrouillerDossierDonnees(const QString& dossier);

    // The one sentence the start-up error screen shows for a failure of the steps above, in
    // "fr" or "en"; `chemin` is the database file named when the failure names none. Never
    // SQLite's own text.
    static QString phraseEchec(std::exception_ptr echec, const QString& langue, const QString& chemin);
    static QString messageDejaOuvert(const QString& langue);
    // The language of texts shown before the stored one can be read: English on an English
    // system, French otherwise (the program's own default).
    static QString langueSysteme();
};

} // namespace zelvan
