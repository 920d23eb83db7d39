#pragma once

#include "platform/document_share_service.h"

namespace zelvan {

// The desktop's way out for a document: a save dialog opened in the user's documents folder
// under the offered name; the file is written whole (QSaveFile) or not at all.
class DocumentShareServiceBureau : public DocumentShareService {
public:
    std::optional<QString> partager(const DocumentPartage& document) override;
    void ouvrirDossier(const QString& chemin) override;
};

} // namespace zelvan
