#pragma once

#include "core/journal_tentatives.h"

#include <QList>
#include <QStringList>

namespace zelvan {

class DatabaseConnection;
class DatabaseExecutor;

// The proof, inside the database, that a write of money was stored: one row of
// `tentatives_enregistrees` written in the write's own transaction, so that it is on the disk
// exactly when the write is, with no flush of its own. The attempt journal beside the file
// (JournalTentatives) is written without a flush, since a flush of its own before every sale
// cost as much as the sale's commit: it survives a killed process, not always a power cut. A
// stored write whose process died before it could say so still leaves this row, which the
// next start reports; the journal only adds what became of a write that was not stored.
//
// The row goes once the caller knows the outcome, in a commit that does not wait for the disk:
// a power cut that takes that removal back leaves a row the next start reports as stored,
// which it is.
class PreuvesTentatives {
public:
    // Within the write's transaction, after its rows: the attempt's key, kind, total and
    // articles. A second proof of the same key replaces the first.
    static void inscrire(DatabaseExecutor& transaction, const TentativeEnVol& tentative);

    // Once the outcome is known: removes the key's row in a commit that does not wait for the
    // disk (the connection's synchronisation level is put back after it). A failure is logged
    // only: the row then stays for the next start to report.
    static void retirerSansAttendre(DatabaseConnection& connexion, const QString& cle);

    // Every proof still held, in the order they were written.
    static QList<TentativeEnVol> lire(DatabaseExecutor& executor);
    // Removes the proofs of `cles`, in one transaction the disk keeps.
    static void retirer(DatabaseConnection& connexion, const QStringList& cles);
};

} // namespace zelvan
