#pragma once

#include <QByteArray>
#include <QString>

namespace zelvan {

// The closing report of one inventory, made for one action (preview, share) and dropped
// after it.
struct RapportClotureInventaire {
    QByteArray bytes;
    QString nomFichier;

    // "inventaire_" + the reference as it may stand in a file name + ".pdf": a reference
    // received from another device never names a folder nor climbs out of one.
    static QString nomFichierPour(const QString& reference);
};

} // namespace zelvan
