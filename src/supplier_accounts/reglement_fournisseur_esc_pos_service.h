#pragma once

#include "supplier_accounts/reglement_fournisseur.h"

#include <QByteArray>
#include <QString>

namespace zelvan {

struct Entreprise;
struct Etablissement;

// A settlement voucher's receipt as an ESC/POS stream for a 58 or 80 mm thermal printer, and
// the texts its PDF shares with it. It only builds bytes: the print engine sends them. The
// texts follow the application's language setting at each call.
class ReglementFournisseurEscPosService {
public:
    // Reset, the CP850 table, the shop, the title (a draft says under it that nothing was
    // paid), the voucher's lines, the signature line, the drawer pulse, three blank lines,
    // then the cut when `couperPapier`. 80 mm for a width of 80, the 58 mm layout otherwise.
    // Every stored text goes through the CP850 codec, so that a name or a note carries no
    // command. The drawer opens only when `ouvrirTiroir` is set and the voucher is a
    // validated one in cash: a draft, a cheque or a transfer takes no money from it.
    QByteArray generer(bool couperPapier, const ReglementFournisseurComplet& complet,
                       const Entreprise& entreprise, const Etablissement& etablissement, int largeurPapierMm,
                       bool ouvrirTiroir) const;

    // Whether a receipt of `reglement` may pulse the drawer of a printer set to open it.
    static bool ouvreTiroir(const ReglementFournisseur& reglement);
    static QString titre();
    // The line under the title of a draft's receipt.
    static QString mentionBrouillon();
    // The French text when the application's language is French, the English one otherwise.
    static QString selon(const char* francais, const char* anglais);
    // Two decimals after a decimal comma, then " FCFA" (the ticket's form).
    static QString montant(double montant);
};

} // namespace zelvan
