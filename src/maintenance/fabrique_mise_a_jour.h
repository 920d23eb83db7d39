#pragma once

#include "maintenance/configuration_mise_a_jour.h"

#include <memory>

namespace zelvan {

class LanceurDetache;
class MiseAJourService;
class MiseAJourWindowsService;
class PermissionAuthorizer;
class VerificateurAuthenticode;

// Builds the update services, one per check or download, on the thread that will use them
// (each holds an HTTPS client of its own). The program's is made from the build's values and
// the platform's installer steps; a test gives a local server and the recorder.
struct FabriqueMiseAJour {
    ConfigurationMiseAJour configuration;
    PermissionAuthorizer* autorisations = nullptr;
    std::shared_ptr<VerificateurAuthenticode> verificateur;
    std::shared_ptr<LanceurDetache> lanceur;

    static FabriqueMiseAJour deLaConstruction(PermissionAuthorizer& autorisations);

    std::unique_ptr<MiseAJourService> verificationWindows() const;
    std::unique_ptr<MiseAJourWindowsService> installationWindows() const;
};

} // namespace zelvan
