#pragma once

#include "core/app_settings.h"
#include "customers/document_client.h"

#include <QByteArray>
#include <optional>

namespace zelvan {

struct Entreprise;
struct Etablissement;

// A customer document as an A4 PDF: the shop's header and a "Page n/N" footer on every page,
// the title by type, the information rows, the lines and payments tables, the totals, the
// notes and conditions, and the QR code of the document. Amounts, quantities and prices go
// through formatNombrePdf. Blank texts and absent dates are left out, never printed empty;
// stored texts are written as plain text. The labels follow the application's language
// setting at each call. No state, no database.
class DocumentClientPdfService {
public:
    static constexpr double marge = 32;
    static constexpr double largeurLibelle = 110;
    static constexpr double coteQr = 72;

    QByteArray generer(const DocumentClientComplet& complet, const Entreprise& entreprise,
                       const Etablissement& etablissement, const std::optional<QByteArray>& logo,
                       const DocumentVenteSettings& reglages) const;
};

} // namespace zelvan
