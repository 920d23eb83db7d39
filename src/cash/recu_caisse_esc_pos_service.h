#pragma once

#include "cash/recu_caisse.h"

#include <QByteArray>
#include <QString>

namespace zelvan {

struct EnterpriseContext;

// The cash receipt as an ESC/POS stream for a 58 or 80 mm thermal printer, and the texts
// the receipt's PDF shares with it. It only builds bytes: the print engine sends them. The
// texts follow the application's language setting at each call.
class RecuCaisseEscPosService {
public:
    // Reset, the CP850 table, the shop, the title, the receipt's lines, the signature line,
    // three blank lines, then the cut when `couperPapier`. 80 mm for a width of 80, the 58 mm
    // layout for any other. Every stored text goes through the CP850 codec, so that a name
    // or a note carries no command; the drawer is never pulsed.
    QByteArray generer(const EnterpriseContext& contexte, bool couperPapier, const RecuCaisseComplet& complet,
                       int largeurPapierMm) const;

    // "Non renseigné" / "Not provided" for a text blank after trimming, else the text.
    static QString vide(const QString& texte);
    // dd/MM/yyyy HH:mm of the validation, else of the creation.
    static QString dateHeure(const RecuCaisse& recu);
    // Two decimals after a point, no grouping, then " FCFA".
    static QString montant(double montant);
    // The title by type: "REÇU D’ENTRÉE DE CAISSE" or "REÇU DE SORTIE DE CAISSE".
    static QString titre(const RecuCaisse& recu);
};

} // namespace zelvan
