#pragma once

#include <QByteArray>
#include <QString>

namespace zelvan {

// A small file of fixed size whose blocks are rewritten in place: made once at its full size
// and flushed with its folder, so that its entry survives a power cut, then each block is
// written in place (its size and place never change, so no file-system metadata follows).
class FichierSynchronise {
public:
    // Creates the file at `taille` bytes of zeros when it is missing (or shorter), flushed with
    // its folder entry; false when it cannot be made.
    static bool preparer(const QString& chemin, qint64 taille);
    // Writes `octets` at `position`, handed to the system without a flush; false when it
    // failed.
    static bool ecrireSansSynchroniser(const QString& chemin, qint64 position, const QByteArray& octets);
};

} // namespace zelvan
