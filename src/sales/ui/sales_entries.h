#pragma once

namespace zelvan {

class EntreesModules;

// The navigation entry of the sale pages: the sales list.
void enregistrerEntreesVentes(EntreesModules& modules);

} // namespace zelvan
