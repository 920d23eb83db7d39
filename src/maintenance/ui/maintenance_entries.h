#pragma once

namespace zelvan {

class EntreesModules;

// The entries of the maintenance pages: the about page in the settings hub, and the backup
// page in the navigation for holders of "sauvegardes.creer".
void enregistrerEntreesMaintenance(EntreesModules& modules);

} // namespace zelvan
