#pragma once

#include "supplier_accounts/reglement_fournisseur.h"

#include <QByteArray>
#include <QString>

namespace zelvan {

struct Entreprise;
struct Etablissement;

// A settlement voucher's receipt made for one action (preview, share) and dropped after it:
// the PDF's bytes and the name it is offered under.
struct ReglementFournisseurPdf {
    QByteArray bytes;
    QString nomFichier;
};

// The receipt of a settlement voucher as an A4 page with 2 cm margins: the shop, the title,
// the voucher's references, its five amounts, its mode and status, and three signature
// captions. A draft says under the title that no payment was recorded and carries
// "BROUILLON" across every page. The texts follow the application's language setting at
// each call; stored texts are written as plain text.
class ReglementFournisseurPdfService {
public:
    static constexpr double marge = 56.69;

    QByteArray generer(const ReglementFournisseurComplet& complet, const Entreprise& entreprise,
                       const Etablissement& etablissement) const;

    // Two decimals after a point, no grouping, then " FCFA".
    static QString montant(double montant);
};

} // namespace zelvan
