#pragma once

#include <QString>
#include <functional>
#include <mutex>
#include <vector>

namespace zelvan {

class DatabaseHelper;

// The one maintenance stop of a database file: backups, restores and the data reset run their
// work through it, with the file closed and nothing else using it. In this order it stops what
// registered a stop (the synchronisation scheduler, the server), refuses new tasks of the
// file's worker with the maintenance sentence, lets the running task end, closes the
// connection, runs the work, reopens the file (its schema steps included) and starts again
// what it stopped, in the reverse order. One maintenance at a time.
class ArretBase {
public:
    explicit ArretBase(DatabaseHelper& helper);
    ArretBase(const ArretBase&) = delete;
    ArretBase& operator=(const ArretBase&) = delete;

    // What a component that uses the file registers: stopped before the worker is held,
    // started again once the file is open. Neither should throw; a failing `redemarrer` is
    // logged and the others still start.
    struct Arret {
        QString nom;
        std::function<void()> arreter;
        std::function<void()> redemarrer;
    };
    // Returns the registration's number, for `retirer`.
    int enregistrer(Arret arret);
    void retirer(int numero);

    // Runs `travail(chemin)` with the file at `chemin` closed, then reopens it. The work's
    // failure reaches the caller once everything is started again; a failure of the reopening
    // too. Runs on the file's worker (a page's task) or on any other thread, never on the
    // window's.
    void executer(const std::function<void(const QString& chemin)>& travail);

    // The same stop around the database's maintenance gate (`DatabaseHelper::sousMaintenance`):
    // what registered a stop is stopped and started again as above, but the worker is not held
    // and the connection is reopened in the same object, so that a task or a caller arriving
    // meanwhile waits for the gate and then runs on the file the work left (a restore).
    void executerSousPorte(const std::function<void(const QString& chemin)>& travail);

    // The sentence of a task refused while a maintenance runs.
    static QString phraseMaintenance();

private:
    DatabaseHelper& m_helper;
    std::mutex m_uneALaFois;
    std::mutex m_mutex;
    std::vector<std::pair<int, Arret>> m_arrets;
    int m_prochain = 1;
};

} // namespace zelvan
