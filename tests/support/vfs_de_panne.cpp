/*
 * Puts a SQLite VFS in front of the platform's default one and injects faults on request. Opening
 * a file wraps the real file object in a Fichier whose method table points at the functions here;
 * these forward to the real methods unless a fault is armed. The faults are read from the single
 * live VfsDePanne through g_panne, which must be non-null for one to fire.
 */
#include "support/vfs_de_panne.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <stdexcept>
#include <thread>

namespace zelvan::test {

namespace {

VfsDePanne* g_panne = nullptr;
sqlite3_vfs* g_reel = nullptr;
sqlite3_vfs g_vfs{};

// SQLite sees only the leading `base`, which is why it must stay the first member: the casts from
// sqlite3_file* to Fichier* rely on it.
struct Fichier {
    sqlite3_file base;
    sqlite3_file* reel;
    bool journal;
};

sqlite3_file* reel(sqlite3_file* f) {
    return reinterpret_cast<Fichier*>(f)->reel;
}

// A real file without methods was never opened and needs no close. Clearing our own pMethods marks
// the wrapper as closed.
int fermer(sqlite3_file* f) {
    sqlite3_file* r = reel(f);
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    f->pMethods = nullptr;
    return rc;
}
int lire(sqlite3_file* f, void* tampon, int n, sqlite3_int64 position) {
    return reel(f)->pMethods->xRead(reel(f), tampon, n, position);
}
int ecrire(sqlite3_file* f, const void* tampon, int n, sqlite3_int64 position) {
    // The journal test comes first, so a write to the main database does not use up the fault.
    // exchange clears it as it reads it, so one request fails one write.
    if (reinterpret_cast<Fichier*>(f)->journal && g_panne && g_panne->disquePlein.exchange(false)) {
        ++g_panne->pannes;
        return SQLITE_FULL;
    }
    return reel(f)->pMethods->xWrite(reel(f), tampon, n, position);
}
int tronquer(sqlite3_file* f, sqlite3_int64 taille) {
    return reel(f)->pMethods->xTruncate(reel(f), taille);
}
int synchroniser(sqlite3_file* f, int drapeaux) {
    // With a rank of 2, the first log sync lowers the counter to 1 and goes on; the second brings
    // it to 0 and exits. _Exit runs no destructors, so no connection is closed and the log is left
    // as it stands.
    if (reinterpret_cast<Fichier*>(f)->journal && g_panne && g_panne->mortAuSync.load() > 0 &&
        --g_panne->mortAuSync == 0)
        std::_Exit(3);
    if (reinterpret_cast<Fichier*>(f)->journal && g_panne && g_panne->attenteAuSync.load() > 0 &&
        --g_panne->attenteAuSync == 0) {
        // The message is flushed before the endless wait, so a process watching the error output
        // knows when the sync has been reached.
        std::fputs("en attente au sync\n", stderr);
        std::fflush(stderr);
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    // This one-shot fault is checked before the counted one. With both armed and a count of 1, the
    // first sync reports ENOSPC and the second fails from the counter.
    if (reinterpret_cast<Fichier*>(f)->journal && g_panne && g_panne->disquePleinAuSync.exchange(false)) {
        ++g_panne->pannes;
        errno = ENOSPC;
        return SQLITE_IOERR_FSYNC;
    }
    if (reinterpret_cast<Fichier*>(f)->journal && g_panne && g_panne->syncsAEchouer.load() > 0) {
        --g_panne->syncsAEchouer;
        ++g_panne->pannes;
        return SQLITE_IOERR_FSYNC;
    }
    return reel(f)->pMethods->xSync(reel(f), drapeaux);
}
int taille(sqlite3_file* f, sqlite3_int64* resultat) {
    return reel(f)->pMethods->xFileSize(reel(f), resultat);
}
int verrouiller(sqlite3_file* f, int niveau) {
    return reel(f)->pMethods->xLock(reel(f), niveau);
}
int deverrouiller(sqlite3_file* f, int niveau) {
    return reel(f)->pMethods->xUnlock(reel(f), niveau);
}
int verrouReserve(sqlite3_file* f, int* resultat) {
    return reel(f)->pMethods->xCheckReservedLock(reel(f), resultat);
}
int controle(sqlite3_file* f, int op, void* argument) {
    return reel(f)->pMethods->xFileControl(reel(f), op, argument);
}
int secteur(sqlite3_file* f) {
    return reel(f)->pMethods->xSectorSize(reel(f));
}
int caracteristiques(sqlite3_file* f) {
    return reel(f)->pMethods->xDeviceCharacteristics(reel(f));
}
int shmMap(sqlite3_file* f, int page, int taillePage, int etendre, void volatile** adresse) {
    return reel(f)->pMethods->xShmMap(reel(f), page, taillePage, etendre, adresse);
}
int shmLock(sqlite3_file* f, int debut, int n, int drapeaux) {
    return reel(f)->pMethods->xShmLock(reel(f), debut, n, drapeaux);
}
void shmBarrier(sqlite3_file* f) {
    reel(f)->pMethods->xShmBarrier(reel(f));
}
int shmUnmap(sqlite3_file* f, int supprimer) {
    return reel(f)->pMethods->xShmUnmap(reel(f), supprimer);
}
int fetch(sqlite3_file* f, sqlite3_int64 position, int n, void** p) {
    return reel(f)->pMethods->xFetch(reel(f), position, n, p);
}
int unfetch(sqlite3_file* f, sqlite3_int64 position, void* p) {
    return reel(f)->pMethods->xUnfetch(reel(f), position, p);
}

// The order of the entries is that of sqlite3_io_methods. Version 3 announces the shared memory
// methods, needed for the write-ahead log, and the fetch pair.
const sqlite3_io_methods g_methodes{3,
                                    &fermer,
                                    &lire,
                                    &ecrire,
                                    &tronquer,
                                    &synchroniser,
                                    &taille,
                                    &verrouiller,
                                    &deverrouiller,
                                    &verrouReserve,
                                    &controle,
                                    &secteur,
                                    &caracteristiques,
                                    &shmMap,
                                    &shmLock,
                                    &shmBarrier,
                                    &shmUnmap,
                                    &fetch,
                                    &unfetch};

int ouvrir(sqlite3_vfs*, sqlite3_filename nom, sqlite3_file* f, int drapeaux, int* sortie) {
    auto* fichier = reinterpret_cast<Fichier*>(f);
    // The real file object lives right after the wrapper, in the same block allocated by SQLite;
    // szOsFile reserves the room for both.
    fichier->reel = reinterpret_cast<sqlite3_file*>(fichier + 1);
    fichier->journal = (drapeaux & SQLITE_OPEN_WAL) != 0;
    // A null pMethods tells SQLite that there is nothing to close, which holds for the injected
    // failure below.
    f->pMethods = nullptr;
    if ((drapeaux & SQLITE_OPEN_MAIN_DB) != 0 && g_panne && g_panne->ouvertureAEchouer.exchange(false)) {
        ++g_panne->pannes;
        return SQLITE_CANTOPEN;
    }
    const int rc = g_reel->xOpen(g_reel, nom, fichier->reel, drapeaux, sortie);
    // The test is on the real pMethods and not on rc: SQLite closes a file whose methods are set
    // even when the opening failed, and that close must reach the real file.
    if (fichier->reel->pMethods)
        f->pMethods = &g_methodes;
    return rc;
}

int supprimer(sqlite3_vfs*, const char* nom, int sync) {
    const std::size_t n = std::strlen(nom);
    // Reports success without deleting, so SQLite carries on as if the log were gone. "x.db-wal"
    // is kept, while "x.db-journal" is still deleted.
    if (g_panne && g_panne->journalGarde.load() && n > 4 && std::strcmp(nom + n - 4, "-wal") == 0)
        return SQLITE_OK;
    return g_reel->xDelete(g_reel, nom, sync);
}

} // namespace

VfsDePanne::VfsDePanne() {
    // The state is global, so a second object would wrap the first one's VFS and replace its
    // faults.
    if (g_panne)
        throw std::logic_error("une seule VfsDePanne à la fois");
    g_reel = sqlite3_vfs_find(nullptr);
    // Copying the real VFS keeps its other functions and its private data; only the name, the file
    // size, opening and deletion change.
    g_vfs = *g_reel;
    g_vfs.zName = "zelvan-panne";
    g_vfs.szOsFile = static_cast<int>(sizeof(Fichier)) + g_reel->szOsFile;
    g_vfs.xOpen = &ouvrir;
    g_vfs.xDelete = &supprimer;
    g_vfs.pNext = nullptr;
    g_panne = this;
    sqlite3_vfs_register(&g_vfs, 1);
}

VfsDePanne::~VfsDePanne() {
    sqlite3_vfs_unregister(&g_vfs);
    // Registering the real VFS again with the default flag makes new connections use it once more.
    if (g_reel)
        sqlite3_vfs_register(g_reel, 1);
    g_panne = nullptr;
}

} // namespace zelvan::test
