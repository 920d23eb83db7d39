#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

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
    // Through one opening of the file (made first as `preparer` does when it is missing or
    // shorter than `taille`): reads its first `taille` bytes, hands them to `choisir`, and
    // writes `octets` at the position it returns, without a flush. The position written; none
    // when `choisir` chose none or the file could not be read or written.
    static std::optional<qint64>
    ecrireSelonContenu(const QString& chemin, qint64 taille, const QByteArray& octets,
                       const std::function<std::optional<qint64>(const QByteArray&)>& choisir);
};

} // namespace zelvan
