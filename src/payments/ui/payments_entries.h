#pragma once

namespace zelvan {

class EntreesModules;

// The electronic payments' entry: "Paiements électroniques" in the settings hub.
void enregistrerEntreesPaiements(EntreesModules& modules);

} // namespace zelvan
