#pragma once

#include <QString>

namespace zelvan {
class ApplicationServices;
}

namespace zelvan::scenarios {

// One client run of the folder's active context with the paired principal device, through the
// program's services, the folder's pairing and the pinned HTTPS gateway, with the program's
// first-server step before the first exchange, as an administrator of the context would start it:
//
//   scenarios_sync <dossier> synchroniser          prints "accepted <n> rejected <n> conflicts <n>
//                                                  received <n>", or the failure;
//   scenarios_sync <dossier> garder-serveur <id>   settles the conflict of that row id with the
//                                                  server's version ("Réessayer" for a pulled one);
//   scenarios_sync <dossier> garder-local <id>     settles it with this device's ("Ignorer" for a
//                                                  pulled one).
//
// Each throws the failure's ZelvanException; the driver prints it.
void synchroniser(ApplicationServices& services, const QString& dossier);
void garderServeur(ApplicationServices& services, const QString& dossier, qint64 conflitId);
void garderLocal(ApplicationServices& services, const QString& dossier, qint64 conflitId);

} // namespace zelvan::scenarios
