#pragma once

namespace zelvan {

class EntreesModules;

// The navigation entry of the register pages: the cash register.
void enregistrerEntreesCaisse(EntreesModules& modules);

} // namespace zelvan
