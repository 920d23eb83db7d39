/*
 * Writes blocks in place in a file of fixed size. A full-size file is made and flushed once, then
 * its folder, and later writes go through without a flush. The content-driven write opens the
 * file, reads it, lets the caller's function pick a position and writes there through the same
 * opening; a missing or short file sends it back to the making step. Unix uses plain system calls,
 * other systems QFile, and no state is kept between calls.
 */
#include "platform/fichier_synchronise.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zelvan {

namespace {

#ifdef Q_OS_UNIX
bool ecrireAFichierSynchronise(int fd, qint64 position, const QByteArray& octets) {
    qsizetype ecrit = 0;
    while (ecrit < octets.size()) {
        // The system may take fewer bytes than asked: for 4096 bytes at position 512, a first
        // write of 1000 leaves 3096 to write at 1512.
        const ssize_t n = ::pwrite(fd, octets.constData() + ecrit, static_cast<size_t>(octets.size() - ecrit),
                                   static_cast<off_t>(position + ecrit));
        if (n < 0) {
            // A signal interrupted the call before it wrote anything, so the same range is tried
            // again.
            if (errno == EINTR)
                continue;
            return false;
        }
        ecrit += n;
    }
    return true;
}

// A file's own flush need not cover its name in the folder, so the folder is flushed too, through
// a read-only descriptor, the only kind a directory gives.
bool synchroniserDossierFichierSynchronise(const QString& dossier) {
    const int fd = ::open(QFile::encodeName(dossier).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool ecrireFichierSynchronise(const QString& chemin, qint64 position, const QByteArray& octets) {
    // Neither created nor truncated: a missing file is a failure, and the other blocks keep their
    // bytes.
    const int fd = ::open(QFile::encodeName(chemin).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ecrireAFichierSynchronise(fd, position, octets);
    // The close comes first in the test so that the descriptor is released even after a failed
    // write.
    return ::close(fd) == 0 && ok;
}
#else
// QFile::flush hands the bytes to the system; the system's own cache decides when they reach
// the disk.
bool ecrireFichierSynchronise(const QString& chemin, qint64 position, const QByteArray& octets) {
    QFile fichier(chemin);
    // ReadWrite keeps the content, where WriteOnly alone would empty the file.
    if (!fichier.open(QIODevice::ReadWrite) || !fichier.seek(position))
        return false;
    return fichier.write(octets) == octets.size() && fichier.flush();
}
#endif

} // namespace

bool FichierSynchronise::preparer(const QString& chemin, qint64 taille) {
    const QFileInfo info(chemin);
    if (info.exists() && info.size() >= taille)
        return true;
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadWrite))
        return false;
    fichier.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!fichier.resize(taille))
        return false;
    fichier.close();
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(chemin).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok && synchroniserDossierFichierSynchronise(info.absolutePath());
#else
    return true;
#endif
}

std::optional<qint64> FichierSynchronise::ecrireSelonContenu(
    const QString& chemin, qint64 taille, const QByteArray& octets,
    const std::function<std::optional<qint64>(const QByteArray&)>& choisir) {
#ifdef Q_OS_UNIX
    // One opening, one read and one write: the file is made (and flushed) only when it is
    // missing or short, which the opening and the read tell without a look-up of their own.
    const QByteArray nom = QFile::encodeName(chemin);
    // Two tries at most: if the file is missing, the first makes it and the second reads it back
    // as zeros.
    for (int essai = 0; essai < 2; ++essai) {
        const int fd = ::open(nom.constData(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            QByteArray contenu(static_cast<qsizetype>(taille), Qt::Uninitialized);
            qsizetype lu = 0;
            while (lu < contenu.size()) {
                const ssize_t n = ::pread(fd, contenu.data() + lu, static_cast<size_t>(contenu.size() - lu),
                                          static_cast<off_t>(lu));
                if (n < 0 && errno == EINTR)
                    continue;
                // Zero is the end of a file shorter than `taille`; like a read error, it leads to
                // `preparer`.
                if (n <= 0)
                    break;
                lu += n;
            }
            if (lu == contenu.size()) {
                const std::optional<qint64> position = choisir(contenu);
                const bool ecrit = position && ecrireAFichierSynchronise(fd, *position, octets);
                const bool ferme = ::close(fd) == 0;
                return ecrit && ferme ? position : std::nullopt;
            }
            ::close(fd);
        }
        if (essai > 0 || !preparer(chemin, taille))
            return std::nullopt;
    }
    return std::nullopt;
#else
    if (!preparer(chemin, taille))
        return std::nullopt;
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadWrite))
        return std::nullopt;
    const QByteArray contenu = fichier.read(taille);
    if (contenu.size() != taille)
        return std::nullopt;
    const std::optional<qint64> position = choisir(contenu);
    if (!position || !fichier.seek(*position) || fichier.write(octets) != octets.size() || !fichier.flush())
        return std::nullopt;
    return position;
#endif
}

bool FichierSynchronise::ecrireSansSynchroniser(const QString& chemin, qint64 position,
                                                const QByteArray& octets) {
    return ecrireFichierSynchronise(chemin, position, octets);
}

} // namespace zelvan
