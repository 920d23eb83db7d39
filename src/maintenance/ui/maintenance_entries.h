#pragma once

namespace zelvan {

class EntreesModules;

// The settings-hub entries of the maintenance pages: the about page.
void enregistrerEntreesMaintenance(EntreesModules& modules);

} // namespace zelvan
