#pragma once

namespace zelvan {

class EntreesModules;

// The home page's own destinations: itself, selected, and the establishment selector.
void enregistrerEntreesDashboard(EntreesModules& modules);

} // namespace zelvan
