#pragma once

#include <QByteArray>
#include <QString>

namespace zelvan {

// A small file of fixed size whose blocks are rewritten in place and must be on the disk
// before the program goes on: made once at its full size and flushed with its folder, then
// each write of a block is flushed alone (its size and place never change, so no file-system
// metadata has to follow).
class FichierSynchronise {
public:
    // Creates the file at `taille` bytes of zeros when it is missing (or shorter), flushed with
    // its folder entry; false when it cannot be made.
    static bool preparer(const QString& chemin, qint64 taille);
    // Writes `octets` at `position` and flushes them; false when any step failed.
    static bool ecrire(const QString& chemin, qint64 position, const QByteArray& octets);
    // Writes without flushing (an emptied block needs no flush); false when it failed.
    static bool ecrireSansSynchroniser(const QString& chemin, qint64 position, const QByteArray& octets);
};

} // namespace zelvan
