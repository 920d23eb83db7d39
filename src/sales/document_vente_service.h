#pragma once

#include "core/app_settings.h"
#include "sales/document_vente_ticket_data.h"

#include <QByteArray>
#include <functional>

namespace zelvan {

class LanguageNotifier;

// The measures of the thermal ticket in PDF, one for each roll width.
struct DocumentVenteThermalLayout {
    double largeurMm;
    double margeMm;
    double tailleEnseigne;
    double tailleCoordonnees;
    double tailleTitre;
    double tailleTexte;
    double tailleTotal;

    static const DocumentVenteThermalLayout& mm58();
    static const DocumentVenteThermalLayout& mm80();
};

// Lays out a sale's document as PDF: the A4 invoice over as many pages as its lines need,
// each with the shop's header and a "Page n/N" footer, or the 58/80 mm ticket on one page
// as high as its content (never less than the estimate of `hauteurEstimeeMm`, so the usual
// tickets keep their height and a long one is never cut).
class DocumentVenteService {
public:
    using ChargeurPaiements = std::function<PaiementsElectroniquesSettings()>;

    DocumentVenteService(const LanguageNotifier& langue, ChargeurPaiements chargeurPaiements = {});

    // Throws DocumentVenteException "Les informations de cette vente sont incomplètes."
    // without a line or a reference.
    QByteArray genererDocument(const DocumentVenteTicketData& donnees, FormatPapierImpression format) const;

    // The height the thermal ticket is given at least, in whole millimetres: a base, a part
    // per line and per extra name line, the identity texts, the logo, the customer, the
    // footer, a long currency, the QR code and the invitation, clamped to 78..900 mm (58 mm)
    // or 78..750 mm (80 mm).
    static int hauteurEstimeeMm(const DocumentVenteTicketData& donnees, bool large, int imagesChargees,
                                bool invitation);

private:
    QString selon(const QString& francais, const QString& anglais) const;

    const LanguageNotifier& m_langue;
    ChargeurPaiements m_chargeurPaiements;
};

} // namespace zelvan
