#pragma once

#include <QSet>
#include <QString>

namespace zelvan::scenarios {

// The principal device of a data folder as a joining device meets it, for checks from outside:
//
//   scenarios_sync <dossier> hote-preparer [fichier-code [fichier-registre]]
//
// opens the folder's shop database and its server database, makes the server's identity for
// the shop's active enterprise once (its key in the folder's test secrets), listens on
// 127.0.0.1 (a free port) under that identity's certificate with the join routes and the
// synchronisation routes, and opens one pairing request. It prints "serveur <serverId>",
// "port <port>" and "code <join code>" (the code also into `fichier-code` when given), then
// approves every claimed request for all the enterprise's active establishments, printing
// "approuve <deviceId>", until SIGINT or SIGTERM. The approval by hand is the pairing page's;
// here it stands for the administrator. With `fichier-registre`, the server is also announced
// in that in-process discovery registry (see `decouvrir`).
//
// With "manuel" first (`hote-preparer <dossier> manuel [fichier-code [fichier-registre]]`),
// nothing is approved by itself: `approuver` decides. The port is also written to
// "<dossier>/lan/hote-port" for the commands below, which run as processes of their own over
// the same server database while the host listens:
//
//   scenarios_sync <dossier> demande                         opens one more pairing request and
//                                                            prints "pairing <id>" and "code <join code>";
//   scenarios_sync <dossier> approuver <pairingId> <etab…>   approves a claimed request for those
//                                                            establishment ids;
//   scenarios_sync <dossier> revoquer <deviceId>             takes the device's access away.
int hotePreparer(const QString& dossier, const QString& fichierCode, const QString& fichierRegistre,
                 bool approbationManuelle = false);
int demande(const QString& dossier);
int approuver(const QString& dossier, const QString& pairingId, const QSet<qint64>& etablissements);
int revoquer(const QString& dossier, const QString& deviceId);

} // namespace zelvan::scenarios
