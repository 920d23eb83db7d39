/*
 * Saves a document where the user chooses, starting from the documents folder, and opens the
 * folder of a saved file.
 */
#include "platform/document_share_service_bureau.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <stdexcept>

namespace zelvan {

std::optional<QString> DocumentShareServiceBureau::partager(const DocumentPartage& document) {
    const QString dossier = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString propose = QDir(dossier).filePath(document.nomFichier);
    const QString filtre =
        document.mime == QLatin1String("application/pdf") ? QStringLiteral("PDF (*.pdf)") : QString();
    const QString chemin = QFileDialog::getSaveFileName(nullptr, document.sujet, propose, filtre);
    if (chemin.isEmpty()) {
        return std::nullopt;
    }
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed or
    // short write leaves an existing file under that name untouched.
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly) || fichier.write(document.octets) != document.octets.size() ||
        !fichier.commit()) {
        throw std::runtime_error("Le document n’a pas pu être enregistré.");
    }
    return chemin;
}

void DocumentShareServiceBureau::ouvrirDossier(const QString& chemin) {
    // Opens the parent folder, not the file: /home/a/x.pdf opens /home/a.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(chemin).absolutePath()));
}

} // namespace zelvan
