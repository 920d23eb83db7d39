#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace zelvan {

// A summary of a byte stream, for checking a ticket before it goes out.
struct EscPosTicketDiagnostic {
    qsizetype octets = 0;
    // The stream holds the ASCII bytes of "TOTAL".
    bool total = false;
    // It holds 29 40 107, the start of a QR-code command.
    bool qr = false;
    // It holds 27 116, a code-table selection.
    bool tableCaracteres = false;
    // The number of 512-byte blocks a Bluetooth printer receives.
    qsizetype blocs = 0;

    // "octets=1530 blocs=3 total=true qr=true tableCaracteres=true".
    QString texte() const;
};

// How a stream goes to a Bluetooth printer.
class EscPosBluetoothQa {
public:
    static constexpr qsizetype tailleBloc = 512;

    // The 512-byte blocks in order, the last one shorter; none for an empty stream.
    static QList<QByteArray> segmenter(const QByteArray& octets);
    static EscPosTicketDiagnostic diagnostiquer(const QByteArray& octets);
};

} // namespace zelvan
