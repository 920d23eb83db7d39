#pragma once

namespace zelvan {

class EntreesModules;

// The navigation entries of the stock and lots pages.
void enregistrerEntreesStock(EntreesModules& modules);

} // namespace zelvan
