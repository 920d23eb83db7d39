#pragma once

namespace zelvan {

class EntreesModules;

// The navigation entry of the backup page, for holders of "sauvegardes.creer".
void enregistrerEntreesMaintenance(EntreesModules& modules);

} // namespace zelvan
