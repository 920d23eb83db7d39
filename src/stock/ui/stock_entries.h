#pragma once

namespace zelvan {

class EntreesModules;

// The navigation entries of the stock pages: lots and expiry dates, stock movements.
void enregistrerEntreesStock(EntreesModules& modules);

} // namespace zelvan
