#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace zelvan {

// One document handed to the user: its bytes, the file name it is offered under, its MIME
// type, and the subject and text a share sheet would carry.
struct DocumentPartage {
    QByteArray octets;
    QString nomFichier;
    QString mime = QStringLiteral("application/pdf");
    QString sujet;
    QString texte;
};

// How a document leaves the program: every document's "share" and "save" go through it. On
// the desktop it is a save dialog under the offered name; the pages then offer to open the
// folder. Tests give a recorder.
class DocumentShareService {
public:
    virtual ~DocumentShareService() = default;

    // The path the document was written to, or nothing when the user cancelled (nothing is
    // written then). Throws std::runtime_error when the file cannot be written.
    virtual std::optional<QString> partager(const DocumentPartage& document) = 0;
    // Shows the folder holding `chemin` in the system's file manager.
    virtual void ouvrirDossier(const QString& chemin) = 0;
};

} // namespace zelvan
