#pragma once

#include <QByteArray>
#include <QString>

namespace zelvan {

// A cash receipt's PDF, made for one action (preview, share) and dropped after it.
struct DocumentRecuCaisse {
    QByteArray octets;
    QString nomFichier;

    // The reference's ASCII letters, digits, "-" and "_" only, then ".pdf"
    // ("recu_caisse.pdf" when nothing is left): a stored reference can never name a folder
    // or climb out of one when the share service writes the file.
    static QString nomFichierPour(const QString& reference);
};

} // namespace zelvan
