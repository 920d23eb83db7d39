#pragma once

#include <atomic>

namespace zelvan::test {

// A file system layer that passes everything to the real one, except the faults a test asks
// for: the next syncs or writes of the write-ahead log fail as a dying disk makes them fail,
// and the log may be kept where SQLite deletes it (as when the program stops before closing).
// Installed as the default for the life of the object, so that the connections opened
// meanwhile use it; one at a time.
class VfsDePanne {
public:
    VfsDePanne();
    ~VfsDePanne();
    VfsDePanne(const VfsDePanne&) = delete;
    VfsDePanne& operator=(const VfsDePanne&) = delete;

    // The next `nombre` syncs of a log fail with SQLITE_IOERR_FSYNC.
    void echouerSyncJournal(int nombre = 1) { syncsAEchouer = nombre; }
    // The next write to a log fails with SQLITE_FULL.
    void remplirDisque() { disquePlein = true; }
    // The next sync of a log fails for want of room, as a full disk makes it fail: an I/O
    // error whose system error number is ENOSPC.
    void remplirDisqueAuSync() { disquePleinAuSync = true; }
    // The `rang`-th sync of a log from now ends the process on the spot, what was written
    // before it left unsynced: a power cut or a kill at the worst moment. A commit that
    // starts a new log syncs its header first, then its frames.
    void mourirAuSyncJournal(int rang = 1) { mortAuSync = rang; }
    // The same `rang`-th sync stops the process there instead, saying so on the error output
    // ("en attente au sync"), until something kills it: for a kill -9 at that moment.
    void attendreAuSyncJournal(int rang = 1) { attenteAuSync = rang; }
    // The log is not deleted when the last connection closes: its frames stay for the next
    // opening to recover, as after a crash.
    void garderJournal(bool garder = true) { journalGarde = garder; }

    // The next opening of a database file fails with SQLITE_CANTOPEN (a file that cannot be
    // reached again after a failed commit).
    void echouerOuverture(bool echouer = true) { ouvertureAEchouer = echouer; }

    // How many faults were given, to check that the test hit the path it meant to.
    int pannesDonnees() const { return pannes; }

    std::atomic<int> syncsAEchouer{0};
    std::atomic<bool> disquePlein{false};
    std::atomic<bool> disquePleinAuSync{false};
    std::atomic<bool> journalGarde{false};
    std::atomic<int> mortAuSync{0};
    std::atomic<bool> ouvertureAEchouer{false};
    std::atomic<int> attenteAuSync{0};
    std::atomic<int> pannes{0};
};

} // namespace zelvan::test
