/*
 * Builds and reads ZIP archives in memory through libzip. Writing opens an archive over a growable
 * buffer source, adds the entries, closes the archive to produce the bytes, then reads them back
 * from that same source. Reading opens the given bytes and copies out each entry. Failures become
 * exceptions, and the owning pointers release libzip's objects as the stack unwinds, so ownership
 * has to be handed over at the exact points where libzip takes it.
 */
#include "platform/paquet_zip.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <zip.h>

namespace zelvan {

namespace {

// libzip's message is copied into `texte` before the throw, because unwinding may destroy the
// archive or source that holds `erreur`. A null `erreur` leaves out the parenthesis.
[[noreturn]] void echouer(const char* quoi, zip_error_t* erreur) {
    std::string texte = std::string("Archive ZIP : ") + quoi;
    if (erreur) {
        texte += " (";
        texte += zip_error_strerror(erreur);
        texte += ")";
    }
    throw std::runtime_error(texte);
}

// Frees the source when the archive did not take it over.
struct SourceLibre {
    void operator()(zip_source_t* s) const {
        if (s)
            zip_source_free(s);
    }
};
using Source = std::unique_ptr<zip_source_t, SourceLibre>;

// Discards an archive without writing it, which is the path taken when an exception leaves before
// a successful close.
struct ArchiveAbandonnee {
    void operator()(zip_t* z) const {
        if (z)
            zip_discard(z);
    }
};
using Archive = std::unique_ptr<zip_t, ArchiveAbandonnee>;

// The whole content of a buffer source after the archive was written into it.
QByteArray lireSource(zip_source_t* source) {
    if (zip_source_open(source) < 0)
        echouer("lecture impossible", zip_source_error(source));
    QByteArray octets;
    char bloc[64 * 1024];
    for (;;) {
        const zip_int64_t lus = zip_source_read(source, bloc, sizeof bloc);
        if (lus < 0) {
            zip_source_close(source);
            echouer("lecture impossible", zip_source_error(source));
        }
        // Zero marks the end of the data; a read may return less than a full block, so only the
        // `lus` bytes received are appended.
        if (lus == 0)
            break;
        octets.append(bloc, static_cast<qsizetype>(lus));
    }
    zip_source_close(source);
    return octets;
}

} // namespace

void PaquetZip::ajouter(const QString& nom, const QByteArray& octets) {
    m_entrees.append({nom, octets});
}

QByteArray PaquetZip::generer(const QDateTime& quand) const {
    zip_error_t erreur;
    zip_error_init(&erreur);
    Source tampon(zip_source_buffer_create(nullptr, 0, 0, &erreur));
    if (!tampon)
        echouer("tampon impossible", &erreur);
    // ZIP_TRUNCATE makes libzip start a new archive rather than parse the empty buffer as an
    // existing one. Declared after `tampon`, the archive is destroyed first.
    Archive archive(zip_open_from_source(tampon.get(), ZIP_TRUNCATE, &erreur));
    if (!archive) {
        zip_error_fini(&erreur);
        echouer("création impossible", nullptr);
    }
    // The archive now owns one reference of the buffer; keep ours to read the result.
    zip_source_keep(tampon.get());
    const time_t date = static_cast<time_t>(quand.toSecsSinceEpoch());
    for (const Entree& e : m_entrees) {
        // libzip reads the bytes at close time: they live in m_entrees until then.
        zip_source_t* donnees = zip_source_buffer(archive.get(), e.octets.constData(),
                                                  static_cast<zip_uint64_t>(e.octets.size()), 0);
        if (!donnees)
            echouer("entrée impossible", zip_get_error(archive.get()));
        const QByteArray nom = e.nom.toUtf8();
        const zip_int64_t index = zip_file_add(archive.get(), nom.constData(), donnees, ZIP_FL_ENC_UTF_8);
        // On success the archive owns `donnees`; on failure it is still ours and must be freed
        // here. Adding a name already present fails too, as no overwrite flag is given, so a
        // duplicate `nom` makes the whole build throw.
        if (index < 0) {
            zip_source_free(donnees);
            echouer("entrée impossible", zip_get_error(archive.get()));
        }
        if (zip_file_set_mtime(archive.get(), static_cast<zip_uint64_t>(index), date, 0) < 0)
            echouer("date impossible", zip_get_error(archive.get()));
    }
    // Compression and writing happen in this call. Success frees the archive, so the pointer is
    // released to prevent a second free; failure leaves it alive, and unwinding discards it.
    if (zip_close(archive.get()) < 0)
        echouer("écriture impossible", zip_get_error(archive.get()));
    (void)archive.release();
    return lireSource(tampon.get());
}

QList<PaquetZip::Entree> PaquetZip::lire(const QByteArray& octets) {
    zip_error_t erreur;
    zip_error_init(&erreur);
    Source source(
        zip_source_buffer_create(octets.constData(), static_cast<zip_uint64_t>(octets.size()), 0, &erreur));
    if (!source)
        echouer("tampon impossible", &erreur);
    // Once opened, the archive owns the source, hence the release below; if opening fails,
    // `source` still frees it. The bytes are not copied, so `octets` must stay unchanged until the
    // archive is gone. ZIP_CHECKCONS adds stricter consistency checks on opening.
    Archive archive(zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, &erreur));
    if (!archive) {
        const std::string raison = zip_error_strerror(&erreur);
        zip_error_fini(&erreur);
        throw std::runtime_error("Archive ZIP illisible (" + raison + ")");
    }
    (void)source.release();
    QList<Entree> entrees;
    const zip_int64_t nombre = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < nombre; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), index, 0, &st) < 0)
            echouer("entrée illisible", zip_get_error(archive.get()));
        zip_file_t* fichier = zip_fopen_index(archive.get(), index, 0);
        if (!fichier)
            echouer("entrée illisible", zip_get_error(archive.get()));
        QByteArray contenu(static_cast<qsizetype>(st.size), Qt::Uninitialized);
        const zip_int64_t lus = zip_fread(fichier, contenu.data(), st.size);
        zip_fclose(fichier);
        // The buffer was allocated uninitialized, so anything short of the full `st.size` is
        // refused rather than returned with unset bytes. The entry is closed beforehand, so it is
        // not left open when this throws.
        if (lus < 0 || static_cast<zip_uint64_t>(lus) != st.size)
            echouer("entrée tronquée", nullptr);
        entrees.append({QString::fromUtf8(st.name), contenu});
    }
    return entrees;
}

} // namespace zelvan
