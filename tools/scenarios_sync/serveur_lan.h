#pragma once

#include <QString>

namespace zelvan::scenarios {

// The principal device's listener on a data folder, for checks from outside with curl and the
// sqlite3 shell:
//
//   scenarios_sync <dossier> servir [port] [fichier-port]
//
// opens the server database "<dossier>/lan/zelvan_lan_server.db", makes the server's identity
// for enterprise 1 once (its key in the folder's test secrets), provisions a host credential
// for the device "appareil-principal" (establishments 1 and 2, "et-1" and "et-2"), and listens
// under a test certificate made for 127.0.0.1 (RSA-2048, self-signed, new at every start) on
// 127.0.0.1 only (port 0, the default, takes a free one) on the server thread, with the real
// request handler, the persistent gateway and the credential check. It prints, one a line,
// "certificat <file of the certificate PEM>", "appareil appareil-principal", "credential
// <credential>" (shown this once: a new one is made at every start) and "port <port>", writes
// the port alone into `fichier-port` when given, then serves until SIGINT or SIGTERM.
int servir(const QString& dossier, quint16 port, const QString& fichierPort);

} // namespace zelvan::scenarios
