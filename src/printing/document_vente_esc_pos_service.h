#pragma once

#include "core/app_settings.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace zelvan {

class Horloge;
class LanguageNotifier;

// Builds the ESC/POS streams of the sales documents: the printer test page here; the sale
// ticket joins it with the sales documents. It only builds bytes; the print engine sends them.
class DocumentVenteEscPosService {
public:
    using ChargeurPaiements = std::function<PaiementsElectroniquesSettings()>;

    // `langue`: the interface language the texts follow; `chargeurPaiements`: the
    // electronic-payment settings the sale ticket reads its QR images from.
    DocumentVenteEscPosService(Horloge& horloge, const LanguageNotifier& langue,
                               ChargeurPaiements chargeurPaiements = {});

    // The test page for a printer reached through `libelleConnexion` ("Réseau Wi-Fi"…): the
    // code table, the styles, the accents, a QR code, and the cut when asked. 80 mm for a
    // width of 80, the 58 mm layout for any other.
    QByteArray genererTest(const QString& libelleConnexion, bool couperPapier, int largeurPapierMm) const;

    // The text helper of the tickets, unchanged.
    static QString normaliserTexteEscPos(const QString& texte);

private:
    QString selon(const QString& francais, const QString& anglais) const;

    Horloge& m_horloge;
    const LanguageNotifier& m_langue;
    ChargeurPaiements m_chargeurPaiements;
};

} // namespace zelvan
