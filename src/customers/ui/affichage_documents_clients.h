#pragma once

#include "core/l10n/type_document_client.h"

#include <QString>

namespace zelvan {

// How the customer-document pages write a type, a status and an amount, in the language of
// the page.
class AffichageDocumentsClients {
public:
    static QString libelleType(TypeDocumentClient type);
    // A code outside the list is shown as stored.
    static QString libelleStatut(const QString& statut);
    // Rounded to a whole number (a half away from zero), no grouping, then the currency.
    static QString montant(double valeur, const QString& devise);
    // A decimal typed with a comma or a point; nothing when the text is not a finite number.
    static std::optional<double> lire(const QString& texte);
};

} // namespace zelvan
