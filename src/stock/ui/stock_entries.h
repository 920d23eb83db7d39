#pragma once

namespace zelvan {

class EntreesModules;

// The stock pages' navigation entry: "Mouvements de stock".
void enregistrerEntreesStock(EntreesModules& modules);

} // namespace zelvan
