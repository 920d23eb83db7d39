#pragma once

#include "core/app_settings.h"
#include "customers/document_client.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace zelvan {

struct Entreprise;
struct Etablissement;

// A customer document as the ESC/POS stream of a 58 or 80 mm ticket, and the QR payload that
// names a customer document wherever it is printed (the ticket and the A4 PDF). It only builds
// bytes: the print engine sends them. The texts follow the application's language setting at
// each call.
class DocumentClientEscPosService {
public:
    // The shop, the title by type, the document's lines, its totals and payments, the QR code,
    // then the drawer pulse when `tiroir`, three lines fed, and with `coupe` five blank lines
    // and the builder's full cut. 80 mm for a width of 80, the 58 mm layout for any other.
    // Every stored text goes through the CP850 codec, which prints a control character as
    // "?": no name, note or condition can pulse the drawer, cut or reconfigure the printer.
    // Throws StateError (messageReleveTropLong) for an account statement of more than
    // `lignesMaxReleve` lines, before any byte.
    QByteArray generer(bool coupe, const DocumentClientComplet& complet, const Entreprise& entreprise,
                       const Etablissement& etablissement, int largeurPapierMm,
                       const std::optional<QByteArray>& logo, bool tiroir,
                       const DocumentVenteSettings& reglages) const;

    // "ZVC|" + the type's prefix + "|ENT-" + the enterprise's id (its uuid when the record has
    // none) + "|" + the reference, with no escaping.
    static QString payloadQr(const DocumentClient& document, const Entreprise& entreprise);
    // A quantity or price of a line: whole as an integer, otherwise two decimals after a
    // comma, no grouping ("2", "2,50", "1500,50").
    static QString nombreLigne(double valeur);
    static QString messageReleveTropLong();

    static constexpr int lignesMaxReleve = 20;
};

} // namespace zelvan
