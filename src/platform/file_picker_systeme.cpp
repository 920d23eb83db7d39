/*
 * Opens Qt's file dialog in the documents folder, filtered on one extension, and turns the empty
 * path of a cancelled dialog into no value.
 */
#include "platform/file_picker_systeme.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace zelvan {

std::optional<QString> FilePickerSysteme::choisirFichier(QWidget* parent, const QString& titre,
                                                         const QString& extension) {
    // For "db" the filter reads "*.db (*.db)".
    const QString filtre = QStringLiteral("*.%1 (*.%1)").arg(extension);
    const QString chemin = QFileDialog::getOpenFileName(
        parent, titre, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), filtre);
    if (chemin.isEmpty()) {
        return std::nullopt;
    }
    return chemin;
}

} // namespace zelvan
