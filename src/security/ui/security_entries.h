#pragma once

namespace zelvan {

class EntreesModules;

// The settings-hub entries of the security pages: users, the audit journal, roles and
// permissions.
void enregistrerEntreesSecurite(EntreesModules& modules);

} // namespace zelvan
