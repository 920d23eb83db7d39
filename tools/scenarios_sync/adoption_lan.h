#pragma once

#include <QString>

namespace zelvan {
class ApplicationServices;
}

namespace zelvan::scenarios {

// The joining device's last steps on a data folder paired by `joindre`, for checks from
// outside with the sqlite3 shell:
//
//   scenarios_sync <dossier> adopter                 reads the principal device's catalogue,
//                                                    adopts it (the establishment of this
//                                                    device's active uuid, else the first),
//                                                    turns the adopted establishments to
//                                                    hybride and prints "Ce poste est prêt";
//   scenarios_sync <dossier> decouvrir <registre>    browses the in-process registry kept in
//                                                    the file `registre` for 2 s, prints each
//                                                    server found, and moves the active pairing
//                                                    when its server answers elsewhere.
//
// Both act as an administrator of the active context (the settings right). Each throws the
// step's failure, whose sentence the driver prints.
void adopter(ApplicationServices& services, const QString& dossier);
void decouvrir(const QString& dossier, const QString& registre);

} // namespace zelvan::scenarios
