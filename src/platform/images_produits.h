#pragma once

#include <QImage>
#include <QString>
#include <stdexcept>

namespace zelvan {

// A picture that cannot be taken in (unreadable, not an image, too large); its text is
// the user's French sentence.
class ImageProduitErreur : public std::runtime_error {
public:
    explicit ImageProduitErreur(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The application's own folder of product pictures. A picture chosen by the user is copied
// in under a new random name once it decodes as an image, and only files of this folder
// are ever opened again: a stored path elsewhere, a network (UNC) path or a URL is not read,
// so that a product row received from another device cannot make this one open a share or
// a file of its choosing. Decoding goes through QImageReader with its allocation limit.
class ImagesProduits {
public:
    // Largest picture the reader may allocate, in megabytes.
    static constexpr int limiteAllocationMo = 128;
    // Largest file taken in, in bytes.
    static constexpr qint64 tailleMaxFichier = 25 * 1024 * 1024;

    explicit ImagesProduits(QString dossier);
    // "images_produits" under the data folder `dossierDonnees`, beside the database.
    static QString dossierDans(const QString& dossierDonnees);

    QString dossier() const { return m_dossier; }

    // True for an existing local file inside the folder, its canonical path checked (links
    // and ".." resolved).
    bool estAutorise(const QString& chemin) const;
    // Copies the picture at `source` into the folder and returns the copy's absolute path.
    // Throws ImageProduitErreur when the file cannot be read or does not decode as a PNG,
    // JPEG, WebP, BMP or GIF picture.
    QString importer(const QString& source) const;
    // The stored picture scaled to fit a square of `cote` pixels (0: its own size); a null
    // image when the path is not allowed or the file does not decode. Safe on any thread.
    QImage lire(const QString& chemin, int cote = 0) const;

    // A network path ("\\serveur\partage", "//serveur/partage") or a URL ("file:", "http://").
    static bool estDistantOuUrl(const QString& chemin);

private:
    QString m_dossier;
};

} // namespace zelvan
