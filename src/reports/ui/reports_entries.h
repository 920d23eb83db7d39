#pragma once

namespace zelvan {

class EntreesModules;

// The navigation entry of the statistics page.
void enregistrerEntreesRapports(EntreesModules& modules);

} // namespace zelvan
