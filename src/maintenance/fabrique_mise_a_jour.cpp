/*
 * Assembles the update services from one configuration and the platform's installer steps. A check
 * needs only the configuration, whereas an installation dereferences the three pointers, which
 * must be set by then.
 */
#include "maintenance/fabrique_mise_a_jour.h"

#include "maintenance/mise_a_jour_service.h"
#include "maintenance/mise_a_jour_windows_service.h"
#include "platform/installateur_windows.h"

namespace zelvan {

// The address of `autorisations` is kept, so it must outlive the factory.
FabriqueMiseAJour FabriqueMiseAJour::deLaConstruction(PermissionAuthorizer& autorisations) {
    const InstallateurWindows installateur = InstallateurWindows::dePlateforme();
    return {ConfigurationMiseAJour::deLaConstruction(), &autorisations, installateur.verificateur,
            installateur.lanceur};
}

std::unique_ptr<MiseAJourService> FabriqueMiseAJour::verificationWindows() const {
    return std::make_unique<MiseAJourService>(configuration, PlateformeMiseAJour::windows);
}

std::unique_ptr<MiseAJourWindowsService> FabriqueMiseAJour::installationWindows() const {
    return std::make_unique<MiseAJourWindowsService>(configuration, *autorisations, *verificateur, *lanceur);
}

} // namespace zelvan
