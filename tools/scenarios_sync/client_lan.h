#pragma once

#include <QString>
#include <memory>

namespace zelvan {
class SecretStore;
}

namespace zelvan::scenarios {

// The joining device's side of the local network on a data folder, for checks from outside:
//
//   scenarios_sync <dossier> joindre <code>     claims the pairing of a join code, prints the
//                                               confirmation code, waits for the approval (2 s
//                                               polls, at most 30), collects the credential and
//                                               stores the pairing;
//   scenarios_sync <dossier> etat-serveur       "/sync/status" of the active pairing through the
//                                               pinned gateway: the server id, or the failure's
//                                               category and sentence;
//   scenarios_sync <dossier> secrets            the key names of the folder's secrets, never a value.
//
// Secrets are kept in "<dossier>/secrets-de-test.json", a store of this driver only: the
// program keeps them in the system's secure storage. The shop's database is not opened.
// Each returns the process's exit code.
int joindre(const QString& dossier, const QString& code);
int etatServeur(const QString& dossier);
int secrets(const QString& dossier);

// The folder's test secrets as a store (the principal device's key lives there too).
std::unique_ptr<SecretStore> secretsDeTest(const QString& dossier);

} // namespace zelvan::scenarios
