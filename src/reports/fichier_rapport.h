#pragma once

#include <QByteArray>
#include <QString>

namespace zelvan {

// One export of the periodic report, built and not yet handed over: its bytes and name, and
// what its share and its audit entry say of it.
struct FichierRapport {
    QByteArray octets;
    QString nomFichier;
    QString mime;
    // The label the report's figures were computed for ("Ce mois", "Cette année 2024").
    QString libellePeriode;
    bool francais = true;
};

} // namespace zelvan
