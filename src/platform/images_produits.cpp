/*
 * Takes pictures into one folder and reads them back from it alone. The import refuses remote
 * paths and oversized files, decodes the bytes to learn their type, then saves those same bytes
 * under a random name and returns the new path. Reading starts by checking that the path, with
 * links resolved, lies inside the folder. The folder path is set at construction, and the import
 * creates the folder when needed.
 */
#include "platform/images_produits.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

namespace zelvan {

namespace {

// The formats taken in, with the extension their copy gets.
QString extensionDuFormat(const QByteArray& format) {
    const QByteArray f = format.toLower();
    if (f == "png")
        return QStringLiteral("png");
    if (f == "jpeg" || f == "jpg")
        return QStringLiteral("jpg");
    if (f == "webp")
        return QStringLiteral("webp");
    if (f == "bmp")
        return QStringLiteral("bmp");
    if (f == "gif")
        return QStringLiteral("gif");
    return {};
}

Qt::CaseSensitivity casseDesChemins() {
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

} // namespace

// Made absolute at once, so a later change of working directory does not move the folder.
ImagesProduits::ImagesProduits(QString dossier) : m_dossier(QDir::cleanPath(QDir(dossier).absolutePath())) {}

QString ImagesProduits::dossierDans(const QString& dossierDonnees) {
    return QDir(dossierDonnees).filePath(QStringLiteral("images_produits"));
}

bool ImagesProduits::estDistantOuUrl(const QString& chemin) {
    const QString c = chemin.trimmed();
    // Windows takes either slash, so the mixed pairs count as network paths too.
    if (c.startsWith(QLatin1String("\\\\")) || c.startsWith(QLatin1String("//")) ||
        c.startsWith(QLatin1String("\\/")) || c.startsWith(QLatin1String("/\\"))) {
        return true;
    }
    // A scheme of two letters or more ("file:", "http:", "smb:"); "C:" is a drive.
    static const QRegularExpression schema(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return schema.match(c).hasMatch();
}

bool ImagesProduits::estAutorise(const QString& chemin) const {
    if (chemin.trimmed().isEmpty() || estDistantOuUrl(chemin)) {
        return false;
    }
    const QFileInfo info(chemin);
    if (!info.isAbsolute()) {
        return false;
    }
    const QString canonique = info.canonicalFilePath();
    const QString racine = QFileInfo(m_dossier).canonicalFilePath();
    // A canonical path is empty when nothing exists there, so a missing folder refuses every file.
    if (canonique.isEmpty() || racine.isEmpty() || !QFileInfo(canonique).isFile()) {
        return false;
    }
    // The added slash keeps neighbours out: `/d/images_produits2/a.png` starts with
    // `/d/images_produits` but not with `/d/images_produits/`.
    return canonique.startsWith(racine + QLatin1Char('/'), casseDesChemins());
}

QString ImagesProduits::importer(const QString& source) const {
    const QString illisible = QStringLiteral("Impossible de lire cette image.");
    if (source.trimmed().isEmpty() || estDistantOuUrl(source)) {
        throw ImageProduitErreur(illisible);
    }
    QFile fichier(source);
    if (!QFileInfo(source).isFile() || !fichier.open(QIODevice::ReadOnly)) {
        throw ImageProduitErreur(illisible);
    }
    if (fichier.size() > tailleMaxFichier) {
        throw ImageProduitErreur(QStringLiteral("Cette image est trop volumineuse."));
    }
    // One byte past the limit of 26214400 is enough to notice a file that grew after its size was
    // checked.
    const QByteArray octets = fichier.read(tailleMaxFichier + 1);
    if (octets.size() > tailleMaxFichier) {
        throw ImageProduitErreur(QStringLiteral("Cette image est trop volumineuse."));
    }

    // The type is the one the content decodes as, whatever the file's name says.
    QBuffer tampon;
    tampon.setData(octets);
    tampon.open(QIODevice::ReadOnly);
    QImageReader lecteur(&tampon);
    lecteur.setDecideFormatFromContent(true);
    lecteur.setAllocationLimit(limiteAllocationMo);
    const QString extension = extensionDuFormat(lecteur.format());
    // The full decode is only a test: its image is dropped and the original bytes are what gets
    // saved.
    if (extension.isEmpty() || lecteur.read().isNull()) {
        throw ImageProduitErreur(QStringLiteral("Ce fichier n’est pas une image lisible."));
    }

    if (!QDir().mkpath(m_dossier)) {
        throw ImageProduitErreur(QStringLiteral("Impossible d’enregistrer l’image."));
    }
    const QString cible =
        QDir(m_dossier).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-')) +
                                 QLatin1Char('.') + extension);
    // Until the commit the bytes sit in a temporary file, so a failure leaves no half-written
    // picture under the final name.
    QSaveFile copie(cible);
    if (!copie.open(QIODevice::WriteOnly) || copie.write(octets) != octets.size() || !copie.commit()) {
        throw ImageProduitErreur(QStringLiteral("Impossible d’enregistrer l’image."));
    }
    return cible;
}

QImage ImagesProduits::lire(const QString& chemin, int cote) const {
    if (!estAutorise(chemin)) {
        return {};
    }
    QImageReader lecteur(QFileInfo(chemin).canonicalFilePath());
    lecteur.setDecideFormatFromContent(true);
    lecteur.setAllocationLimit(limiteAllocationMo);
    lecteur.setAutoTransform(true);
    if (extensionDuFormat(lecteur.format()).isEmpty()) {
        return {};
    }
    if (cote > 0) {
        const QSize taille = lecteur.size();
        // A 4000 by 3000 picture with `cote` 200 is decoded at 266 by 200: the shorter side meets
        // the square and the longer goes past it.
        if (taille.isValid() && (taille.width() > cote || taille.height() > cote)) {
            // Scaled while decoding: a large photo never reaches memory at full size.
            lecteur.setScaledSize(taille.scaled(cote, cote, Qt::KeepAspectRatioByExpanding));
        }
    }
    return lecteur.read();
}

} // namespace zelvan
