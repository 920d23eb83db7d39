#pragma once

#include "core/app_settings.h"
#include "sales/document_vente_ticket_data.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace zelvan {

class Horloge;
class LanguageNotifier;

// Builds the ESC/POS stream of a recorded sale's ticket. It only builds bytes; the print
// engine sends them. Every text goes through the CP850 codec, so a name or a note can carry
// no command to the printer.
class DocumentVenteEscPosService {
public:
    using ChargeurPaiements = std::function<PaiementsElectroniquesSettings()>;

    // `langue`: the interface language the texts follow; `chargeurPaiements`: the
    // electronic-payment settings the sale ticket reads its QR images from.
    DocumentVenteEscPosService(Horloge& horloge, const LanguageNotifier& langue,
                               ChargeurPaiements chargeurPaiements = {});

    // The sale ticket for 58 or 80 mm paper: the shop, the sale, its lines, the totals, what
    // was paid and is due (or the cancelled mark), the QR code of the sale, the invitation to
    // pay by mobile money when something is due and an operator's QR image loads, the footer,
    // then the drawer pulse and the cut when asked. Throws ArgumentError "Les informations de
    // cette vente sont incomplètes." without a line or a reference, and ArgumentInvalideError
    // naming "paperWidthMm" for a width other than 58 or 80.
    QByteArray genererTicket(bool couperPapier, const DocumentVenteTicketData& donnees, int largeurPapierMm,
                             bool ouvrirTiroirCaisse) const;

    // The text helper of the tickets, unchanged.
    static QString normaliserTexteEscPos(const QString& texte);

private:
    QString selon(const QString& francais, const QString& anglais) const;

    Horloge& m_horloge;
    const LanguageNotifier& m_langue;
    ChargeurPaiements m_chargeurPaiements;
};

} // namespace zelvan
