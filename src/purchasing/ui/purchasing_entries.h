#pragma once

namespace zelvan {

class EntreesModules;

// The navigation entries of the purchase pages: the purchase history and the suppliers.
void enregistrerEntreesAchats(EntreesModules& modules);

} // namespace zelvan
