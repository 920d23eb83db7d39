/*
 * Judges whether a SQLite file is structurally sound, either with one "quick_check" over the whole
 * file or with the work split up. The split path first reads the layout (page count, table names,
 * free-list header), because it both picks the path and sets the bounds of the page count. Worker
 * threads then take table names from a shared atomic index, each thread on its own connection,
 * while the calling thread ticks pages off in a byte map. A shared atomic flag carries a failure
 * from either side to the other, so that both can stop early.
 */
#include "core/verification_copie.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <thread>
#include <vector>

namespace zelvan {

namespace {

// The _v2 close copes with statements not yet finalized: SQLite then keeps the connection until
// the last of them goes.
struct Fermeture {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct Finalisation {
    void operator()(sqlite3_stmt* instruction) const { sqlite3_finalize(instruction); }
};
using Connexion = std::unique_ptr<sqlite3, Fermeture>;
using Instruction = std::unique_ptr<sqlite3_stmt, Finalisation>;

// Below this size the whole-file check is quicker than setting the connections up.
constexpr qint64 kTailleVerificationParTable = 16 * 1024 * 1024;
// SQLite keeps the page holding the byte at 1 GiB out of every b-tree.
constexpr qint64 kOctetVerrous = qint64(1) << 30;

// Gives an empty pointer on failure. SQLite usually returns a handle even when opening fails, so
// it is wrapped before the code is tested; returning first would leak it.
Connexion ouvrirEnLecture(const QString& chemin) {
    sqlite3* brut = nullptr;
    const int code = sqlite3_open_v2(chemin.toUtf8().constData(), &brut, SQLITE_OPEN_READONLY, nullptr);
    Connexion db(brut);
    if (code != SQLITE_OK) {
        return {};
    }
    // The copy was just written and sits in the system's cache: read through a mapping rather
    // than page by page through SQLite's own cache.
    sqlite3_exec(db.get(), "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
    return db;
}

// An empty result means the SQL did not compile, so callers test it before stepping. The statement
// must be destroyed before the connection it came from.
Instruction preparer(sqlite3* db, const QByteArray& sql) {
    sqlite3_stmt* brut = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &brut, nullptr) != SQLITE_OK) {
        sqlite3_finalize(brut);
        return {};
    }
    return Instruction(brut);
}

// One "quick_check" (of the file, or of one table when `objet` is given): "ok" as its one row.
bool verifier(sqlite3* db, const QByteArray& objet) {
    QByteArray sql("PRAGMA quick_check");
    if (!objet.isEmpty()) {
        // The name goes inside a quoted SQL literal, so its quotes are doubled: a table named l'an
        // is passed as 'l''an'.
        QByteArray nom = objet;
        nom.replace('\'', "''");
        sql += "('" + nom + "')";
    }
    const Instruction instruction = preparer(db, sql);
    if (!instruction || sqlite3_step(instruction.get()) != SQLITE_ROW) {
        return false;
    }
    const auto* texte = reinterpret_cast<const char*>(sqlite3_column_text(instruction.get(), 0));
    // The order matters: the column's text is valid until the next step, so it is compared before
    // stepping again. That last step must report the end, since a further row would be a further
    // problem found.
    return texte && QByteArray(texte) == "ok" && sqlite3_step(instruction.get()) == SQLITE_DONE;
}

struct Disposition {
    qint64 pages = 0;
    int taillePage = 0;
    int utile = 0; // the page size less the bytes each page keeps at its end
    quint32 premierTronc = 0;
    quint32 pagesLibres = 0;
    bool pointeursAutoVacuum = false;
    QList<QByteArray> tables;
};

std::optional<Disposition> lireDisposition(sqlite3* db, const QString& chemin) {
    Disposition d;
    const auto entier = [&](const char* sql) -> std::optional<qint64> {
        const Instruction instruction = preparer(db, sql);
        if (!instruction || sqlite3_step(instruction.get()) != SQLITE_ROW) {
            return std::nullopt;
        }
        return sqlite3_column_int64(instruction.get(), 0);
    };
    const auto pages = entier("PRAGMA page_count");
    const auto taille = entier("PRAGMA page_size");
    const auto autoVacuum = entier("PRAGMA auto_vacuum");
    // 512 bytes is the smallest page SQLite allows.
    if (!pages || !taille || !autoVacuum || *taille < 512) {
        return std::nullopt;
    }
    d.pages = *pages;
    d.taillePage = int(*taille);
    d.pointeursAutoVacuum = *autoVacuum != 0;
    {
        const Instruction instruction = preparer(db, "SELECT name FROM sqlite_schema WHERE type = 'table'");
        if (!instruction) {
            return std::nullopt;
        }
        int code = SQLITE_ROW;
        while ((code = sqlite3_step(instruction.get())) == SQLITE_ROW) {
            d.tables.append(
                QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(instruction.get(), 0))));
        }
        if (code != SQLITE_DONE) {
            return std::nullopt;
        }
    }
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray entete = fichier.read(100);
    if (entete.size() < 100) {
        return std::nullopt;
    }
    const auto* octets = reinterpret_cast<const uchar*>(entete.constData());
    // Byte 20 of a SQLite header is the space reserved at the end of each page: 4096-byte pages
    // reserving 32 leave 4064 usable.
    d.utile = d.taillePage - int(octets[20]);
    // Offsets 32 and 36 hold the first trunk page of the free list and the total of free pages,
    // stored big-endian whatever the machine.
    d.premierTronc = qFromBigEndian<quint32>(octets + 32);
    d.pagesLibres = qFromBigEndian<quint32>(octets + 36);
    return d;
}

// Every page of the file is in exactly one b-tree (as SQLite's own walk of them lists it) or
// in the free list, once: no page lost, none shared.
bool pagesToutesComptees(const QString& chemin, const Disposition& d, const std::atomic<bool>& echec) {
    const Connexion db = ouvrirEnLecture(chemin);
    if (!db) {
        return false;
    }
    // One byte per page, indexed by page number. SQLite numbers pages from 1, so slot 0 stays
    // unused.
    std::vector<quint8> vues(size_t(d.pages) + 1, 0);
    const auto compter = [&](qint64 page) {
        // The range is tested before the index is used. A page already marked is refused, which is
        // how a page shared by two owners is found.
        if (page < 1 || page > d.pages || vues[size_t(page)] != 0) {
            return false;
        }
        vues[size_t(page)] = 1;
        return true;
    };
    {
        const Instruction instruction = preparer(db.get(), "SELECT pageno FROM dbstat");
        if (!instruction) {
            return false;
        }
        int code = SQLITE_ROW;
        qint64 lues = 0;
        while ((code = sqlite3_step(instruction.get())) == SQLITE_ROW) {
            if (!compter(sqlite3_column_int64(instruction.get(), 0))) {
                return false;
            }
            // Looks at the shared flag once per 4096 rows, enough to give up soon after a table
            // fails without an atomic read on each row.
            if ((++lues & 0xfff) == 0 && echec.load()) {
                return false;
            }
        }
        if (code != SQLITE_DONE) {
            return false;
        }
    }
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The free list: trunk pages, each naming the next trunk and its leaves.
    const qint64 maxFeuilles = d.utile / 4 - 2;
    qint64 restantes = d.pagesLibres;
    quint32 tronc = d.premierTronc;
    while (tronc != 0) {
        // Marking the trunk also ends a chain that loops back, as its second visit is refused.
        // Page 3 of a file with 4096-byte pages starts at byte 8192.
        if (restantes <= 0 || !compter(tronc) || !fichier.seek((qint64(tronc) - 1) * d.taillePage)) {
            return false;
        }
        const QByteArray page = fichier.read(d.taillePage);
        if (page.size() != d.taillePage) {
            return false;
        }
        const auto* octets = reinterpret_cast<const uchar*>(page.constData());
        const qint64 feuilles = qFromBigEndian<quint32>(octets + 4);
        if (feuilles > maxFeuilles || 1 + feuilles > restantes) {
            return false;
        }
        for (qint64 i = 0; i < feuilles; ++i) {
            if (!compter(qFromBigEndian<quint32>(octets + 8 + 4 * i))) {
                return false;
            }
        }
        // The trunk is itself a free page: one with 10 leaves uses up 11 of the announced total.
        restantes -= 1 + feuilles;
        tronc = qFromBigEndian<quint32>(octets);
    }
    // The list must use up exactly the total in the header, and no slot from 1 on may be left
    // unmarked; slot 0 is skipped.
    return restantes == 0 && std::all_of(vues.begin() + 1, vues.end(), [](quint8 v) { return v == 1; });
}

} // namespace

bool copieIntegreEnUneFois(const QString& chemin) {
    const Connexion db = ouvrirEnLecture(chemin);
    return db && verifier(db.get(), {});
}

bool copieIntegre(const QString& chemin) {
    std::optional<Disposition> disposition;
    {
        const Connexion db = ouvrirEnLecture(chemin);
        if (!db) {
            return false;
        }
        disposition = lireDisposition(db.get(), chemin);
    }
    // At 4096 bytes a page, 4096 pages (16 MiB) still take the whole-file check and 4097 are
    // split. A file of exactly 1 GiB may be split too, since its last byte comes just before the
    // lock byte.
    if (!disposition || disposition->pointeursAutoVacuum ||
        qint64(disposition->pages) * disposition->taillePage <= kTailleVerificationParTable ||
        qint64(disposition->pages) * disposition->taillePage > kOctetVerrous) {
        return copieIntegreEnUneFois(chemin);
    }
    // The schema's own b-tree (and, with it, the free list's links) first, then each table.
    QList<QByteArray> objets{QByteArrayLiteral("sqlite_schema")};
    objets += disposition->tables;
    std::atomic<int> suivant{0};
    std::atomic<bool> echec{false};
    // Run by several threads at once. fetch_add hands an index to one thread alone, and a thread
    // stops when the index passes the end of the list. Failing to open a connection counts as a
    // failed check, so a table left unread can't pass.
    const auto verifierTables = [&] {
        const Connexion db = ouvrirEnLecture(chemin);
        if (!db) {
            echec.store(true);
            return;
        }
        for (int i = suivant.fetch_add(1); i < objets.size() && !echec.load(); i = suivant.fetch_add(1)) {
            if (!verifier(db.get(), objets.at(i))) {
                echec.store(true);
            }
        }
    };
    // hardware_concurrency may return 0 when unknown, hence the floor of 2. One core is left for
    // the page count on this thread: 2 cores give 1 worker, 8 give 3.
    const unsigned coeurs = std::max(2u, std::thread::hardware_concurrency());
    const int fils = int(std::min(3u, coeurs - 1));
    // Declared after the list, index and flag that the workers use by reference: if an exception
    // leaves this function, the futures are destroyed first and wait for their threads.
    std::vector<std::future<void>> tables;
    for (int i = 0; i < fils; ++i) {
        tables.push_back(std::async(std::launch::async, verifierTables));
    }
    const bool comptees = pagesToutesComptees(chemin, *disposition, echec);
    // Tells the workers to take no further table once the count has failed.
    if (!comptees) {
        echec.store(true);
    }
    for (auto& fil : tables) {
        fil.get();
    }
    return comptees && !echec.load();
}

} // namespace zelvan
