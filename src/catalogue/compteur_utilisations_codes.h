#pragma once

#include <QDateTime>
#include <QHash>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zelvan {

class DatabaseHelper;

// The use statistics of product codes (`nombreUtilisations`, `dateDerniereUtilisation`),
// kept off the scan path: a lookup only notes the code in memory, and a worker writes
// what was noted in one transaction once scanning pauses for `calme` (or, during an
// endless burst, `delaiMax` after the first use noted). A scan then never waits for a
// flushed commit; a crash may lose the last counts, which are statistics only.
class CompteurUtilisationsCodes {
public:
    explicit CompteurUtilisationsCodes(DatabaseHelper& databaseHelper,
                                       std::chrono::milliseconds calme = std::chrono::seconds(2),
                                       std::chrono::milliseconds delaiMax = std::chrono::seconds(30));
    // Writes what is still noted, then stops the worker.
    ~CompteurUtilisationsCodes();
    CompteurUtilisationsCodes(const CompteurUtilisationsCodes&) = delete;
    CompteurUtilisationsCodes& operator=(const CompteurUtilisationsCodes&) = delete;

    // One successful lookup of the code row at that moment (milliseconds since the epoch,
    // made local time only when written). No database access.
    void noter(qint64 codeId, qint64 momentMs);
    // Writes every noted use now, in one transaction; nothing when nothing is noted.
    // Failures are reported in the log and the counts dropped.
    void ecrire();
    // Number of code rows whose uses wait to be written.
    int enAttente() const;

private:
    struct Utilisations {
        qint64 nombre = 0;
        qint64 derniereMs = 0;
    };

    void boucle();

    // Pauses are measured on the monotonic clock: a change of the wall clock never delays a write.
    using Monotone = std::chrono::steady_clock;

    DatabaseHelper& m_db;
    const std::chrono::milliseconds m_calme;
    const std::chrono::milliseconds m_delaiMax;
    Monotone::time_point m_premiereNote;
    Monotone::time_point m_derniereNote;
    mutable std::mutex m_mutex;
    std::mutex m_ecriture;
    std::condition_variable m_reveil;
    QHash<qint64, Utilisations> m_enAttente;
    bool m_arret = false;
    std::thread m_worker;
};

} // namespace zelvan
