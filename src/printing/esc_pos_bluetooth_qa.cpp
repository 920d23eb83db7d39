/*
 * Cuts a byte stream into blocks for a Bluetooth printer, and sums the stream up as one line of
 * text by searching it for known byte sequences.
 */
#include "printing/esc_pos_bluetooth_qa.h"

namespace zelvan {

namespace {
QString booleen(bool valeur) {
    return valeur ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

QString EscPosTicketDiagnostic::texte() const {
    return QStringLiteral("octets=%1 blocs=%2 total=%3 qr=%4 tableCaracteres=%5")
        .arg(octets)
        .arg(blocs)
        .arg(booleen(total), booleen(qr), booleen(tableCaracteres));
}

QList<QByteArray> EscPosBluetoothQa::segmenter(const QByteArray& octets) {
    QList<QByteArray> blocs;
    // The step is a whole block, and mid stops at the end of the data: 1100 bytes give 512, 512
    // and 76.
    for (qsizetype debut = 0; debut < octets.size(); debut += tailleBloc) {
        blocs << octets.mid(debut, tailleBloc);
    }
    return blocs;
}

EscPosTicketDiagnostic EscPosBluetoothQa::diagnostiquer(const QByteArray& octets) {
    EscPosTicketDiagnostic d;
    d.octets = octets.size();
    d.total = octets.contains("TOTAL");
    d.qr = octets.contains(QByteArray("\x1D\x28\x6B", 3));
    d.tableCaracteres = octets.contains(QByteArray("\x1B\x74", 2));
    // Rounds up, to agree with segmenter: 1530 bytes give 2041 / 512 = 3, and none give 0.
    d.blocs = (octets.size() + tailleBloc - 1) / tailleBloc;
    return d;
}

} // namespace zelvan
