#pragma once

#include <QByteArray>
#include <QString>

namespace zelvan {

class Horloge;
class LanguageNotifier;

// The ESC/POS test page of a printer, the one ticket the print engine prints of its own: it
// only builds bytes, in the interface language, through the CP850 codec.
class PageTestImprimante {
public:
    PageTestImprimante(Horloge& horloge, const LanguageNotifier& langue);

    // The test page for a printer reached through `libelleConnexion` ("Réseau Wi-Fi"…): the
    // code table, the styles, the accents, a QR code, and the cut when asked. 80 mm for a
    // width of 80, the 58 mm layout for any other.
    QByteArray generer(const QString& libelleConnexion, bool couperPapier, int largeurPapierMm) const;

private:
    QString selon(const QString& francais, const QString& anglais) const;

    Horloge& m_horloge;
    const LanguageNotifier& m_langue;
};

} // namespace zelvan
