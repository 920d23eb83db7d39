#pragma once

namespace zelvan {

class EntreesModules;

// The printing subsystem's cards of the settings hub: the printers and the sale ticket.
void enregistrerEntreesImpression(EntreesModules& modules);

} // namespace zelvan
