#pragma once

namespace zelvan {

class EntreesModules;

// The settings-hub entries of the core pages (enterprises, shop, currency, notifications,
// appearance, language, the reset of commercial data, the sign-out) and the dashboard's way
// to the settings hub.
void enregistrerEntreesCore(EntreesModules& modules);

} // namespace zelvan
