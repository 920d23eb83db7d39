#pragma once

namespace zelvan {

class EntreesModules;

// The printing subsystem's card of the settings hub.
void enregistrerEntreesImpression(EntreesModules& modules);

} // namespace zelvan
