#pragma once

#include <QStringList>

namespace zelvan {

class DatabaseHelper;
struct TentativeEnVol;

// After a death in the middle of a commit (power cut, kill), the attempt journal of the data
// folder still names the sale, purchase or payment being recorded, and a write that was stored
// left its proof in the database (PreuvesTentatives) whatever the journal kept. At the next
// sign-in this looks each one up by its key and says what became of it, then removes the
// entry and the proof, so that a cashier does not record again what the disk kept, nor
// believe kept what it lost.
class RepriseTentativesService {
public:
    explicit RepriseTentativesService(DatabaseHelper& databaseHelper);

    // One sentence per entry left by an earlier run of the program ("La vente VTE-… (3
    // articles, 12 000 FCFA) a bien été enregistrée avant l’arrêt."), in French or in English;
    // each entry read is removed, an unreadable one with a log line, and so is each proof
    // (a proof without its entry is told as stored). An entry whose lookup fails stays for the
    // next start. Entries written by this run (attempts in flight) and their proofs are left
    // alone.
    QStringList rapporter(bool francais);

    // The sentence for an attempt: found, with the stored reference, total and articles, or
    // lost.
    static QString phraseEnregistree(const TentativeEnVol& stockee, bool francais);
    static QString phrasePerdue(const QString& operation, bool francais);

private:
    DatabaseHelper& m_databaseHelper;
};

} // namespace zelvan
